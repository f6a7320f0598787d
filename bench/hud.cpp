// The HUD and the overlay's results table drawn at 1280 x 720 over a race of
// 40 robots on the sample track: the mean milliseconds of one draw_hud with
// every element on (graph, lean wedge, 40 map dots), and of one
// draw_overlay listing 40 finished riders.  Under llvmpipe a trend only.
#include <GL/gl.h>
#include <stdio.h>
#include <time.h>

#include <vector>

#include "bench/bench_sample.h"
#include "bench/bench_window.h"
#include "engine/engine_settings.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/hud.h"
#include "frontend/option_records.h"
#include "frontend/overlay.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "race/timing.h"

namespace {

const int W = 1280, H = 720, FIELD = 40, FRAMES = 64;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Mean milliseconds of draw() over FRAMES frames, the card finished before
// and after each.
template <class F>
double mean_ms(VelkWindow* window, F draw) {
    double total = 0;
    int timed = 0;
    for (int frame = 0; frame < FRAMES + 4; frame++) {
        if (!velk_begin_frame(window)) continue;
        set_projection(W, H, (float)fov_option.value);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        double start = now();
        draw();
        glFinish();
        if (frame >= 4) total += now() - start, timed++;   // the first frames warm the caches
        velk_end_frame(window);
    }
    return timed ? total * 1000 / timed : 0;
}

}  // namespace

int main() {
    VelkWindow* window = open_bench_window("dirtvale-bench-hud", W, H);
    if (!window) return 1;
    open_bench_sample("hud");
    set_art_services(&game_art_services);
    if (!start_gl(window)) return 1;
    velk_end_frame(window);
    viewport_size[0] = W;
    viewport_size[1] = H;

    std::vector<int> kinds(MAX_RIDERS, LINEUP_EMPTY);
    for (int i = 0; i < FIELD; i++) kinds[i] = LINEUP_ROBOT;
    start_race(kinds.data(), 0, 0, 0, 3, 2);
    if (!riders[0]) {
        fprintf(stderr, "hud: no sample track\n");
        return 1;
    }
    for (int tick = 0; tick < 512; tick++) step_race();
    telemetry_enabled = 1;
    lean_indicator_option.selected = 1;
    printf("hud: %.3f ms\n", mean_ms(window, [] { draw_hud(0); }));

    for (int slot = 0; slot < FIELD; slot++)
        if (riders[slot]) riders[slot]->finished = 1;
    printf("overlay_results_40: %.3f ms\n", mean_ms(window, [] { draw_overlay(0); }));
    end_session();
    velk_gl_window_destroy(window);
    return 0;
}
