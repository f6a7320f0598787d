// The editor's keys and panel: what is consumed where, the key echo, the
// character shortcuts, the widgets' actions, panning, and the set-up's
// tile range and edinfo reading.
#include <math.h>

#include <string>

#include "tests/editor/editor_fixture.h"
#include "tests/support/file_fixtures.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

using namespace editor_fixture;

namespace {

// The mouse position alone decides where a key lands, so each test calls hover or over_view before
// it presses. Rects set by hover stay in place until a test moves them away.
class EditorKeys : public MemoryTerrain {
protected:
    // Puts a widget at the panel's left and the mouse inside it (somewhere
    // new each time: the hover test looks again only when the mouse moved).
    int row = 0;
    void hover(WidgetRect* rect) {
        // Row runs 1 to 19, then 0. The first call gives row 1: the rect spans y 130 to 150 and
        // the mouse sits at (100, 140), 10 below the top edge.
        row = (row + 1) % 20;
        *rect = {0, 100 + 30 * row, 200, 120 + 30 * row};
        mouse_pos[0] = 100;
        mouse_pos[1] = 110 + 30 * row;
    }
    static void over_view() {
        mouse_pos[0] = 500;
        mouse_pos[1] = 360;
    }
    std::string status() const { return editor_state.status_text; }
};

TEST_F(EditorKeys, TabIsNeverConsumedAndPressesReturnWhereTheyLanded) {
    over_view();
    EXPECT_EQ(press('\t'), 0);
    hover(&zoom_option.rect);
    EXPECT_EQ(press('\t'), 0);
    // The mouse keeps x = 100 from hover. Moving y alone to 500 takes it off the zoom widget's row
    // and onto the bare panel.
    panel_area_widget.rect = {0, 0, 300, 720};
    mouse_pos[1] = 500;
    EXPECT_EQ(press('\t'), 0);
    // A left press on the panel goes on to the main loop, in the view not.
    EXPECT_EQ(press(KEY_CURSOR_LEFT), 0);
    // A press on the bare panel is still recorded as a held widget, WIDGET_DUMMY. Its release is
    // consumed although the press was not.
    EXPECT_EQ(editor_state.held_button, HELD_WIDGET | WIDGET_DUMMY);
    EXPECT_EQ(release(KEY_CURSOR_LEFT), 1);
    EXPECT_EQ(editor_state.held_button, 0);
    over_view();
    EXPECT_EQ(press(KEY_CURSOR_LEFT), 1);
    EXPECT_EQ(editor_state.held_button, HELD_IN_VIEW);
    EXPECT_EQ(release(KEY_CURSOR_LEFT), 1);
    // The panel's empty area takes every key and does nothing with it.
    mouse_pos[0] = 100;
    // Only x has changed since over_view, so the mouse is at (100, 360), on the panel but below
    // the zoom widget's row. Over the view '=' would change this value.
    double zoom = zoom_option.value;
    EXPECT_EQ(press('='), 1);
    EXPECT_EQ(press(KEY_RIGHT), 1);
    EXPECT_EQ(release('q'), 1);
    EXPECT_EQ(zoom_option.value, zoom);
    // Codes of any value.
    over_view();
    // Negative codes, codes above the character range and the internal WIDGET_DRAG_KEY must all
    // fall through as unconsumed when they arrive as plain presses.
    for (int code : {-1, -100000, 0x10000, 0x7fffffff, WIDGET_DRAG_KEY, 255, 300})
        EXPECT_EQ(press(code), 0) << code;
}

// Printable codes are echoed with their character, others as hex alone. A command's own status
// replaces the echo, and the order of the rows matters: 'u' right after code 8 shows that the undo
// message does not linger.
TEST_F(EditorKeys, KeyEcho) {
    over_view();
    struct Case {
        int code;
        const char* status;
    } cases[] = {
        {'a', "Pressed 0x61 ('a')"},
        {' ', "Pressed 0x20 (' ')"},
        {'~', "Pressed 0x7e ('~')"},
        {1, "Pressed 0x01"},
        {200, "Pressed 0xc8"},
        {8, "No more undo levels!"},
        {'u', "OK"},
        {'3', "OK"},
    };
    for (const Case& c : cases) {
        press(c.code);
        EXPECT_EQ(status(), c.status) << c.code;
    }
    // The status is "OK" from the '3' before this, so an echoed release would show up as a changed
    // text.
    release('b');
    EXPECT_EQ(status(), "OK") << "releases echo nothing";
}

TEST_F(EditorKeys, CharacterShortcutsOverTheView) {
    over_view();
    // The repeat counts are large enough to run into the end of each range, so these loops check
    // the limits: zoom stops at 8 and -3, strength at 5. One '[' then steps back by 0.25, to 4.75.
    for (int k = 0; k < 40; k++) press('=');
    EXPECT_EQ(zoom_option.value, 8);
    for (int k = 0; k < 40; k++) press('-');
    EXPECT_EQ(zoom_option.value, -3);
    for (int k = 0; k < 60; k++) press(']');
    EXPECT_EQ(strength_option.value, 5);
    press('[');
    EXPECT_EQ(strength_option.value, 4.75);

    const int digit_modes[] = {MODE_SMOOTH, MODE_SNAP, MODE_GRADIENT_LINEAR_PAINT, MODE_GRADIENT_LINEAR_ADD,
                               MODE_GRADIENT_RADIAL_PAINT, MODE_GRADIENT_RADIAL_ADD, MODE_GRADIENT_PLACEMENT,
                               MODE_GRADIENT_EDIT, MODE_TIMING_GATE};
    for (int d = 1; d <= 9; d++) {
        // Digit d selects entry d - 1, so '1' gives MODE_SMOOTH and '9' gives MODE_TIMING_GATE.
        EXPECT_EQ(press('0' + d), 1);
        EXPECT_EQ(editor_state.mode, digit_modes[d - 1]) << d;
    }
    // The loop ends in MODE_TIMING_GATE. Starting from a mode that no digit selects shows that '0'
    // leaves the mode alone.
    editor_state.mode = MODE_RAISE;
    EXPECT_EQ(press('0'), 0);
    EXPECT_EQ(editor_state.mode, MODE_RAISE);

    // 'l' sets and clears the anchor in the brush and gradient modes only.
    struct Case {
        int mode;
        bool anchors;
    } modes[] = {{MODE_RAISE, true},          {MODE_SMUDGE, true},         {MODE_SNAP, false},
                 {MODE_GRADIENT_EDIT, true},  {MODE_TIMING_GATE, false},   {MODE_BILLBOARDS, false},
                 {MODE_STATUES, false},       {MODE_TILEMAP_EDIT, true},   {MODE_DECALS, false}};
    for (const Case& c : modes) {
        editor_state.mode = c.mode;
        // A negative coordinate means no anchor. Since 'l' toggles, each case has to start without
        // one, or the first press would clear it instead of setting it.
        editor_state.anchor_x = editor_state.anchor_z = -1;
        // The key is consumed in every mode listed, also where it sets no anchor.
        EXPECT_EQ(press('l'), 1);
        EXPECT_EQ(editor_state.anchor_x >= 0, c.anchors) << c.mode;
        press('l');
        EXPECT_LT(editor_state.anchor_x, 0) << c.mode;
    }
    // The object keys are consumed in their tools' modes only.
    struct KeyCase {
        int key, mode, consumed;
    } keys[] = {{'x', MODE_STATUES, 1}, {'x', MODE_RAISE, 0},  {127, MODE_BILLBOARDS, 1}, {'d', MODE_DECALS, 1},
                {'d', MODE_SNAP, 0},    {'M', MODE_DECALS, 1}, {'m', MODE_RAISE, 0},      {'}', MODE_DECALS, 1},
                {'{', MODE_LOWER, 0},   {'q', MODE_RAISE, 0}};
    for (const KeyCase& c : keys) {
        // The same key is consumed or passed on depending on the mode, so the mode is set anew for
        // each row. 'q' has no action here and is passed on, unlike over the panel.
        editor_state.mode = c.mode;
        EXPECT_EQ(press(c.key), c.consumed) << (char)c.key << " in mode " << c.mode;
    }
}

TEST_F(EditorKeys, NavigationKeysAndTheRightButtonPan) {
    // The distances below hold at zoom 0 only: 128 for an arrow key, and 512 / 720 for each pixel
    // dragged.
    zoom_option.value = 0;
    over_view();
    float x = editor_state.view_x, z = editor_state.view_z;
    press(KEY_LEFT);
    EXPECT_FLOAT_EQ(editor_state.view_x, x - 128);
    press(KEY_DOWN);
    EXPECT_FLOAT_EQ(editor_state.view_z, z + 128);
    press(KEY_RIGHT);
    press(KEY_UP);
    EXPECT_FLOAT_EQ(editor_state.view_x, x);
    EXPECT_FLOAT_EQ(editor_state.view_z, z);
    // The view follows a grabbed sheet.
    EXPECT_EQ(press(KEY_CURSOR_RIGHT), 1);
    // The mouse goes 72 pixels left and 36 down, so the view goes the other way: 72 * 512 / 720 =
    // 51.2 right and 36 * 512 / 720 = 25.6 up.
    mouse_pos[0] -= 72;
    mouse_pos[1] += 36;
    ticks(1);
    EXPECT_FLOAT_EQ(editor_state.view_x, x + 51.2f);
    EXPECT_FLOAT_EQ(editor_state.view_z, z - 25.6f);
    release(KEY_CURSOR_RIGHT);
    // The same movement without the button held must not pan, so the view stays at the dragged
    // position.
    mouse_pos[0] -= 72;
    ticks(1);
    EXPECT_FLOAT_EQ(editor_state.view_x, x + 51.2f);
}

TEST_F(EditorKeys, WidgetActions) {
    // A mode button by click and by Enter.
    hover(&editor_mode_buttons[MODE_SMUDGE].rect);
    EXPECT_EQ(press(KEY_CURSOR_LEFT), 0);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(editor_state.mode, MODE_SMUDGE);
    // Moving the rect off the screen keeps a finished widget from being hit by a later mouse
    // position.
    editor_mode_buttons[MODE_SMUDGE].rect = {-1, -1, -1, -1};
    hover(&editor_mode_buttons[MODE_TILEMAP_EDIT].rect);
    EXPECT_EQ(press(KEY_ENTER), 1);
    EXPECT_EQ(editor_state.mode, MODE_TILEMAP_EDIT);
    editor_mode_buttons[MODE_TILEMAP_EDIT].rect = {-1, -1, -1, -1};
    // Numbers step with the arrows and keep their range; choices cycle.
    hover(&radius_option.rect);
    press(KEY_RIGHT);
    EXPECT_EQ(radius_option.value, 65);
    // The presses would carry the value past the top of its range, where it has to stop at 128.
    for (int k = 0; k < 100; k++) press(KEY_RIGHT);
    EXPECT_EQ(radius_option.value, 128);
    radius_option.rect = {-1, -1, -1, -1};
    hover(&submode_option.rect);
    press(KEY_RIGHT);
    EXPECT_EQ(submode_option.selected, SUBMODE_RAISE_ONLY);
    // The first left undoes the step to the right, and the second goes one further back from the
    // starting choice, to SUBMODE_LOWER_ONLY.
    press(KEY_LEFT);
    press(KEY_LEFT);
    EXPECT_EQ(submode_option.selected, SUBMODE_LOWER_ONLY);
    submode_option.rect = {-1, -1, -1, -1};
    // A held number follows the mouse along its bar, tick by tick.
    hover(&focus_option.rect);
    // The bar is 100 pixels wide. Mouse x 60 is a tenth of the way, which snaps to 0.09375 (3/32);
    // x 125 is three quarters and gives exactly 0.75.
    focus_option.bar_x0 = 50;
    focus_option.bar_x1 = 150;
    mouse_pos[0] = 60;
    editor_hover_test();
    press(KEY_CURSOR_LEFT);
    EXPECT_DOUBLE_EQ(focus_option.value, 0.09375);
    mouse_pos[0] = 125;
    ticks(1);
    EXPECT_DOUBLE_EQ(focus_option.value, 0.75);
    release(KEY_CURSOR_LEFT);
    mouse_pos[0] = 140;
    ticks(1);
    EXPECT_DOUBLE_EQ(focus_option.value, 0.75);
    focus_option.rect = {-1, -1, -1, -1};
    // The switch point buttons count and uncount the selected gate.
    int laps[] = {0, 1, 100002, 0, 1, 2};
    lap_sequence = laps;
    first_lap_length = 3;
    normal_lap_length = 3;
    editor_state.selected_gate = 2;
    hover(&set_switch_point_button.rect);
    press(' ');
    EXPECT_EQ(laps[2], 2);
    set_switch_point_button.rect = {-1, -1, -1, -1};
    editor_state.selected_gate = 1;
    hover(&clear_switch_point_button.rect);
    press(KEY_ENTER);
    EXPECT_EQ(laps[1], 100001);
    EXPECT_EQ(laps[4], 100001);
    EXPECT_EQ(laps[2], 2);
    // The global points at a local array, so it must be reset before the test returns.
    lap_sequence = nullptr;
    first_lap_length = normal_lap_length = 0;
    clear_switch_point_button.rect = {-1, -1, -1, -1};
    // The Height number carries the selected billboard with it.
    clear_track_objects();
    add_billboard(100, 0, 100, 3, 1, nullptr);
    // Cleared so that the flags checked below come from the two key presses, each of which adds
    // 0.25. The ground is at 10, hence y = 10.5.
    terrain_store.dirty = 0;
    hover(&billboard_height_option.rect);
    press(KEY_RIGHT);
    press(KEY_RIGHT);
    const Billboard* b = grow_array_item<Billboard>(&track_billboards, 0);
    EXPECT_FLOAT_EQ(b->y_offset, 0.5f);
    EXPECT_FLOAT_EQ(b->y, 10.5f);
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED | TERRAIN_UNSAVED);
    clear_track_objects();
}

// A plain code has two equal upper bytes and a zero low byte. In the first case three plain codes
// lead and 0x000105 ends the run, so the highest index is 2. Without any leading plain code the
// maximum is 0, not -1.
TEST_F(EditorKeys, TileRangeFromTheLeadingMaterials) {
    struct Case {
        std::vector<int> codes;
        double max;
    } cases[] = {
        {{0x000000, 0x010100, 0x020200, 0x000105}, 2},
        {{0x000105, 0x000000}, 0},
        {{0x000000}, 0},
        {{0x010100}, 0},
    };
    for (const Case& c : cases) {
        editor_free();
        terrain_store.tile_count = (int)c.codes.size();
        for (size_t k = 0; k < c.codes.size(); k++) terrain_store.blend_codes[k] = c.codes[k];
        // 7 is above every maximum in the table, so the clamp in editor_init has to act in each
        // case.
        tile_option.value = 7;
        editor_init(nullptr, &terrain_store);
        EXPECT_EQ(tile_option.max, c.max);
        EXPECT_EQ(tile_option.value, c.max) << "the value from an earlier track is clamped";
    }
}

TEST_F(EditorKeys, EdinfoLines) {
    struct Case {
        std::vector<const char*> lines;
        int gradients;
        std::vector<int> points;   // per gradient
        const char* what;
    } cases[] = {
        {{"add_gradient 0 0 100 0", "add_point 0 0 0", "add_point 1 100 5"}, 1, {2}, "the example"},
        {{"   add_gradient\t1 2 3 4\n", "add_point 0 0 0 extra"}, 1, {1}, "blanks and extra numbers"},
        {{"add_point 0 0 0", "add_gradient 1 2 3", "add_gradientx 1 2 3 4", "add_gradient1 2 3 4"}, 0, {},
         "points before a gradient, missing numbers, glued keywords"},
        {{"add_gradient 0 0 10 0", "add_point 0 5 1", "add_point 0 5 2", "add_point 0 3 2", "add_point 0 6 1"}, 1,
         {2}, "distances not above the last are dropped"},
        {{"add_gradient inf 0 10 0", "add_gradient 0 nan 1 1", "add_gradient 1e39 0 0 0", "add_gradient 0 0 1 1",
          "add_point 0 inf 1", "add_point 0 1 -1e40", "add_point x 1 1", "add_point 0 1 1"},
         1, {1}, "non-finite numbers"},
        {{"# comment", "", "ADD_GRADIENT 1 2 3 4", "add_gradient 1 2 3 4", "add_point 1 0 0", "add_gradient 5 5 6 6"},
         2, {1, 0}, "unknown lines; a later gradient takes the later points"},
    };
    // Each case starts with no gradients. Of the distances 5, 5, 3, 6 only 5 and 6 remain, and
    // 1e39 is dropped because it overflows a float to infinity. The types array must stay as long
    // as the points array.
    for (const Case& c : cases) {
        editor_free();
        editor_init(nullptr, &terrain_store);
        for (const char* line : c.lines) read_edinfo_line(line);
        ASSERT_EQ(editor_state.gradients.count, c.gradients) << c.what;
        for (int k = 0; k < c.gradients; k++) {
            const Gradient* g = grow_array_item<Gradient>(&editor_state.gradients, k);
            EXPECT_EQ(g->points.count, c.points[k]) << c.what;
            EXPECT_EQ(g->types.count, c.points[k]) << c.what;
        }
    }
    // The example in detail.
    editor_free();
    editor_init(nullptr, &terrain_store);
    for (const char* line : cases[0].lines) read_edinfo_line(line);
    const Gradient* g = selected_gradient_record();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(editor_state.selected_gradient, 0);
    EXPECT_EQ(g->x1, 100);
    // The first number of add_point picks the segment type, 0 for a line and 1 for a curve;
    // distance and height follow.
    EXPECT_EQ(grow_array_items<uint8_t>(&g->types)[0], SEGMENT_LINE);
    EXPECT_EQ(grow_array_items<uint8_t>(&g->types)[1], SEGMENT_CURVE);
    EXPECT_EQ(grow_array_items<ProfilePoint>(&g->points)[1].height, 5);
}

TEST_F(EditorKeys, EdinfoFileWithOverlongLines) {
    FixtureRoots roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "edinfo/");
    std::string text = "add_gradient 0 0 100 0\nadd_point 0 0 0\n";
    // This overlong line has a valid point at its head, the next one at its tail. Reading either
    // piece as a line of its own would add a point at 10 or 20.
    text += "add_point 0 10 1" + std::string(1200, ' ') + "\n";
    text += std::string(1500, ' ') + "add_point 0 20 1\n";
    text += "add_point 0 30 1\nadd_gradient 0 0 5 5";   // no line end at the end
    ASSERT_TRUE(write_fixture_file(roots.user + "edtrack/edinfo", text));
    // editor_init reads the file from this folder, so it must be set before the call.
    track_folder = "edtrack";
    editor_free();
    editor_init(nullptr, &terrain_store);
    track_folder = nullptr;
    ASSERT_EQ(editor_state.gradients.count, 2);
    const Gradient* g = grow_array_item<Gradient>(&editor_state.gradients, 0);
    ASSERT_EQ(g->points.count, 2) << "both long lines are skipped whole";
    EXPECT_EQ(grow_array_items<ProfilePoint>(&g->points)[1].distance, 30);
    // Loading is not an edit: it leaves no message, no dirty flag and no undo level beyond the
    // single one from set-up.
    EXPECT_EQ(editor_state.status_text, std::string("OK"));
    EXPECT_EQ(terrain_store.dirty, 0);
    EXPECT_EQ(editor_state.undo_count, 1);
    EXPECT_EQ(editor_state.undo_next, 1);
}

}  // namespace
