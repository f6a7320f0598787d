// The editor's key handler and the actions of its panel widgets.
#include <math.h>
#include <stdio.h>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "engine/engine_settings.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

// One zoom unit halves the view span, so two key presses do. From 1 to 2 the span goes from a half
// to a quarter of the world's size.
constexpr double ZOOM_KEY_STEP = 0.5;

// Unresolved menu keys are -1: no event code matches them.
bool is_menu_key(int code, int which) { return code >= 0 && code == menu_keys[which]; }

// Modes whose strokes keep an anchor ('l' sets it, a release clears it).
bool mode_has_anchor(int mode) {
    // The range tests depend on the numeric order of the modes, so a mode inserted inside a range
    // gains an anchor.
    return (mode >= MODE_RAISE && mode <= MODE_SMUDGE) ||
           (mode >= MODE_GRADIENT_LINEAR_PAINT && mode <= MODE_GRADIENT_EDIT) || mode == MODE_TILEMAP_EDIT;
}

// Unlike the anchor test this takes in MODE_SNAP: releasing a snap stroke settles the edit but
// leaves the anchor fields alone.
bool is_height_mode(int mode) { return mode >= MODE_RAISE && mode <= MODE_SNAP; }

// The pending edit is settled while e.mode still holds the old mode. Choosing the current mode
// again settles nothing.
void select_mode(int mode) {
    EditorState& e = editor_state;
    if (mode != e.mode) {
        settle_edit();
    }
    e.mode = mode;
}

// Reached from editor_key when the left button goes down with no widget hovered. Modes that fall
// to the default need no action at the press itself; held_button already records that a stroke is
// running.
void press_in_view() {
    EditorState& e = editor_state;
    switch (e.mode) {
    case MODE_SMUDGE: {
        float p[2];
        mouse_world(p);
        // The press position in world units is stored as the place the smudge starts from.
        e.smudge_x = p[0];
        e.smudge_z = p[1];
        settle_edit();
        break;
    }
    case MODE_RAISE:
    case MODE_LOWER:
    case MODE_SMOOTH:
    case MODE_SNAP:
        settle_edit();
        break;
    case MODE_GRADIENT_EDIT:
        press_gradient_point();
        break;
    case MODE_GRADIENT_PLACEMENT: press_gradient_placement(); break;
    case MODE_TIMING_GATE: press_timing_gate(); break;
    case MODE_BILLBOARDS: press_billboard(); break;
    case MODE_STATUES: press_statue(); break;
    case MODE_DECALS: press_decal(); break;
    default:
        break;
    }
}

// Ends a stroke that began in the view, acting on the mode current at the release.
void release_in_view() {
    EditorState& e = editor_state;
    // A negative anchor_x means no anchor, which is what the 'l' key tests.
    if (mode_has_anchor(e.mode)) e.anchor_x = e.anchor_z = -1;
    if (e.mode == MODE_GRADIENT_PLACEMENT) release_gradient_placement();
    if (is_height_mode(e.mode)) {
        settle_edit();
    }
}

// The switch point buttons: lap entries of the selected gate counted or not.
void set_switch_point(bool counted) {
    EditorState& e = editor_state;
    mark_track_edited();
    if (!lap_sequence || e.selected_gate < 0) return;
    // A lap entry is a gate number, with LAP_UNCOUNTED added when it does not count. For gate 3,
    // clearing turns each 3 into 3 + LAP_UNCOUNTED and setting turns it back, through the first
    // lap's entries and the normal lap's alike.
    int from = counted ? e.selected_gate + LAP_UNCOUNTED : e.selected_gate;
    int to = counted ? e.selected_gate : e.selected_gate + LAP_UNCOUNTED;
    for (int k = 0; k < first_lap_length + normal_lap_length; k++)
        if (lap_sequence[k] == from) lap_sequence[k] = to;
}

// Stores the panel's height as the billboard's offset and rebuilds y from the ground below it:
// ground 10 with height 2 gives y 12. Without a terrain or a billboard at the selected index
// nothing changes.
void billboard_follows_height() {
    EditorState& e = editor_state;
    Billboard* b = grow_array_item<Billboard>(&track_billboards, e.selected_billboard);
    if (!b || !e.terrain) return;
    b->y_offset = (float)billboard_height_option.value;
    b->y = height_grid_sample(e.terrain, b->x, b->z) + b->y_offset;
    mark_track_edited();
}

// Handles a pressed key with code 0 to 255 while no widget is hovered. Returns 1 when the key is
// used up; what is not matched here is left to object_tool_key, whose result is passed on.
int character_key(int code) {
    EditorState& e = editor_state;
    switch (code) {
    case '=':
        // The limits come from the widget record, so keys and panel share one range: 7.75 goes to
        // 8, not 8.25.
        zoom_option.value = fmin(zoom_option.value + ZOOM_KEY_STEP, zoom_option.max);
        return 1;
    case '-':
        zoom_option.value = fmax(zoom_option.value - ZOOM_KEY_STEP, zoom_option.min);
        return 1;
    case ']':
        // Strength is an exponent of two. With the widget's step of 0.25, four presses double the
        // actual strength.
        strength_option.value = fmin(strength_option.value + strength_option.step, strength_option.max);
        return 1;
    case '[':
        strength_option.value = fmax(strength_option.value - strength_option.step, strength_option.min);
        return 1;
    case 'i':
        // The key counts as used whatever the object tool returns.
        object_tool_key(code);
        return 1;
    case 'l':
        // The key toggles: the first press drops the anchor at the mouse, the next lifts it. In
        // modes without an anchor it is still used up.
        if (mode_has_anchor(e.mode)) {
            if (e.anchor_x < 0) {
                float p[2];
                mouse_world(p);
                e.anchor_x = p[0];
                e.anchor_z = p[1];
            } else {
                e.anchor_x = e.anchor_z = -1;
            }
        }
        return 1;
    case 's':
        save_track();
        return 1;
    case 'p':
        set_status(export_pov() ? "Pov!" : "Pov failed!");
        return 1;
    case 'u':
        settle_edit();
        return 1;
    // 8 is the ASCII backspace code.
    case 8:
        undo_last_edit();
        return 1;
    case 'f':
        flatten_gradient();
        return 1;
    default:
        break;
    }
    if (code >= '1' && code <= '9') {
        // Indexed by code - '1', which the range test keeps within 0 to 8: '1' gives MODE_SMOOTH
        // and '9' gives MODE_TIMING_GATE.
        static const int digit_modes[9] = {MODE_SMOOTH, MODE_SNAP, MODE_GRADIENT_LINEAR_PAINT,
                                           MODE_GRADIENT_LINEAR_ADD, MODE_GRADIENT_RADIAL_PAINT,
                                           MODE_GRADIENT_RADIAL_ADD, MODE_GRADIENT_PLACEMENT,
                                           MODE_GRADIENT_EDIT, MODE_TIMING_GATE};
        select_mode(digit_modes[code - '1']);
        return 1;
    }
    // The object and decal keys are consumed in their tools' modes.
    return object_tool_key(code);
}

}  // namespace

// The rectangles are tested again only once the mouse has moved, and hovered_widget keeps its
// value in between. editor_init forces a fresh test by storing a position the mouse cannot have.
void editor_hover_test() {
    EditorState& e = editor_state;
    if (mouse_pos[0] == e.hover_mouse_x && mouse_pos[1] == e.hover_mouse_y) return;
    e.hover_mouse_x = mouse_pos[0];
    e.hover_mouse_y = mouse_pos[1];
    e.hovered_widget = hit_test_rects(editor_hit_list);
}

// Applies a key or click to the hovered widget. Numbers below EDITOR_MODE_COUNT are both widget
// and mode numbers, so they go straight to select_mode; the empty panel area falls to the default
// and does nothing.
void editor_widget_action(int code) {
    EditorState& e = editor_state;
    int w = e.hovered_widget;
    if (w >= 0 && w < EDITOR_MODE_COUNT) {
        if (button_activated(&editor_mode_buttons[w], code)) select_mode(w);
        return;
    }
    switch (w) {
    case WIDGET_SUBMODE: choice_key(&submode_option, code); break;
    case WIDGET_SAVE:
        if (button_activated(&save_button, code)) save_track();
        break;
    case WIDGET_ZOOM: number_key(&zoom_option, code); break;
    case WIDGET_STRENGTH: number_key(&strength_option, code); break;
    case WIDGET_FOCUS: number_key(&focus_option, code); break;
    case WIDGET_RADIUS: number_key(&radius_option, code); break;
    case WIDGET_BILLBOARD_SPACING: number_key(&billboard_spacing_option, code); break;
    case WIDGET_HEIGHT:
        // The number must take the key first, because billboard_follows_height copies the
        // resulting value to the selected billboard.
        number_key(&billboard_height_option, code);
        billboard_follows_height();
        break;
    case WIDGET_NEW_GRADIENT:
        if (button_activated(&new_gradient_button, code)) new_gradient();
        break;
    case WIDGET_COPY_GRADIENT:
        if (button_activated(&copy_gradient_button, code)) copy_gradient();
        break;
    case WIDGET_SEGMENT_TYPE:
        // The choice changes first, then set_segment_type runs with the new value in place.
        choice_key(&segment_type_option, code);
        set_segment_type();
        break;
    case WIDGET_GRANULARITY: number_key(&granularity_option, code); break;
    case WIDGET_SET_FROM_TERRAIN:
        if (button_activated(&set_from_terrain_button, code)) set_gradient_from_terrain();
        break;
    case WIDGET_FLATTEN:
        if (button_activated(&flatten_button, code)) flatten_gradient();
        break;
    case WIDGET_SET_SWITCH_POINT:
        if (button_activated(&set_switch_point_button, code)) set_switch_point(true);
        break;
    case WIDGET_CLEAR_SWITCH_POINT:
        if (button_activated(&clear_switch_point_button, code)) set_switch_point(false);
        break;
    case WIDGET_TILE: number_key(&tile_option, code); break;
    case WIDGET_SHOW_COLLIDABLE: choice_key(&show_collidable_option, code); break;
    case WIDGET_SNAP_TO_GRADIENT:
        if (button_activated(&snap_to_gradient_button, code)) snap_statue_to_gradient();
        break;
    case WIDGET_DECAL_SPACING: number_key(&decal_spacing_option, code); break;
    case WIDGET_ORIENTATION: choice_key(&orientation_option, code); break;
    case WIDGET_HIDE_DIFFERENT: choice_key(&hide_different_option, code); break;
    case WIDGET_LEVEL: choice_key(&decal_level_option, code); break;
    default: break;
    }
}

// Tries the stages in a fixed order: left button, right button, hovered widget, view movement,
// characters. A stage that returns hides the event from those after it, so with a widget hovered
// the letters and digits do not reach character_key.
int editor_key(int code, int pressed) {
    EditorState& e = editor_state;
    if (code == '\t') return 0;
    if (!e.initialised) return 0;
    if (pressed && code >= 0 && code < 256) {
        if (code >= 32 && code <= 126)
            snprintf(e.status_buffer, sizeof e.status_buffer, "Pressed 0x%02x ('%c')", code, code);
        else
            snprintf(e.status_buffer, sizeof e.status_buffer, "Pressed 0x%02x", code);
        // The message is set before the key acts, so an action with its own message replaces it,
        // as 'p' does.
        set_status(e.status_buffer);
    }
    // Must precede the routing below, which decides by hovered_widget.
    editor_hover_test();
    if (is_menu_key(code, MENU_KEY_CURSOR_LEFT)) {
        if (pressed) {
            e.stroke_ticks = 0;
            if (e.hovered_widget >= 0) {
                // The flag and the widget number share one field; 0 means nothing is held.
                e.held_button = HELD_WIDGET | e.hovered_widget;
                editor_widget_action(code);
                return 0;
            }
            e.held_button = HELD_IN_VIEW;
            press_in_view();
            return 1;
        }
        // What counts is where the press began, not where the mouse is now: a stroke dragged onto
        // the panel still ends properly.
        if (e.held_button == HELD_IN_VIEW) release_in_view();
        e.held_button = 0;
        return 1;
    }
    if (is_menu_key(code, MENU_KEY_CURSOR_RIGHT)) {
        e.pan_drag = pressed;
        if (pressed) {
            // The drag is measured from the press, not from where an earlier drag stopped.
            e.pan_last_x = (float)mouse_pos[0];
            e.pan_last_y = (float)mouse_pos[1];
        }
        return 1;
    }
    if (e.hovered_widget >= 0) {
        if (pressed) editor_widget_action(code);
        return 1;
    }
    if (pressed) {
        // A quarter of the world distance the window's height covers: a span of 1024 moves the
        // view by 256, so a press looks the same at every zoom.
        float step = view_span() * 0.25f;
        if (is_menu_key(code, MENU_KEY_LEFT)) return e.view_x -= step, 1;
        if (is_menu_key(code, MENU_KEY_RIGHT)) return e.view_x += step, 1;
        if (is_menu_key(code, MENU_KEY_UP)) return e.view_z -= step, 1;
        if (is_menu_key(code, MENU_KEY_DOWN)) return e.view_z += step, 1;
    }
    if (!pressed || code < 0 || code >= 256) return 0;
    return character_key(code);
}
