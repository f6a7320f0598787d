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
    int lists;           // the run-wide lists exist
    int world;           // the physics world and contact group exist
};
extern StartupState startup_state;

// Settings of the start-up (the command line sets them).
extern int no_sound;                    // --nosound
extern const char* record_audio_name;   // --record-audio file, NULL = none
extern int window_depth;                // --depth: colour bits, default 16
extern int window_zdepth;               // --zdepth: depth-buffer bits, default 16
extern const char* demo_argument;       // the demo file named on the command line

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
// The window size of the windowed mode: sizes outside 1..16384 take
// 640 x 480 (with a log line), so a bad configured size can't lock the
// player out.
void check_window_size(int* width, int* height);
// The colour and depth-buffer bits of the window's creation request.
int window_request_depth(int depth);
int window_request_zdepth(int zdepth);
