// The main loop: once per frame the view is chosen and drawn, the engine
// sounds fed and the elapsed wall time measured, then as many fixed steps of
// tick_dt run as that time owes.  Each step takes the input events stamped
// up to its own wall time, dispatches them to the menus and the game keys,
// turns the bindings into the local rider's controls and, unless paused,
// steps the race.  Online the owed time is stretched or shrunk so that the
// race clock follows the server's.
//
// run_frame is one frame and run_step one step, so tests can drive the loop
// a frame at a time on a fake clock with queued events.
#pragma once
#include "engine/game_clock.h"
#include "frontend/bindings.h"
#include "physics/bike_instance.h"

struct VelkSoundDevice;

enum ViewMode {
    VIEW_RIDER = 0,     // first person from the viewed rider
    VIEW_EDITOR = 2,    // the track editor
    VIEW_CHASE = 3,     // the chase camera
    VIEW_TV = 4,        // trackside, keyframe and free cameras
    VIEW_TITLE = 5,     // the title image, no track
};

enum {
    FRAME_TIME_BUCKETS = 8,
    MAX_FRAME_STEPS = 16,       // a slow frame owes at most 0.125 s
    WARP_FRAME_STEPS = 100,
};
constexpr double MAX_FRAME_TIME = MAX_FRAME_STEPS * tick_dt;

// Settings of the loop (the command line sets them).
extern int show_hud;            // 0 with --hidden-hud
extern int show_paused_text;    // 0 with --hidden-pause
extern float lock_fps;          // --lock-fps: frames per second, 0 = off
extern int warp_mode;           // --warp
extern int record_video;        // --record-video
extern int glfinish_mode;       // --glfinish

// State of the loop.
extern int view_mode;           // ViewMode
extern int paused;
extern int quit_requested;      // the exit screen ends the game
extern double step_clock;       // simulated time stepped so far, s
extern double step_target;      // simulated time owed, s
extern double last_frame_time;  // wall time of the previous frame, s
extern ControlInputs control_values;
extern ControlMapping control_mappings[CONTROL_MAPPING_COUNT];
extern int mouse_button_held;
// The viewed rider is the local player's (kind SLOT_LOCAL), for the whole
// frame and its steps.
extern int viewed_rider_local;
extern int frame_time_histogram[FRAME_TIME_BUCKETS];
extern double frame_time_min, frame_time_max;
extern int next_lineup[MAX_RIDERS];     // LineupKind of each gate of the next race

// What start-up opened for the loop.
extern VelkSoundDevice* sound_device;   // NULL: no sound
extern int current_video_mode;          // the Video Mode index of the window (1 windowed)

// The platform clock in seconds.
double loop_time();
// The start values of the loop: both step clocks 0, the last frame now.
void enter_main_loop();

enum LoopResult { LOOP_CONTINUES, LOOP_QUIT, LOOP_FRAME_FAILED };
// One frame with its steps.
LoopResult run_frame();
// One fixed step of a frame whose wall time is now.
void run_step(double now);
// One input event of a step.
void dispatch_event(int code, int pressed);
// Runs frames until the loop ends.
LoopResult run_main_loop();

// Step 4 of a frame: every rider's engine sound at the loop's volume rule
// (none paused or in the editor, a quarter spectating under a menu, ghosts
// silent, the others at the competitor volume).
void feed_engine_sounds();
// The factor that stretches the frame time online (1 offline).
float online_clock_factor();
// The Tab view cycle, the Previous/Next Bike switch (direction -1 or +1)
// and the digit keys' trackside cameras.
void cycle_view();
// Sets every bike down clear of the edited ground (leaving the editor view).
void reseat_bikes();
void switch_viewed_rider(int direction);
void select_digit_camera(int digit);
