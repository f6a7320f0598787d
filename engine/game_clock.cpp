#include "engine/game_clock.h"

int race_tick = 0;
int race_start_tick = 0;
int finish_lap = 0;
int texture_generation = 0;
int texture_memory = 0;
