// The program's start-up: from the command line, the user's configuration
// and the game data to an open window with its sound, GL state, bindings,
// physics world and, with --track or a demo, a first race, ready for the
// main loop.  What it made is noted, so that the shutdown releases exactly
// that, whichever step it is entered from.
#pragma once
#include "engine/core_utils.h"

enum { STARTUP_DONE = -1 };

// Runs the start-up steps in order.  STARTUP_DONE when the main loop may
// run; otherwise the exit status (having shut down what it had made).
int start_game(int argc, char** argv);

// What start-up made, for the shutdown.
struct StartupState {
    int window;          // game_window is open
    int axes;            // the cursor axes and the bindings' axes are open
    int lists;           // the run-wide lists (demos, series, keyframes) exist
    int world;           // the physics world and contact group exist
};
extern StartupState startup_state;

// The demo files of the data: data names ("demos/....dvdemo") and the base
// names shown for them, as const char* (interned).
extern GrowArray demo_paths;
extern GrowArray demo_base_names;

// One whole loading-screen frame with the message, outside the main loop
// (the track loader's and the race start's progress screen).
void show_loading_frame(const char* message);

// Step 19's track list from a sorted list of data names (NULL-terminated):
// 0 when no track exists.
int build_track_list(const char* const* names);
