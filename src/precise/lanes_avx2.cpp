// The double-precision lanes on AVX2 with FMA: four doubles a vector. Built with -mavx2 -mfma and
// called only where the processor has both.
#include <immintrin.h>

#include "lanes.h"
#include "precise_kernel.h"

namespace {

// Comparison results share the vector type here: a lane of a mask is all ones where the test holds
// and all zeros elsewhere, which is why And, Or and AndNot are bitwise operations on doubles.
struct Avx2 {
  static constexpr int W = 4;
  using V = __m256d;
  using M = __m256d;
  static V Set(double v) { return _mm256_set1_pd(v); }
  // Load and Store need an address aligned to 32 bytes and fault otherwise; LoadU and StoreU take
  // any address.
  static V Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, V v) { _mm256_store_pd(p, v); }
  static V LoadU(const double* p) { return _mm256_loadu_pd(p); }
  static void StoreU(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Sqrt(V a) { return _mm256_sqrt_pd(a); }
  // Min and Max return b when either operand is NaN, so swapping the arguments changes the result.
  static V Min(V a, V b) { return _mm256_min_pd(a, b); }
  static V Max(V a, V b) { return _mm256_max_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  static V Fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
  static V Neg(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static V Abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // The ordered comparisons are false in a lane holding NaN, so a false Ge does not imply Lt.
  static M Ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static M Gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static M Lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M Eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M Ngt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }  // not a > b, NaN included
  static M And(M a, M b) { return _mm256_and_pd(a, b); }
  static M Or(M a, M b) { return _mm256_or_pd(a, b); }
  static M AndNot(M a, M b) { return _mm256_andnot_pd(a, b); }
  static M True() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
  // Takes b where the mask is set and a elsewhere; only the sign bit of each mask lane is read.
  static V Blend(M m, V a, V b) { return _mm256_blendv_pd(a, b, m); }
  static bool Any(M m) { return _mm256_movemask_pd(m) != 0; }
  static int Bits(M m) { return _mm256_movemask_pd(m); }
};

}  // namespace

namespace precise {

using Avx2Lanes = LaneBatch<Avx2, AVX2_BATCH / Avx2::W>;
// The division above drops a remainder, so this stops the build if the batch no longer comes out
// at AVX2_BATCH.
static_assert(Avx2Lanes::N == AVX2_BATCH);

RecordLoads Avx2Prepare(const PreciseRecord& record, LaneScratch& storage) {
  return Avx2Lanes::Prepare(record, storage);
}

void Avx2Run(const PreciseRecord& record, const RecordLoads& loads, PreciseOscillator* tasks, int count,
             PeakSearchCounts* counts, LaneScratch& scratch) {
  // Whole groups of N go first and the last takes what is left: were N 16, a count of 40 would run
  // as 16, 16 and 8. A count of zero runs nothing.
  for (int first = 0; first < count; first += Avx2Lanes::N) {
    const int n = count - first < Avx2Lanes::N ? count - first : Avx2Lanes::N;
    Avx2Lanes::Run(record, loads, tasks + first, n, counts, scratch);
  }
}

}  // namespace precise
