/*
 * Turns the text of the extra options into an ExtrasRequest in two stages. ParseExtraOption takes
 * one option at a time and judges its value alone, whereas ExtrasUsageError judges the options
 * against one another, so it has to run after the last one is read. Both hand their complaint back
 * as text and leave the printing and the exit status to the caller. The option table and the
 * parser are tied together by the ids declared here.
 */
#include "extras_options.h"

#include <cmath>
#include <cstdlib>

namespace {

// The ids count up from 1000, which makes HIGHPASS 1000 and ALPHA 1013. A new option needs an id
// here, a row in the table and a case in ParseExtraOption.
enum ExtraOption {
  HIGHPASS = 1000, LOWPASS, ORDER, CAUSAL, BASELINE, TAPER, NO_PAD, KEEP_PAD, SAVE_PROCESSED, SAVE_FORMAT, MEASURES,
  FAS, DUCTILITY, ALPHA
};

// The whole text must be one finite number. strtod stops at the first character it cannot use, so
// "5Hz" leaves end on the H and is refused; "inf", "nan" and "1e999", which overflows, fail the
// finite test. A refused text may still have changed value.
bool NumberOf(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

}  // namespace

const OptionTable& ExtraOptions() {
  static const OptionTable TABLE = {
      {HIGHPASS, "--highpass", "", "F", "process each record first: a Butterworth high-pass at F Hz"},
      {LOWPASS, "--lowpass", "", "F", "a Butterworth low-pass at F Hz (with --highpass, a band-pass)"},
      {ORDER, "--order", "", "N", "the filters' order, 1 to 8 (default 4)"},
      {CAUSAL, "--causal", "", "", "one forward pass (default: forward and backward, zero phase)"},
      {BASELINE, "--baseline", "", "KIND", "remove the mean, or a polynomial: mean, acceleration:N (0-6) or\ndisplacement:N (2-6)"},
      {TAPER, "--taper", "", "P", "the fraction of the points each end's cosine ramp takes, below 0.5\n(default 0.05 when processing)"},
      {NO_PAD, "--no-pad", "", "", "filter without the zero padding of 1.5 n / fc seconds"},
      {KEEP_PAD, "--keep-pad", "", "", "keep the padding in the processed record"},
      {SAVE_PROCESSED, "--save-processed", "", "DIR", "write each processed record to DIR"},
      {SAVE_FORMAT, "--save-format", "", "columns|at2", "the processed records as columns of full double precision\n(default) or PEER AT2 in g (7 digits)"},
      {MEASURES, "--measures", "", "", "a table of measures beside the table (-o T.csv gives T.measures.csv)"},
      {FAS, "--fas", "", "", "a table of Fourier amplitude spectra beside the table (T.fas.csv)"},
      {DUCTILITY, "--ductility", "", "LIST", "a table of constant-ductility spectra at these ductilities of 1\nor more (T.ductility.csv)"},
      {ALPHA, "--alpha", "", "A", "the post-yield stiffness ratio, 0 to below 1 (default 0)"},
  };
  return TABLE;
}

bool ParseExtraOption(int id, const std::string& value, ExtrasRequest& r, std::string& message) {
  ProcessingOptions& p = r.processing;
  double v = 0.0;
  switch (id) {
    case HIGHPASS:
    case LOWPASS:
      // Zero is refused too, since ExtrasUsageError takes a corner above 0 as the sign that a
      // filter was asked for.
      if (!NumberOf(value, v) || !(v > 0.0)) {
        message = std::string(id == HIGHPASS ? "--highpass" : "--lowpass") + " wants a corner frequency above 0 Hz, not " + value;
        return false;
      }
      (id == HIGHPASS ? p.highpass : p.lowpass) = v;
      r.process = true;
      return true;
    case ORDER: {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // The test on end refuses "4.5" and "4th". A number too large for a long comes back as
      // LONG_MAX and fails the upper bound.
      if (value.empty() || *end != '\0' || n < 1 || n > 8) {
        message = "--order wants a filter order from 1 to 8, not " + value;
        return false;
      }
      p.order = static_cast<int>(n);
      r.process = true;
      return true;
    }
    case CAUSAL: p.causal = r.process = true; return true;
    case BASELINE:
      // ParseBaseline stores the choice in the processing options itself and gives back a reason,
      // empty when the value was good.
      if (std::string why = ParseBaseline(value, p); !why.empty()) {
        message = "--baseline: " + why;
        return false;
      }
      r.process = true;
      return true;
    case TAPER:
      // Below 0.5 the two ramps cannot overlap: 0.05 of 1000 points is 50 points at each end. Zero
      // is accepted.
      if (!NumberOf(value, v) || !(v >= 0.0 && v < 0.5)) {
        message = "--taper wants a fraction of the points from 0 to below 0.5, not " + value;
        return false;
      }
      p.taper = v;
      r.process = true;
      return true;
    case NO_PAD: p.pad = false; r.process = true; return true;
    case KEEP_PAD: p.keepPad = r.process = true; return true;
    case SAVE_PROCESSED:
      if (value.empty()) {
        message = "--save-processed wants a directory";
        return false;
      }
      // This does not ask for processing by itself, so ExtrasUsageError refuses a directory given
      // without a processing option.
      r.saveProcessed = value;
      return true;
    case SAVE_FORMAT:
      if (value == "columns") {
        r.saveFormat = SaveFormat::Columns;
      } else if (value == "at2") {
        r.saveFormat = SaveFormat::At2;
      } else {
        message = "--save-format wants columns or at2, not " + value;
        return false;
      }
      // The default is also columns, so saveFormat alone could not tell whether the option was
      // given.
      r.saveFormatGiven = true;
      return true;
    case MEASURES: r.measures = true; return true;
    case FAS: r.fas = true; return true;
    case DUCTILITY: {
      // A repeated --ductility replaces the earlier list instead of adding to it.
      r.ductility.clear();
      std::size_t start = 0;
      while (true) {
        // "1.5, 2,4" is cut at positions 3 and 6 into "1.5", " 2" and "4"; finding no further
        // comma ends the list. A trailing comma leaves an empty last item, which NumberOf refuses.
        const std::size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        item.erase(0, item.find_first_not_of(" \t"));
        // A blank item is already empty here: the search gives npos, npos + 1 wraps to 0, and
        // erasing from 0 is still valid.
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!NumberOf(item, v) || !(v >= 1.0)) {
          message = "--ductility: '" + item + "' is not a ductility of 1 or more";
          return false;
        }
        r.ductility.push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
      }
    }
    case ALPHA:
      if (!NumberOf(value, v) || !(v >= 0.0 && v < 1.0)) {
        message = "--alpha wants a post-yield stiffness ratio from 0 to below 1, not " + value;
        return false;
      }
      r.alpha = v;
      r.alphaGiven = true;
      return true;
  }
  message = "unknown option";
  return false;
}

std::string ExtrasUsageError(const ExtrasRequest& r, const std::string& output) {
  if (r.process) {
    // What is wrong whatever the record's step (a corner against the Nyquist frequency is the record's).
    if (std::string why = ProcessingError(r.processing, PROCESSING_MIN_POINTS, 1e-12); !why.empty()) return why;
    const bool filtered = r.processing.highpass > 0.0 || r.processing.lowpass > 0.0;
    if (r.processing.keepPad && !r.processing.pad) return "--keep-pad and --no-pad: give one of them";
    // A baseline or a taper alone does not make the request a filtered one, so these three are
    // refused beside them.
    if (!filtered && (r.processing.keepPad || !r.processing.pad || r.processing.causal)) {
      return "--causal, --no-pad and --keep-pad are for a filter: give --highpass or --lowpass";
    }
  }
  if (!r.saveProcessed.empty() && !r.process) return "--save-processed: no processing asked for (--highpass, --baseline ...)";
  if (r.saveFormatGiven && r.saveProcessed.empty()) return "--save-format is for --save-processed";
  if (r.alphaGiven && r.ductility.empty()) return "--alpha is for --ductility";
  // An empty output means standard output, which gives the extra tables no file name to derive
  // theirs from. The message names one option, the first asked for in the order measures, fas,
  // ductility.
  if ((r.measures || r.fas || !r.ductility.empty()) && output.empty()) {
    return std::string(r.measures ? "--measures" : r.fas ? "--fas" : "--ductility") +
           " writes a table beside the main one: give -o FILE";
  }
  return "";
}

