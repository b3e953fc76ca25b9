/*
 * Converts raw text bytes to valid UTF-8 for display and estimates the drawn width of a string.
 * ShownText walks the bytes once: Utf8Length decides whether a multi-byte sequence is well formed
 * and decodes it, and AppendUtf8 encodes the code point again. TextWidth counts characters by
 * skipping continuation bytes, so it expects UTF-8 such as ShownText returns.
 */
#include "scene.h"

namespace {

// The lead byte carries the top bits and each following byte six more: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence at text[i], or 0.
int Utf8Length(const unsigned char* text, int i, int length, unsigned* code) {
  unsigned char lead = text[i];
  int n;
  unsigned value;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the field is not well formed, so its bytes are then shown one
  // by one.
  if (i + n > length) return 0;
  for (int k = 1; k < n; ++k) {
    unsigned char c = text[i + k];
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3Fu);
  }
  const unsigned SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, surrogates and values beyond Unicode: 0xE0 0x80 0x80 decodes to 0,
  // below the 0x800 that three bytes must reach.
  if (value < SMALLEST[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return n;
}

}  // namespace

std::string ShownText(const char* text, int length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == '\0')) --length;
  std::string out;
  for (int i = 0; i < length;) {
    unsigned char c = bytes[i];
    unsigned code;
    if (c < 0x20 || c == 0x7F) {
      out += '?';
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (int n = Utf8Length(bytes, i, length, &code)) {
      AppendUtf8(out, code);
      i += n;
    } else {
      // Only one byte is consumed, so a valid sequence starting at the next byte is still
      // recognised.
      AppendUtf8(out, c);
      ++i;
    }
  }
  return out;
}

double TextWidth(const std::string& text, double size) {
  // Advance widths of DejaVu Sans in ems, by kind of character, rounded up.
  double ems = 0.0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte of a UTF-8 sequence
    if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '|' || c == '!') {
      ems += 0.33;
    } else if (c == '(' || c == ')' || c == '-' || c == '/' || c == 'i' || c == 'l' || c == 'j' || c == 'I') {
      ems += 0.40;
    } else if (c >= 'A' && c <= 'Z') {
      ems += c == 'M' || c == 'W' ? 0.90 : 0.72;
    } else if (c >= 'a' && c <= 'z') {
      ems += c == 'm' || c == 'w' ? 0.90 : 0.62;
    } else {
      ems += 0.66;
    }
  }
  return ems * size;
}
