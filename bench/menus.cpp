// Menu screens drawn in a real window at 1280 x 720, each frame finished
// (run under Xvfb; llvmpipe figures are trends only).  A menu frame should
// stay well under the 7.8 ms of one step.  The series event screen shows
// the standings of 40 robots and the player after eight rounds; the exit
// screen (the backdrop and two lines) is the floor the others stand on.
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
#include "platform/velk.h"
#include "race/series_files.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// 40 robots and the player over eight events, each ending a round.
std::vector<SeriesEvent> bench_events(8);
PointsSeries bench_series{};

void set_up_series() {
    for (int e = 0; e < 8; e++) {
        bench_events[e].name = "Moto";
        for (int r = 0; r < 40; r++) bench_events[e].round_points[r] = 40 - r;
        for (int i = 0; i <= 40; i++) bench_events[e].place[i] = bench_events[e].round_rank[i] = (i * 7 + e) % 41;
    }
    bench_series.name = "Bench Cup";
    bench_series.event_count = 8;
    bench_series.events = bench_events.data();
    bench_series.completed_events = 8;
    bench_series.entrant_count = 40;
    for (int k = 0; k < 40; k++) bench_series.robot_numbers[k] = 20 + k;
    series_list = &bench_series;
    series_count = 1;
    selected_series = 0;
}

// One figure per screen: its name, the screen, and what it shows first.
struct Screen {
    const char* name;
    int screen;
    void (*set_up)();
};
const Screen screens[] = {
    {"draw_main_menu", MENU_MAIN, nullptr},
    {"draw_new_race", MENU_NEW_RACE, nullptr},
    {"draw_series_event_40x8", MENU_SERIES_EVENT, set_up_series},
    {"draw_controls", MENU_CONTROLS, nullptr},
    {"draw_exit", MENU_EXIT, nullptr},
};

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    const int W = 1280, H = 720;
    VelkWindow* w = open_bench_window("dirtvale-bench-menus", W, H);
    if (!w) return 1;
    load_fonts();
    reset_option_records();
    glEnable(GL_CULL_FACE);
    viewport_size[0] = W, viewport_size[1] = H;
    for (const Screen& s : screens) {
        if (s.set_up) s.set_up();
        menu_screen = s.screen;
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
        } while (elapsed < 1.0);
        printf("%s: %.3f ms\n", s.name, elapsed * 1000 / frames);
    }
    series_list = nullptr;
    series_count = 0;
    velk_end_frame(w);
    velk_gl_window_destroy(w);
    return 0;
}
