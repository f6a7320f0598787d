// Menu frames drawn in a real window at 1280 x 720 (run under Xvfb;
// llvmpipe figures are trends only): New Race, the event screen of a
// series of 40 robots after eight rounds, and Customize Controls, each the
// mean time of a whole frame of the screen, finished on the card; the exit
// screen (the backdrop and two lines) as the floor they stand on.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vector>

#include "bench/bench_window.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/fonts.h"
#include "frontend/gl_state.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "frontend/series_menus.h"
#include "race/series_files.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Milliseconds a frame of the screen takes, over at least a second.
double frame_ms(VelkWindow* w, int screen, int W, int H) {
    menu_screen = screen;
    menu_row = 1;
    int frames = 0;
    double start = now(), elapsed = 0;
    do {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_projection(W, H, 90);
        glDepthFunc(GL_ALWAYS);
        draw_menu();
        glFinish();
        frames++;
        elapsed = now() - start;
    } while (elapsed < 1.0 || frames < 20);
    (void)w;
    return elapsed * 1000 / frames;
}

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    const int W = 1280, H = 720;
    VelkWindow* w = open_bench_window("dirtvale-bench-menus", W, H);
    if (!w) return 1;
    load_fonts();
    viewport_size[0] = W, viewport_size[1] = H;
    glViewport(0, 0, W, H);
    reset_option_records();

    // 40 robots and the player over eight events, each ending a round.
    std::vector<SeriesEvent> events(8);
    for (int e = 0; e < 8; e++) {
        events[e].name = "Moto";
        for (int r = 0; r < 40; r++) events[e].round_points[r] = 40 - r;
        for (int i = 0; i <= 40; i++) events[e].place[i] = events[e].round_rank[i] = (i * 7 + e) % 41;
    }
    PointsSeries s{};
    s.name = "Bench Cup";
    s.event_count = 8;
    s.events = events.data();
    s.completed_events = 8;
    s.entrant_count = 40;
    for (int k = 0; k < 40; k++) s.robot_numbers[k] = 20 + k;
    series_list = &s;
    series_count = 1;
    selected_series = 0;

    printf("draw_new_race: %.3f ms\n", frame_ms(w, MENU_NEW_RACE, W, H));
    printf("draw_series_event_40x8: %.3f ms\n", frame_ms(w, MENU_SERIES_EVENT, W, H));
    printf("draw_controls: %.3f ms\n", frame_ms(w, MENU_CONTROLS, W, H));
    printf("draw_exit: %.3f ms\n", frame_ms(w, MENU_EXIT, W, H));
    series_list = nullptr;
    series_count = 0;
    velk_end_frame(w);
    velk_gl_window_destroy(w);
    return 0;
}
