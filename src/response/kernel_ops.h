#pragma once

// The vector operations of the lane kernels, for one instruction set each.

#include <immintrin.h>

namespace {

#if defined(__AVX2__)
// Four double lanes.
struct VectorOps {
  static constexpr int W = 4;
  using D = __m256d;
  using F = __m128;
  static inline __attribute__((always_inline)) D Set(double x) { return _mm256_set1_pd(x); }
  static inline __attribute__((always_inline)) D Load(const double* p) { return _mm256_loadu_pd(p); }
  static inline __attribute__((always_inline)) void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static inline __attribute__((always_inline)) D LoadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static inline __attribute__((always_inline)) D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static inline __attribute__((always_inline)) D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static inline __attribute__((always_inline)) D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static inline __attribute__((always_inline)) D Div(D a, D b) { return _mm256_div_pd(a, b); }
  static inline __attribute__((always_inline)) D Max(D a, D b) { return _mm256_max_pd(a, b); }
  static inline __attribute__((always_inline)) D Abs(D v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static inline __attribute__((always_inline)) D Neg(D v) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), v); }
  static inline __attribute__((always_inline)) F ToFloat(D v) { return _mm256_cvtpd_ps(v); }
  static inline __attribute__((always_inline)) D FromFloat(F f) { return _mm256_cvtps_pd(f); }
  static inline __attribute__((always_inline)) int SameBits(F a, F b) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))));
  }
  static inline __attribute__((always_inline)) int Less(D a, D b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)); }
  // !(a > b), true when either is NaN.
  static inline __attribute__((always_inline)) D NotGreater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }
  static inline __attribute__((always_inline)) D And(D a, D b) { return _mm256_and_pd(a, b); }
  static inline __attribute__((always_inline)) D IsZero(D a) { return _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ); }
  static inline __attribute__((always_inline)) D AllLanes() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
  static inline __attribute__((always_inline)) D Blend(D a, D b, D mask) { return _mm256_blendv_pd(a, b, mask); }
  static inline __attribute__((always_inline)) int Mask(D m) { return _mm256_movemask_pd(m); }
  // Float lanes (the low W floats of F).
  static inline __attribute__((always_inline)) F SetF(float x) { return _mm_set1_ps(x); }
  static inline __attribute__((always_inline)) F LoadF(const float* p) { return _mm_loadu_ps(p); }
  static inline __attribute__((always_inline)) F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  static inline __attribute__((always_inline)) F DivF(F a, F b) { return _mm_div_ps(a, b); }
  static inline __attribute__((always_inline)) F AddF(F a, F b) { return _mm_add_ps(a, b); }
  static inline __attribute__((always_inline)) F BlendF(F a, F b, D mask) { return _mm_blendv_ps(a, b, _mm256_cvtpd_ps(mask)); }
  // a x b + c, fused where the CPU has it: the lanes only need a value within their error bounds, and a
  // fused operation rounds once where the bounds allow two.
#if defined(__FMA__)
  static inline __attribute__((always_inline)) D Fma(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
  static inline __attribute__((always_inline)) D Fnma(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }
#else
  static inline __attribute__((always_inline)) D Fma(D a, D b, D c) { return _mm256_add_pd(_mm256_mul_pd(a, b), c); }
  static inline __attribute__((always_inline)) D Fnma(D a, D b, D c) { return _mm256_sub_pd(c, _mm256_mul_pd(a, b)); }
#endif
  static inline __attribute__((always_inline)) D Or(D a, D b) { return _mm256_or_pd(a, b); }
  static inline __attribute__((always_inline)) D LessMask(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static inline __attribute__((always_inline)) D NotLessMask(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
  static inline __attribute__((always_inline)) D AndBits(D a, long long bits) {
    return _mm256_and_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(bits)));
  }
  static inline __attribute__((always_inline)) int MaskF(F m) { return _mm_movemask_ps(m); }
  static inline __attribute__((always_inline)) F SameBitsF(F a, F b) {
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
  }
  static inline __attribute__((always_inline)) F AndF(F a, F b) { return _mm_and_ps(a, b); }
};
#else
// Two double lanes.
struct VectorOps {
  static constexpr int W = 2;
  using D = __m128d;
  using F = __m128;
  static inline __attribute__((always_inline)) D Set(double x) { return _mm_set1_pd(x); }
  static inline __attribute__((always_inline)) D Load(const double* p) { return _mm_loadu_pd(p); }
  static inline __attribute__((always_inline)) void Store(double* p, D v) { _mm_storeu_pd(p, v); }
  static inline __attribute__((always_inline)) D LoadFloats(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static inline __attribute__((always_inline)) D Add(D a, D b) { return _mm_add_pd(a, b); }
  static inline __attribute__((always_inline)) D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static inline __attribute__((always_inline)) D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static inline __attribute__((always_inline)) D Div(D a, D b) { return _mm_div_pd(a, b); }
  static inline __attribute__((always_inline)) D Max(D a, D b) { return _mm_max_pd(a, b); }
  static inline __attribute__((always_inline)) D Abs(D v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static inline __attribute__((always_inline)) D Neg(D v) { return _mm_xor_pd(_mm_set1_pd(-0.0), v); }
  static inline __attribute__((always_inline)) F ToFloat(D v) { return _mm_cvtpd_ps(v); }
  static inline __attribute__((always_inline)) D FromFloat(F f) { return _mm_cvtps_pd(f); }
  static inline __attribute__((always_inline)) int SameBits(F a, F b) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)))) & 3;
  }
  static inline __attribute__((always_inline)) int Less(D a, D b) { return _mm_movemask_pd(_mm_cmplt_pd(a, b)); }
  static inline __attribute__((always_inline)) D NotGreater(D a, D b) { return _mm_cmpngt_pd(a, b); }
  static inline __attribute__((always_inline)) D And(D a, D b) { return _mm_and_pd(a, b); }
  static inline __attribute__((always_inline)) D IsZero(D a) { return _mm_cmpeq_pd(a, _mm_setzero_pd()); }
  static inline __attribute__((always_inline)) D AllLanes() { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
  static inline __attribute__((always_inline)) D Blend(D a, D b, D mask) { return _mm_or_pd(_mm_and_pd(mask, b), _mm_andnot_pd(mask, a)); }
  static inline __attribute__((always_inline)) int Mask(D m) { return _mm_movemask_pd(m); }
  // Float lanes (the low W floats of F).
  static inline __attribute__((always_inline)) F SetF(float x) { return _mm_set1_ps(x); }
  static inline __attribute__((always_inline)) F LoadF(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static inline __attribute__((always_inline)) F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  static inline __attribute__((always_inline)) F DivF(F a, F b) { return _mm_div_ps(a, b); }
  static inline __attribute__((always_inline)) F AddF(F a, F b) { return _mm_add_ps(a, b); }
  static inline __attribute__((always_inline)) F BlendF(F a, F b, D mask) {
    const F m = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 3, 2, 0)));
    return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a));
  }
  static inline __attribute__((always_inline)) D Fma(D a, D b, D c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static inline __attribute__((always_inline)) D Fnma(D a, D b, D c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
  static inline __attribute__((always_inline)) D Or(D a, D b) { return _mm_or_pd(a, b); }
  static inline __attribute__((always_inline)) D LessMask(D a, D b) { return _mm_cmplt_pd(a, b); }
  static inline __attribute__((always_inline)) D NotLessMask(D a, D b) { return _mm_cmpnlt_pd(a, b); }
  static inline __attribute__((always_inline)) D AndBits(D a, long long bits) {
    return _mm_and_pd(a, _mm_castsi128_pd(_mm_set1_epi64x(bits)));
  }
  static inline __attribute__((always_inline)) int MaskF(F m) { return _mm_movemask_ps(m) & 3; }
  static inline __attribute__((always_inline)) F SameBitsF(F a, F b) {
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
  }
  static inline __attribute__((always_inline)) F AndF(F a, F b) { return _mm_and_ps(a, b); }
};
#endif

}  // namespace
