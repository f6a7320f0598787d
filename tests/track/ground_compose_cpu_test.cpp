// Composing ground textures on the processor: pinned bytes for tiles,
// decals and shading, a float reference, the mip choices, the SIMD spans
// against the scalar ones, and what is uploaded.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/digest.h"
#include "track/track_settings.h"
#include "tests/support/ground_fixture.h"
#include "track/decals.h"
#include "track/ground_compose_cpu.h"
#include "track/art_services.h"
#include "track/terrain.h"

using namespace ground_fixture;

namespace {

// Side of the composed square in pixels; the default square of 4 cells has 16 pixels a cell.
const int P = 64;

std::string digest_of(const uint8_t* bytes, size_t count) {
    uint8_t d[DIGEST_BYTES];
    digest_bytes(bytes, count, d);
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) s += hex[b >> 4], s += hex[b & 15];
    return s;
}

// A 32 x 32 decal: a ring of opaque red, a soft blue middle, clear corners.
void decal_texel(int level, int x, int y, uint8_t* o) {
    // Positions are scaled to -0.5..0.5 at any level, so smaller mips show the same ring. Level 5
    // is 1 texel wide, where the green ramp divides by 1 instead of 0.
    int s = 32 >> level;
    float dx = (x + 0.5f) / s - 0.5f, dy = (y + 0.5f) / s - 0.5f, r = sqrtf(dx * dx + dy * dy);
    o[0] = (uint8_t)(r > 0.3f ? 230 : 40), o[1] = (uint8_t)(x * 255 / (s > 1 ? s - 1 : 1)), o[2] = 200;
    o[3] = (uint8_t)(r > 0.5f ? 0 : r > 0.3f ? 255 : 128);
}

void white_texel(int, int, int, uint8_t* o) { o[0] = o[1] = o[2] = 250, o[3] = 200; }

// A terrain ready to compose, with flat 128 shading, which leaves colours as they are. Decals and
// images given to it stay, so the case loops build a new one each round.
struct Composer {
    TerrainPtr t{new Terrain()};
    Composer() {
        EXPECT_TRUE(make_rough_terrain(t.get()));
        prepare_ground_textures(t.get(), TEXTURE_METHOD_SUBIMAGE, 0, P);
        give_tile_images(t.get(), 64);
        give_decal_storage(t.get());
        memset(t->shading, 128, (size_t)t->grid_size * t->grid_size * 3);
    }
    // Inserts at the current count, so decals keep the order in which they were added. The width
    // and height are those of mip level 0.
    void add_decal(float x, float z, float angle, float size, float aspect, int w, int h,
                   void (*texel)(int, int, int, uint8_t*)) {
        Decal d = make_decal(x, z, angle, size, aspect);
        d.image = (unsigned char*)make_image_with_mips(w, h, texel);
        d.width = w, d.height = h;
        insert_decal(t.get(), t->decal_list.count, &d);
    }
    std::string compose(int x = 0, int z = 0, int count = 4) {
        compose_ground_texture_cpu(t.get(), 1, x, z, count);
        return digest_of(t->staging, (size_t)P * P * 3);
    }
};

// has_mmx chooses between the two digests of a case. They agree for tiles, nearest sampling, flat
// colours and flat shading, and differ where interpolation rounds differently. An intended change
// to the composed pixels needs new digests here.
TEST(GroundComposeCpu, SquaresComposeToPinnedBytes) {
    struct Case {
        const char* what;
        void (*set_up)(Composer&);
        const char* scalar;
        const char* simd;
    } cases[] = {
        {"tiles only", [](Composer&) {}, "31b4a4b0cbe31c104e7de1ab6f00ca28afa35a90", "31b4a4b0cbe31c104e7de1ab6f00ca28afa35a90"},
        {"rotated decal, nearest", [](Composer& c) { c.add_decal(8, 8, 0.6f, 4, 1, 32, 32, decal_texel); }, "f67bee11e7fae2e8912463be4c0ba60b700a7a92", "f67bee11e7fae2e8912463be4c0ba60b700a7a92"},
        {"magnified decal, bilinear", [](Composer& c) { c.add_decal(7, 9, 2.1f, 12, 0.7f, 32, 32, decal_texel); }, "a7527a7e8ed4ad5bd4f3f5de9a0f779ce20a7ec0", "5e43ea5992a1e72986d636ea528d649d65d4d126"},
        {"decal partly outside", [](Composer& c) { c.add_decal(0, 14, 0.3f, 10, 1.5f, 32, 32, decal_texel); }, "0796e0098c649e0315571fa464a4deb5e4721f40", "cf5b1c3491fbffd26c419515e33747cdbdb1c836"},
        {"1-texel decal", [](Composer& c) { c.add_decal(5, 5, 0.2f, 6, 1, 1, 1, white_texel); }, "037aa9a98e42b76f315a14ec8550d73cc092d139", "037aa9a98e42b76f315a14ec8550d73cc092d139"},
        {"shading doubled", [](Composer& c) { memset(c.t->shading, 255, (size_t)c.t->grid_size * c.t->grid_size * 3); }, "28a2f2f53b4202bed7944ead56142d681f601ca1", "28a2f2f53b4202bed7944ead56142d681f601ca1"},
        {"rough shading", [](Composer& c) {
             // Runs through 60..219, so the light both darkens and brightens around the neutral
             // 128.
             for (int k = 0; k < c.t->grid_size * c.t->grid_size * 3; k++) c.t->shading[k] = (uint8_t)(60 + k * 37 % 160);
         }, "ca6681722639d991000859b5c81753d49b6eacdb", "3b546115e2e9481be133be59431d41f44ff3afec"},
    };
    for (const Case& c : cases) {
        std::string got[2];
        for (int simd = 0; simd < 2; simd++) {
            Composer composer;
            c.set_up(composer);
            has_mmx = simd;
            got[simd] = composer.compose();
            // Back to the scalar spans, which the other tests expect of this global.
            has_mmx = 0;
        }
        EXPECT_EQ(got[0], c.scalar) << c.what;
        EXPECT_EQ(got[1], c.simd) << c.what;
    }
}

// Tile and decal images whose every mip level is one flat colour: the
// colour tells which level was sampled.
void level_texel(int level, int, int, uint8_t* o) { o[0] = (uint8_t)(level * 30), o[1] = 7, o[2] = 9, o[3] = 255; }

TEST(GroundComposeCpu, MipLevelsFollowTheTexelSteps) {
    // Tiles: the level is lowered while both steps exceed one texel.
    struct TileCase {
        // The step is image * 0.875 / (p / count): for 256, 64 and 4 that is 224 / 16 = 14, halved
        // four times to 0.875.
        int image, p, count, level;
    } tiles[] = {
        {64, 64, 4, 2},      // 3.5 texels a pixel: 1.75, then 0.875
        {64, 64, 64, 6},     // a pixel a cell: down to 1 x 1
        {64, 256, 1, 0},     // magnified
        {16, 64, 4, 0},      // 0.875: level 0
        {256, 64, 4, 4},
    };
    for (const TileCase& c : tiles) {
        Composer composer;
        Terrain* t = composer.t.get();
        t->texture_size = c.p;
        for (int k = 0; k < t->tile_count; k++) {
            t->tile_images[k] = (unsigned char*)make_image_with_mips(c.image, c.image, level_texel);
            t->tile_image_width[k] = t->tile_image_height[k] = c.image;
        }
        compose_ground_texture_cpu(t, 1, 0, 0, c.count);
        EXPECT_EQ(t->staging[(c.p / 2 * c.p + c.p / 3) * 3], c.level * 30) << c.image << " " << c.count;
    }
    // Decals: lowered while either direction steps two texels or more.
    struct DecalCase {
        float size;
        // At 4 pixels a foot, size 1 steps 8 texels a pixel, then 4, 2 and 1, which ends at level
        // 3. A step of exactly 2 still drops a level, as size 4 shows.
        int level;
    } decals[] = {{8, 0}, {4, 1}, {2, 2}, {1, 3}};    // 32 texels over 32, 16, 8, 4 pixels
    for (const DecalCase& c : decals) {
        Composer composer;
        composer.add_decal(8, 8, 0, c.size, 1, 32, 32, level_texel);
        composer.compose();
        // Pixel (32, 32) is the decal's centre, and its opaque texel hides the tile.
        EXPECT_EQ(composer.t->staging[(32 * P + 32) * 3], c.level * 30) << c.size;
    }
}

TEST(GroundComposeCpu, TilesAndShadingAgreeWithAFloatReference) {
    Composer composer;
    Terrain* t = composer.t.get();
    give_tile_images(t, 256);
    for (int k = 0; k < t->grid_size * t->grid_size * 3; k++) t->shading[k] = (uint8_t)(100 + (k * 13) % 60);
    const int count = 4, x = 8, z = 12;
    composer.compose(x, z, count);
    // Counts the channels off by more than 1, the room left for integer rounding, so a failure
    // shows how widespread the error is.
    int far = 0;
    for (int r = 0; r < P; r++)
        for (int c = 0; c < P; c++) {
            // The tile cell and its texel at the level the steps call for.
            int j = c * count / P, i = r * count / P;
            int k = t->tile_map[((z + i) << t->level) + x + j];
            // The 0.875 leaves a margin of w / 16 texels on both sides of the tile. Here su starts
            // at 14 and the loop ends at level 4 with w = 16, a margin of 1 texel.
            float cell = (float)P / count, su = 256 * 0.875f / cell;
            int level = 0, w = 256;
            while (su > 1 && w >= 2) su /= 2, w /= 2, level++;
            // The row's first texel position is truncated, then stepped.
            int c0 = (int)ceilf(j * cell - 0.5f), first = (int)(((c0 + 0.5f) - j * cell) * su + w / 16.0f);
            // In cell 1, c0 is 16 and first is (int)(0.5 * 0.875 + 1) = 1; at c = 31, u is 1 + 15
            // * 0.875 = 14.125, still clear of the margin. The row position v keeps its fraction.
            float u = first + (c - c0) * su, v = ((r + 0.5f) - i * cell) * su + w / 16.0f;
            const uint8_t* img = t->tile_images[k];
            // Mip levels lie one after another, largest first, so level 4 starts past the images
            // 256, 128, 64 and 32 texels wide.
            for (int m = 0, lw = 256; m < level; m++, lw /= 2) img += (size_t)lw * lw * 4;
            const uint8_t* texel = img + ((size_t)(int)v * w + (int)u) * 4;
            // The shading at the pixel centre's sample position, bilinear.
            float sx = 2 * x + (c) * (2.0f * count / P), sz = 2 * z + (r) * (2.0f * count / P);
            // Two shading samples a cell make 0.125 a pixel: column 20 lands at 16 + 2.5 = 18.5,
            // halfway between samples 18 and 19.
            int ix = (int)sx, iz = (int)sz;
            float fx = sx - ix, fz = sz - iz;
            for (int ch = 0; ch < 3; ch++) {
                auto at = [&](int a, int b) { return (float)t->shading[((size_t)b * t->grid_size + a) * 3 + ch]; };
                float light = (1 - fx) * (1 - fz) * at(ix, iz) + fx * (1 - fz) * at(ix + 1, iz) +
                              (1 - fx) * fz * at(ix, iz + 1) + fx * fz * at(ix + 1, iz + 1);
                // The product saturates: texel 220 under light 159 would be 273 and becomes 255.
                float want = fminf(255, texel[ch] * light / 128);
                float got = t->staging[((size_t)r * P + c) * 3 + ch];
                if (fabsf(got - want) > 1.0f) far++;
            }
        }
    EXPECT_EQ(far, 0);
}

TEST(GroundComposeCpu, SimdSpansMatchTheScalarOnesWithinTwo) {
    Rng rng(99);
    std::vector<uint8_t> image(64 * 64 * 4);
    for (int k = 0; k < 100000; k++) {
        // One round in three draws a width of 1 or 2, and one in five such a height, so tiny
        // images are well covered. 64 is the most the image buffer has room for.
        int w = 1 + rng.below(k % 3 ? 64 : 2), h = 1 + rng.below(k % 5 ? 64 : 2);
        int alpha_kind = rng.below(4);   // all clear, all opaque, mixed, random
        for (int q = 0; q < w * h * 4; q++) image[q] = (uint8_t)rng.below(256);
        for (int q = 0; q < w * h; q++)
            image[q * 4 + 3] = alpha_kind == 0 ? 0 : alpha_kind == 1 ? 255 : alpha_kind == 2 ? (q % 3 ? 255 : 0)
                                                                                            : image[q * 4 + 3];
        uint8_t dest[2][16 * 3];
        // Both copies start equal and all 48 bytes are compared, so a version that writes past
        // pixel n can be caught too.
        for (int q = 0; q < 48; q++) dest[0][q] = dest[1][q] = (uint8_t)rng.below(256);
        int n = 1 + rng.below(16);
        // Positions are 16.16 fixed point, from half a texel before the image to half a texel past
        // it, and steps reach 1 texel either way. Spans therefore also run outside the image,
        // where both versions must still agree.
        int32_t u = (int32_t)rng.below(w * 65536 + 65536) - 32768, v = (int32_t)rng.below(h * 65536 + 65536) - 32768;
        int32_t du = (int32_t)rng.below(131072) - 65536, dv = (int32_t)rng.below(131072) - 65536;
        bool bilinear = k & 1;
        if (bilinear) {
            scalar_blend_span_bilinear(dest[0], n, image.data(), w, h, u, v, du, dv);
            mmx_blend_span_bilinear(dest[1], n, image.data(), w, h, u, v, du, dv);
        } else {
            scalar_blend_span_nearest(dest[0], n, image.data(), w, h, u, v, du, dv);
            mmx_blend_span_nearest(dest[1], n, image.data(), w, h, u, v, du, dv);
        }
        for (int q = 0; q < 48; q++) {
            int d = abs(dest[0][q] - dest[1][q]);
            ASSERT_LE(d, 2) << "span " << k << " w " << w << " h " << h << " bil " << bilinear << " kind " << alpha_kind << " q " << q << " " << (int)dest[0][q] << " " << (int)dest[1][q] << " u " << u << " v " << v;
            // Clear texels leave the pixel and opaque ones replace it, exactly.
            if (alpha_kind == 0 || (alpha_kind < 3 && !bilinear)) {
                // Opaque texels under bilinear sampling are left out, since interpolated colours
                // may round differently within the 2 allowed above.
                ASSERT_EQ(d, 0) << "span " << k << " alpha kind " << alpha_kind;
            }
        }
    }
    // Shading spans over random shading.
    int s = 65;
    std::vector<uint8_t> shading((size_t)s * s * 3);
    for (uint8_t& b : shading) b = (uint8_t)rng.below(256);
    for (int k = 0; k < 20000; k++) {
        uint8_t dest[2][16 * 3];
        for (int q = 0; q < 48; q++) dest[0][q] = dest[1][q] = (uint8_t)rng.below(256);
        int n = 1 + rng.below(16);
        int32_t step = rng.below(65536 * 2);
        // Bilinear shading reads the next sample too, so the span must end before sample 64. The
        // largest step * n is 131071 * 16 = 2097136, under 64 * 65536 = 4194304, so the range
        // stays positive.
        int32_t x = rng.below((s - 1) * 65536 - step * n), z = rng.below((s - 1) * 65536);
        scalar_shade_span(dest[0], n, shading.data(), s, x, z, step);
        mmx_shade_span(dest[1], n, shading.data(), s, x, z, step);
        for (int q = 0; q < 48; q++) ASSERT_LE(abs(dest[0][q] - dest[1][q]), 2) << "shade span " << k;
    }
}

TEST(GroundComposeCpu, ShadingOf128LeavesThePixelAnd255DoublesIt) {
    for (int simd = 0; simd < 2; simd++) {
        for (int light : {128, 255}) {
            std::vector<uint8_t> shading(3 * 3 * 3, (uint8_t)light);
            uint8_t px[4 * 3] = {0, 1, 60, 100, 127, 128, 129, 200, 254, 255, 90, 30};
            uint8_t before[12];
            memcpy(before, px, 12);
            // A step of 16384 is a quarter of a sample, so the 4 pixels stay between the first two
            // samples.
            if (simd) mmx_shade_span(px, 4, shading.data(), 3, 0, 0, 16384);
            else scalar_shade_span(px, 4, shading.data(), 3, 0, 0, 16384);
            for (int q = 0; q < 12; q++) {
                // 255 / 128 is just under 2: 60 becomes 119, 127 becomes 253, and 129 would be 256
                // and is clamped.
                int want = light == 128 ? before[q] : std::min(255, before[q] * 255 / 128);
                EXPECT_LE(abs(px[q] - want), simd ? 1 : 0) << "light " << light << " value " << (int)before[q];
            }
        }
    }
}

TEST(GroundComposeCpu, UploadsEveryMipLevelUnlessMipmapsAreOff) {
    // The upload lambda captures nothing, so the lists it fills are static and are cleared each
    // round.
    static std::vector<std::vector<int>> uploads;
    static std::vector<std::string> level_bytes;
    install_ground_art();
    ground_art.upload_ground_texture = [](int texture, int level, int w, int h, const uint8_t* rgb) {
        uploads.push_back({texture, level, w, h});
        level_bytes.push_back(std::string((const char*)rgb, (size_t)w * h * 3));
    };
    for (int mipmaps : {1, 0}) {
        uploads.clear();
        level_bytes.clear();
        ground_mipmaps_enabled = mipmaps;
        Composer composer;
        compose_ground_texture_cpu(composer.t.get(), 77, 0, 0, 4);
        // Widths 64, 32, 16, 8, 4, 2 and 1 make 7 levels.
        ASSERT_EQ(uploads.size(), mipmaps ? 7u : 1u);
        for (size_t m = 0; m < uploads.size(); m++)
            EXPECT_EQ(uploads[m], (std::vector<int>{77, (int)m, P >> m, P >> m}));
        if (mipmaps) {
            // Each level is the box filter of the one before.
            const std::string& a = level_bytes[0];
            const std::string& b = level_bytes[1];
            // Red of the top left 2 x 2 pixels: bytes 0 and 3, and the same two a row of P * 3
            // bytes down. The mean is truncated, so a sum of 43 gives 10.
            int sum = (uint8_t)a[0] + (uint8_t)a[3] + (uint8_t)a[P * 3] + (uint8_t)a[P * 3 + 3];
            EXPECT_EQ((uint8_t)b[0], sum >> 2);
            EXPECT_EQ(level_bytes[6].size(), 3u);
        }
    }
    // This global and the art services are put back for the tests that follow.
    ground_mipmaps_enabled = 1;
    set_art_services(nullptr);
}

TEST(GroundComposeCpu, MissingTileImagesLeaveBlackUnderDecalsAndShading) {
    Composer composer;
    Terrain* t = composer.t.get();
    for (int k = 0; k < t->tile_count; k++) t->tile_images[k] = nullptr;
    composer.compose();
    // Black survives the shading, as 0 times any light is 0.
    for (int q = 0; q < P * P * 3; q++) ASSERT_EQ(t->staging[q], 0);
    // Runs the real detection. 64-bit x86 processors all have MMX, so the answer is known there;
    // elsewhere none is expected.
    detect_mmx();
#if defined(__x86_64__)
    EXPECT_EQ(has_mmx, 1);
#endif
    has_mmx = 0;
}

}  // namespace
