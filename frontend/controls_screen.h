// Customize Controls: the twenty bindings with what each is bound to, and
// the capture that rebinds one of them: the next key or button pressed, or
// the first joystick axis moved far enough and then held still, becomes the
// binding.  The capture watches every axis the window offers and calibrates
// the one it binds from the movement it saw.
#pragma once
#include "engine/widgets.h"

struct AxisHandle;
struct ControlBinding;

enum { CONTROLS_LAST_ROW = 20 };

// The binding being rebound; NULL when none.  While it is set the loop
// feeds key presses to the capture instead of the menus.
extern ControlBinding* watched_binding;
// The first key with a name pressed during the capture (NULL until then)
// and its code.
extern const char* captured_key_name;
extern int captured_key_code;
// game_time of the capture's start, of the key press, or of the last time
// an axis went farther than before; a binding waits for 0.25 s after it.
extern double capture_time;

// One watched axis: its handle (NULL when it could not be opened: never
// read), the reading at the start and the one farthest from it (-1..1).
struct WatchedAxis {
    AxisHandle* handle;
    float start, farthest;
};
// Parallel to the window's axis names; NULL when the window has none.
extern WatchedAxis* watched_axes;

// A binding is made once nothing went farther for this long...
const double CAPTURE_SETTLE_TIME = 0.25;
// ...and an axis only when it moved more than a quarter of its travel.
const float CAPTURE_MIN_EXCURSION = 0.5f;

// Begins rebinding the binding: every axis of game_window is opened and
// its reading taken.
void start_axis_capture(ControlBinding* binding);
// A key press during the capture (not Esc): the first one the platform can
// name becomes the pending key.
void axis_capture_key(int code);
// Once per fixed step: binds the first axis that went far enough and then
// stayed for the settle time, else the pending key once the settle time has
// passed.
void update_axis_capture();
// Ends the capture without binding anything (Esc): the binding keeps its
// value.
void cancel_axis_capture();

// The text of a binding's row: "<<PRESS A KEY>>" while it is captured, its
// key name, "<axis> (Positive)" / "<axis> (Negative)", or "None".
void binding_row_text(const ControlBinding* binding, char* text, int size);

// One binding row: the label, then what the binding is bound to; records
// the whole row's rectangle.
void draw_binding_row(ControlBinding* binding, int highlighted, const float pos[2], const float scale[2],
                      float width, float align, float split);
