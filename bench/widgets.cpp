// A menu page of 40 widgets drawn per second in a real window at 1280 x
// 720 (run under Xvfb; llvmpipe figures are trends only).
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/fonts.h"
#include "engine/gl_extensions.h"
#include "engine/widgets.h"
#include "bench/bench_window.h"
#include "platform/velk.h"

namespace {

// Only differences between two readings mean anything, as the monotonic clock starts at an
// arbitrary point.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Each choice widget below is given the count 5 by hand; change it, and the i % 5 that picks the
// selected entry, along with this list.
const char* const options[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"};

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    const int W = 1280, H = 720;
    VelkWindow* w = open_bench_window("dirtvale-bench-widgets", W, H);
    if (!w) return 1;
    load_fonts();
    viewport_size[0] = W, viewport_size[1] = H;
    // At 1280 x 720 this gives 1.333 by 0.75, the half width and half height of the view at
    // distance 1.
    overlay_extent[0] = 1.0f * W / H * 0.75f, overlay_extent[1] = 0.75f;
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane lies at 0.25, so the extents are scaled by 0.25 as well: 0.75 * 0.25 is the
    // 0.1875 given here. Changing the extent's height means changing this figure too.
    glFrustum(-overlay_extent[0] * 0.25, overlay_extent[0] * 0.25, -0.1875, 0.1875, 0.25, 100);
    glMatrixMode(GL_MODELVIEW);

    static ButtonWidget buttons[10];
    static ChoiceWidget choices[10];
    static NumberWidget numbers[10];
    static TextFieldWidget fields[10];
    // The text fields are given pointers into these buffers, so they must outlive the drawing
    // loop. 33 bytes hold the 32 characters given as the limit plus the terminating zero.
    static char texts[10][33];
    for (int i = 0; i < 10; i++) {
        buttons[i] = {"Button", {}};
        choices[i] = {"Terrain Rendering Method", options, 5, i % 5, {}};
        numbers[i] = {"Field Of View", 55.0 + i, 1, 30, 120, {}, 0, 0};
        snprintf(texts[i], sizeof texts[i], "Rider %d", i);
        fields[i] = {"Name", 32, texts[i], 3, 1, {}};
    }
    int pages = 0;
    double start = now(), elapsed = 0;
    do {
        glClear(GL_COLOR_BUFFER_BIT);
        float pos[2], scale[2];
        // Sets pos and scale afresh for each page; without it the cursor moves below would carry
        // on from the end of the previous page.
        begin_menu_frame(44, 1, -1, pos, scale);
        for (int i = 0; i < 10; i++) {
            draw_button(&buttons[i], i == 3, pos, scale, 8, 0.5f);
            // Four such steps in each of ten turns make the 40 rows, moving the cursor by -42 in
            // total.
            move_cursor(pos, scale, 0, -1.05f);
            draw_choice(&choices[i], 0, pos, scale, 26, 0, 0.5f);
            move_cursor(pos, scale, 0, -1.05f);
            draw_number(&numbers[i], 0, pos, scale, 26, 0, 0.5f);
            move_cursor(pos, scale, 0, -1.05f);
            draw_text_field(&fields[i], i == 0, pos, scale, 26, 0, 0.5f);
            move_cursor(pos, scale, 0, -1.05f);
        }
        end_frame();
        // Waits for the page to be drawn, so that pages counts finished drawing and not commands
        // still queued.
        glFinish();
        pages++;
        elapsed = now() - start;
    } while (elapsed < 2.0);
    // The last page may end after the two seconds, so the rate divides by the time really taken.
    printf("widget_pages_40: %.1f /s\n", pages / elapsed);
    velk_end_frame(w);
    velk_gl_window_destroy(w);
    return 0;
}
