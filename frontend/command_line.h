// The command line: developer and tuning switches, the window, the track or
// server to start with, recording and one demo file to play.  Parsed once
// at start-up, after the configuration file is read and the derived
// graphics settings computed, so every option overrides the configuration.
// The parser never exits: it gives the exit status and the text for
// standard error to its caller.
#pragma once
#include "net/client.h"
#include "race/demo_files.h"
#include "race/online_state.h"

// An argument cursor over the arguments after the program name.
struct ArgumentCursor {
    int remaining;
    char** argument;            // the current argument
    int options_ended;          // "--" was seen
};

// Tries one option at the cursor: 1 when it matched (and the cursor moved
// on), else 0.  value NULL: a flag, matching only an argument equal to
// name.  Otherwise "--" ends the options (consumed, result 0), name takes
// the next argument as its value (NULL when it is the last), and
// "name=value" takes the text after '='.
int match_option(ArgumentCursor* cursor, const char* name, const char** value);

// What the command line chose that the program itself acts on.
struct CommandLine {
    int nosound;                // --nosound: no sound device
    const char* record_audio;   // --record-audio file, NULL = none
    int record_video;           // --record-video: frames to standard output
    float lock_fps;             // --lock-fps rate, 0 = off
    int warp;                   // --warp: 100 steps per frame offline
    int hidden_pause;           // --hidden-pause: no "Paused" text
    int hidden_hud;             // --hidden-hud: no HUD and no overlay
    int depth;                  // --depth: colour bits of the window, 16
    int zdepth;                 // --zdepth: depth-buffer bits, 16
    int glfinish;               // --glfinish: glFinish before each end of frame
    int open_home;              // --open-home was reached: open the home folder, exit 0
};
extern CommandLine command_line;

// Run-wide settings that only the command line sets.
// (--fake-lag and --fake-loss set fake_lag and fake_loss, net/client.h)
extern int rotate_lineup;               // --rotate-lineup: 0..159 gates after each New Race start
extern float chase_center[3];           // --chase-center
extern int print_orientation;           // --print-orientation
// (the demo file named on the command line is demo_argument, race/demo_files.h)
// (--connect and --password set connect_host and connect_password,
// race/online_state.h)

// Parses argc/argv (argv[0] is the program).  Gives -1 to go on, or the exit
// status to return at once: 1 after an error, 0 when --open-home was
// reached (command_line.open_home set; the caller opens the folder).
// errors receives everything meant for standard error, notices included
// ("--bikes doesn't do anything anymore\n"), NUL-terminated and cut to
// size.
int parse_command_line(int argc, char** argv, char* errors, int size);

// Before the window opens: a windowed size outside 1..16384 becomes
// 640 x 480 (with a log line), a colour depth outside 1..255 becomes 16, a
// depth-buffer size outside 0..32 becomes 16, and a Video Mode index
// outside its list becomes 0 ("Default Fullscreen").
void settle_window_request();

// Tests: the command-line settings back to their defaults.
void reset_command_line();
