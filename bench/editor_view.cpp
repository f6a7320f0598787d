// The editor view of the sample track at 1280 x 720 (run under a display
// such as Xvfb): the mean frame time in Raise mode, in Decals mode among
// 10,000 decals with 200 near the cursor, and in Statues mode with Show
// Collidable; then the object tools' ticks on the same track, filled up to
// 10,000 decals, 2,000 statues and 5,000 billboards.  Under llvmpipe the
// frame times measure the processor: a trend against 33 ms.
#include <GL/gl.h>
#include <stdio.h>

#include "bench/bench_sample.h"
#include "bench/bench_window.h"
#include "bench/editor_objects.h"
#include "editor/editor_hooks.h"
#include "editor/editor_view.h"
#include "frontend/gl_startup.h"
#include "frontend/gl_state.h"
#include "frontend/option_records.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

namespace {

const int W = 1280, H = 720;

// The mean time (ms) of one editor frame with the finish of its drawing,
// over `frames` frames after 48 that build every ground texture the mode
// and the last changes left stale (8 a frame), the cursor drifting a pixel
// a frame to and fro around the window point (x, y), as a hand on the
// mouse does.
double editor_frame_ms(VelkWindow* window, int x, int y, int frames) {
    const int warm = 48;
    double sum = 0;
    int timed = 0;
    for (int k = 0; k < warm + frames; k++) {
        VelkFrame* f = velk_begin_frame(window);
        if (!f) continue;
        viewport_size[0] = W;
        viewport_size[1] = H;
        int drift = k % 32;
        mouse_pos[0] = x - 8 + (drift < 16 ? drift : 32 - drift);
        mouse_pos[1] = y;
        double start = editor_objects::now();
        set_projection(W, H, (float)fov_option.value);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_editor();
        glFinish();
        if (k >= warm) sum += editor_objects::now() - start, timed++;
        velk_end_frame(window);
    }
    return timed ? sum / timed * 1000 : 0;
}

}  // namespace

int main() {
    open_bench_sample("editor_view");
    VelkWindow* window = open_bench_window("dirtvale-bench-editor-view", W, H);
    if (!window || !start_gl(window)) return 1;
    velk_end_frame(window);
    set_track_events(&editor_track_events);
    editor_enabled = 1;
    track_folder = "sample";
    if (!load_track() || !editor_state.initialised) {
        fprintf(stderr, "editor_view: no sample track\n");
        return 1;
    }
    Terrain* t = editor_state.terrain;
    viewport_size[0] = W;
    viewport_size[1] = H;
    const int FRAMES = 24;
    // The cursor over the middle of the view's right half, clear of the panel.
    const int cx = W * 5 / 8, cy = H / 2;
    float cursor[2];
    mouse_pos[0] = cx, mouse_pos[1] = cy;
    mouse_world(cursor);

    editor_state.mode = MODE_RAISE;
    printf("editor_frame_raise: %.2f ms\n", editor_frame_ms(window, cx, cy, FRAMES));

    editor_objects::fill_decals(t, 10000, 200, cursor[0], cursor[1], 100);
    editor_state.mode = MODE_DECALS;
    printf("editor_frame_decals: %.2f ms\n", editor_frame_ms(window, cx, cy, FRAMES));

    editor_state.mode = MODE_STATUES;
    show_collidable_option.selected = 1;
    printf("editor_frame_statues_collidable: %.2f ms\n", editor_frame_ms(window, cx, cy, FRAMES));

    printf("decal_stamp: %.1f us\n", editor_objects::decal_stamp_us(t, cursor[0], cursor[1]));
    const float mid = t->world_size / 2;
    printf("statue_drag_tick: %.1f us\n", editor_objects::statue_drag_us(2000, "@sample/haybale.shp", mid, mid));
    int laid = 0;
    printf("billboard_row_tick: %.2f us\n", editor_objects::billboard_row_us(5000, mid, mid, &laid));

    free_track();
    velk_gl_window_destroy(window);
    return 0;
}
