// The 20 control bindings, their configuration text and their resolution
// to key codes and axes.
#include "frontend/bindings.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "platform/input_devices.h"
#include "platform/input_names.h"

// The initialisers follow the field order of ControlBinding: no key, code 0, no axis, the range 0
// to 1 and a rectangle of -1s. A field added or moved in the struct must be matched here.
#define BINDING(name, label) ControlBinding name = {label, nullptr, 0, nullptr, nullptr, 0, 1, {-1, -1, -1, -1}};
BINDING(throttle_binding, "Throttle")
BINDING(front_brake_binding, "Front Brake")
BINDING(rear_brake_binding, "Rear Brake")
BINDING(left_binding, "Left")
BINDING(right_binding, "Right")
BINDING(clutch_binding, "Clutch")
BINDING(upshift_binding, "Upshift")
BINDING(downshift_binding, "Downshift")
BINDING(dab_binding, "Sit/Dab")
BINDING(back_up_binding, "Back up")
BINDING(lean_forward_binding, "Lean Forward")
BINDING(lean_backward_binding, "Lean Backward")
BINDING(pause_binding, "Pause")
BINDING(step_binding, "Step")
BINDING(rewind_binding, "Rewind")
BINDING(skip_binding, "Skip")
BINDING(prev_binding, "Previous Bike")
BINDING(next_binding, "Next Bike")
BINDING(console_binding, "Chat")
BINDING(screenshot_binding, "Screenshot")

const BindingEntry binding_entries[BINDING_COUNT] = {
    {&throttle_binding, "throttle_key", "x"},
    {&front_brake_binding, "front_brake_key", "c"},
    {&rear_brake_binding, "rear_brake_key", "v"},
    {&left_binding, "left_key", "left"},
    {&right_binding, "right_key", "right"},
    {&clutch_binding, "clutch_key", "z"},
    {&upshift_binding, "upshift_key", "up"},
    {&downshift_binding, "downshift_key", "down"},
    {&dab_binding, "dab_key", "right ctrl"},
    {&back_up_binding, "back_up_key", "b"},
    {&lean_forward_binding, "lean_forward_key", "n"},
    {&lean_backward_binding, "lean_backward_key", "m"},
    {&pause_binding, "pause_key", "pause"},
    {&step_binding, "step_key", "."},
    {&rewind_binding, "rewind_key", "\\"},
    {&skip_binding, "skip_key", "/"},
    {&prev_binding, "prev_key", "["},
    {&next_binding, "next_key", "]"},
    {&console_binding, "console_key", "t"},
    {&screenshot_binding, "screenshot_key", "s"},
};

// Twelve rows feed nine controls because steer, shift and lean each take two bindings with
// opposite scales: left is +1 and right is -1 on CONTROL_STEER. The last row's null binding is the
// end mark.
const ControlMapping binding_table[CONTROL_MAPPING_COUNT + 1] = {
    {&left_binding, CONTROL_STEER, +1, 0},
    {&right_binding, CONTROL_STEER, -1, 0},
    {&throttle_binding, CONTROL_THROTTLE, +1, 0},
    {&front_brake_binding, CONTROL_FRONT_BRAKE, +1, 0},
    {&rear_brake_binding, CONTROL_REAR_BRAKE, +1, 0},
    {&upshift_binding, CONTROL_SHIFT, +1, 0},
    {&downshift_binding, CONTROL_SHIFT, -1, 0},
    {&clutch_binding, CONTROL_CLUTCH, +1, 0},
    {&dab_binding, CONTROL_SIT_DAB, +1, 0},
    {&back_up_binding, CONTROL_BACK_UP, +1, 0},
    {&lean_forward_binding, CONTROL_LEAN, -1, 0},
    {&lean_backward_binding, CONTROL_LEAN, +1, 0},
    {nullptr, 0, 0, 0},
};

int parse_binding(ControlBinding* b, const char* value) {
    while (isspace((unsigned char)*value)) value++;
    // Bounds are read into locals, so text that fails halfway, such as "(0.5,k)", can't leave a
    // stray bound in the record.
    float lo = 0, hi = 1;
    const char* close = value[0] == '(' ? strchr(value, ')') : nullptr;
    // The count of 2 proves only that both numbers were read; the closing bracket comes from
    // strchr. "(0.25,0.75)cursor-x" gives 0.25, 0.75 and the name after the bracket, while "(k)x"
    // stops at the k and falls through to the key branch.
    int axis = close && sscanf(value, "(%f,%f)", &lo, &hi) == 2;
    // Bounds that are not finite numbers leave the binding as it was.
    if (axis && !(isfinite(lo) && isfinite(hi))) return 1;
    // Both kinds are cleared before one is set, so a binding never holds a key and an axis
    // together. The code and the axis handle stay empty here; resolve_bindings fills them from the
    // names.
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = nullptr;
    b->axis = nullptr;
    b->lo = 0;
    b->hi = 1;
    if (axis) {
        b->lo = lo;
        b->hi = hi;
        b->axis_name = intern_string(close + 1);
    } else {
        // The prefix is optional: "(k)x" and the bare "x" of the default table both store "x".
        if (strncmp(value, "(k)", 3) == 0) value += 3;
        b->key_name = intern_string(value);
    }
    return 1;
}

int format_binding(const ControlBinding* b, char* buffer, int size) {
    if (size > 0) buffer[0] = 0;
    if (b->key_name) {
        snprintf(buffer, size, "(k)%s", b->key_name);
    } else if (b->axis_name) {
        // %f writes six decimals, so a finer bound is rounded when saved: 0.1234567 is read back
        // as 0.123457.
        snprintf(buffer, size, "(%f,%f)%s", b->lo, b->hi, b->axis_name);
    } else {
        return 0;
    }
    return 1;
}

void reset_bindings() {
    // Going through parse_binding also drops an axis name and puts the range back to 0 to 1.
    for (const BindingEntry& e : binding_entries) parse_binding(e.binding, e.default_key);
}

// Defaults before main runs, so every reader sees the bound keys.
[[maybe_unused]] static int default_bindings = (reset_bindings(), 1);

void resolve_bindings(VelkWindow* window) {
    for (const BindingEntry& e : binding_entries) {
        ControlBinding* b = e.binding;
        b->key_code = 0;
        if (b->key_name) velk_key_code(window, &b->key_code, b->key_name);
        // An axis that is already open is kept, so a repeated call opens no second handle, whereas
        // key codes are looked up afresh on each call.
        if (b->axis_name && !b->axis) b->axis = velk_axis_open(window, b->axis_name);
    }
    for (int i = 0; i < MENU_KEY_COUNT; i++) {
        menu_keys[i] = 0;
        velk_key_code(window, &menu_keys[i], menu_key_names[i]);
    }
}

void release_binding_axes() {
    for (const BindingEntry& e : binding_entries) {
        // Clearing the pointer after the release makes a second call harmless and lets
        // resolve_bindings open the axis again.
        if (e.binding->axis) velk_axis_release(e.binding->axis);
        e.binding->axis = nullptr;
    }
}

float binding_axis_value(const ControlBinding* b, int reading) {
    float range = b->hi - b->lo;
    // Without this test a zero range would divide by zero, and a NaN from 0/0 would pass both
    // comparisons of the clamp below.
    if (range == 0) return 0;
    // The range may be negative, which reverses the axis: with lo 0 and hi -1, a reading of -16384
    // becomes -0.5 / -1 = 0.5. With 0.25 to 0.75, a reading of 16384 also gives 0.5.
    float v = ((float)reading / 32768.0f - b->lo) / range;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
