/*
 * Supplies the do-nothing table that race_seams points at by default, so callers need no null
 * check.
 */
#include "race/race_seams.h"

static void no_engine_sound(int, BikeInstance*, const char*) {}
static void no_voice(int) {}
static void nothing() {}
static void no_gain(int, float) {}

const RaceSeams headless_race_seams = {no_engine_sound, no_voice, nothing, nothing, no_gain};
const RaceSeams* race_seams = &headless_race_seams;
