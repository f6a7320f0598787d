// Demo files: recording the race into a demo, playing one back.  For now
// the least form: no demo is ever open or recorded, and a race runs as if
// no demo existed.  The race start, the race step and the history call these
// at the places where demos take part.
#pragma once
#include "race/online_state.h"

extern int demo_rider_count;                    // riders of the demo being played
extern RemoteRider demo_riders[MAX_RIDERS];     // their strings
extern int demo_rider_slot[MAX_RIDERS];         // the slot each demo rider rides in

// Opens the demo to play (the fastest-lap demo in a time trial); 1 when one
// is open.
int open_demo();
// Closes the demo being played, if any.
void close_played_demo();
// The format version of the demo being played, 0 when none is open.
int demo_version_playing();
void start_demo_recording();
void stop_demo_recording();
// Writes the locally simulated riders' states into the demo being recorded
// (every 4 ticks, or now when force is set).
void record_demo_states(int force);
// Reads the demo being played ahead of the race clock into the history.
void read_demo_ahead();
// Puts the time-trial rider back before the lap line.
void restart_time_trial();
// The race step's time-trial laps: the ghost's best lap and, when the
// player's lap count changed from laps0, the next attempt.
void time_trial_laps(int laps0, int laps1);
