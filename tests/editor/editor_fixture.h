// The editor's headless test bench: a terrain made in memory or a track
// loaded from a folder with the editor enabled, the menu keys given codes,
// a 720 x 720 view, and the main loop's order per tick (events through
// editor_key, then editor_update).
#pragma once
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "editor/editor.h"
#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "track/terrain.h"

namespace editor_fixture {

enum {
    KEY_CURSOR_LEFT = 0x2001, KEY_CURSOR_RIGHT, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN,
    KEY_ENTER, KEY_KEYPAD_ENTER,
    VIEW_PIXELS = 720,
};

inline void resolve_menu_keys() {
    menu_keys[MENU_KEY_CURSOR_LEFT] = KEY_CURSOR_LEFT;
    menu_keys[MENU_KEY_CURSOR_RIGHT] = KEY_CURSOR_RIGHT;
    menu_keys[MENU_KEY_LEFT] = KEY_LEFT;
    menu_keys[MENU_KEY_RIGHT] = KEY_RIGHT;
    menu_keys[MENU_KEY_UP] = KEY_UP;
    menu_keys[MENU_KEY_DOWN] = KEY_DOWN;
    menu_keys[MENU_KEY_ENTER] = KEY_ENTER;
    menu_keys[MENU_KEY_KEYPAD_ENTER] = KEY_KEYPAD_ENTER;
}

// The panel's values back at their defaults (they outlive a track).
inline void reset_panel() {
    submode_option.selected = 0;
    zoom_option.value = 1;
    strength_option.value = 3;
    focus_option.value = 0.5;
    radius_option.value = 64;
    tile_option.value = 0;
    segment_type_option.selected = 0;
    for (const WidgetRect* const* r = editor_hit_list; *r; r++) *const_cast<WidgetRect*>(*r) = {-1, -1, -1, -1};
}

// The mouse over the world point (x, z) of the view.
inline void point_at(float x, float z) {
    float v = view_span();
    mouse_pos[0] = (int)lroundf((x - editor_state.view_x) / v * viewport_size[1] + viewport_size[0] / 2.0f);
    mouse_pos[1] = (int)lroundf((z - editor_state.view_z) / v * viewport_size[1] + viewport_size[1] / 2.0f);
}

inline int press(int code) { return editor_key(code, 1); }
inline int release(int code) { return editor_key(code, 0); }
// A key pressed and let go.
inline void key(int code) {
    press(code);
    release(code);
}
inline void ticks(int count) {
    for (int k = 0; k < count; k++) editor_update();
}
// A left press at (x, z), held for `held` ticks, then released.
inline void stroke(float x, float z, int held) {
    point_at(x, z);
    press(KEY_CURSOR_LEFT);
    ticks(held);
    release(KEY_CURSOR_LEFT);
}

inline float height_at(int i, int j) {
    const Terrain* t = editor_state.terrain;
    return t->heights[(size_t)j * t->grid_size + i];
}
inline int sample_of(float world) { return (int)lroundf(world / editor_state.terrain->cell_size); }

// A bench over a terrain made in memory (level 7, cell 2: 512 ft, heights
// `height`), no track folder.
class MemoryTerrain : public ::testing::Test {
protected:
    void SetUp() override {
        resolve_menu_keys();
        reset_panel();
        viewport_size[0] = viewport_size[1] = VIEW_PIXELS;
        mouse_pos[0] = mouse_pos[1] = VIEW_PIXELS / 2;
        ASSERT_TRUE(make_terrain(&terrain_store, 7, 2.0f, 10.0f));
        editor_init(nullptr, &terrain_store);
    }
    void TearDown() override {
        editor_free();
        free_terrain(&terrain_store);
    }
};

}  // namespace editor_fixture
