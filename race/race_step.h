// The race step in its first form: a race start on the loaded track and
// the race tick that runs every rider offline, in the order the race
// control runs them (collisions with the ground, the objects and each
// other; roost; the world step; ruts; every rider's physics step; the roost
// particles; the clock).  Every rider is simulated; the caller applies the
// controls before each tick.
#pragma once

struct BikeInstance;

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

// Time spent in the parts of race_step, in microseconds, added up since the
// last reset (the benchmark reads them): the riders against the ground,
// against the statues, against each other, the world step (with the roost
// before it) and the riders' physics steps (with ruts and the roost
// particles).
struct RaceStepTimes {
    double contacts_us;
    double objects_us;
    double rider_pairs_us;
    double world_us;
    double bikes_us;
};
extern RaceStepTimes race_step_times;
// 1 makes race_step measure its parts (off by default).
extern int race_step_timing;
