// The editor's object tools timed on long lists, for the benchmarks that
// report them: a decal stamp among many decals with its bucket updates, a
// statue drag tick with the object grid rebuilt, and a billboard row tick.
// Each fills the list up to a total, so the same figures come out of a
// terrain made in memory and of a loaded track with objects of its own.
#pragma once
#include <math.h>
#include <time.h>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "engine/engine_settings.h"
#include "tests/support/ground_fixture.h"
#include "track/decals.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace editor_objects {

inline double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Deterministic numbers in [0, size).
inline float spread(float size) {
    static unsigned seed = 25;
    seed = seed * 1103515245u + 12345u;
    return (float)(seed >> 8) / (1 << 24) * size;
}

// The mouse over world (x, z) of the view (viewport_size, Zoom, centre).
inline void point_at(float x, float z) {
    float v = view_span();
    mouse_pos[0] = (int)lroundf((x - editor_state.view_x) / v * viewport_size[1] + viewport_size[0] / 2.0f);
    mouse_pos[1] = (int)lroundf((z - editor_state.view_z) / v * viewport_size[1] + viewport_size[1] / 2.0f);
}

// One more decal at (x, z): a copy of one of the track's own `own` decals
// (so that it draws with their textures), or a plain one without them.
inline void append_decal(Terrain* t, int own, float x, float z) {
    Decal d = ground_fixture::make_decal(x, z, spread(6), 8, 0.5f);
    if (own > 0) {
        Decal copy = *grow_array_item<Decal>(&t->decal_list, (int)spread((float)own));
        copy.x = d.x, copy.z = d.z, copy.angle = d.angle, copy.sin = d.sin, copy.cos = d.cos;
        d = copy;
    }
    insert_decal(t, t->decal_list.count, &d);
}

// Decals until the list holds `total`, `near` of them within `reach` of
// (x, z) and the others spread over the field outside that circle.
inline void fill_decals(Terrain* t, int total, int near, float x, float z, float reach) {
    const int own = t->decal_list.count;
    for (int k = 0; k < near && t->decal_list.count < total; k++) {
        float a = spread(6.2831853f), r = reach * sqrtf(spread(1)) * 0.99f;
        append_decal(t, own, x + r * sinf(a), z + r * cosf(a));
    }
    const float w = t->world_size;
    while (t->decal_list.count < total) {
        float px = spread(w), pz = spread(w);
        if (hypotf(px - x, pz - z) >= reach) append_decal(t, own, px, pz);
    }
}

// A stamp (place_decal 0) "Over Current" into the middle of the list,
// each within 100 ft of (x, z), in microseconds.
inline double decal_stamp_us(Terrain* t, float x, float z) {
    editor_state.mode = MODE_DECALS;
    editor_state.current_decal = t->decal_list.count / 2;
    decal_level_option.selected = 2;
    const int stamps = 400;
    double start = now();
    for (int k = 0; k < stamps; k++) {
        point_at(x - 100 + spread(200), z - 100 + spread(200));
        place_decal(0);
    }
    return (now() - start) / stamps * 1e6;
}

// Statues of the shape until there are `total`, then a drag tick of the
// middle one from (x, z) along +x with the grid rebuilt, in microseconds.
inline double statue_drag_us(int total, const char* shape, float x, float z) {
    const float w = current_terrain->world_size;
    while (track_statues.count < total) add_statue(spread(w), 0, spread(w), 0, nullptr, nullptr, shape);
    rebuild_object_grid();
    editor_state.mode = MODE_STATUES;
    editor_state.selected_statue = track_statues.count / 2;
    editor_state.drag_kind = 1;
    editor_state.held_button = HELD_IN_VIEW;
    const int ticks = 400;
    double start = now();
    for (int k = 0; k < ticks; k++) {
        point_at(x + k * 0.5f, z);
        object_tool_update();
    }
    double us = (now() - start) / ticks * 1e6;
    editor_state.held_button = 0;
    editor_state.drag_kind = 0;
    return us;
}

// Billboards until there are `total`, then a row laid by dragging (Spacing
// 1) from the first open ground at or below (x, z), in microseconds a tick;
// *laid is how many billboards the row added.
inline double billboard_row_us(int total, float x, float z, int* laid) {
    const float w = current_terrain->world_size;
    while (track_billboards.count < total) add_billboard(spread(w), 0, spread(w), 4, 1, nullptr);
    editor_state.mode = MODE_BILLBOARDS;
    billboard_spacing_option.value = 1;
    editor_state.placed_billboard = -1;
    // A press on open ground starts the row.
    for (; editor_state.placed_billboard < 0 && z < w; z += 7) {
        point_at(x, z);
        press_billboard();
    }
    const int before = track_billboards.count;
    editor_state.held_button = HELD_IN_VIEW;
    const int ticks = 2000;
    double start = now();
    for (int k = 0; k < ticks; k++) {
        point_at(x + k * 4.0f / 3, z - 7 + (k % 3) * 4.0f);
        object_tool_update();
    }
    double us = (now() - start) / ticks * 1e6;
    editor_state.held_button = 0;
    *laid = track_billboards.count - before;
    return us;
}

}  // namespace editor_objects
