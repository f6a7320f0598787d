// The race step: one fixed tick of tick_dt of the whole race, in this order
// (the world steps with the contacts and motors the previous call prepared;
// everything after the world step prepares the next one):
//   1. history-driven riders posed from their rings;
//   2. the time trial's lap counts noted;
//   3./4. collisions: offline every simulated rider with the ground and the
//      statues, then every pair faster rider first; online the local bike
//      against the network riders;
//   5. roost, the first rider served turning with the clock;
//   6. the world step, the contact group emptied;
//   7. ruts;
//   8. per rider: the robot driver, online the fade and the false-start
//      rule, the physics step, the gates and lines;
//   9. roost particles;  10. the start-gate arms;  11. the clock;
//   12. demo data;  13. the time trial's laps;  14. suspension telemetry.
#pragma once

struct BikeInstance;
#include "engine/game_clock.h"

enum { TELEMETRY_SAMPLES = 1024, TELEMETRY_RINGS = 6 };

extern int time_trial_mode;             // a time trial: slot 0 the player, 1.. the ghost
extern int best_lap_ticks, last_lap_ticks;  // 0 = none
extern int false_start_hold;            // ticks the local bike is still held (online)
extern float start_position[3];         // the local bike's frame at its gate
extern int telemetry_index;             // 0..1024; 1024 = clear before the next sample
// Fork position, two fork speed traces, swingarm position, two shock speed traces.
extern float telemetry_rings[TELEMETRY_RINGS][TELEMETRY_SAMPLES];

void step_race();

// Time spent in the parts of step_race that are the physics' (the terrain,
// object and rider contacts, the world step, the bikes' physics steps) and
// in the whole step, in microseconds, added up since the last reset (the
// benchmark reads them); measured only while race_step_timing is 1.
struct RaceStepTimes {
    double contacts_us;
    double world_us;
    double bikes_us;
    double total_us;
};
extern RaceStepTimes race_step_times;
extern int race_step_timing;

// ---- The field helpers of the long tests ---------------------------------
// Riders placed and raced without a race start: every rider simulated, the
// caller applying the controls before each tick.

// The physics world opened, current_terrain the loaded track's, race_tick
// 0, the random generator seeded with it, the roost pool emptied, the
// Sticky Sit/Dab state cleared: what a race start does before the riders.
void start_race();
// The starting-gate arms are down: their statues leave the object grid
// (the race code lays the arms flat after the drop; the sample gate's
// arm would otherwise stand in front of every bike).
void drop_start_gate_arms();
// A rider in slot `slot` (its rider id, its number slot + 1), set on the
// ground at (x, z) facing `heading` (rad about +y, 0 faces -z).
BikeInstance* new_race_rider(const char* name, int slot, float x, float z, float heading);
// The same placement for an existing rider (a reset): its ride state
// reset, turned to the heading and set down clear of the ground.
void place_race_rider(BikeInstance* bike, float x, float z, float heading);
// One race tick for riders[0 .. count-1] (slot order; null entries are
// empty slots); race_tick advances by one.
void race_step(BikeInstance* const* riders, int count);
