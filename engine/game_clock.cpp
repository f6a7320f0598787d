/*
 * Gives the shared clock and race counters their start-up values.
 */
#include "engine/game_clock.h"

int race_tick = 0;
int race_start_tick = 0;
int finish_lap = 1000000;
double game_time = 0.0;
int debug_level = 0;
