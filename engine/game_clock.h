// The game clock and the race counters that the engine, the track and the
// physics read.  The race control and the front end write them.
#pragma once

extern int race_tick;            // the race clock in ticks of tick_dt
extern int race_start_tick;      // the tick the starting gates dropped
extern int finish_lap;           // the lap that ends the race; 1000000 = still open
extern double game_time;         // wall time of the game, seconds
extern int debug_level;          // 0, 1 with --debug, 2 with --super-debug

// The fixed simulation step.
constexpr double tick_dt = 1.0 / 128.0;
constexpr int MAX_RIDERS = 160;
