/*
 * Turns a Scene into SVG text and writes that text to a file. SvgText opens the document, then
 * visits the shapes in order; the variant's type selects the Put overload, which appends its
 * element to one shared string. Small helpers format numbers, colours, strokes and escaped text
 * for the overloads. WriteSvg builds the whole text in memory before it opens the file, then
 * reports the first write or close error.
 */
#include "svg_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// 12.34567 becomes "12.346". snprintf takes the decimal separator from the C locale, and SVG needs
// a point, so the numeric locale must use one.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Eight bytes are just enough for '#', six digits and the terminator.
std::string Hex(Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Works in a single pass over the source, so the '&' of an inserted entity is not escaped again.
// Titles and text go through here; roles do not, so they must be plain class names.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string StrokeAttributes(const Stroke& s) {
  std::string out = " stroke=\"" + Hex(s.color) + "\" stroke-width=\"" + Number(s.width) + "\"";
  if (s.dash == Dash::Dashed) out += " stroke-dasharray=\"6 4\"";
  if (s.dash == Dash::Dotted) out += " stroke-dasharray=\"1.5 3\" stroke-linecap=\"round\"";
  return out;
}

void Put(std::string& out, const LineShape& line) {
  out += "<line class=\"" + line.role + "\" x1=\"" + Number(line.from.x) + "\" y1=\"" + Number(line.from.y) +
         "\" x2=\"" + Number(line.to.x) + "\" y2=\"" + Number(line.to.y) + "\"" + StrokeAttributes(line.stroke) +
         "/>\n";
}

void Put(std::string& out, const PolylineShape& curve) {
  std::string clip;
  if (curve.clipped) {
    // One clip path per clipped curve, named by its place in the document.
    const std::string id = "clip" + std::to_string(out.size());
    // The id was taken from the length of `out` before this append. As `out` only grows, no two
    // curves share an id: a curve starting at byte 5120 gets "clip5120".
    out += "<clipPath id=\"" + id + "\"><rect x=\"" + Number(curve.clipCorner.x) + "\" y=\"" +
           Number(curve.clipCorner.y) + "\" width=\"" + Number(curve.clipWidth) + "\" height=\"" +
           Number(curve.clipHeight) + "\"/></clipPath>\n";
    clip = " clip-path=\"url(#" + id + ")\"";
  }
  out += "<polyline class=\"" + curve.role + "\" fill=\"none\"" + StrokeAttributes(curve.stroke) + clip +
         " stroke-linejoin=\"round\" points=\"";
  for (std::size_t i = 0; i < curve.points.size(); ++i) {
    if (i > 0) out += ' ';
    out += Number(curve.points[i].x) + "," + Number(curve.points[i].y);
  }
  out += "\">";
  if (!curve.title.empty()) out += "<title>" + Escaped(curve.title) + "</title>";
  out += "</polyline>\n";
}

void Put(std::string& out, const RectShape& rect) {
  out += "<rect class=\"" + rect.role + "\" x=\"" + Number(rect.corner.x) + "\" y=\"" + Number(rect.corner.y) +
         "\" width=\"" + Number(rect.width) + "\" height=\"" + Number(rect.height) + "\"";
  out += rect.filled ? " fill=\"" + Hex(rect.fill) + "\"" : " fill=\"none\"";
  if (rect.stroked) out += StrokeAttributes(rect.stroke);
  out += "/>\n";
}

void Put(std::string& out, const DotShape& dot) {
  out += "<circle class=\"" + dot.role + "\" cx=\"" + Number(dot.at.x) + "\" cy=\"" + Number(dot.at.y) + "\" r=\"" +
         Number(dot.radius) + "\" fill=\"" + Hex(dot.color) + "\"/>\n";
}

void Put(std::string& out, const TextShape& text) {
  // Indexed by the numeric value of Anchor, so the order must match the enum. Start is the SVG
  // default and is not written.
  static const char* const ANCHORS[] = {"start", "middle", "end"};
  out += "<text class=\"" + text.role + "\" x=\"" + Number(text.at.x) + "\" y=\"" + Number(text.at.y) +
         "\" font-size=\"" + Number(text.size) + "\" fill=\"" + Hex(text.color) + "\"";
  if (text.anchor != Anchor::Start) {
    out += std::string(" text-anchor=\"") + ANCHORS[static_cast<int>(text.anchor)] + "\"";
  }
  if (text.bold) out += " font-weight=\"bold\"";
  // The centre is repeated because rotate() would otherwise turn the text about the origin of the
  // picture. With y pointing down, positive angles turn clockwise, so -90 makes text read upward.
  if (text.angle != 0.0) {
    out += " transform=\"rotate(" + Number(text.angle) + " " + Number(text.at.x) + " " + Number(text.at.y) + ")\"";
  }
  // paint-order puts the white outline beneath the fill; in the default order it would cover the
  // letters.
  if (text.halo) out += " stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"";
  out += ">" + Escaped(text.text) + "</text>\n";
}

}  // namespace

std::string SvgText(const Scene& scene) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Number(scene.width) +
         "\" height=\"" + Number(scene.height) + "\" viewBox=\"0 0 " + Number(scene.width) + " " +
         Number(scene.height) + "\" font-family=\"" + SCENE_FONT + ", Arial, Helvetica, sans-serif\">\n";
  // SVG paints later elements over earlier ones, so the scene's order must be kept. A new Shape
  // alternative needs its own Put overload, or this visit does not compile.
  for (const Shape& shape : scene.shapes) {
    std::visit([&out](const auto& s) { Put(out, s); }, shape);
  }
  out += "</svg>\n";
  return out;
}

bool WriteSvg(const Scene& scene, const std::string& path, std::string& error) {
  std::string text = SvgText(scene);
  // Binary mode keeps line ends as they are on Windows.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (!ok) error = std::strerror(errno);
  // Buffered data may reach the disk only at the close, so a full disk can first show up here.
  // fclose stands before `ok` in the condition so that the file is closed even after a failed
  // write, whose error is then kept.
  if (std::fclose(file) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}
