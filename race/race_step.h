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
    double contacts_us;         // all collisions: the three below together
    double ground_us;           // the riders against the ground
    double objects_us;          // against the statues
    double rider_pairs_us;      // against each other
    double world_us;
    double bikes_us;
    double robots_us;           // the robots' drivers
    double total_us;
};
extern RaceStepTimes race_step_times;
extern int race_step_timing;
