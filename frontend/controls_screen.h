// The binding capture of the Customize Controls screen, as far as the main
// loop takes part in it: which binding is being rebound, the key the loop
// caught for it, and the per-step look at the joystick axes.
#pragma once

struct ControlBinding;

// The binding being rebound; NULL when none.  While it is set the loop
// feeds key presses to the capture instead of the menus.
extern ControlBinding* watched_binding;
// The first key pressed during the capture and the game_time it came
// (NULL until a key with a name was pressed).
extern const char* captured_key_name;
extern double captured_key_time;

// Looks at the watched axes once per fixed step while watched_binding is set.
void update_axis_capture();
// Ends the capture without binding anything (Esc): the watched axes are let
// go and watched_binding is cleared.
void cancel_axis_capture();
