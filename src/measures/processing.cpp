/*
 * Turns a raw acceleration record into a processed one, and integrates an acceleration to velocity
 * and displacement. ProcessRecord first lets ProcessingError refuse bad input, because the later
 * steps divide by the time step and the corners. It then lays the record into a zeroed buffer and
 * works there in place: baseline, taper, filter sections, then the cut. Filtered decides for the
 * check, the text and the processing alike whether a filter runs, and PaddingOf gives the text and
 * the processing the same padding. ParseBaseline only fills in options.
 */
#include "processing.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "filters.h"

namespace {

// The shortest text that reads back as the same double.
std::string Shortest(double v) {
  // The longest text a double needs here is 24 characters, sign and exponent included, so the
  // conversion cannot run out of room and its error code is not read.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// A number of seconds to six significant digits (the padding: 1.5 n / fc is rarely exact).
std::string Seconds(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%gs", v);
  return buffer;
}

// A negative or NaN corner compares false and so counts as no filter; ProcessingError has to
// refuse those itself.
bool Filtered(const ProcessingOptions& o) { return o.highpass > 0.0 || o.lowpass > 0.0; }

}  // namespace

double PaddingOf(const ProcessingOptions& o) {
  if (!o.pad || !Filtered(o)) return 0.0;
  // With both filters on, the high-pass decides: its corner is the lower one and so asks for the
  // longer padding. Order 4 at 0.1 Hz gives 1.5 * 4 / 0.1 = 60 s.
  return PaddingSeconds(o.order, o.highpass > 0.0 ? o.highpass : o.lowpass);
}

std::string ProcessingError(const ProcessingOptions& o, std::size_t points, double dt) {
  if (points < PROCESSING_MIN_POINTS) {
    return "the record has " + std::to_string(points) + " point" + (points == 1 ? "" : "s") + ": processing needs at least " +
           std::to_string(PROCESSING_MIN_POINTS);
  }
  // Written as !(dt > 0.0) rather than dt <= 0.0 so that NaN is refused too; the taper and corner
  // checks below use the same form.
  if (!(dt > 0.0) || !std::isfinite(dt)) return "the time step must be a finite number above 0 s";
  if (!(o.taper >= 0.0 && o.taper < 0.5)) return "the taper must be at least 0 and below 0.5 (a fraction of the points at each end), not " + Shortest(o.taper);
  switch (o.baseline) {
    case BaselineKind::Acceleration:
      if (o.baselineOrder < 0 || o.baselineOrder > 6) return "the baseline's order must be 0 to 6, not " + std::to_string(o.baselineOrder);
      break;
    case BaselineKind::Displacement:
      if (o.baselineOrder < 2 || o.baselineOrder > 6) {
        return "the displacement baseline's order must be 2 to 6, not " + std::to_string(o.baselineOrder);
      }
      break;
    default:
      break;
  }
  // Without a filter its order is not checked, but a negative or NaN corner still is, or a
  // high-pass of -1 would silently mean no filter.
  if (!Filtered(o)) {
    if (o.highpass < 0.0 || o.lowpass < 0.0 || std::isnan(o.highpass) || std::isnan(o.lowpass)) {
      return "a corner frequency must be above 0 Hz";
    }
    return "";
  }
  if (o.order < 1 || o.order > 8) return "the filter's order must be 1 to 8, not " + std::to_string(o.order);
  // A step of 0.01 s gives 50 Hz; a corner exactly there is refused as well.
  const double nyquist = 0.5 / dt;
  for (const auto& [corner, name] : {std::pair{o.highpass, "high-pass"}, std::pair{o.lowpass, "low-pass"}}) {
    // Exactly 0 switches one filter off while the other runs. NaN is not equal to 0, so it goes on
    // to be refused.
    if (corner == 0.0) continue;
    if (!(corner > 0.0) || !std::isfinite(corner)) return std::string("the ") + name + " corner must be above 0 Hz, not " + Shortest(corner);
    if (corner >= nyquist) {
      return std::string("the ") + name + " corner " + Shortest(corner) + " Hz is not below the Nyquist frequency " +
             Shortest(nyquist) + " Hz of the step " + Shortest(dt) + " s";
    }
  }
  if (o.highpass > 0.0 && o.lowpass > 0.0 && !(o.lowpass > o.highpass)) {
    return "the low-pass corner " + Shortest(o.lowpass) + " Hz is not above the high-pass corner " + Shortest(o.highpass) + " Hz";
  }
  return "";
}

std::string ProcessingText(const ProcessingOptions& o) {
  std::string out;
  auto add = [&](const std::string& item) {
    if (!out.empty()) out += ',';
    out += item;
  };
  switch (o.baseline) {
    case BaselineKind::Mean:
      add("baseline=mean");
      break;
    case BaselineKind::Acceleration:
      add("baseline=acceleration:" + std::to_string(o.baselineOrder));
      break;
    case BaselineKind::Displacement:
      add("baseline=displacement:" + std::to_string(o.baselineOrder));
      break;
    case BaselineKind::None:
      break;
  }
  if (o.highpass > 0.0) add("highpass=" + Shortest(o.highpass));
  if (o.lowpass > 0.0) add("lowpass=" + Shortest(o.lowpass));
  if (Filtered(o)) {
    add("order=" + std::to_string(o.order));
    add(o.causal ? "causal" : "acausal");
  }
  // Written even when it is 0, whereas order, direction and padding appear only with a filter.
  add("taper=" + Shortest(o.taper));
  if (Filtered(o)) {
    if (o.pad) {
      add("pad=" + Seconds(PaddingOf(o)));
      if (o.keepPad) add("keep-pad");
    } else {
      add("no-pad");
    }
  }
  return out;
}

// The options change only once the whole text is accepted, so a refused text leaves them as they
// were.
std::string ParseBaseline(std::string_view text, ProcessingOptions& o) {
  const std::string bad = "the baseline must be mean, acceleration:N (N 0 to 6) or displacement:N (N 2 to 6), not '" +
                          std::string(text) + "'";
  if (text == "mean") {
    o.baseline = BaselineKind::Mean;
    o.baselineOrder = 0;
    return "";
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return bad;
  const std::string_view kind = text.substr(0, colon), digits = text.substr(colon + 1);
  int order = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), order);
  // The number must use up all the characters after the colon: "3x" stops early and is refused.
  // "-1" does parse, and falls to the range tests below.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return bad;
  if (kind == "acceleration" && order >= 0 && order <= 6) {
    o.baseline = BaselineKind::Acceleration;
  } else if (kind == "displacement" && order >= 2 && order <= 6) {
    o.baseline = BaselineKind::Displacement;
  } else {
    return bad;
  }
  o.baselineOrder = order;
  return "";
}

ProcessedRecord ProcessRecord(std::span<const double> acc, double dt, const ProcessingOptions& o) {
  ProcessedRecord out;
  out.error = ProcessingError(o, acc.size(), dt);
  if (!out.error.empty()) return out;
  for (const double a : acc) {
    if (!std::isfinite(a)) {
      out.error = "the record holds a value that is not finite";
      return out;
    }
  }
  // The record in the middle of its padding, which is sized below once the options are known to be
  // good; processed in place.
  const double padSeconds = PaddingOf(o);
  // 60 s at a step of 0.01 s is 6000 points: 3000 on each side for two passes, or 0 and 6000 for
  // the causal one. An odd total puts the extra point after the record.
  const std::size_t total = static_cast<std::size_t>(std::llround(padSeconds / dt));
  // Half before and half after the record for the two passes, all after it for the causal pass.
  const std::size_t before = o.causal ? 0 : total / 2, after = total - before, n = acc.size();
  std::vector<double> padded(before + n + after, 0.0);
  std::copy(acc.begin(), acc.end(), padded.begin() + static_cast<std::ptrdiff_t>(before));
  // A view into the buffer, so baseline and taper touch the record and leave the padding zero. The
  // buffer must not be resized while this is in use.
  const std::span<double> data = std::span<double>(padded).subspan(before, n);
  std::string error;
  switch (o.baseline) {
    case BaselineKind::Mean: {
      const double mean = std::accumulate(data.begin(), data.end(), 0.0) / static_cast<double>(n);
      for (double& a : data) a -= mean;
      break;
    }
    case BaselineKind::Acceleration:
    case BaselineKind::Displacement:
      if (!RemoveBaseline(data, dt, o.baselineOrder, o.baseline == BaselineKind::Displacement, error)) {
        out.error = error;
        return out;
      }
      break;
    case BaselineKind::None:
      break;
  }
  // The taper follows the baseline: a mean or trend subtracted afterwards would shift the ramped
  // ends away from the zeros around them.
  Taper(data, o.taper);
  out.description = ProcessingText(o);
  // With no filter the padding is 0, so the buffer is exactly the record and can be moved out
  // whole.
  if (!Filtered(o)) {
    out.acc = std::move(padded);
    return out;
  }
  std::vector<Section> sections;
  if (o.highpass > 0.0) sections = ButterworthSections(o.order, o.highpass, true, 1.0 / dt, error);
  // The low-pass is designed only if the high-pass succeeded, which keeps the first error. Its
  // sections join the same cascade, so one pass applies both filters.
  if (error.empty() && o.lowpass > 0.0) {
    const std::vector<Section> low = ButterworthSections(o.order, o.lowpass, false, 1.0 / dt, error);
    sections.insert(sections.end(), low.begin(), low.end());
  }
  if (!error.empty()) {
    out.error = error;
    return out;
  }
  // n points span n - 1 steps. A 10 s record with a 0.05 Hz high-pass is shorter than 1 / fc = 20
  // s; it gets a warning but is still filtered.
  const double duration = dt * static_cast<double>(n - 1);
  if (o.highpass > 0.0 && duration < 1.0 / o.highpass) {
    out.warnings.push_back("the record lasts " + Seconds(duration) + ", less than 1 / fc = " + Seconds(1.0 / o.highpass) +
                           " of the high-pass corner: its longest periods are not resolved");
  }
  out.padSeconds = padSeconds;
  // The forward pass leaves the zeros before the record zero, so it starts at the record; what is cut
  // off after a pass is not filtered by it. The values kept are those of the passes over the whole.
  const std::span<double> all(padded), fromRecord = all.subspan(before);
  if (o.causal) {
    FilterCausal(sections, o.keepPad ? all : all.first(n));
  } else {
    // The zeros after the record take part even when they are cut later: the forward pass rings on
    // into them, and the backward pass needs that tail.
    FilterCausal(sections, fromRecord);
    FilterReversed(sections, o.keepPad ? all : fromRecord);
  }
  if (o.keepPad) {
    out.acc = std::move(padded);
    // 3000 points kept in front at 0.01 s put the first value at -30 s.
    out.start = -dt * static_cast<double>(before);
  } else {
    out.acc.assign(data.begin(), data.end());
  }
  return out;
}

// The outputs are zeroed before the acceleration is read, so neither may be the vector that holds
// it. Times, when given, need a value for each point.
void IntegrateExactly(std::span<const double> acc, double dt, std::span<const double> times, std::vector<double>& velocity,
                      std::vector<double>& displacement) {
  const std::size_t n = acc.size();
  velocity.assign(n, 0.0);
  displacement.assign(n, 0.0);
  double v = 0.0, d = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double h = times.empty() ? dt : times[i + 1] - times[i];
    // Displacement comes first because it needs the velocity at the start of the step. From rest
    // with h = 1 and acceleration 0 then 1, d is 1/6 and v is 1/2.
    d = d + h * v + h * h * (2.0 * acc[i] + acc[i + 1]) / 6.0;
    v = v + h * (acc[i] + acc[i + 1]) / 2.0;
    velocity[i + 1] = v;
    displacement[i + 1] = d;
  }
}
