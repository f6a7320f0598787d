// A headless stand-in for the race control, for long tests on a loaded
// track: riders placed at the starting gate the way a race start places
// them, and race ticks in the order the race step runs them offline
// (collisions with the ground, the objects and each other; roost; the
// world step; ruts; every rider's physics step; the roost particles; the
// clock).  Every rider is simulated and driven by the test.  Also a small
// course follower: which checkpoint a rider makes for next, and the
// controls that take him there.
#pragma once
#include <stdint.h>

#include "physics/bike_instance.h"

// The physics world opened, current_terrain the loaded track's, race_tick
// 0, the random generator seeded with it, the roost pool emptied, the
// Sticky Sit/Dab state cleared: what a race start does before the riders.
void race_driver_start();
// The starting-gate arms are down: their statues leave the object grid
// (the race code lays the arms flat after the drop; the sample gate's
// arm would otherwise stand in front of every bike).
void race_driver_drop_gate_arms();
// A rider in slot `slot` (its rider id), set at (x, z) on the ground facing
// `heading` (rad about +y, 0 faces -z) and raised 0.25 ft at a time while
// it touches the ground, then the test contacts are thrown away.
BikeInstance* race_driver_new_rider(const char* name, int slot, float x, float z, float heading);
// The same placement for an existing rider (a player's reset).
void race_driver_place(BikeInstance* bike, float x, float z, float heading);
// One race tick for riders[0 .. count-1] (slot order; null entries are
// empty slots).
void race_driver_tick(BikeInstance* const* riders, int count);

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
// throttle on the straights, cruising, braking; keeps the bike's
// gates_passed as the race code would.  `aggression` 0..1 scales throttle and noise.
void course_rider_controls(CourseRider* r, BikeInstance* bike, float aggression, ControlInputs* out);
// A player's reset: when the rider has been down or stuck (no progress
// toward his checkpoint, not knocked out) for `patience` ticks, he is put
// back at the last checkpoint passed (the start position before any).
// Returns 1 when it reset him.
int course_rider_reset_if_stuck(CourseRider* r, BikeInstance* bike, const float start[3], float start_heading,
                                int patience);

// A digest of every body's position and orientation of the riders (FNV-1a
// over the bytes), for bit-for-bit comparisons of runs.
uint64_t race_driver_digest(BikeInstance* const* riders, int count);
// 1 when every body of the bike is finite and its frame is not below the
// ground by more than `sink` ft.
int race_driver_sound(const BikeInstance* bike, float sink);
