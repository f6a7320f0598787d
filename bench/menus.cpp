// Menu screens drawn in a real window at 1280 x 720, each frame finished
// (run under Xvfb; llvmpipe figures are trends only).  A menu frame should
// stay well under the 7.8 ms of one step.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "bench/bench_window.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/fonts.h"
#include "frontend/gl_state.h"
#include "frontend/menus.h"
#include "platform/velk.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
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
};

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    const int W = 1280, H = 720;
    VelkWindow* w = open_bench_window("dirtvale-bench-menus", W, H);
    if (!w) return 1;
    load_fonts();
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
    velk_end_frame(w);
    velk_gl_window_destroy(w);
    return 0;
}
