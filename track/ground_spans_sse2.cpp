// The SIMD spans of the processor composition, in SSE2 with the 16-bit
// arithmetic of the MMX spans they stand in for: every 8-bit value widened
// to v x 257, weights 16-bit (alpha weights a x 256), the upper 16 bits of every product kept, sums
// saturating at 65535, results shifted right by 8 (by 7 for shading) and
// saturated to 255.  One pixel per iteration, its channels in parallel.
// They may differ from the scalar loops in the lowest bits.
#include <string.h>

#include "track/ground_compose_cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Three or four bytes at p, each widened to v x 257 in a 16-bit lane.
// (Three bytes are put together in a register: copying them through
// memory stalls the load behind the byte stores.)
inline __m128i widen(const uint8_t* p, int bytes) {
    uint32_t v;
    if (bytes == 4) memcpy(&v, p, 4);
    else v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    __m128i x = _mm_cvtsi32_si128((int)v);
    return _mm_unpacklo_epi8(x, x);
}

inline __m128i weight(unsigned w) { return _mm_set1_epi16((short)(uint16_t)w); }

// a x wa + b x wb in the 16-bit arithmetic.
inline __m128i mix(__m128i a, __m128i wa, __m128i b, __m128i wb) {
    return _mm_adds_epu16(_mm_mulhi_epu16(a, wa), _mm_mulhi_epu16(b, wb));
}

inline void store_rgb(uint8_t* p, __m128i wide) {
    uint32_t v = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(wide, wide));
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16);
}

inline int alpha_lane(__m128i x) { return _mm_extract_epi16(x, 3); }

// Blends a widened sample (alpha in lane 3) into the pixel.
inline void blend_wide(uint8_t* px, __m128i sample) {
    int a = alpha_lane(sample) >> 8;
    if (a == 0) return;
    if (a == 255) {
        store_rgb(px, _mm_srli_epi16(sample, 8));
        return;
    }
    // The alpha weights are widened by 256, not 257: with both factors
    // widened by 257 every blend would gain 257 / 256 (a level too bright
    // at full colour).
    __m128i r = mix(sample, weight((unsigned)a << 8), widen(px, 3), weight((unsigned)(255 - a) << 8));
    store_rgb(px, _mm_srli_epi16(r, 8));
}

inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void mmx_blend_span_nearest(uint8_t* px, int n, const uint8_t* img, int w, int h, int32_t u, int32_t v,
                            int32_t du, int32_t dv) {
    for (int k = 0; k < n; k++, px += 3, u += du, v += dv) {
        const uint8_t* t = img + ((size_t)clamp_int(v >> 16, 0, h - 1) * w + clamp_int(u >> 16, 0, w - 1)) * 4;
        if (t[3] == 0) continue;
        if (t[3] == 255) {
            memcpy(px, t, 3);
            continue;
        }
        blend_wide(px, widen(t, 4));
    }
}

void mmx_blend_span_bilinear(uint8_t* px, int n, const uint8_t* img, int w, int h, int32_t u, int32_t v,
                             int32_t du, int32_t dv) {
    // An image 1 texel wide or high takes its single texel for both neighbours.
    int32_t u_top = w > 1 ? (w - 1) * 65536 - 1 : 0, v_top = h > 1 ? (h - 1) * 65536 - 1 : 0;
    for (int k = 0; k < n; k++, px += 3, u += du, v += dv) {
        int32_t uc = clamp_int(u - 32768, 0, u_top), vc = clamp_int(v - 32768, 0, v_top);
        int x0 = uc >> 16, y0 = vc >> 16;
        int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
        // The fractions at the scalar loops' 1/256 texel: finer ones would
        // move the sample by up to 1/256 texel against them.
        unsigned fu = (unsigned)uc & 0xff00, fv = (unsigned)vc & 0xff00;
        __m128i wu = weight(fu), iu = weight(65535 - fu);
        __m128i upper = mix(widen(img + ((size_t)y0 * w + x0) * 4, 4), iu, widen(img + ((size_t)y0 * w + x1) * 4, 4), wu);
        __m128i lower = mix(widen(img + ((size_t)y1 * w + x0) * 4, 4), iu, widen(img + ((size_t)y1 * w + x1) * 4, 4), wu);
        // The sample is taken to 8 bits and widened again, as the scalar
        // loop blends its truncated sample.
        __m128i sample = _mm_srli_epi16(mix(upper, weight(65535 - fv), lower, weight(fv)), 8);
        blend_wide(px, _mm_or_si128(sample, _mm_slli_epi16(sample, 8)));
    }
}

void mmx_shade_span(uint8_t* px, int n, const uint8_t* shading, int s, int32_t x, int32_t z, int32_t step) {
    // Fractions at the scalar loop's 1/256 sample, and the pixel widened by
    // 256 rather than 257, so that shading 128 leaves a pixel as it is.
    int iz = z >> 16;
    unsigned fz = (unsigned)z & 0xff00;
    __m128i wz = weight(fz), iwz = weight(65535 - fz);
    const uint8_t* row = shading + (size_t)iz * s * 3;
    for (int k = 0; k < n; k++, px += 3, x += step) {
        int ix = x >> 16;
        unsigned fx = (unsigned)x & 0xff00;
        __m128i wx = weight(fx), iwx = weight(65535 - fx);
        const uint8_t* s00 = row + (size_t)ix * 3;
        const uint8_t* s01 = s00 + (size_t)s * 3;
        __m128i upper = mix(widen(s00, 3), iwx, widen(s00 + 3, 3), wx);
        __m128i lower = mix(widen(s01, 3), iwx, widen(s01 + 3, 3), wx);
        __m128i light = mix(upper, iwz, lower, wz);
        uint32_t pixel = (uint32_t)px[0] | (uint32_t)px[1] << 8 | (uint32_t)px[2] << 16;
        __m128i wide = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)pixel), _mm_setzero_si128()), 8);
        store_rgb(px, _mm_srli_epi16(_mm_mulhi_epu16(wide, light), 7));
    }
}

#else

// Without SSE2 the spans are not used (has_mmx stays 0 off x86); they
// exist so that the composition links everywhere.
void mmx_blend_span_nearest(uint8_t*, int, const uint8_t*, int, int, int32_t, int32_t, int32_t, int32_t) {}
void mmx_blend_span_bilinear(uint8_t*, int, const uint8_t*, int, int, int32_t, int32_t, int32_t, int32_t) {}
void mmx_shade_span(uint8_t*, int, const uint8_t*, int, int32_t, int32_t, int32_t) {}

#endif
