// The ground mesh per frame from each of the sample track's trackside
// cameras (looking at the middle of the field): active nodes, fans,
// ground_polygons, and the processor time of the activation plus the fan
// emission through the capture seam, at the game's detail.  Then, in a
// 1280 x 720 window (under a display such as Xvfb; skipped without one),
// the whole frame of the ground drawn through OpenGL with method 3's
// textures, with and without per-pixel lighting.
#include <stdio.h>
#include <stdlib.h>

#include <math.h>

#include <GL/gl.h>

#include "bench/bench_window.h"
#include "engine/file_system.h"
#include "frontend/gl_startup.h"
#include "tests/support/ground_view.h"
#include "track/track_loader.h"
#include "track/track_settings.h"
#include "platform/clock.h"
#include "tests/support/ground_fixture.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/terrain_mesh.h"

static int fans_drawn;

// ms of draw_terrain (to glFinish) from each camera, per frame, averaged.
static void bench_gl_frames() {
    const int width = 1280, height = 720, frames = 20;
    VelkWindow* window = open_bench_window("terrain_mesh", width, height);
    if (!window || !start_gl(window)) return;
    set_art_services(ground_view::art_services_with_stand_in_models());
    terrain_detail = ground_fixture::GAME_DETAIL;
    const float sky[3] = {0.5f, 0.6f, 0.8f};
    for (bool lit : {false, true}) {
        Terrain* t = ground_view::load_sample_ground(3, lit, 256);
        if (!t) continue;
        double total_ms = 0;
        for (int c = 0; c < track_cameras.count; c++) {
            ground_view::View v = ground_view::camera_view(t, c);
            ground_view::complete_ground(t, v);
            ground_view::draw_ground(t, v, width, height, sky);   // sets the view's state
            int64_t start = velk_time_us();
            for (int f = 0; f < frames; f++) draw_terrain(t);
            glFinish();
            total_ms += (double)(velk_time_us() - start) / frames / 1000.0;
        }
        printf("terrain_mesh_gl_frame_method3%s_1280x720: %.2f ms\n", lit ? "_lit" : "",
               total_ms / track_cameras.count);
        free_track();
    }
    set_art_services(nullptr);
}

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", "/tmp/dv-bench-terrain-mesh", 1);
    reset_file_system_for_tests();
    Terrain* t = current_terrain;
    terrain_detail = ground_fixture::GAME_DETAIL;
    if (!ground_fixture::load_sample_terrain(t, TEXTURE_METHOD_SUBIMAGE) || !load_cameras("@sample/cameras") ||
        track_cameras.count == 0) {
        fprintf(stderr, "could not load the sample track's terrain and cameras\n");
        return 1;
    }
    ground_fixture::install_ground_art();
    ground_fixture::ground_art.draw_ground_fan = [](const Terrain*, const float (*)[3], const float (*)[2], int) { fans_drawn++; };
    const int frames = 200;
    double total_ms = 0, worst_ms = 0;
    long long nodes = 0, fans = 0, polygons = 0;
    long long count = lod_node_count(t->level);
    for (int c = 0; c < track_cameras.count; c++) {
        const TrackCamera* cam = grow_array_item<TrackCamera>(&track_cameras, c);
        t->camera_pos[0] = cam->x, t->camera_pos[1] = cam->y, t->camera_pos[2] = cam->z;
        float dx = t->world_size / 2 - cam->x, dz = t->world_size / 2 - cam->z, dy = -20.0f;
        float len = sqrtf(dx * dx + dy * dy + dz * dz);
        t->view_dir[0] = dx / len, t->view_dir[1] = dy / len, t->view_dir[2] = dz / len;
        int64_t start = velk_time_us();
        for (int f = 0; f < frames; f++) {
            fans_drawn = 0;
            draw_terrain(t);
        }
        double ms = (double)(velk_time_us() - start) / frames / 1000.0;
        total_ms += ms;
        if (ms > worst_ms) worst_ms = ms;
        for (long long k = 0; k < count; k++) nodes += node_active(t, k);
        fans += fans_drawn;
        polygons += t->ground_polygons;
    }
    int n = track_cameras.count;
    printf("terrain_mesh_cameras: %d cameras\n", n);
    printf("terrain_mesh_active_nodes: %.0f nodes\n", (double)nodes / n);
    printf("terrain_mesh_fans: %.0f fans\n", (double)fans / n);
    printf("terrain_mesh_ground_polygons: %.0f vertices\n", (double)polygons / n);
    printf("terrain_mesh_frame: %.3f ms\n", total_ms / n);
    printf("terrain_mesh_frame_worst: %.3f ms\n", worst_ms);
    free_terrain(t);
    set_art_services(nullptr);
    bench_gl_frames();
    return 0;
}
