// The editor's object tools on large tracks, headless: microseconds for a
// decal stamp among 10,000 decals with its bucket updates, a statue drag
// tick among 2,000 statues with the object grid rebuilt, and a billboard
// row tick among 5,000 billboards.
#include <stdio.h>
#include <time.h>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "engine/engine_settings.h"
#include "bench/bench_sample.h"
#include "tests/support/ground_fixture.h"
#include "track/decals.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

unsigned seed = 25;
float spread(float size) {
    seed = seed * 1103515245u + 12345u;
    return (float)(seed >> 8) / (1 << 24) * size;
}

// The mouse over world (x, z) of a 720 x 720 view at Zoom 1.
void point_at(float x, float z) {
    float v = view_span();
    mouse_pos[0] = (int)((x - editor_state.view_x) / v * 720 + 360);
    mouse_pos[1] = (int)((z - editor_state.view_z) / v * 720 + 360);
}

double decal_stamp_us(Terrain* t) {
    for (int i = 0; i < 10000; i++) {
        Decal d = ground_fixture::make_decal(spread(2048), spread(2048), spread(6), 8, 0.5f);
        insert_decal(t, t->decal_list.count, &d);
    }
    editor_state.current_decal = 5000;
    decal_level_option.selected = 2;    // Over Current: into the middle of the list
    const int stamps = 400;
    double start = now();
    for (int k = 0; k < stamps; k++) {
        point_at(900 + spread(200), 900 + spread(200));
        place_decal(0);
    }
    return (now() - start) / stamps * 1e6;
}

double statue_drag_us() {
    for (int i = 0; i < 2000; i++) add_statue(spread(2048), 0, spread(2048), 0, nullptr, nullptr, "@sample/haybale.shp");
    rebuild_object_grid();
    editor_state.mode = MODE_STATUES;
    editor_state.selected_statue = 1000;
    editor_state.drag_kind = 1;
    editor_state.held_button = HELD_IN_VIEW;
    const int ticks = 400;
    double start = now();
    for (int k = 0; k < ticks; k++) {
        point_at(1000 + k * 0.5f, 1000);
        object_tool_update();
    }
    return (now() - start) / ticks * 1e6;
}

double billboard_row_us() {
    for (int i = 0; i < 5000; i++) add_billboard(spread(2048), 0, spread(2048), 4, 1, nullptr);
    editor_state.mode = MODE_BILLBOARDS;
    billboard_spacing_option.value = 1;
    // A press on open ground starts the row.
    float z = 1300;
    for (; editor_state.placed_billboard < 0 && z < 2000; z += 7) {
        point_at(1200, z);
        press_billboard();
    }
    const int ticks = 2000;
    double start = now();
    for (int k = 0; k < ticks; k++) {
        point_at(1200 + k * 4.0f / 3, z - 7 + (k % 3) * 4.0f);
        object_tool_update();
    }
    return (now() - start) / ticks * 1e6;
}

}  // namespace

int main() {
    open_bench_sample("editor_tools");
    Terrain* t = &terrain_store;
    if (!make_terrain(t, 10, 2.0f, 10.0f)) return 1;
    current_terrain = t;
    ground_fixture::give_decal_storage(t);
    viewport_size[0] = viewport_size[1] = 720;
    editor_init(nullptr, t);
    printf("decal_stamp: %.1f us\n", decal_stamp_us(t));
    printf("statue_drag_tick: %.1f us\n", statue_drag_us());
    int before = track_billboards.count;
    printf("billboard_row_tick: %.2f us\n", billboard_row_us());
    printf("billboard_row_laid: %d billboards\n", track_billboards.count - before - 5000);
    editor_free();
    clear_track_objects();
    free_object_grid();
    free_terrain(t);
    return 0;
}
