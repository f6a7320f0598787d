// Method 1 of the ground textures: composing a square of the field on the
// processor into the terrain's staging buffer, then uploading it with its
// mip levels.  Tile cells are resampled from the tile images (the inner
// part from 1/16 to 15/16, nearest texel of the right mip level), decals
// are rasterised over them with alpha blending, and the baked shading is
// multiplied in.  Everything but the upload is plain integer and float
// code; the same data give the same bytes on every run.
//
// The inner pixel loops exist twice: scalar, and as SSE2 spans doing the
// 16-bit SIMD arithmetic of the MMX spans they stand in for (values widened
// to v x 257, upper halves of products, saturating sums), chosen by
// has_mmx.  The two may differ in the lowest bits.
#pragma once
#include <stdint.h>

struct Terrain;

// A point or a gradient of the rasteriser: (x, z) in pixels, or (du, dv) in
// texels per pixel.
struct QuadPoint {
    float x, z;
};

// Composes the count x count tile cells from tile cell (x, z) into staging
// (P x P RGB, P = texture_size, rows along z), uploads level 0 and, with
// ground_mipmaps_enabled, the box-filtered levels down to 1 x 1.
void compose_ground_texture_cpu(Terrain* terrain, int texture, int x, int z, int count);

// Blends one decal parallelogram into dest (P x P RGB): the corners top,
// side A, bottom, side B ordered for the row walk, origin = the corner at
// texel (0, 0), gradients in texels per pixel along x and along z.
// Bilinear where the image is magnified in some direction, else nearest.
void blend_decal_quad(uint8_t* dest, int p, const uint8_t* image, int width, int height, QuadPoint top,
                      QuadPoint side_a, QuadPoint bottom, QuadPoint side_b, QuadPoint origin,
                      QuadPoint along_x, QuadPoint along_z);

// The SIMD spans (x86-64 only): n pixels of one row from dest on, 16.16
// texel positions u, v advancing by du, dv per pixel.
void mmx_blend_span_nearest(uint8_t* dest, int n, const uint8_t* image, int width, int height, int32_t u,
                            int32_t v, int32_t du, int32_t dv);
void mmx_blend_span_bilinear(uint8_t* dest, int n, const uint8_t* image, int width, int height, int32_t u,
                             int32_t v, int32_t du, int32_t dv);
// n pixels multiplied by the shading (S samples a row) bilinearly sampled
// at 16.16 sample positions (x, z), x advancing by step; the caller keeps
// the positions inside the field.
void mmx_shade_span(uint8_t* dest, int n, const uint8_t* shading, int s, int32_t x, int32_t z, int32_t step);

// The scalar counterparts of the three spans (has_mmx 0), the reference
// the SIMD spans are held to.
void scalar_blend_span_nearest(uint8_t* dest, int n, const uint8_t* image, int width, int height, int32_t u,
                               int32_t v, int32_t du, int32_t dv);
void scalar_blend_span_bilinear(uint8_t* dest, int n, const uint8_t* image, int width, int height, int32_t u,
                                int32_t v, int32_t du, int32_t dv);
void scalar_shade_span(uint8_t* dest, int n, const uint8_t* shading, int s, int32_t x, int32_t z, int32_t step);

// Sets has_mmx to 1 when the processor reports MMX (CPUID 1, EDX bit 23);
// 0 on other processors.
void detect_mmx();
