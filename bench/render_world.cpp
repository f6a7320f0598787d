// The world drawn from the chase camera on the sample track at 1280 x 720
// with fields of 1, 10 and 40 robots: the mean frame time (and the 95th
// percentile for 40), what a frame of 40 draws, and the billboard sort's
// time per billboard at two list sizes.  Under llvmpipe the frame times
// measure the processor: a trend against the 7.8 ms of 128 frames a second.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_sample.h"
#include "bench/bench_window.h"
#include "bench/billboard_sort.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/gl_extensions.h"
#include "engine/models.h"
#include "frontend/billboards.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/option_records.h"
#include "frontend/views.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace {

const int W = 1280, H = 720;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The frame times (ms) of `frames` chase-camera frames, four race steps
// apart, in a race of `field` robots.
std::vector<double> chase_frames(VelkWindow* window, int field, int frames) {
    std::vector<int> kinds(MAX_RIDERS, LINEUP_EMPTY);
    for (int i = 0; i < field; i++) kinds[i] = LINEUP_ROBOT;
    start_race(kinds.data(), 0, 0, 0, 3, 2);
    std::vector<double> times;
    if (!riders[0]) return times;
    for (int tick = 0; tick < 256; tick++) step_race();
    for (int frame = 0; frame < frames + 4; frame++) {
        for (int tick = 0; tick < 4; tick++) step_race();
        VelkFrame* f = velk_begin_frame(window);
        if (!f) continue;
        viewport_size[0] = W;
        viewport_size[1] = H;
        double start = now();
        set_projection(W, H, (float)fov_option.value);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        render_chase_view(0);
        glFinish();
        if (frame >= 4) times.push_back((now() - start) * 1000);   // the first frames load textures
        velk_end_frame(window);
    }
    return times;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / v.size();
}

}  // namespace

int main() {
    print_billboard_sort_times();

    // The GL start-up hands the race the game's art again.
    open_bench_sample("render_world");
    VelkWindow* window = open_bench_window("dirtvale-bench-render-world", W, H);
    if (!window || !start_gl(window)) return 1;
    velk_end_frame(window);

    const int FRAMES = 48;
    for (int field : {1, 10, 40}) {
        init_physics_world();
        std::vector<double> times = chase_frames(window, field, FRAMES);
        if (times.empty()) {
            fprintf(stderr, "render_world: no sample track\n");
            return 1;
        }
        printf("frame_ms_%d: %.2f ms\n", field, mean(times));
        if (field == 40) {
            std::sort(times.begin(), times.end());
            printf("frame_ms_40_p95: %.2f ms\n", times[size_t(times.size() * 0.95)]);
            printf("model_polygons: %d polygons\n", model_cache.model_triangles_drawn);
            printf("billboards_drawn: %d billboards\n", billboards_drawn);
            printf("texture_changes: %d changes\n", texture_changes);
            printf("shader_changes: %d changes\n", gl_info.shader_switches);
        }
        end_session();
    }
    velk_gl_window_destroy(window);
    return 0;
}
