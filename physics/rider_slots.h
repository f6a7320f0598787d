// The rider slots of the race and the standings as the bike code reads
// them: 160 slots, each with its BikeInstance (NULL = empty) and its kind.
#pragma once
#include "engine/game_clock.h"

struct BikeInstance;

enum {
    SLOT_LOCAL = 0,     // simulated here, driven by the player
    SLOT_HISTORY = 1,   // posed from the slot's history (also an empty slot)
    SLOT_ROBOT = 2,     // simulated here, driven by the robot driver
    NO_SLOT = 160,
};

struct StandingsEntry {
    int slot;
    int gates_passed;
    int last_gate_tick;
};

extern BikeInstance* riders[MAX_RIDERS];
extern int rider_kinds[MAX_RIDERS];
// Best first; standings_count entries are valid.
extern StandingsEntry standings[MAX_RIDERS];
extern int standings_count;
