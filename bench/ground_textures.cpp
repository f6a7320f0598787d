// Ground textures on the processor: method 1 ms per texture at P = 64, 128
// and 256 with 0, 10 and 100 decals, scalar and SSE2; the first update
// after a load (every block); relight us per rut; the low-detail refresh
// ms per texture; decals_in_rect us with 1,000 decals.  Then, in a window
// (run under a display such as Xvfb; skipped without one), the sample
// track's textures on the graphics card: methods 2 and 3 ms per texture
// (colour alone, and the three kinds with per-pixel lighting), the first
// update after a load (every block) by method, and the low-detail refresh
// with its upload.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "bench/bench_window.h"
#include "frontend/gl_startup.h"
#include "platform/clock.h"
#include "tests/support/ground_view.h"
#include "track/art_services.h"
#include "track/terrain_lod.h"
#include "track/track_loader.h"
#include "track/track_settings.h"
#include "tests/support/ground_fixture.h"
#include "track/decals.h"
#include "track/ground_compose_cpu.h"
#include "track/ground_shading.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

using namespace ground_fixture;

static void decal_texel(int level, int x, int y, uint8_t* o) {
    int s = 256 >> level;
    o[0] = (uint8_t)(x * 255 / (s > 1 ? s - 1 : 1)), o[1] = (uint8_t)(y * 255 / (s > 1 ? s - 1 : 1)), o[2] = 90;
    o[3] = (uint8_t)((x + y) % 7 == 0 ? 0 : (x * 3 + y) % 255);
}

static double seconds_since(int64_t start) { return (double)(velk_time_us() - start) / 1e6; }

// The sample track's ground on the card, by method.
static void bench_card_methods() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", "/nonexistent", 1);
    VelkWindow* window = open_bench_window("ground_textures", 640, 480);
    if (!window || !start_gl(window)) return;
    set_art_services(ground_view::art_services_with_stand_in_models());
    struct Setup {
        int method;
        bool lit;
    };
    for (Setup s : {Setup{1, false}, Setup{2, false}, Setup{3, false}, Setup{2, true}, Setup{3, true}}) {
        const char* lit = s.lit ? "_lit" : "";
        for (int size : {64, 128, 256}) {
            if (s.method == 1 && size != 256) continue;
            Terrain* t = ground_view::load_sample_ground(s.method, s.lit, size);
            if (!t) continue;
            int blocks = terrain_blocks_per_side(t) * terrain_blocks_per_side(t);
            ground_view::View v = ground_view::camera_view(t, 0);
            int64_t start = velk_time_us();
            ground_view::update_ground(t, v);
            glFinish();
            printf("ground_textures_method%d%s_first_update_p%d: %.1f ms\n", s.method, lit, size,
                   seconds_since(start) * 1000);
            if (s.method != 1) {
                // Window squares of every level, rebuilt in turn.
                int builds = 0;
                start = velk_time_us();
                while (seconds_since(start) < 0.5 || builds < 10) {
                    int l = builds % LEVEL_WINDOWS, k = builds / LEVEL_WINDOWS % WINDOW_TEXTURES;
                    build_ground_square(t, t->level_textures[l][k], t->level_normal_textures[l][k],
                                        t->level_specular_textures[l][k], (k & 3) << l, (k >> 2) << l, 1 << l);
                    builds++;
                }
                glFinish();
                printf("ground_textures_method%d%s_p%d: %.3f ms\n", s.method, lit, size,
                       seconds_since(start) * 1000 / builds);
                start = velk_time_us();
                for (int k = 0; k < blocks; k++) {
                    int b = terrain_blocks_per_side(t);
                    int normal = s.lit ? t->block_normal_textures[k] : 0;
                    int specular = s.lit ? t->block_specular_textures[k] : 0;
                    build_ground_square(t, t->block_textures[k], normal, specular, 64 * (k % b), 64 * (k / b), 64);
                }
                glFinish();
                printf("ground_textures_method%d%s_p%d_block: %.3f ms\n", s.method, lit, size,
                       seconds_since(start) * 1000 / blocks);
            }
            if (s.method != 1 && size == 128) {
                int refreshed = 0;
                start = velk_time_us();
                while (seconds_since(start) < 0.3) {
                    flag_ground_textures_stale(t, 0, 0, t->grid_size, t->grid_size);
                    for (int k = 0; k < t->low_detail_per_side * t->low_detail_per_side; k++, refreshed++)
                        refresh_low_lod_textures(t, 1);
                }
                glFinish();
                printf("ground_textures_method%d%s_low_detail_refresh_upload: %.3f ms\n", s.method, lit,
                       seconds_since(start) * 1000 / refreshed);
            }
            free_track();
        }
    }
    set_art_services(nullptr);
}

int main() {
    TerrainPtr t(new Terrain());
    if (!make_rough_terrain(t.get(), 9)) return 1;
    prepare_ground_textures(t.get(), TEXTURE_METHOD_SUBIMAGE, 0);
    give_tile_images(t.get(), 256);
    give_decal_storage(t.get());
    const uint8_t* image = make_image_with_mips(256, 256, decal_texel);
    Rng rng(1);
    // A level-3 window square: 8 x 8 tile cells from (64, 64), 32 ft a side.
    const int x = 64, z = 64, count = 8;
    float x0 = 2 * x * t->cell_size, span = 2 * count * t->cell_size;
    for (int decals : {0, 10, 100}) {
        while (t->decal_list.count < decals) {
            Decal d = make_decal(x0 + rng.uniform(0, span), x0 + rng.uniform(0, span), rng.uniform(0, 6.3f),
                                 rng.uniform(4, 20), rng.uniform(0.5f, 2));
            d.image = (unsigned char*)image;
            d.width = d.height = 256;
            insert_decal(t.get(), t->decal_list.count, &d);
        }
        for (int size : {64, 128, 256})
            for (int simd = 0; simd < 2; simd++) {
                has_mmx = simd;
                t->texture_size = size;
                int builds = 0;
                int64_t start = velk_time_us();
                while (seconds_since(start) < 0.3 || builds < 5) {
                    compose_ground_texture_cpu(t.get(), 1, x, z, count);
                    builds++;
                }
                printf("ground_textures_method1_p%d_decals%d_%s: %.3f ms\n", size, decals, simd ? "sse2" : "scalar",
                       seconds_since(start) * 1000 / builds);
            }
    }
    has_mmx = 0;

    // The first update after a load builds all 64 blocks.
    t->texture_size = 64;
    for (int k = 0; k < 64; k++) t->block_stamps[k] = -1;
    t->camera_pos[0] = t->camera_pos[2] = 1000;
    int64_t start = velk_time_us();
    update_ground_textures(t.get());
    printf("ground_textures_method1_first_update_p64: %.1f ms\n", seconds_since(start) * 1000);

    // Relighting after a rut (the default seam of the deformation).
    const int ruts = 20000;
    start = velk_time_us();
    for (int k = 0; k < ruts; k++) deform_terrain(t.get(), rng.uniform(0, 2048), rng.uniform(0, 2048), 1.5f, -0.05f);
    printf("ground_textures_relight_per_rut: %.2f us\n", seconds_since(start) * 1e6 / ruts);

    // The low-detail refresh (methods 2 and 3), one texture a call.
    prepare_ground_textures(t.get(), TEXTURE_METHOD_COPY, 0);
    int refreshed = 0;
    start = velk_time_us();
    while (seconds_since(start) < 0.3) {
        flag_ground_textures_stale(t.get(), 0, 0, t->grid_size, t->grid_size);
        for (int k = 0; k < t->low_detail_per_side * t->low_detail_per_side; k++, refreshed++)
            refresh_low_lod_textures(t.get(), 1);
    }
    printf("ground_textures_low_detail_refresh: %.3f ms\n", seconds_since(start) * 1000 / refreshed);

    // decals_in_rect over ground squares of every level with 1,000 decals.
    while (t->decal_list.count < 1000) {
        Decal d = make_decal(rng.uniform(0, 2048), rng.uniform(0, 2048), rng.uniform(0, 6.3f), rng.uniform(4, 60), 1);
        insert_decal(t.get(), t->decal_list.count, &d);
    }
    const int queries = 20000;
    long long found = 0;
    start = velk_time_us();
    for (int k = 0; k < queries; k++) {
        float side = (float)(4 << rng.below(7));
        float qx = rng.uniform(0, 2048 - side), qz = rng.uniform(0, 2048 - side);
        found += decals_in_rect(t.get(), qx, qz, qx + side, qz + side)->count;
    }
    printf("ground_textures_decals_in_rect_1000: %.2f us\n", seconds_since(start) * 1e6 / queries);
    printf("ground_textures_decals_in_rect_found: %.1f decals\n", (double)found / queries);
    t.reset();
    bench_card_methods();
    return 0;
}
