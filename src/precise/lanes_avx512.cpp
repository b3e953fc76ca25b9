// The double-precision lanes on AVX-512 (F, DQ, VL): eight doubles a vector. Built with those flags
// and called only where the processor has them.
// GCC 12 warns of its own AVX-512 intrinsics' undefined registers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "lanes.h"
#include "precise_kernel.h"

namespace {

// A mask is an eight-bit integer with one bit per lane, not a vector, so mask logic is plain
// integer arithmetic while the comparisons still take vectors.
struct Avx512 {
  static constexpr int W = 8;
  using V = __m512d;
  using M = __mmask8;
  static V Set(double v) { return _mm512_set1_pd(v); }
  // The aligned forms need a 64-byte boundary, twice what the AVX2 lanes ask for, and fault
  // without it.
  static V Load(const double* p) { return _mm512_load_pd(p); }
  static void Store(double* p, V v) { _mm512_store_pd(p, v); }
  static V LoadU(const double* p) { return _mm512_loadu_pd(p); }
  static void StoreU(double* p, V v) { _mm512_storeu_pd(p, v); }
  static V Add(V a, V b) { return _mm512_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V Sqrt(V a) { return _mm512_sqrt_pd(a); }
  // As with the AVX2 lanes, a NaN in either operand yields b, so argument order matters.
  static V Min(V a, V b) { return _mm512_min_pd(a, b); }
  static V Max(V a, V b) { return _mm512_max_pd(a, b); }
  static V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static V Fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  static V Fms(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
  // Flipping the sign bit turns 0.0 into -0.0, which subtracting from zero would not do. The XOR
  // on doubles is what needs the DQ extension.
  static V Neg(V a) { return _mm512_xor_pd(a, _mm512_set1_pd(-0.0)); }
  static V Abs(V a) { return _mm512_abs_pd(a); }
  static M Ge(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static M Gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static M Lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M Eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static M Ngt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NGT_UQ); }  // not a > b, NaN included
  static M And(M a, M b) { return static_cast<M>(a & b); }
  static M Or(M a, M b) { return static_cast<M>(a | b); }
  // The operands are promoted to int, so ~a also sets bits above the eighth; the AND with b clears
  // them. With a = 0x0f and b = 0x3c the result is 0x30.
  static M AndNot(M a, M b) { return static_cast<M>(~a & b); }
  static M True() { return static_cast<M>(0xff); }
  // The intrinsic takes the mask first, and a set bit selects b.
  static V Blend(M m, V a, V b) { return _mm512_mask_blend_pd(m, a, b); }
  static bool Any(M m) { return m != 0; }
  // Bit i stands for lane i, so the result lies between 0 and 255.
  static int Bits(M m) { return m; }
};

}  // namespace

namespace precise {

using Avx512Lanes = LaneBatch<Avx512, AVX512_BATCH / Avx512::W>;
static_assert(Avx512Lanes::N == AVX512_BATCH);

RecordLoads Avx512Prepare(const PreciseRecord& record, LaneScratch& storage) {
  return Avx512Lanes::Prepare(record, storage);
}

void Avx512Run(const PreciseRecord& record, const RecordLoads& loads, PreciseOscillator* tasks, int count,
             PeakSearchCounts* counts, LaneScratch& scratch) {
  // The final group may hold fewer than N oscillators, and its true size is passed on as n. The
  // groups run one after another, sharing the same scratch and adding to the same counts.
  for (int first = 0; first < count; first += Avx512Lanes::N) {
    const int n = count - first < Avx512Lanes::N ? count - first : Avx512Lanes::N;
    Avx512Lanes::Run(record, loads, tasks + first, n, counts, scratch);
  }
}

}  // namespace precise

#pragma GCC diagnostic pop
