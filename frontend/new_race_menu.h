// New Race (a race against robots and empty gates with the player's
// line-up, length and robot skill) and Time Trial (the player alone against
// the clock and the ghost of the fastest lap): the two screens that start
// an offline race from the track of the Track choice.
#pragma once

enum {
    NEW_RACE_BACK_ROW = 0,
    NEW_RACE_START_ROW = 1,
    NEW_RACE_TRACK_ROW = 2,
    NEW_RACE_RECORD_ROW = 3,
    NEW_RACE_SKILL_ROW = 4,
    NEW_RACE_MINUTES_ROW = 5,
    NEW_RACE_LAPS_ROW = 6,
    NEW_RACE_FIRST_GATE_ROW = 7,
    NEW_RACE_LAST_ROW = 46,
    TIME_TRIAL_BACK_ROW = 0,
    TIME_TRIAL_START_ROW = 1,
    TIME_TRIAL_TRACK_ROW = 2,
    TIME_TRIAL_GHOST_ROW = 3,
    TIME_TRIAL_ABORT_ROW = 4,
    TIME_TRIAL_LAST_ROW = 4,
    TIME_TRIAL_LAPS = 1000,     // a time trial runs until it is left
};

// Moves every entry of the next line-up `gates` places on (past the last
// slot back to the first) and shows the first 40 in the Gate choices.
void rotate_next_lineup(int gates);
