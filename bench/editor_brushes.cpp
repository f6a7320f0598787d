// The editor's held tools at their largest (Radius 128 at Zoom -3 in a
// 720-pixel view covers every sample) on level-9 and level-11 terrains
// made in memory, in ms per application with the relighting of the box;
// the undo ring's snapshot, restore and size; saving; Set From Terrain.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "track/ground_shading.h"
#include "track/terrain.h"
#include "track/track_loader.h"

namespace {

constexpr int VIEW = 720;
// The code that main binds to the left cursor key, so that the presses sent through editor_key act
// as that button.
constexpr int CURSOR_LEFT = 0x2001;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Builds the ground and starts the editor on it. The scale maps the last sample to 1024 at either
// level, so the broad hills are the same and only the sampling gets finer.
void make_hills(int level) {
    make_terrain(&terrain_store, level, 2.0f, 0.0f);
    int s = terrain_store.grid_size;
    float scale = 1024.0f / (s - 1);
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++)
            terrain_store.heights[(size_t)j * s + i] = 20.0f * sinf(i * scale * 0.013f) * cosf(j * scale * 0.021f) +
                                                      (float)((i * 7 + j * 13) % 17) * 0.05f;
    // The heights are written straight into the store, so the bounds are set by hand: the waves
    // reach 20 either way and the ripple adds 0 to 0.8, which keeps every sample between -21 and
    // 21.
    terrain_store.min_height = -21, terrain_store.max_height = 21;
    editor_init(nullptr, &terrain_store);
}

// Writes the tool's options directly, in place of the editor's own controls. Focus and submode are
// the same for every figure, so the figures differ only in the four arguments.
void settings(int mode, double strength, double zoom, double radius) {
    editor_state.mode = mode;
    strength_option.value = strength;
    zoom_option.value = zoom;
    radius_option.value = radius;
    focus_option.value = 0.5;
    submode_option.selected = 0;
}

// One press, the application of its tick timed, the release.
double one_application() {
    mouse_pos[0] = mouse_pos[1] = VIEW / 2;
    editor_key(CURSOR_LEFT, 1);
    if (editor_state.mode == MODE_SMUDGE) {
        // Smudge needs the cursor a unit away from its trailing point.
        editor_state.smudge_x += 3;
    }
    // Only the update is timed. The press comes before the clock starts and the release after it
    // is read, which keeps the undo snapshot taken on release out of the figure.
    auto start = std::chrono::steady_clock::now();
    editor_update();
    double ms = ms_since(start);
    editor_key(CURSOR_LEFT, 0);
    return ms;
}

// Gives the gradient tools a selected gradient to apply: a line across the middle of the field
// from 10% to 90% of its width. Its nine profile points are evenly spaced, 100 apart if the width
// is 1000, with heights cycling through 0, 4 and 8.
void lay_gradient() {
    new_gradient();
    Gradient* g = selected_gradient_record();
    float w = terrain_store.world_size;
    g->x0 = w * 0.1f, g->z0 = w * 0.5f, g->x1 = w * 0.9f, g->z1 = w * 0.5f;
    clear_profile(g);
    float length = w * 0.8f;
    for (int k = 0; k <= 8; k++) append_profile_point(g, length * k / 8, (k % 3) * 4.0f, k % 2);
}

void print(const char* name, double value, const char* unit) { printf("%s: %.3f %s\n", name, value, unit); }

// Runs the figures for one level on a single terrain. The ground isn't rebuilt between tools, so
// each works on what the earlier ones left, and changing their order changes the input of the
// later ones.
void brushes(const char* suffix, int level) {
    make_hills(level);
    lay_gradient();
    struct Figure {
        const char* name;
        int mode;
        double strength;
    } figures[] = {
        {"raise_max", MODE_RAISE, 3},
        {"lower_max", MODE_LOWER, 3},
        {"smooth_max", MODE_SMOOTH, 5},
        {"smudge_max", MODE_SMUDGE, 5},
        {"gradient_linear_paint_max", MODE_GRADIENT_LINEAR_PAINT, 3},
        {"gradient_radial_add_max", MODE_GRADIENT_RADIAL_ADD, 3},
        {"tiles_max", MODE_TILEMAP_EDIT, 3},
    };
    for (const Figure& f : figures) {
        settings(f.mode, f.strength, -3, 128);
        std::string name = std::string(f.name) + suffix;
        print(name.c_str(), one_application(), "ms");
    }
    settings(MODE_SNAP, 5, -3, 128);
    print((std::string("snap") + suffix).c_str(), one_application(), "ms");
    if (level == 9) {
        settings(MODE_RAISE, 3, 1, 64);
        // The best of twenty is kept to shed interruptions from other work; the strokes add up, so
        // each starts from ground the last one raised.
        double best = 1e9;
        for (int k = 0; k < 20; k++) best = fmin(best, one_application());
        print("raise_typical_l9", best, "ms");
        auto relit = std::chrono::steady_clock::now();
        // Relights the whole field with no brush, to show how much of a full-field application is
        // lighting.
        relight_terrain_rect(&terrain_store, 0, 0, terrain_store.grid_size, terrain_store.grid_size);
        print("relight_field_l9", ms_since(relit), "ms");
    }
    // The ring: a snapshot after a stroke over everything, and its undo.
    settings(MODE_GRADIENT_LINEAR_PAINT, 3, -3, 128);
    one_application();
    auto start = std::chrono::steady_clock::now();
    take_undo_snapshot();
    print((std::string("undo_snapshot") + suffix).c_str(), ms_since(start), "ms");
    start = std::chrono::steady_clock::now();
    undo_last_edit();
    print((std::string("undo_restore") + suffix).c_str(), ms_since(start), "ms");
    if (level == 11) {
        settings(MODE_SMOOTH, 5, -3, 128);
        // The release of each stroke snapshots it: eight strokes fill the ring.
        for (int k = 0; k < 8; k++) one_application();
        print("undo_ring_l11", undo_ring_bytes() / 1048576.0, "MB");
    }
    if (level == 9) {
        // The save goes to a user folder of the benchmark's own. The variables are set before the
        // file system is reset, the order open_bench_sample uses too.
        std::string user = std::string(DV_BENCH_DATA_DIR) + "../bench-tmp/editor_brushes";
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
        reset_file_system_for_tests();
        track_folder = "bench-edited";
        start = std::chrono::steady_clock::now();
        int saved = save_track();
        // A failed save still prints its time, marked in the unit, and the run goes on.
        print("save_track_l9", ms_since(start), saved ? "ms" : "ms (failed)");
        track_folder = nullptr;
        Gradient* g = selected_gradient_record();
        // A diagonal 2000 long: each axis gets 2000 / 1.4142 = 1414.2, so it runs from (10, 10) to
        // about (1424.2, 1424.2). z1 copies x1, which has to be assigned first.
        g->x0 = 10, g->z0 = 10, g->x1 = 10 + 2000 / sqrtf(2.0f), g->z1 = g->x1;
        start = std::chrono::steady_clock::now();
        set_gradient_from_terrain();
        print("set_from_terrain_2000ft", ms_since(start), "ms");
    }
    // The editor was started on this terrain, so it is closed before the terrain is freed; the
    // next level then starts afresh.
    editor_free();
    free_terrain(&terrain_store);
}

}  // namespace

// With an argument "9" only the level-9 figures.
int main(int argc, char** argv) {
    // The key binding and the view size have to be in place before the first stroke: the strokes
    // press this key at VIEW / 2, the centre of this square view.
    menu_keys[MENU_KEY_CURSOR_LEFT] = CURSOR_LEFT;
    viewport_size[0] = viewport_size[1] = VIEW;
    brushes("_l9", 9);
    if (argc > 1 && !strcmp(argv[1], "9")) return 0;
    brushes("_l11", 11);
    return 0;
}
