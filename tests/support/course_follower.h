// Test riders for long races on a loaded track with the race step
// (race/race_step.h): a small course follower (which checkpoint a rider
// makes for next, and the controls that take him there), a player's reset,
// and what the tests check of a field (a digest of it, a sound rider).
#pragma once
#include <stdint.h>

#include "physics/bike_instance.h"

// A rider put back on the course in the middle of a race (a player's
// reset): the race's drop test at (x, z) facing `heading`, his gate record
// and run state kept.
void put_rider_back(BikeInstance* bike, float x, float z, float heading);

// ---- Following the course ----------------------------------------------------

// The checkpoint index of gate position n of a rider's run: the first lap's
// list, then the normal lap's over and over.
int course_checkpoint(int n);

// A driven rider: his own seeded noise, the gate position he makes for, and
// what he is doing.
struct CourseRider {
    uint32_t seed;
    int next;               // gate position he makes for
    int passed;             // gate positions passed
    int mode;               // 0 cruise, 1 full throttle, 2 braking
    int mode_ticks;         // ticks left in the mode
    float steer_noise, lean_noise;
    float best;             // nearest he has come to his checkpoint (ft)
    int still_ticks;        // ticks without getting nearer
    int resets;
    // Points to ride through before the first checkpoint (a start
    // straight that bends to join the course), lead_in_count of them.
    const float (*lead_in)[2];
    int lead_in_count, lead_in_done;
};
void course_rider_init(CourseRider* r, uint32_t seed);
// Advances r->next when the bike has passed its checkpoint, then makes this
// tick's controls: steering for the checkpoint with noise, bursts of full
// throttle on the straights, cruising, braking.  `aggression` 0..1 scales
// throttle and noise.
void course_rider_controls(CourseRider* r, BikeInstance* bike, float aggression, ControlInputs* out);
// A player's reset: when the rider has been down or stuck (no progress
// toward his checkpoint, not knocked out) for `patience` ticks, he is put
// back at the last checkpoint passed (the start position before any).
// Returns 1 when it reset him.
int course_rider_reset_if_stuck(CourseRider* r, BikeInstance* bike, const float start[3], float start_heading,
                                int patience);

// A digest of every body's position and orientation of the riders (FNV-1a
// over the bytes), for bit-for-bit comparisons of runs.
uint64_t field_digest(BikeInstance* const* riders, int count);
// 1 when every body of the bike is finite and its frame is not below the
// ground by more than `sink` ft.
int rider_is_sound(const BikeInstance* bike, float sink);
