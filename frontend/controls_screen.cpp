/*
 * Rebinds controls and draws the screen that lists them. A capture starts from a chosen row, opens
 * the window's axes, then waits while key presses and per-step axis readings arrive;
 * update_axis_capture picks the winner, writes it into the binding and ends the capture. The
 * file-level variables hold the single capture's state, and a non-null watched_binding is what
 * marks it as running. Drawing also records each row's rectangle, which the menu key handler later
 * tests for mouse clicks.
 */
#include "frontend/controls_screen.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "frontend/bindings.h"
#include "frontend/menu_rows.h"
#include "frontend/menu_screens.h"
#include "platform/input_devices.h"
#include "platform/velk.h"
#include "track/track_settings.h"

ControlBinding* watched_binding = nullptr;
const char* captured_key_name = nullptr;
int captured_key_code = 0;
double capture_time = 0.0;
WatchedAxis* watched_axes = nullptr;

// Parallel to watched_axes and ended by a null entry, which is what stops the loops over both
// arrays.
static const char* const* watched_names = nullptr;

// The axis reading of a handle, -1..1.
static float axis_reading(AxisHandle* handle) { return velk_axis_read(handle) / 32768.0f; }

static void end_capture();

void start_axis_capture(ControlBinding* binding) {
    // Without this the handles opened by the earlier capture would be lost when watched_axes is
    // replaced.
    if (watched_binding) end_capture();   // one capture at a time
    watched_binding = binding;
    captured_key_name = nullptr;
    captured_key_code = 0;
    capture_time = game_time;
    watched_names = velk_axis_names(game_window);
    if (debug_level >= 1) velk_log("Watching pots\n");
    int count = 0;
    while (watched_names && watched_names[count]) count++;
    watched_axes = nullptr;
    // Device buttons make events only once one is bound; during a capture
    // every device's buttons must reach the key path.
    for (InputDevice* d = game_window ? game_window->devices : nullptr; d; d = d->next)
        if (d->buttons > 0 && !d->polled) d->polled = d->enable_buttons(d);
    // With no axes watched_axes stays null, which the other loops check first, so a key can still
    // be bound.
    if (count == 0) return;
    watched_axes = (WatchedAxis*)alloc_or_die(count * sizeof(WatchedAxis));
    for (int i = 0; i < count; i++) {
        WatchedAxis& a = watched_axes[i];
        a.handle = velk_axis_open(game_window, watched_names[i]);
        // An axis that failed to open keeps its slot, so the indices still match the names.
        a.start = a.farthest = a.handle ? axis_reading(a.handle) : 0.0f;
        if (debug_level >= 1) velk_log("\t%s %s\n", watched_names[i], a.handle ? "Ok" : "Failed");
    }
}

// Lets go of every watched axis still open and ends the capture.
static void end_capture() {
    // Needs watched_names, so the handles are released before the pointers are cleared.
    for (int i = 0; watched_axes && watched_names[i]; i++)
        if (watched_axes[i].handle) velk_axis_release(watched_axes[i].handle);
    free(watched_axes);
    watched_axes = nullptr;
    watched_names = nullptr;
    watched_binding = nullptr;
    captured_key_name = nullptr;
    captured_key_code = 0;
    if (debug_level >= 1) velk_log("Done watching pots\n");
}

// Bindings are written only by bind_axis and bind_key, so ending here leaves the old value intact.
void cancel_axis_capture() { end_capture(); }

void axis_capture_key(int code) {
    // A pending key also blocks later ones, so a second press neither replaces it nor restarts the
    // settle time.
    if (!watched_binding || captured_key_name) return;
    const char* name = velk_key_name(game_window, code);
    if (!name) return;
    captured_key_name = intern_string(name);
    captured_key_code = code;
    capture_time = game_time;
}

// The binding takes the axis (its handle stays open for the loop) or the
// key; any axis it had is let go.
static void bind_axis(ControlBinding* b, int i) {
    WatchedAxis& a = watched_axes[i];
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = intern_string(watched_names[i]);
    if (b->axis) velk_axis_release(b->axis);
    b->axis = a.handle;
    // The binding owns the handle now; clearing it here keeps end_capture from releasing it.
    a.handle = nullptr;
    // Trims a sixteenth of the movement at each end. From rest at 0 to 1 gives lo 0.0625 and hi
    // 0.9375; from 0 to -1 gives -0.0625 and -0.9375, so hi may lie below lo.
    float d = a.farthest - a.start;
    b->lo = a.start + d / 16;
    b->hi = a.start + 15 * d / 16;
}

// Must run before end_capture, which clears the captured key.
static void bind_key(ControlBinding* b) {
    b->key_name = captured_key_name;
    b->key_code = captured_key_code;
    b->axis_name = nullptr;
    if (b->axis) velk_axis_release(b->axis);
    b->axis = nullptr;
}

void update_axis_capture() {
    if (!watched_binding) return;
    for (int i = 0; watched_axes && watched_names[i]; i++) {
        WatchedAxis& a = watched_axes[i];
        if (!a.handle) continue;
        float v = axis_reading(a.handle);
        // Distance counts in either direction, and returning towards the start does not restart
        // the wait. capture_time is shared, so any axis going farther delays every candidate, the
        // pending key included: a key pressed at 10.0 binds after 10.25, but after 10.45 if an
        // axis advances at 10.2.
        if (fabsf(v - a.start) > fabsf(a.farthest - a.start)) {
            a.farthest = v;
            capture_time = game_time;
            continue;
        }
        if (game_time > capture_time + CAPTURE_SETTLE_TIME && fabsf(a.farthest - a.start) > CAPTURE_MIN_EXCURSION) {
            bind_axis(watched_binding, i);
            end_capture();
            return;
        }
    }
    // Reached only when no axis was bound in this step, so an axis wins over a key that is ready
    // at the same time.
    if (captured_key_name && game_time > capture_time + CAPTURE_SETTLE_TIME) {
        bind_key(watched_binding);
        end_capture();
    }
}

void binding_row_text(const ControlBinding* b, char* text, int size) {
    if (b == watched_binding)
        snprintf(text, size, "<<PRESS A KEY>>");
    else if (b->key_name)
        snprintf(text, size, "%.1023s", b->key_name);
    else if (b->axis_name)
        snprintf(text, size, "%.1000s %s", b->axis_name, b->hi < 0 ? "(Negative)" : "(Positive)");
    else
        snprintf(text, size, "None");
}

static ButtonWidget back_button = {"Back to Main Menu", {-1, -1, -1, -1}};

void controls_menu_key(int code) {
    move_menu_row(code, CONTROLS_LAST_ROW);
    // Row 0 is the back button; rows 1 to 20 map to binding_entries 0 to 19.
    if (menu_row == 0) {
        if (button_activated(&back_button, code)) go_to_screen(MENU_MAIN);
        return;
    }
    ControlBinding* b = binding_entries[menu_row - 1].binding;
    // Enter acts on the selected row wherever the mouse is, while a click must fall inside the
    // rectangle recorded when the row was last drawn.
    if (is_menu_key(code, MENU_KEY_ENTER) || is_menu_key(code, MENU_KEY_KEYPAD_ENTER) ||
        (is_menu_key(code, MENU_KEY_CURSOR_LEFT) && mouse_in_rect(&b->rect)))
        start_axis_capture(b);
}

// ---- Drawing -------------------------------------------------------------------

const WidgetRect* const controls_hit_list[] = {
    &back_button.rect,
    &throttle_binding.rect,      &front_brake_binding.rect, &rear_brake_binding.rect, &left_binding.rect,
    &right_binding.rect,         &clutch_binding.rect,      &upshift_binding.rect,    &downshift_binding.rect,
    &dab_binding.rect,           &back_up_binding.rect,     &lean_forward_binding.rect, &lean_backward_binding.rect,
    &pause_binding.rect,         &step_binding.rect,        &rewind_binding.rect,     &skip_binding.rect,
    &prev_binding.rect,          &next_binding.rect,        &console_binding.rect,    &screenshot_binding.rect,
    nullptr,
};

void draw_binding_row(ControlBinding* binding, int highlighted, const float pos[2], const float scale[2],
                      float width, float align, float split) {
    // Holds the longest text: 1000 characters of axis name, a space, "(Positive)" and the
    // terminator come to 1012.
    char text[1100];
    binding_row_text(binding, text, sizeof text);
    binding->rect = widget_rect(pos, scale, width);
    float b = widget_style.border;
    const WidgetColours& plain = widget_style.plain_colours;
    const WidgetColours& c = highlighted ? widget_style.highlighted_colours : widget_style.normal_colours;
    // The label stops one border short of the split and the value starts one border past it,
    // leaving a gap of two borders.
    draw_label(binding->label, plain.foreground, plain.background, width * split - b, align);
    // The shift to the value column is undone afterwards, so it does not carry into the next row.
    glPushMatrix();
    glTranslatef(width * split + b, 0, 0);
    draw_label(text, c.foreground, c.background, width * (1 - split) - b, align);
    glPopMatrix();
}

void draw_controls_menu() {
    float pos[2], scale[2];
    begin_option_screen("Customize Controls", &back_button, pos, scale);
    for (int row = 1; row <= CONTROLS_LAST_ROW; row++) {
        move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        draw_binding_row(binding_entries[row - 1].binding, menu_row == row, pos, scale, MENU_WIDE_ROW, 0, 0.25f);
    }
    end_frame();
}
