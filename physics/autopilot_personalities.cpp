/*
 * A constant table that set_autopilot_personality searches by name, keeping the row's index in the
 * bike.
 */
#include "physics/autopilot_personalities.h"

const AutopilotPersonality autopilot_personalities[AUTOPILOT_PERSONALITIES] = {
    {"empty", 0, 0, 0, 0, 0},
    {"dorn", 0, 0, 1, 0.2f, 0.4f},
    {"kelvor", 2, 1, 10, 0.2f, 0.4f},
    {"pell", 1, 0, 10, 0, 0.1f},
    {"tester", 3, 3, 1, 0.2f, 0.4f},
};
