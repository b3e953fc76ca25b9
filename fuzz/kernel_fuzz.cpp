// The fast oscillator kernel against the exact routines on arbitrary records, periods and damping
// ratios the program can pass them: RMAX and TMAX must agree bit for bit, with every row of lanes the processor runs.
//
// The input, taken by FuzzedDataProvider: the routine (CMPMAX or UCMPMX), the damping ratio, the time
// step or the intervals, up to 8 periods, and the accelerations (cm/sec**2), each either a value in a
// range or the raw bits of a float.

#include <cmath>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "extended.h"
#include "harness.h"
#include "kernel.h"
#include "kernel_testing.h"
#include "oscillator.h"
#include "spectrum.h"

namespace {

constexpr int MAXSTEPS = 400;
constexpr int MAXSUBSTEPS = 200000;  // of one UCMPMX call, for speed

float AnyFloat(FuzzedDataProvider& in, float low, float high) {
  if (in.ConsumeBool()) return in.ConsumeFloatingPointInRange<float>(low, high);
  const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The case, for the report of a mismatch.
void Describe(bool cmpmax, const char* kernel, int NSTEP, float DT, const std::vector<float>& ACC,
              const std::vector<float>& TIM, const OscillatorTask& task, const OscillatorTask& fast,
              const OscillatorTask& exact) {
  std::fprintf(stderr, "%s, kernel %s, NSTEP %d, DT %a, PER %a, DAMP %a\n", cmpmax ? "CMPMAX" : "UCMPMX", kernel,
               NSTEP, static_cast<double>(DT), static_cast<double>(task.PER), static_cast<double>(task.DAMP));
  for (int k = 1; k <= NSTEP + 1; ++k) {
    std::fprintf(stderr, "  ACC(%d) %a", k, static_cast<double>(ACC[static_cast<std::size_t>(k)]));
    if (!cmpmax) std::fprintf(stderr, "  TIM(%d) %a", k, static_cast<double>(TIM[static_cast<std::size_t>(k)]));
    std::fprintf(stderr, "\n");
  }
  for (int k = 1; k <= 3; ++k) {
    std::fprintf(stderr, "  RMAX(%d) fast %a exact %a   TMAX(%d) fast %a exact %a\n", k,
                 static_cast<double>(fast.RMAX[k]), static_cast<double>(exact.RMAX[k]), k,
                 static_cast<double>(fast.TMAX[k]), static_cast<double>(exact.TMAX[k]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool cmpmax = in.ConsumeBool();
  const float DAMP = in.ConsumeFloatingPointInRange<float>(0.0f, 0.999f);
  const int NSTEP = in.ConsumeIntegralInRange<int>(1, MAXSTEPS);
  const float TSTART = 0.0f;

  std::vector<float> ACC(static_cast<std::size_t>(NSTEP) + 2, 0.0f);
  std::vector<float> TIM(static_cast<std::size_t>(NSTEP) + 2, 0.0f);
  float DT = 0.0f;
  if (cmpmax) {
    DT = AnyFloat(in, 1e-4f, 1.0f);
    if (!(DT > 0.0f) || !std::isfinite(DT)) return 0;
  } else {
    // Strictly increasing finite times, as the deck readers and the preparation leave them.
    for (int k = 2; k <= NSTEP + 1; ++k) {
      const float step = AnyFloat(in, 1e-4f, 1.0f);
      TIM[k] = R(X(TIM[k - 1]) + X(std::fabs(step)));
      if (!(TIM[k] > TIM[k - 1]) || !std::isfinite(TIM[k])) return 0;
    }
  }
  const int count = in.ConsumeIntegralInRange<int>(1, 8);
  std::vector<OscillatorTask> tasks;
  for (int n = 0; n < count; ++n) {
    const float PER = AnyFloat(in, 0.01f, 10.0f);
    if (!(PER > 0.0f) || !std::isfinite(PER)) return 0;
    if (cmpmax && !TakesCmpmax(1, PER, DT)) return 0;
    if (!cmpmax) {
      long long substeps = 0;
      for (int I = 1; I <= NSTEP; ++I) {
        const Extended c = (X(TIM[I + 1]) - X(TIM[I])) * 10.0L / X(PER) - X(0.01f);
        if (!(c < MAXSUBSTEPS)) return 0;
        substeps += SubstepCount(X(TIM[I + 1]) - X(TIM[I]), PER);
      }
      if (substeps > MAXSUBSTEPS) return 0;
    }
    tasks.push_back(OscillatorOf(PER, DAMP));
  }
  for (int k = 1; k <= NSTEP + 1; ++k) ACC[static_cast<std::size_t>(k)] = AnyFloat(in, -2000.0f, 2000.0f);
  // Scaled values of a deck can overflow to an infinity, never to a NaN.
  for (float& a : ACC) {
    if (std::isnan(a)) a = 0.0f;
  }

  std::vector<OscillatorTask> exact = tasks;
  for (auto& t : exact) {
    if (cmpmax) {
      CMPMAX(TSTART, NSTEP, ACC.data(), t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT, t.RMAX, t.TMAX);
    } else {
      UCMPMX(TSTART, NSTEP, ACC.data(), TIM.data(), t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP,
                   t.RMAX, t.TMAX);
    }
  }
  for (const KernelChoice row : KernelsRun()) {
    if (!row.lanes) continue;
    const char* kernel = KernelName(row);
    std::vector<OscillatorTask> fast = tasks;
    const bool ran = cmpmax ? CmpmaxBatchNamed(kernel, TSTART, NSTEP, ACC.data(), DT, fast.data(), count, nullptr)
                            : UcmpmxBatchNamed(kernel, TSTART, NSTEP, ACC.data(), TIM.data(), fast.data(), count,
                                               nullptr);
    if (!ran) fuzz::Fault("the kernel refused a row it said this processor runs");
    for (int n = 0; n < count; ++n) {
      for (int k = 1; k <= 3; ++k) {
        if (SameBits(fast[n].RMAX[k], exact[n].RMAX[k]) && SameBits(fast[n].TMAX[k], exact[n].TMAX[k])) continue;
        Describe(cmpmax, kernel, NSTEP, DT, ACC, TIM, tasks[n], fast[n], exact[n]);
        fuzz::Fault("the kernel's maxima or their times differ from the exact routine's");
      }
    }
  }
  return 0;
}
