// Composing ground textures on the processor (method 1): the scalar loops
// and the composition steps.  The SIMD spans are in ground_spans_sse2.cpp.
#include "track/ground_compose_cpu.h"

#include <math.h>
#include <string.h>

#include "track/track_settings.h"
#include "track/decals.h"
#include "track/art_services.h"
#include "track/terrain.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Pixel and 16.16 texel positions are limited to +-2^30 in floats before
// they become ints: a decals file may place a decal at 1e30 ft.
const float POSITION_LIMIT = 1073741824.0f;
// The largest 32-bit int; blend_span compares the end of a span with it.
const int64_t SPAN_LIMIT = 2147483647;
// The part of a tile image a tile cell shows: 1/16 to 15/16.
const float TILE_INSET = 1.0f / 16.0f;
// 7/8 of the image: of a tile 64 texels wide, the 56 from 4 to 60 are shown.
const float TILE_SPAN = 15.0f / 16.0f - 1.0f / 16.0f;
// CPUID function 1 reports MMX in this bit of EDX.
const unsigned MMX_BIT = 1u << 23;

// trunc(v) as an int, limited first (NaN becomes the lower limit).
int to_int(float v) { return (int)fminf(fmaxf(v, -POSITION_LIMIT), POSITION_LIMIT); }
// Floors before converting, since to_int alone would turn -0.5 into 0 instead of -1.
int floor_int(float v) { return to_int(floorf(v)); }
// 1.5 becomes 98304. Values beyond +-16384 are held at +-2^30.
int32_t fixed16(float v) { return to_int(v * 65536.0f); }
int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Blends colour (r, g, b) with alpha a (0..255) into the pixel.
void blend_pixel(uint8_t* px, int r, int g, int b, int a) {
    // Both shortcuts give what the formula below would give and only save the divisions. Alpha 128
    // of 200 over 100 gives (200 * 128 + 100 * 127) / 255 = 150.
    if (a == 0) return;
    if (a == 255) {
        px[0] = (uint8_t)r, px[1] = (uint8_t)g, px[2] = (uint8_t)b;
        return;
    }
    px[0] = (uint8_t)((r * a + px[0] * (255 - a)) / 255);
    px[1] = (uint8_t)((g * a + px[1] * (255 - a)) / 255);
    px[2] = (uint8_t)((b * a + px[2] * (255 - a)) / 255);
}

// The scalar spans, with 64-bit texel positions so that no span of a tiny
// or far decal can overflow.
void blend_span_nearest(uint8_t* px, int n, const uint8_t* img, int w, int h, int64_t u, int64_t v,
                        int64_t du, int64_t dv) {
    for (int k = 0; k < n; k++, px += 3, u += du, v += dv) {
        // The upper bits are the whole texel; positions outside the image repeat its edge texel.
        // Images have 4 bytes a texel, the destination 3 a pixel.
        const uint8_t* t = img + ((size_t)clamp64(v >> 16, 0, h - 1) * w + clamp64(u >> 16, 0, w - 1)) * 4;
        blend_pixel(px, t[0], t[1], t[2], t[3]);
    }
}

void blend_span_bilinear(uint8_t* px, int n, const uint8_t* img, int w, int h, int64_t u, int64_t v,
                         int64_t du, int64_t dv) {
    // An image 1 texel wide or high takes its single texel for both
    // neighbours.
    int64_t u_top = w > 1 ? 256 * (int64_t)w - 257 : 0, v_top = h > 1 ? 256 * (int64_t)h - 257 : 0;
    for (int k = 0; k < n; k++, px += 3, u += du, v += dv) {
        // Taking off 32768, half a texel, measures from texel centres; the shift leaves 8 bits of
        // fraction. u = 2.0 (131072) gives 384: texel 1 with weight 128, halfway to texel 2. For w
        // = 4 the top is 767, texel 2 with weight 255, so the right neighbour is still inside.
        int ub = (int)clamp64((u - 32768) >> 8, 0, u_top), vb = (int)clamp64((v - 32768) >> 8, 0, v_top);
        int x0 = ub >> 8, y0 = vb >> 8, fu = ub & 255, fv = vb & 255;
        int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
        const uint8_t* t00 = img + ((size_t)y0 * w + x0) * 4;
        const uint8_t* t10 = img + ((size_t)y0 * w + x1) * 4;
        const uint8_t* t01 = img + ((size_t)y1 * w + x0) * 4;
        const uint8_t* t11 = img + ((size_t)y1 * w + x1) * 4;
        // The four weights add up to 65536, which the shift by 16 takes out again. Alpha is
        // filtered like the colours before blending.
        unsigned w00 = (256 - fu) * (256 - fv), w10 = fu * (256 - fv), w01 = (256 - fu) * fv, w11 = fu * fv;
        unsigned c[4];
        for (int ch = 0; ch < 4; ch++)
            c[ch] = (t00[ch] * w00 + t10[ch] * w10 + t01[ch] * w01 + t11[ch] * w11) >> 16;
        blend_pixel(px, (int)c[0], (int)c[1], (int)c[2], (int)c[3]);
    }
}

void blend_span(uint8_t* px, int n, const uint8_t* img, int w, int h, int32_t u, int32_t v, int32_t du,
                int32_t dv, bool bilinear) {
    // Works out the position after n steps in 64 bits. Positions change evenly, so if start and
    // end fit in 32 bits, those between do too; otherwise the 64-bit scalar loops run. From u = 0
    // with du = 2^30, two steps already go past the limit.
    int64_t end_u = u + (int64_t)du * n, end_v = v + (int64_t)dv * n;
    bool fits = end_u > -SPAN_LIMIT && end_u < SPAN_LIMIT && end_v > -SPAN_LIMIT && end_v < SPAN_LIMIT;
    if (has_mmx && fits) {
        if (bilinear) mmx_blend_span_bilinear(px, n, img, w, h, u, v, du, dv);
        else mmx_blend_span_nearest(px, n, img, w, h, u, v, du, dv);
    } else if (bilinear) {
        blend_span_bilinear(px, n, img, w, h, u, v, du, dv);
    } else {
        blend_span_nearest(px, n, img, w, h, u, v, du, dv);
    }
}

// Fills the staging picture with the tile images of the square, p pixels a side. The tile map is
// read without a range check, so the whole square must lie on the map. A cell without an image
// keeps the black of the clearing.
void compose_tiles(Terrain* t, int x, int z, int count, int p) {
    float d = 2.0f / (float)count;
    uint8_t* out = t->staging;
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++) {
            int k = t->tile_map[((z + i) << t->level) + x + j];
            const uint8_t* img = t->tile_images[k];
            int w = t->tile_image_width[k], h = t->tile_image_height[k];
            if (!img || w < 1 || h < 1) continue;
            float px0 = ((float)j * d - 1 + 1) * (float)p * 0.5f;
            float px1 = (d + (float)j * d - 1 + 1) * (float)p * 0.5f;
            float pz0 = ((float)i * d - 1 + 1) * (float)p * 0.5f;
            float pz1 = (d + (float)i * d - 1 + 1) * (float)p * 0.5f;
            // Takes the pixels whose centres lie past the first edge and up to the second. With p
            // = 256 and count = 4, cell 1 runs from 64 to 128 and gets pixels 64..127; cell 2
            // starts at 128, so no pixel is missed or drawn twice.
            int r0 = floor_int(pz0 - 0.5f) + 1, r1 = floor_int(pz1 - 0.5f);
            int c0 = floor_int(px0 - 0.5f) + 1, c1 = floor_int(px1 - 0.5f);
            r0 = r0 < 0 ? 0 : r0, c0 = c0 < 0 ? 0 : c0;
            r1 = r1 > p - 1 ? p - 1 : r1, c1 = c1 > p - 1 ? p - 1 : c1;
            if (r0 >= p || r1 < 0 || c0 >= p || c1 < 0) continue;
            float su = (float)w * TILE_SPAN * (1.0f / (px1 - px0));
            float sv = (1.0f / (pz1 - pz0)) * TILE_SPAN * (float)h;
            // The mip level: lowered while both steps exceed one texel.
            if (w > 1 && h > 1 && su > 1)
                while (sv > 1) {
                    // The levels lie one after another, so the pointer must move on by the old
                    // size before w and h are halved. A 256 texel tile over 64 pixels starts at
                    // 3.5 texels a pixel and ends at 0.875 in the 64 texel level.
                    su *= 0.5f, sv *= 0.5f;
                    img += (size_t)w * h * 4;
                    w /= 2, h /= 2;
                    if (w < 2 || h < 2 || su <= 1) break;
                }
            int32_t step = (int32_t)(su * 65536.0f);
            // The row starts on a whole texel: in that example 0.4375 + 4 is cut to 4, then
            // stepped by 0.875.
            int32_t first = (int32_t)(((float)c0 + 0.5f - px0) * su + (float)w * TILE_INSET) * 65536;
            for (int r = r0; r <= r1; r++) {
                int ty = clamp_int((int)(((float)r + 0.5f - pz0) * sv + (float)h * TILE_INSET), 0, h - 1);
                const uint8_t* row = img + (size_t)ty * w * 4;
                uint8_t* px = out + ((size_t)r * p + c0) * 3;
                int32_t u = first;
                // Copies colour only; the alpha of a tile image is not used.
                for (int c = c0; c <= c1; c++, px += 3, u += step) memcpy(px, row + (size_t)clamp_int(u >> 16, 0, w - 1) * 4, 3);
            }
        }
}

void compose_decals(Terrain* t, int x, int z, int count, int p) {
    if (!t->decal_list.data) return;
    float c = t->cell_size;
    float x0 = (float)(2 * x) * c, z0 = (float)(2 * z) * c;
    float x1 = (float)(2 * (x + count)) * c, z1 = (float)(2 * (z + count)) * c;
    const GrowArray* ids = decals_in_rect(t, x0, z0, x1, z1);
    t->composed_count += ids->count;
    float f = 1.0f / (x1 - x0);
    for (int k = 0; k < ids->count; k++) {
        const Decal* d = grow_array_item<Decal>(&t->decal_list, grow_array_items<int>(ids)[k]);
        if (!d || !d->image || d->width < 1 || d->height < 1) continue;
        const uint8_t* img = d->image;
        int w = d->width, h = d->height;
        // The sides of the decal in pixels of this texture.
        float across = d->aspect * d->size * f * (float)p, along = d->size * f * (float)p;
        QuadPoint centre = {(float)p * (d->x - x0) * f, (float)p * (d->z - z0) * f};
        QuadPoint u = {across * d->cos * 0.5f, -across * d->sin * 0.5f};
        QuadPoint v = {along * d->sin * 0.5f, along * d->cos * 0.5f};
        // gx is the change in texels for one pixel to the right and gz for one pixel down; in
        // both, x counts along the image's width and z along its height.
        QuadPoint gx = {d->cos * (float)w / across, d->sin * (float)h / along};
        QuadPoint gz = {-d->sin * (float)w / across, d->cos * (float)h / along};
        QuadPoint q0 = {centre.x - u.x - v.x, centre.z - u.z - v.z};
        QuadPoint q1 = {centre.x - u.x + v.x, centre.z - u.z + v.z};
        QuadPoint q2 = {centre.x + u.x - v.x, centre.z + u.z - v.z};
        QuadPoint q3 = {centre.x + u.x + v.x, centre.z + u.z + v.z};
        // The mip level: lowered while either direction steps two texels or more.
        if (w >= 2 && h >= 2)
            for (;;) {
                // Compares squared lengths, so 4 stands for two texels. A decal of 512 texels
                // across 64 pixels steps 8, 4, 2 and then 1, ending three levels down, because
                // exactly 2 is still lowered.
                if (gx.x * gx.x + gx.z * gx.z < 4 && gz.x * gz.x + gz.z * gz.z < 4) break;
                gx.x *= 0.5f, gx.z *= 0.5f, gz.x *= 0.5f, gz.z *= 0.5f;
                img += (size_t)w * h * 4;
                w /= 2, h /= 2;
                if (w < 2 || h < 2) break;
            }
        // Picks the corner with the smallest z as top, so the corners go round as blend_decal_quad
        // expects. An unturned decal has q0 and q2 level and takes the last case: top q2, then q0,
        // q1, q3. q0 is always passed as origin, since it is where texel (0, 0) lies.
        if (q0.z < q2.z) {
            if (q0.z < q1.z) blend_decal_quad(t->staging, p, img, w, h, q0, q1, q3, q2, q0, gx, gz);
            else blend_decal_quad(t->staging, p, img, w, h, q1, q3, q2, q0, q0, gx, gz);
        } else {
            if (q3.z <= q2.z) blend_decal_quad(t->staging, p, img, w, h, q3, q2, q0, q1, q0, gx, gz);
            else blend_decal_quad(t->staging, p, img, w, h, q2, q0, q1, q3, q0, gx, gz);
        }
    }
}

// Multiplies n pixels by the shading sampled at 16.16 sample positions
// (x, z), x advancing by step: 8.8 bilinear weights, value x shading / 128.
void shade_span(uint8_t* px, int n, const uint8_t* sh, int s, int32_t x, int32_t z, int32_t step) {
    // Keeps the sample at s - 2 or below, so the neighbours to the right and below exist. Only the
    // upper end is limited: s must be at least 2 and positions not negative.
    int32_t limit = s * 256 - 257;
    int32_t pz = (z >> 8) < limit ? z >> 8 : limit;
    unsigned iz = (unsigned)pz >> 8, fz = (unsigned)pz & 255;
    for (int c = 0; c < n; c++, px += 3, x += step) {
        int32_t pxs = (x >> 8) < limit ? x >> 8 : limit;
        unsigned ix = (unsigned)pxs >> 8, fx = (unsigned)pxs & 255;
        const uint8_t* s00 = sh + ((size_t)iz * s + ix) * 3;
        const uint8_t* s01 = s00 + (size_t)s * 3;
        unsigned w00 = (256 - fx) * (256 - fz), w10 = fx * (256 - fz), w01 = (256 - fx) * fz, w11 = fx * fz;
        for (int ch = 0; ch < 3; ch++) {
            // Up to 255 x 65536 x 255: unsigned 32-bit.
            uint32_t sum = s00[ch] * w00 + s00[3 + ch] * w10 + s01[ch] * w01 + s01[3 + ch] * w11;
            // The shift takes out 16 bits of weights and 7 for the division by 128. Shading 128
            // leaves a pixel as it is; 192 turns 100 into 150, and results above 255 are cut.
            uint32_t value = ((uint32_t)px[ch] * sum) >> 23;
            px[ch] = (uint8_t)(value > 255 ? 255 : value);
        }
    }
}

void compose_shading(Terrain* t, int x, int z, int count, int p) {
    // A tile cell spans two shading samples, hence 17 bits rather than 16. For count = 4 and p =
    // 256 the step is 2048, 1/32 of a sample, and the row covers 8 samples.
    int32_t step = (count << 17) / p;
    for (int py = 0; py < p; py++) {
        uint8_t* px = t->staging + (size_t)py * p * 3;
        int32_t sz = (z << 17) + py * step;
        if (has_mmx) mmx_shade_span(px, p, t->shading, t->grid_size, x << 17, sz, step);
        else shade_span(px, p, t->shading, t->grid_size, x << 17, sz, step);
    }
}

// Uploads level 0 and, with mipmaps, each box-filtered level built after the
// previous one in staging.
void upload_with_mips(Terrain* t, int texture, int p) {
    art_upload_ground_texture(texture, 0, p, p, t->staging);
    uint8_t* level = t->staging;
    // Each level is built from the one before, down to 1 x 1, and stored behind it, so staging
    // needs room for the whole chain. Without mipmaps the loop does not run.
    for (int m = 1; p > 1 && ground_mipmaps_enabled; m++) {
        uint8_t* next = level + (size_t)p * p * 3;
        int half = p / 2;
        for (int i = 0; i < half; i++)
            for (int j = 0; j < half; j++)
                for (int ch = 0; ch < 3; ch++) {
                    const uint8_t* a = level + ((size_t)(2 * i) * p + 2 * j) * 3 + ch;
                    // Averages a 2 x 2 block of one channel, rounding down; p is still the size of
                    // the larger level here.
                    next[((size_t)i * half + j) * 3 + ch] = (uint8_t)((a[0] + a[3] + a[p * 3] + a[p * 3 + 3]) >> 2);
                }
        p = half;
        level = next;
        art_upload_ground_texture(texture, m, p, p, level);
    }
}

}  // namespace

// Fills the quad row by row between a left edge (top, a, bottom) and a right edge (top, b,
// bottom). top must have the smallest z and bottom the largest. The pixels covered are clipped to
// the p x p picture, so the corners may lie far outside it.
void blend_decal_quad(uint8_t* dest, int p, const uint8_t* img, int w, int h, QuadPoint top, QuadPoint a,
                      QuadPoint bottom, QuadPoint b, QuadPoint origin, QuadPoint gx, QuadPoint gz) {
    int r0 = floor_int(top.z - 0.5f) + 1, r1 = floor_int(bottom.z - 0.5f);
    if (r0 < 0) r0 = 0;
    if (r0 >= p) return;
    if (r1 > p - 1) r1 = p - 1;
    if (r1 < 0) return;
    // Filters when either direction moves less than a texel a pixel, that is when the image is
    // magnified; otherwise the nearest texel is taken.
    bool bilinear = gx.x * gx.x + gx.z * gx.z < 1 || gz.x * gz.x + gz.z * gz.z < 1;
    auto slope = [](QuadPoint from, QuadPoint to) {
        float dz = to.z - from.z;
        // A level edge has no slope; 0 avoids a division by zero.
        return dz == 0 ? 0.0f : (to.x - from.x) / dz;
    };
    float top_a = slope(top, a), a_bottom = slope(a, bottom), top_b = slope(top, b), b_bottom = slope(b, bottom);
    int32_t du = fixed16(gx.x), dv = fixed16(gx.z);
    for (int r = r0; r <= r1; r++) {
        float zc = (float)r + 0.5f;
        // Rows with their centre above corner a follow the edge from top, the others the edge down
        // to bottom.
        float xl = a.z - 0.5f > (float)r ? top.x + (zc - top.z) * top_a : a.x + (zc - a.z) * a_bottom;
        int i = floor_int(xl - 0.5f) + 1;
        if (i < 0) i = 0;
        // Goes on to the next row instead of stopping, because a slanted edge may come back into
        // the picture.
        if (i >= p) continue;
        float xr = (float)r >= b.z - 0.5f ? b.x + (zc - b.z) * b_bottom : top.x + (zc - top.z) * top_b;
        int k = floor_int(xr - 0.5f);
        if (k < 0) continue;
        if (k > p - 1) k = p - 1;
        if (k < i) continue;
        float dx = (float)i + 0.5f - origin.x, dz = zc - origin.z;
        // Computed afresh from the origin for each row, at the pixel centre, so rounding in du and
        // dv builds up only within a row.
        int32_t u = fixed16(dx * gx.x + dz * gz.x), v = fixed16(dx * gx.z + dz * gz.z);
        blend_span(dest + ((size_t)r * p + i) * 3, k - i + 1, img, w, h, u, v, du, dv, bilinear);
    }
}

void compose_ground_texture_cpu(Terrain* t, int texture, int x, int z, int count) {
    int p = t->texture_size;
    if (p < 1 || count < 1) return;
    // The order below matters: decals go over the tiles, shading then darkens or brightens both,
    // and the mip levels are made from the finished picture.
    memset(t->staging, 0, (size_t)p * p * 3);
    compose_tiles(t, x, z, count, p);
    t->composed_count += count * count;
    compose_decals(t, x, z, count, p);
    compose_shading(t, x, z, count, p);
    upload_with_mips(t, texture, p);
}

// Makes the file's own loop callable from outside with the same arguments blend_span gives the MMX
// one; positions widen to 64 bits inside.
void scalar_blend_span_nearest(uint8_t* px, int n, const uint8_t* img, int w, int h, int32_t u, int32_t v,
                               int32_t du, int32_t dv) {
    blend_span_nearest(px, n, img, w, h, u, v, du, dv);
}

void scalar_blend_span_bilinear(uint8_t* px, int n, const uint8_t* img, int w, int h, int32_t u, int32_t v,
                                int32_t du, int32_t dv) {
    blend_span_bilinear(px, n, img, w, h, u, v, du, dv);
}

void scalar_shade_span(uint8_t* px, int n, const uint8_t* shading, int s, int32_t x, int32_t z, int32_t step) {
    shade_span(px, n, shading, s, x, z, step);
}

void detect_mmx() {
    // Cleared first, so the scalar loops are used on other processors or when the query fails.
    // blend_span and compose_shading read the flag at every call.
    has_mmx = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // __get_cpuid returns 0 when function 1 is not supported, and d is then not looked at.
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & MMX_BIT)) has_mmx = 1;
#endif
}
