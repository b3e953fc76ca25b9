#pragma once

// The vector operations of the lane kernels, for one instruction set each.

#include <immintrin.h>

// Every operation is forced inline: the lanes' loops must keep their vectors in registers.
#define KORVAB_INLINE inline __attribute__((always_inline))

namespace {

#if defined(__AVX2__)
// Four double lanes of AVX2, only in the source built for it (kernel_avx2.cpp).
struct Avx2Ops {
  static constexpr int W = 4;
  using D = __m256d;
  using F = __m128;
  static KORVAB_INLINE D Set(double x) { return _mm256_set1_pd(x); }
  static KORVAB_INLINE D Load(const double* p) { return _mm256_loadu_pd(p); }
  static KORVAB_INLINE void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static KORVAB_INLINE D LoadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static KORVAB_INLINE D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static KORVAB_INLINE D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static KORVAB_INLINE D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static KORVAB_INLINE D Div(D a, D b) { return _mm256_div_pd(a, b); }
  static KORVAB_INLINE D Max(D a, D b) { return _mm256_max_pd(a, b); }
  static KORVAB_INLINE D Abs(D v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static KORVAB_INLINE D Neg(D v) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), v); }
  static KORVAB_INLINE F ToFloat(D v) { return _mm256_cvtpd_ps(v); }
  static KORVAB_INLINE D FromFloat(F f) { return _mm256_cvtps_pd(f); }
  static KORVAB_INLINE int SameBits(F a, F b) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))));
  }
  static KORVAB_INLINE int Less(D a, D b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)); }
  // !(a > b), true when either is NaN.
  static KORVAB_INLINE D NotGreater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }
  // a <= b, false when either is NaN.
  static KORVAB_INLINE D LessEqual(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static KORVAB_INLINE D And(D a, D b) { return _mm256_and_pd(a, b); }
  static KORVAB_INLINE D Equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static KORVAB_INLINE D Min(D a, D b) { return _mm256_min_pd(a, b); }
  static KORVAB_INLINE D AllLanes() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
  static KORVAB_INLINE D Blend(D a, D b, D mask) { return _mm256_blendv_pd(a, b, mask); }
  static KORVAB_INLINE int Mask(D m) { return _mm256_movemask_pd(m); }
  // Float lanes (the low W floats of F).
  static KORVAB_INLINE F SetF(float x) { return _mm_set1_ps(x); }
  static KORVAB_INLINE F LoadF(const float* p) { return _mm_loadu_ps(p); }
  static KORVAB_INLINE void StoreF(float* p, F v) { _mm_storeu_ps(p, v); }
  static KORVAB_INLINE F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  static KORVAB_INLINE F DivF(F a, F b) { return _mm_div_ps(a, b); }
  static KORVAB_INLINE F AddF(F a, F b) { return _mm_add_ps(a, b); }
  static KORVAB_INLINE F BlendF(F a, F b, D mask) { return _mm_blendv_ps(a, b, _mm256_cvtpd_ps(mask)); }
  // a x b + c, c - a x b and -(a x b) - c, fused where the CPU has it: the lanes only need a value
  // within their error bounds, and a fused operation rounds once where the bounds allow two.
#if defined(__FMA__)
  static KORVAB_INLINE D Fma(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { return _mm256_fnmsub_pd(a, b, c); }
#else
  static KORVAB_INLINE D Fma(D a, D b, D c) { return _mm256_add_pd(_mm256_mul_pd(a, b), c); }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { return _mm256_sub_pd(c, _mm256_mul_pd(a, b)); }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { return _mm256_sub_pd(Neg(_mm256_mul_pd(a, b)), c); }
#endif
  static KORVAB_INLINE D Or(D a, D b) { return _mm256_or_pd(a, b); }
  static KORVAB_INLINE D LessMask(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static KORVAB_INLINE D NotLessMask(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
  static KORVAB_INLINE D AndBits(D a, long long bits) {
    return _mm256_and_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(bits)));
  }
  static KORVAB_INLINE int MaskF(F m) { return _mm_movemask_ps(m); }
  static KORVAB_INLINE F SameBitsF(F a, F b) {
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
  }
  static KORVAB_INLINE F AndF(F a, F b) { return _mm_and_ps(a, b); }
};
#endif

// Two double lanes of SSE2, which every x86-64 CPU has.
struct Sse2Ops {
  static constexpr int W = 2;
  using D = __m128d;
  using F = __m128;
  static KORVAB_INLINE D Set(double x) { return _mm_set1_pd(x); }
  static KORVAB_INLINE D Load(const double* p) { return _mm_loadu_pd(p); }
  static KORVAB_INLINE void Store(double* p, D v) { _mm_storeu_pd(p, v); }
  static KORVAB_INLINE D LoadFloats(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static KORVAB_INLINE D Add(D a, D b) { return _mm_add_pd(a, b); }
  static KORVAB_INLINE D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static KORVAB_INLINE D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static KORVAB_INLINE D Div(D a, D b) { return _mm_div_pd(a, b); }
  static KORVAB_INLINE D Max(D a, D b) { return _mm_max_pd(a, b); }
  static KORVAB_INLINE D Abs(D v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static KORVAB_INLINE D Neg(D v) { return _mm_xor_pd(_mm_set1_pd(-0.0), v); }
  static KORVAB_INLINE F ToFloat(D v) { return _mm_cvtpd_ps(v); }
  static KORVAB_INLINE D FromFloat(F f) { return _mm_cvtps_pd(f); }
  static KORVAB_INLINE int SameBits(F a, F b) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)))) & 3;
  }
  static KORVAB_INLINE int Less(D a, D b) { return _mm_movemask_pd(_mm_cmplt_pd(a, b)); }
  static KORVAB_INLINE D NotGreater(D a, D b) { return _mm_cmpngt_pd(a, b); }
  static KORVAB_INLINE D LessEqual(D a, D b) { return _mm_cmple_pd(a, b); }
  static KORVAB_INLINE D And(D a, D b) { return _mm_and_pd(a, b); }
  static KORVAB_INLINE D Equal(D a, D b) { return _mm_cmpeq_pd(a, b); }
  static KORVAB_INLINE D Min(D a, D b) { return _mm_min_pd(a, b); }
  static KORVAB_INLINE D AllLanes() { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
  static KORVAB_INLINE D Blend(D a, D b, D mask) { return _mm_or_pd(_mm_and_pd(mask, b), _mm_andnot_pd(mask, a)); }
  static KORVAB_INLINE int Mask(D m) { return _mm_movemask_pd(m); }
  // Float lanes (the low W floats of F).
  static KORVAB_INLINE F SetF(float x) { return _mm_set1_ps(x); }
  static KORVAB_INLINE F LoadF(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static KORVAB_INLINE void StoreF(float* p, F v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
  static KORVAB_INLINE F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  static KORVAB_INLINE F DivF(F a, F b) { return _mm_div_ps(a, b); }
  static KORVAB_INLINE F AddF(F a, F b) { return _mm_add_ps(a, b); }
  static KORVAB_INLINE F BlendF(F a, F b, D mask) {
    const F m = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 3, 2, 0)));
    return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a));
  }
  static KORVAB_INLINE D Fma(D a, D b, D c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { return _mm_sub_pd(Neg(_mm_mul_pd(a, b)), c); }
  static KORVAB_INLINE D Or(D a, D b) { return _mm_or_pd(a, b); }
  static KORVAB_INLINE D LessMask(D a, D b) { return _mm_cmplt_pd(a, b); }
  static KORVAB_INLINE D NotLessMask(D a, D b) { return _mm_cmpnlt_pd(a, b); }
  static KORVAB_INLINE D AndBits(D a, long long bits) {
    return _mm_and_pd(a, _mm_castsi128_pd(_mm_set1_epi64x(bits)));
  }
  static KORVAB_INLINE int MaskF(F m) { return _mm_movemask_ps(m) & 3; }
  static KORVAB_INLINE F SameBitsF(F a, F b) {
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
  }
  static KORVAB_INLINE F AndF(F a, F b) { return _mm_and_ps(a, b); }
};

}  // namespace

namespace {

// G native vectors treated as one vector of G x W lanes: every operation is applied to each part in
// turn, so independent chains of the lanes stand side by side in the instruction stream.
template <class B, int G>
struct MultiOps {
  static constexpr int W = B::W * G;
  struct D {
    typename B::D p[G];
  };
  struct F {
    typename B::F p[G];
  };
#define KORVAB_EACH(expr)          \
  D r;                             \
  _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) r.p[g] = expr; \
  return r
#define KORVAB_EACH_F(expr)        \
  F r;                             \
  _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g) r.p[g] = expr; \
  return r
  static KORVAB_INLINE D Set(double x) { KORVAB_EACH(B::Set(x)); }
  static KORVAB_INLINE D Load(const double* p) { KORVAB_EACH(B::Load(p + g * B::W)); }
  static KORVAB_INLINE void Store(double* p, D v) {
    for (int g = 0; g < G; ++g) B::Store(p + g * B::W, v.p[g]);
  }
  static KORVAB_INLINE D LoadFloats(const float* p) { KORVAB_EACH(B::LoadFloats(p + g * B::W)); }
  static KORVAB_INLINE D Add(D a, D b) { KORVAB_EACH(B::Add(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Sub(D a, D b) { KORVAB_EACH(B::Sub(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Mul(D a, D b) { KORVAB_EACH(B::Mul(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Div(D a, D b) { KORVAB_EACH(B::Div(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Max(D a, D b) { KORVAB_EACH(B::Max(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Abs(D a) { KORVAB_EACH(B::Abs(a.p[g])); }
  static KORVAB_INLINE D Neg(D a) { KORVAB_EACH(B::Neg(a.p[g])); }
  static KORVAB_INLINE D Fma(D a, D b, D c) { KORVAB_EACH(B::Fma(a.p[g], b.p[g], c.p[g])); }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { KORVAB_EACH(B::Fnma(a.p[g], b.p[g], c.p[g])); }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { KORVAB_EACH(B::Fnms(a.p[g], b.p[g], c.p[g])); }
  static KORVAB_INLINE D And(D a, D b) { KORVAB_EACH(B::And(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Or(D a, D b) { KORVAB_EACH(B::Or(a.p[g], b.p[g])); }
  static KORVAB_INLINE D AndBits(D a, long long bits) { KORVAB_EACH(B::AndBits(a.p[g], bits)); }
  static KORVAB_INLINE D Equal(D a, D b) { KORVAB_EACH(B::Equal(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Min(D a, D b) { KORVAB_EACH(B::Min(a.p[g], b.p[g])); }
  static KORVAB_INLINE D LessMask(D a, D b) { KORVAB_EACH(B::LessMask(a.p[g], b.p[g])); }
  static KORVAB_INLINE D NotLessMask(D a, D b) { KORVAB_EACH(B::NotLessMask(a.p[g], b.p[g])); }
  static KORVAB_INLINE D NotGreater(D a, D b) { KORVAB_EACH(B::NotGreater(a.p[g], b.p[g])); }
  static KORVAB_INLINE D LessEqual(D a, D b) { KORVAB_EACH(B::LessEqual(a.p[g], b.p[g])); }
  static KORVAB_INLINE D Blend(D a, D b, D m) { KORVAB_EACH(B::Blend(a.p[g], b.p[g], m.p[g])); }
  static KORVAB_INLINE D AllLanes() { KORVAB_EACH(B::AllLanes()); }
  static KORVAB_INLINE int Mask(D m) {
    int r = 0;
    for (int g = 0; g < G; ++g) r |= B::Mask(m.p[g]) << (g * B::W);
    return r;
  }
  static KORVAB_INLINE F ToFloat(D v) { KORVAB_EACH_F(B::ToFloat(v.p[g])); }
  static KORVAB_INLINE D FromFloat(F f) { KORVAB_EACH(B::FromFloat(f.p[g])); }
  static KORVAB_INLINE F SetF(float x) { KORVAB_EACH_F(B::SetF(x)); }
  static KORVAB_INLINE F LoadF(const float* p) { KORVAB_EACH_F(B::LoadF(p + g * B::W)); }
  static KORVAB_INLINE void StoreF(float* p, F v) {
    for (int g = 0; g < G; ++g) B::StoreF(p + g * B::W, v.p[g]);
  }
  static KORVAB_INLINE F MulF(F a, F b) { KORVAB_EACH_F(B::MulF(a.p[g], b.p[g])); }
  static KORVAB_INLINE F DivF(F a, F b) { KORVAB_EACH_F(B::DivF(a.p[g], b.p[g])); }
  static KORVAB_INLINE F AddF(F a, F b) { KORVAB_EACH_F(B::AddF(a.p[g], b.p[g])); }
  static KORVAB_INLINE F BlendF(F a, F b, D m) { KORVAB_EACH_F(B::BlendF(a.p[g], b.p[g], m.p[g])); }
#undef KORVAB_EACH
#undef KORVAB_EACH_F
};

}  // namespace

#undef KORVAB_INLINE
