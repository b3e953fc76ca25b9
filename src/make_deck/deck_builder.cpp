/*
 * Writes a korvab input deck, as text, for a set of records. BuildDeck checks the request, finds
 * for each record a file name that the data-file card can hold, and picks the one NHEAD with which
 * the most files can be read where they lie. It then writes the option card, the lists and three
 * cards per motion; a record that cannot be read in place has its values copied into the deck
 * behind its cards. Fields are placed by the CardField constants of deck.h, so that the deck
 * agrees with its readers. The first problem found ends the work with its reason in result.error.
 */
#include "deck_builder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "deck.h"
#include "motion.h"
#include "number.h"
#include "period_set.h"
#include "run_options.h"
#include "unit.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAXHEAD = 99;                   // NHEAD is two columns
// Must agree with the "%16.8E" fields and the COPY_PER_LINE values a line that BuildDeck writes
// for a copied record.
constexpr char COPY_DATFMT[] = "(5E16.8)";    // nine significant digits: every float comes back
constexpr int COPY_PER_LINE = 5;
// Shorter than the 20 columns of OUTFIL, which leaves room for a longer number behind a repeated
// stem.
constexpr int STEM_LENGTH = 16;

// The value of a real field as the deck reads it.
bool ReadsAs(const std::string& text, float* value) {
  // Blanks are dropped before the text is converted. CheckRequest uses the result to test the
  // user's numbers, and FitReal to see whether its text gives the same float back.
  NumberText number;
  for (char c : text) {
    if (c != ' ') number.Feed(c, false);
  }
  const char* why = "";
  return !number.bad && ConvertReal(number, 0, 0, value, &why);
}

// Places `text` in `field` of `card`, which grows to hold it.
void Place(std::string& card, CardField field, const std::string& text, bool right = false) {
  // Text beyond the field's width is cut, so a neighbouring field is not overwritten.
  std::string piece = text.substr(0, static_cast<std::size_t>(field.width));
  if (right) piece.insert(0, static_cast<std::size_t>(field.width) - piece.size(), ' ');
  // Columns count from 1 and the string from 0: a mark in column 62 goes to index 61, and a
  // shorter card is first filled with blanks up to there.
  if (static_cast<int>(card.size()) < field.column - 1 + static_cast<int>(piece.size())) {
    card.resize(static_cast<std::size_t>(field.column - 1) + piece.size(), ' ');
  }
  card.replace(static_cast<std::size_t>(field.column - 1), piece.size(), piece);
}

// Printable text for a card: tabs and other control characters become blanks.
std::string CardText(const std::string& text, std::size_t width) {
  // The cut comes first, so the width counts the blanks that are removed from the end afterwards.
  std::string out = text.substr(0, std::min(width, text.size()));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The data format that reads the record's values in place after `nhead` header cards, or "" when
// none does in 15 characters.
std::string InPlaceFormat(const Record& r, int nhead) {
  // The header lines that NHEAD does not take must be skipped by the format. A record with fewer
  // header lines than NHEAD cannot be read in place, as its first values would be taken for header
  // cards.
  const ValueLayout& l = r.layout;
  const int skip = l.headerLines - nhead;
  if (skip < 0) return "";
  const bool uniform = r.times.empty();
  std::string inner;
  if (l.fixed) {
    const std::string field = std::string(1, l.letter) + std::to_string(l.width) + "." + std::to_string(l.decimals);
    if (l.withTimes && uniform) {
      // A uniform motion reads values only, so the time's columns are passed over: width 9 with 6
      // decimals gives "9X,F9.6".
      inner = std::to_string(l.width) + "X," + field;  // the value after its time
    } else {
      inner = std::to_string(l.perLine) + field;
    }
  }
  std::string format;
  if (skip == 0) {
    if (!inner.empty()) {
      format = "(" + inner + ")";
    } else if (l.listed && !(l.withTimes && uniform)) {
      // List-directed reading cannot skip lines or leave out times, so it serves only when no
      // header line is left over and each number in the file is wanted.
      format = LIST_DIRECTED_DATFMT;
    }
  } else if (!inner.empty()) {
    // Each slash passes one line. By Fortran's rule for reusing a format, later lines go back to
    // the inner group, so the skip happens once. Two lines before 8F9.6 give "(2(/)(8F9.6))", 13
    // characters.
    format = "(" + std::to_string(skip) + "(/)(" + inner + "))";
  }
  // "(2(/)(9X,F9.6))" just fits the 15 columns; skipping 10 lines would need 16, and the answer is
  // then "".
  return static_cast<int>(format.size()) <= DATFMT_FIELD.width ? format : "";
}

// The record's file as korvab opens it from the run directory, or "" with the reason.
std::string NameFromRunDir(const Record& r, const std::string& runDir, std::string& why) {
  // With an error code passed, these calls report a failure through it instead of throwing.
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(fs::absolute(r.path, ec), ec);
  const fs::path dir = fs::weakly_canonical(fs::absolute(runDir, ec), ec);
  std::vector<std::string> names;
  const fs::path relative = file.lexically_relative(dir);
  // The relative name is tried first; the absolute one serves when the relative is empty or does
  // not suit the card.
  if (!relative.empty()) names.push_back(relative.string());
  names.push_back(file.string());
  for (std::string name : names) {
    Device device;
    if (IsDeviceName(name.c_str(), &device)) name = "./" + name;  // a device name alone is not a file
    if (static_cast<int>(name.size()) > DATFIL_FIELD.width) continue;
    // Blanks at the ends cannot be told from the card's padding, and OpenDatafile stops the run on
    // a name that holds a NUL.
    if (name.front() == ' ' || name.back() == ' ' || name.find('\0') != std::string::npos) continue;
    return name;
  }
  why = "its name from the run directory is longer than the data-file card's " +
        std::to_string(DATFIL_FIELD.width) + " columns";
  return "";
}

// Makes an output stem from the file's name without directory and last extension: "data/rec 1.txt"
// gives "rec_1". Characters other than ASCII letters, digits, '_' and '-' become '_', and the
// result has at most STEM_LENGTH characters.
std::string StemOf(const std::string& path) {
  std::string stem;
  for (char c : fs::path(path).stem().string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
    stem += plain ? c : '_';
  }
  if (stem.empty()) stem = "MOTION";
  return stem.substr(0, STEM_LENGTH);
}

// Changes ASCII letters only. BuildDeck compares names through it, so that two names differing
// only in case count as the same file.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Finds the shortest precision whose text fits `width` and reads back as exactly the same float;
// nine significant digits are enough for any float. For 0.02 the first try gives "0.02", shortened
// to ".02". Returns "" when no text both fits and comes back equal.
std::string FitReal(float value, int width) {
  for (int digits = 1; digits <= 9; ++digits) {
    for (const char* style : {"%.*g", "%.*E"}) {
      char text[64];
      // %E counts the digits after the point and %g the significant ones, so one less for %E gives
      // both the same precision.
      std::snprintf(text, sizeof text, style, digits - (style[3] == 'E' ? 1 : 0), static_cast<double>(value));
      std::string s = text;
      if (s.find('.') == std::string::npos && s.find('E') == std::string::npos && s.find('e') == std::string::npos) {
        s += ".";
      }
      // The zero before the point is dropped to save a column, which may leave room for another
      // digit.
      if (s.rfind("0.", 0) == 0) s.erase(0, 1);
      if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
      float back = 0.0f;
      if (static_cast<int>(s.size()) <= width && ReadsAs(s, &back) && back == value) return s;
    }
  }
  return "";
}

// Gives as many decimals as `width` holds, rounding where needed, unlike FitReal, which wants an
// exact return. With width 10, 0.00101971621 becomes ".001019716": ten decimals would take 11
// columns, nine take 10.
std::string FillReal(double value, int width) {
  for (int decimals = width; decimals >= 0; --decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    if (static_cast<int>(s.size()) > width) continue;
    // Zeros after the last digit that counts say nothing: 1.0, not 1.00000000.
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
  }
  return "";
}

// Returns "" when the request can be written, otherwise the reason. The limits are those of the
// deck's own arrays, so a list that passes is not refused for its length when korvab reads it.
std::string CheckRequest(const DeckRequest& request) {
  if (static_cast<int>(request.damping.size()) > MAXDMP) {
    return std::to_string(request.damping.size()) + " damping ratios: a deck holds at most " + std::to_string(MAXDMP);
  }
  for (const std::string& d : request.damping) {
    float v = 0.0f;
    // The negated range also refuses NaN. A ratio given in percent, such as 5, is refused too.
    if (!ReadsAs(d, &v) || !(v >= 0.0f && v < 1.0f)) return "damping ratio '" + d + "': not from 0 to below 1";
  }
  if (static_cast<int>(request.periods.size()) > MAXPER) {
    return std::to_string(request.periods.size()) + " periods: a deck holds at most " + std::to_string(MAXPER);
  }
  for (const std::string& p : request.periods) {
    float v = 0.0f;
    if (!ReadsAs(p, &v) || !(v > 0.0f)) return "period '" + p + "': not a number greater than zero";
  }
  return "";
}

// The choices are made in an order that matters: NHEAD depends on which files have a usable name,
// and the cards of each motion depend on NHEAD and on the stems already taken.
DeckResult BuildDeck(const std::vector<Record>& records, const DeckRequest& request) {
  DeckResult result;
  const auto refuse = [&](const std::string& why) {
    result.error = why;
    return result;
  };
  if (records.empty()) return refuse("no record");
  if (const std::string why = CheckRequest(request); !why.empty()) return refuse(why);
  const int n = static_cast<int>(records.size());
  if (n > 99999) return refuse("more records than the option card's NEQ holds");

  // The names of the files as korvab opens them from the run directory.
  std::vector<std::string> names(records.size()), nameWhy(records.size());
  // Zero is in the set from the start, so an NHEAD of 0 gets the same bonus below as a record's
  // own header count.
  std::set<int> headerCounts{0};
  for (int i = 0; i < n; ++i) {
    const Record& r = records[static_cast<std::size_t>(i)];
    if (r.npts > MAXPTS && !request.truncate) {
      return refuse(r.path + ": " + std::to_string(r.npts) + " points, more than the deck's capacity of " +
                    std::to_string(MAXPTS) + " (MAXPTS); --truncate takes the first " + std::to_string(MAXPTS) +
                    "; korvab-spectra and the Python module (korvab.read_record and korvab.spectra) have no limit");
    }
    // A zero must not reach the name card either: ReadNameCard would replace it by 1.0 and the
    // values would go unconverted.
    if (UnitsToG(r.units) == 0.0) {
      return refuse(r.path + ": the file does not say its units: give --units g, cm/s2 or m/s2");
    }
    names[static_cast<std::size_t>(i)] = NameFromRunDir(r, request.runDir, nameWhy[static_cast<std::size_t>(i)]);
    headerCounts.insert(r.layout.headerLines);
  }
  // The NHEAD that lets the most files be read in place; of those, a record's own header count
  // (its header printed whole), then the largest.
  int nhead = 0, best = -1;
  for (int h = 0; h <= MAXHEAD; ++h) {
    int named = 0;
    for (int i = 0; i < n; ++i) {
      if (!names[static_cast<std::size_t>(i)].empty() && !InPlaceFormat(records[static_cast<std::size_t>(i)], h).empty()) {
        ++named;
      }
    }
    // The weight of 2 lets one more file read in place outweigh the bonus of 1. For two files with
    // 4 header lines each, both readable from 0 to 4, the scores are 5 at 0, 4 at 1 to 3 and 5 at
    // 4.
    const int score = 2 * named + (headerCounts.count(h) ? 1 : 0);
    // Taking an equal score lets the larger NHEAD win, which is 4 in that example.
    if (score >= best) {
      best = score;
      nhead = h;
    }
  }
  if (best < 2) nhead = 0;  // every record copied: no header cards to carry
  result.nhead = nhead;

  // Stems of their own: no two alike, and none whose data files would be a record's file.
  std::vector<float> damps;
  for (const std::string& d : request.damping) {
    float v = 0.0f;
    // The result needs no test here, because CheckRequest has already read the same texts.
    ReadsAs(d, &v);
    damps.push_back(v);
  }
  std::set<std::string> taken, inputs;
  // Only the file names are compared, without their directories, so a stem is also avoided when
  // the record lies elsewhere.
  for (const Record& r : records) inputs.insert(Lower(fs::path(r.path).filename().string()));
  const auto free = [&](const std::string& stem) {
    if (taken.count(Lower(stem))) return false;
    // korvab would send STEM.nnn to the device of that name (NUL, CON, PRN ...), not to a file.
    if (IsDeviceName((stem + ".050").c_str(), nullptr)) return false;
    for (float d : damps) {
      char suffix[8];
      // A ratio of 0.05 gives ".050", the ending that the spectral data file would have.
      std::snprintf(suffix, sizeof suffix, ".%03d", static_cast<int>(DampingThousandths(d)) % 1000);
      if (inputs.count(Lower(stem + suffix))) return false;
    }
    return true;
  };

  std::string deck;
  const auto line = [&](const std::string& card) { deck += card + "\n"; };
  std::string option;
  Place(option, MTIT_FIELD, CardText(request.title.empty() ? "SPECTRA OF " + std::to_string(n) + " RECORDS" : request.title, 60));
  // The mark and the period list further down depend on the same condition; with one and not the
  // other, korvab would read the following cards wrongly.
  if (!request.periods.empty()) Place(option, RES_FIELD, "U");
  if (request.dataFiles) Place(option, WRT_FIELD, "W");
  Place(option, NHEAD_FIELD, std::to_string(nhead), true);
  Place(option, NEQ_FIELD, std::to_string(n), true);
  line(option);
  // The count and the ratios go on one line as the user wrote them, for instance "2 0.02 0.05".
  std::string list = std::to_string(request.damping.size());
  for (const std::string& d : request.damping) list += " " + d;
  line(list);
  if (!request.periods.empty()) {
    line(std::to_string(request.periods.size()));
    std::string periods;
    for (std::size_t k = 0; k < request.periods.size(); ++k) {
      periods += (periods.empty() ? "" : " ") + request.periods[k];
      // A line is closed once it has passed 60 characters or the list ends; list-directed reading
      // goes on over line ends, so the breaks carry no meaning.
      if (periods.size() > 60 || k + 1 == request.periods.size()) {
        line(periods);
        periods.clear();
      }
    }
  }

  for (int i = 0; i < n; ++i) {
    const Record& r = records[static_cast<std::size_t>(i)];
    MotionPlan plan;
    plan.npts = std::min(r.npts, MAXPTS);
    plan.truncated = r.npts > MAXPTS;
    plan.name = CardText(r.name.empty() ? fs::path(r.path).filename().string() : r.name, 60);
    std::string stem = StemOf(r.path);
    // A taken stem is cut to 13 characters and numbered from 2: "rec" becomes "rec_2". From _100
    // on it may have 17 or more characters, which OUTFIL still holds.
    for (int k = 2; !free(stem); ++k) stem = StemOf(r.path).substr(0, STEM_LENGTH - 3) + "_" + std::to_string(k);
    taken.insert(Lower(stem));
    plan.stem = stem;
    const std::string inPlace = InPlaceFormat(r, nhead);
    if (names[static_cast<std::size_t>(i)].empty()) {
      plan.why = nameWhy[static_cast<std::size_t>(i)];
    } else if (inPlace.empty()) {
      plan.why = r.layout.headerLines < nhead
                     ? "it has " + std::to_string(r.layout.headerLines) +
                           (r.layout.headerLines == 1 ? " header line" : " header lines") + ", the deck " +
                           std::to_string(nhead)
                     : "no data format of " + std::to_string(DATFMT_FIELD.width) +
                           " characters reads its values after the deck's " + std::to_string(nhead) +
                           " header cards";
    } else {
      plan.datfil = names[static_cast<std::size_t>(i)];
      plan.datfmt = inPlace;
    }
    // Without a file name the values go into the deck, in the layout written below.
    if (plan.datfil.empty()) plan.datfmt = COPY_DATFMT;
    plan.factor = FillReal(UnitsToG(r.units), FACTOR_FIELD.width);

    std::string name, data, datafile;
    Place(name, EQN_FIELD, plan.name);
    Place(name, DATFMT_FIELD, plan.datfmt);
    Place(name, FACTOR_FIELD, plan.factor, true);
    line(name);
    Place(data, NPTS_FIELD, std::to_string(plan.npts), true);
    // Zero stands for all points: FinishMotionInput replaces it by NPTS.
    Place(data, NUSED_FIELD, "0", true);
    // A step of 0.0 tells ReadDataCard that the motion consists of time-value pairs.
    const std::string dt = r.times.empty() ? FitReal(static_cast<float>(r.dt), DT_FIELD.width) : "0.0";
    if (dt.empty()) return refuse(r.path + ": no " + std::to_string(DT_FIELD.width) + "-column text gives its step");
    Place(data, DT_FIELD, dt, true);
    Place(data, OUTFIL_FIELD, plan.stem);
    line(data);
    // For a copied record this card stays blank, which is how ReadDatafileName knows that the
    // values follow in the deck.
    Place(datafile, DATFIL_FIELD, plan.datfil);
    line(datafile);
    if (plan.datfil.empty()) {
      // The header cards the deck's NHEAD asks of every motion: the first names the record.
      for (int k = 1; k <= nhead; ++k) line(k == 1 ? CardText("VALUES OF " + r.path, 80) : "");
      std::string values;
      int onLine = 0;
      for (int k = 0; k < plan.npts; ++k) {
        char field[40];
        // The time goes before its value, in the order ReadValues takes them. Fields are counted,
        // not pairs, so the first line holds t1 a1 t2 a2 t3 and the next begins with a3.
        if (!r.times.empty()) {
          std::snprintf(field, sizeof field, "%16.8E", static_cast<double>(r.times[static_cast<std::size_t>(k)]));
          values += field;
          if (++onLine == COPY_PER_LINE) {
            line(values);
            values.clear();
            onLine = 0;
          }
        }
        std::snprintf(field, sizeof field, "%16.8E", static_cast<double>(r.acc[static_cast<std::size_t>(k)]));
        values += field;
        if (++onLine == COPY_PER_LINE) {
          line(values);
          values.clear();
          onLine = 0;
        }
      }
      // Writes the last line when it is not full: 7 fields give a line of 5 and one of 2.
      if (!values.empty()) line(values);
    }
    result.motions.push_back(plan);
  }
  // The text is handed over only here, so a refusal part-way through does not return half a deck.
  result.text = std::move(deck);
  result.ok = true;
  return result;
}
