// The control bindings: 20 records, each naming a key (or button) or an
// input axis, stored in "@config" as "(k)<key name>" or
// "(<lo>,<hi>)<axis name>".  Start-up resolves the names to key codes and
// opens the axes; the main loop turns the twelve riding bindings into the
// nine control values through binding_table, and tests the eight action
// bindings itself.
#pragma once
#include "engine/widgets.h"

struct AxisHandle;
struct VelkWindow;

struct ControlBinding {
    const char* label;          // row label of the Customize Controls screen
    const char* key_name;       // interned; NULL = none
    int key_code;               // resolved at start-up, 0 = unknown
    const char* axis_name;      // interned; NULL = none
    AxisHandle* axis;           // opened at start-up when axis_name is set
    float lo;                   // axis reading mapped to 0
    float hi;                   // axis reading mapped to 1
    WidgetRect rect;            // where the row was last drawn
};

extern ControlBinding throttle_binding, front_brake_binding, rear_brake_binding, left_binding, right_binding,
    clutch_binding, upshift_binding, downshift_binding, dab_binding, back_up_binding, lean_forward_binding,
    lean_backward_binding, pause_binding, step_binding, rewind_binding, skip_binding, prev_binding, next_binding,
    console_binding, screenshot_binding;

// The 20 bindings in the order of the configuration file, with their keys
// (throttle_key .. screenshot_key) and default key names.
enum { BINDING_COUNT = 20 };
struct BindingEntry {
    ControlBinding* binding;
    const char* config_key;
    const char* default_key;
};
extern const BindingEntry binding_entries[BINDING_COUNT];

// Control indices of ControlInputs.
enum {
    CONTROL_STEER, CONTROL_THROTTLE, CONTROL_FRONT_BRAKE, CONTROL_REAR_BRAKE, CONTROL_SHIFT,
    CONTROL_CLUTCH, CONTROL_SIT_DAB, CONTROL_BACK_UP, CONTROL_LEAN, CONTROL_COUNT
};
struct ControlMapping {
    ControlBinding* binding;    // NULL ends the table
    int control;                // index into the nine control values
    float scale;
    float value;                // current value, 0..1
};
enum { CONTROL_MAPPING_COUNT = 12 };
// The twelve riding mappings and a terminating row; the main loop works on
// a copy.
extern const ControlMapping binding_table[CONTROL_MAPPING_COUNT + 1];

// Sets a binding from a configuration value: "(k)name" or "name" binds a
// key, "(lo,hi)name" an axis.  Leading white space is skipped; an unreadable
// or non-finite lo or hi keeps the text as a key name.  Always 1.
int parse_binding(ControlBinding* binding, const char* value);
// Writes the binding's configuration value into buffer ("(k)x",
// "(0.250000,0.750000)cursor-x"); 0 and an empty text for a binding with
// neither a key nor an axis.
int format_binding(const ControlBinding* binding, char* buffer, int size);
// Every binding back to its default key.
void reset_bindings();

// Start-up: resolves the key names of the 20 bindings and of the fixed menu
// keys (every code set to 0 first, so an unknown name binds nothing) and
// opens the bound axes.
void resolve_bindings(VelkWindow* window);
// Shutdown: releases the axes opened by resolve_bindings.
void release_binding_axes();
// The value 0..1 of an axis binding for a reading of -32767..32767:
// clamp((reading / 32768 - lo) / (hi - lo), 0, 1); 0 when lo equals hi.
float binding_axis_value(const ControlBinding* binding, int reading);
