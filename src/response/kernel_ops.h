#pragma once

// The vector operations of the lane kernels, for one instruction set each.

#include <immintrin.h>

// Every operation is forced inline: the lanes' loops must keep their vectors in registers.
#define KORVAB_INLINE inline __attribute__((always_inline))

// The operations whose intrinsics differ between the instruction sets only by their prefixes: P
// for the double lanes (_mm, _mm256, _mm512), PF for the float lanes (_mm for a vector of four
// floats, _mm256 for eight) and SI for the integer vector of the float casts (si128, si256).
#define KORVAB_PREFIXED_OPS(P, PF, SI)                                                           \
  static KORVAB_INLINE D Set(double x) { return P##_set1_pd(x); }                                \
  static KORVAB_INLINE D Load(const double* p) { return P##_loadu_pd(p); }                       \
  static KORVAB_INLINE void Store(double* p, D v) { P##_storeu_pd(p, v); }                       \
  static KORVAB_INLINE D Add(D a, D b) { return P##_add_pd(a, b); }                              \
  static KORVAB_INLINE D Sub(D a, D b) { return P##_sub_pd(a, b); }                              \
  static KORVAB_INLINE D Mul(D a, D b) { return P##_mul_pd(a, b); }                              \
  static KORVAB_INLINE D Div(D a, D b) { return P##_div_pd(a, b); }                              \
  static KORVAB_INLINE D Max(D a, D b) { return P##_max_pd(a, b); }                              \
  static KORVAB_INLINE D Min(D a, D b) { return P##_min_pd(a, b); }                              \
  static KORVAB_INLINE D And(D a, D b) { return P##_and_pd(a, b); }                              \
  static KORVAB_INLINE D Or(D a, D b) { return P##_or_pd(a, b); }                                \
  static KORVAB_INLINE D Abs(D v) { return P##_andnot_pd(P##_set1_pd(-0.0), v); }                \
  static KORVAB_INLINE D Neg(D v) { return P##_xor_pd(P##_set1_pd(-0.0), v); }                   \
  static KORVAB_INLINE F SetF(float x) { return PF##_set1_ps(x); }                               \
  static KORVAB_INLINE F MulF(F a, F b) { return PF##_mul_ps(a, b); }                            \
  static KORVAB_INLINE F DivF(F a, F b) { return PF##_div_ps(a, b); }                            \
  static KORVAB_INLINE F AddF(F a, F b) { return PF##_add_ps(a, b); }                            \
  static KORVAB_INLINE F AndF(F a, F b) { return PF##_and_ps(a, b); }                            \
  static KORVAB_INLINE F SameBitsF(F a, F b) {                                                   \
    return PF##_cast##SI##_ps(PF##_cmpeq_epi32(PF##_castps_##SI(a), PF##_castps_##SI(b)));       \
  }

namespace {

#if defined(__AVX2__)
// Four double lanes of AVX2, only in the source built for it (kernel_avx2.cpp).
struct Avx2Ops {
  static constexpr int W = 4;
  using D = __m256d;
  using F = __m128;
  KORVAB_PREFIXED_OPS(_mm256, _mm, si128)
  static KORVAB_INLINE D LoadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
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
  static KORVAB_INLINE D Equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static KORVAB_INLINE D AllLanes() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
  static KORVAB_INLINE D Blend(D a, D b, D mask) { return _mm256_blendv_pd(a, b, mask); }
  static KORVAB_INLINE int Mask(D m) { return _mm256_movemask_pd(m); }
  // Float lanes (the W floats of F).
  static KORVAB_INLINE F LoadF(const float* p) { return _mm_loadu_ps(p); }
  static KORVAB_INLINE void StoreF(float* p, F v) { _mm_storeu_ps(p, v); }
  static KORVAB_INLINE int MaskF(F m) { return _mm_movemask_ps(m); }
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
  static KORVAB_INLINE D LessMask(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static KORVAB_INLINE D NotLessMask(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
  static KORVAB_INLINE D AndBits(D a, long long bits) {
    return _mm256_and_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(bits)));
  }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__)
// Eight double lanes of AVX-512 (F, DQ, VL), only in the source built for it (kernel_avx512.cpp). A
// mask is a vector of all-ones or zero lanes, as in the other sets, so that the lanes' code can AND
// values with it; comparisons and blends convert it to and from a mask register.
struct Avx512Ops {
  static constexpr int W = 8;
  using D = __m512d;
  using F = __m256;
  KORVAB_PREFIXED_OPS(_mm512, _mm256, si256)
  static KORVAB_INLINE D FromMask(__mmask8 k) { return _mm512_castsi512_pd(_mm512_movm_epi64(k)); }
  static KORVAB_INLINE __mmask8 ToMask(D m) { return _mm512_movepi64_mask(_mm512_castpd_si512(m)); }
  static KORVAB_INLINE D LoadFloats(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
  static KORVAB_INLINE F ToFloat(D v) { return _mm512_cvtpd_ps(v); }
  static KORVAB_INLINE D FromFloat(F f) { return _mm512_cvtps_pd(f); }
  static KORVAB_INLINE int SameBits(F a, F b) {
    return _mm256_cmpeq_epi32_mask(_mm256_castps_si256(a), _mm256_castps_si256(b));
  }
  static KORVAB_INLINE int Less(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  // !(a > b), true when either is NaN.
  static KORVAB_INLINE D NotGreater(D a, D b) { return FromMask(_mm512_cmp_pd_mask(a, b, _CMP_NGT_UQ)); }
  // a <= b, false when either is NaN.
  static KORVAB_INLINE D LessEqual(D a, D b) { return FromMask(_mm512_cmp_pd_mask(a, b, _CMP_LE_OQ)); }
  static KORVAB_INLINE D Equal(D a, D b) { return FromMask(_mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ)); }
  static KORVAB_INLINE D AllLanes() { return _mm512_castsi512_pd(_mm512_set1_epi64(-1)); }
  static KORVAB_INLINE D Blend(D a, D b, D mask) { return _mm512_mask_blend_pd(ToMask(mask), a, b); }
  static KORVAB_INLINE int Mask(D m) { return ToMask(m); }
  // Float lanes (the W floats of F).
  static KORVAB_INLINE F LoadF(const float* p) { return _mm256_loadu_ps(p); }
  static KORVAB_INLINE void StoreF(float* p, F v) { _mm256_storeu_ps(p, v); }
  static KORVAB_INLINE int MaskF(F m) { return _mm256_movemask_ps(m); }
  static KORVAB_INLINE F BlendF(F a, F b, D mask) { return _mm256_mask_blend_ps(ToMask(mask), a, b); }
  // As in AVX2, fused: the lanes only need a value within their error bounds.
  static KORVAB_INLINE D Fma(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { return _mm512_fnmadd_pd(a, b, c); }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { return _mm512_fnmsub_pd(a, b, c); }
  static KORVAB_INLINE D LessMask(D a, D b) { return FromMask(_mm512_cmp_pd_mask(a, b, _CMP_LT_OQ)); }
  static KORVAB_INLINE D NotLessMask(D a, D b) { return FromMask(_mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ)); }
  static KORVAB_INLINE D AndBits(D a, long long bits) {
    return _mm512_and_pd(a, _mm512_castsi512_pd(_mm512_set1_epi64(bits)));
  }
};
#endif

// Two double lanes of SSE2, which every x86-64 CPU has.
struct Sse2Ops {
  static constexpr int W = 2;
  using D = __m128d;
  using F = __m128;
  KORVAB_PREFIXED_OPS(_mm, _mm, si128)
  static KORVAB_INLINE D LoadFloats(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static KORVAB_INLINE F ToFloat(D v) { return _mm_cvtpd_ps(v); }
  static KORVAB_INLINE D FromFloat(F f) { return _mm_cvtps_pd(f); }
  static KORVAB_INLINE int SameBits(F a, F b) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)))) & 3;
  }
  static KORVAB_INLINE int Less(D a, D b) { return _mm_movemask_pd(_mm_cmplt_pd(a, b)); }
  static KORVAB_INLINE D NotGreater(D a, D b) { return _mm_cmpngt_pd(a, b); }
  static KORVAB_INLINE D LessEqual(D a, D b) { return _mm_cmple_pd(a, b); }
  static KORVAB_INLINE D Equal(D a, D b) { return _mm_cmpeq_pd(a, b); }
  static KORVAB_INLINE D AllLanes() { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
  static KORVAB_INLINE D Blend(D a, D b, D mask) { return _mm_or_pd(_mm_and_pd(mask, b), _mm_andnot_pd(mask, a)); }
  static KORVAB_INLINE int Mask(D m) { return _mm_movemask_pd(m); }
  // Float lanes (the low W floats of F).
  static KORVAB_INLINE F LoadF(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static KORVAB_INLINE void StoreF(float* p, F v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
  static KORVAB_INLINE F BlendF(F a, F b, D mask) {
    const F m = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 3, 2, 0)));
    return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a));
  }
  static KORVAB_INLINE D Fma(D a, D b, D c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { return _mm_sub_pd(Neg(_mm_mul_pd(a, b)), c); }
  static KORVAB_INLINE D LessMask(D a, D b) { return _mm_cmplt_pd(a, b); }
  static KORVAB_INLINE D NotLessMask(D a, D b) { return _mm_cmpnlt_pd(a, b); }
  static KORVAB_INLINE D AndBits(D a, long long bits) {
    return _mm_and_pd(a, _mm_castsi128_pd(_mm_set1_epi64x(bits)));
  }
  static KORVAB_INLINE int MaskF(F m) { return _mm_movemask_ps(m) & 3; }
};

}  // namespace

namespace {

// Two native vectors treated as one vector of twice their lanes: every operation is applied to each
// half in turn, so that the two independent chains stand side by side in the instruction stream. The
// halves are named members, never indexed, so that the compiler keeps them in registers from the start.
template <class B>
struct PairOps {
  // Four lanes over Sse2Ops, eight over Avx2Ops.
  static constexpr int W = 2 * B::W;
  // lo holds lanes 0 to B::W - 1 and hi the rest; loads, stores and Mask all rely on this order.
  struct D {
    typename B::D lo, hi;
  };
  // Each half fills B::W float lanes of its own register. Over Sse2Ops four floats therefore take
  // two registers, which keeps every float half aligned with its double half.
  struct F {
    typename B::F lo, hi;
  };
  static KORVAB_INLINE D Set(double x) { return {B::Set(x), B::Set(x)}; }
  static KORVAB_INLINE D Load(const double* p) { return {B::Load(p), B::Load(p + B::W)}; }
  static KORVAB_INLINE void Store(double* p, D v) {
    B::Store(p, v.lo);
    B::Store(p + B::W, v.hi);
  }
  static KORVAB_INLINE D LoadFloats(const float* p) { return {B::LoadFloats(p), B::LoadFloats(p + B::W)}; }
  static KORVAB_INLINE D Add(D a, D b) { return {B::Add(a.lo, b.lo), B::Add(a.hi, b.hi)}; }
  static KORVAB_INLINE D Sub(D a, D b) { return {B::Sub(a.lo, b.lo), B::Sub(a.hi, b.hi)}; }
  static KORVAB_INLINE D Mul(D a, D b) { return {B::Mul(a.lo, b.lo), B::Mul(a.hi, b.hi)}; }
  static KORVAB_INLINE D Div(D a, D b) { return {B::Div(a.lo, b.lo), B::Div(a.hi, b.hi)}; }
  static KORVAB_INLINE D Max(D a, D b) { return {B::Max(a.lo, b.lo), B::Max(a.hi, b.hi)}; }
  static KORVAB_INLINE D Abs(D a) { return {B::Abs(a.lo), B::Abs(a.hi)}; }
  static KORVAB_INLINE D Neg(D a) { return {B::Neg(a.lo), B::Neg(a.hi)}; }
  static KORVAB_INLINE D Fma(D a, D b, D c) { return {B::Fma(a.lo, b.lo, c.lo), B::Fma(a.hi, b.hi, c.hi)}; }
  static KORVAB_INLINE D Fnma(D a, D b, D c) { return {B::Fnma(a.lo, b.lo, c.lo), B::Fnma(a.hi, b.hi, c.hi)}; }
  static KORVAB_INLINE D Fnms(D a, D b, D c) { return {B::Fnms(a.lo, b.lo, c.lo), B::Fnms(a.hi, b.hi, c.hi)}; }
  static KORVAB_INLINE D And(D a, D b) { return {B::And(a.lo, b.lo), B::And(a.hi, b.hi)}; }
  static KORVAB_INLINE D Or(D a, D b) { return {B::Or(a.lo, b.lo), B::Or(a.hi, b.hi)}; }
  static KORVAB_INLINE D AndBits(D a, long long bits) { return {B::AndBits(a.lo, bits), B::AndBits(a.hi, bits)}; }
  static KORVAB_INLINE D Equal(D a, D b) { return {B::Equal(a.lo, b.lo), B::Equal(a.hi, b.hi)}; }
  static KORVAB_INLINE D Min(D a, D b) { return {B::Min(a.lo, b.lo), B::Min(a.hi, b.hi)}; }
  // The pair has no Less of its own; Mask(LessMask(a, b)) gives the same bits.
  static KORVAB_INLINE D LessMask(D a, D b) { return {B::LessMask(a.lo, b.lo), B::LessMask(a.hi, b.hi)}; }
  static KORVAB_INLINE D NotLessMask(D a, D b) { return {B::NotLessMask(a.lo, b.lo), B::NotLessMask(a.hi, b.hi)}; }
  static KORVAB_INLINE D NotGreater(D a, D b) { return {B::NotGreater(a.lo, b.lo), B::NotGreater(a.hi, b.hi)}; }
  static KORVAB_INLINE D LessEqual(D a, D b) { return {B::LessEqual(a.lo, b.lo), B::LessEqual(a.hi, b.hi)}; }
  static KORVAB_INLINE D Blend(D a, D b, D m) { return {B::Blend(a.lo, b.lo, m.lo), B::Blend(a.hi, b.hi, m.hi)}; }
  static KORVAB_INLINE D AllLanes() { return {B::AllLanes(), B::AllLanes()}; }
  // The shift binds tighter than the or, so hi lands above the bits of lo. Over Sse2Ops, lo = 2
  // and hi = 1 give 2 | 1 << 2 = 6: lanes 1 and 2.
  static KORVAB_INLINE int Mask(D m) { return B::Mask(m.lo) | B::Mask(m.hi) << B::W; }
  static KORVAB_INLINE F ToFloat(D v) { return {B::ToFloat(v.lo), B::ToFloat(v.hi)}; }
  static KORVAB_INLINE D FromFloat(F f) { return {B::FromFloat(f.lo), B::FromFloat(f.hi)}; }
  static KORVAB_INLINE F SetF(float x) { return {B::SetF(x), B::SetF(x)}; }
  static KORVAB_INLINE F LoadF(const float* p) { return {B::LoadF(p), B::LoadF(p + B::W)}; }
  static KORVAB_INLINE void StoreF(float* p, F v) {
    B::StoreF(p, v.lo);
    B::StoreF(p + B::W, v.hi);
  }
  static KORVAB_INLINE F MulF(F a, F b) { return {B::MulF(a.lo, b.lo), B::MulF(a.hi, b.hi)}; }
  static KORVAB_INLINE F DivF(F a, F b) { return {B::DivF(a.lo, b.lo), B::DivF(a.hi, b.hi)}; }
  static KORVAB_INLINE F AddF(F a, F b) { return {B::AddF(a.lo, b.lo), B::AddF(a.hi, b.hi)}; }
  static KORVAB_INLINE F BlendF(F a, F b, D m) { return {B::BlendF(a.lo, b.lo, m.lo), B::BlendF(a.hi, b.hi, m.hi)}; }
};

}  // namespace

#undef KORVAB_PREFIXED_OPS
#undef KORVAB_INLINE
