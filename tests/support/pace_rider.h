// The pace rider: a test human who rides the racing lines loaded for the
// race (the shipped lines of the track) through apply_controls, as a player
// would: he waits at his gate with the brakes on until the drop, aims for
// the line ahead (pure pursuit through the lean target), and keeps to the
// line's speeds with throttle and brakes.  He rides the bike the race start
// gives the player, but on the stock setup (not the Options' one, whose
// steering never brings the bike to the lean it asks for at speed) with
// the course rider's changes: indirect steering, automatic shifting,
// wheelies stopped, the stock fork and shock.
#pragma once
#include <vector>

#include "physics/bike_instance.h"
#include "track/line_store.h"

struct PaceRider {
    std::vector<LinePoint> line;    // his whole race, segment after segment
    int next = 0;                   // the point he makes for
    int lane = 0;                   // the lane (slot) he rides after the start
    int crash_at = -1;              // race tick at which he lets go (a forced crash), -1 never
    int still_ticks = 0;            // ticks without moving
    int resets = 0;
    int airborne_ticks = 0;         // ticks with neither wheel touching
    float last_throttle = 0;        // on the ground, held in the air
    float speed_scale = 1;          // on the speeds he keeps to (a slower or faster lap)
};

enum { PACE_STUCK_TICKS = 5 * 128 };

// Chains the loaded lines for `laps` laps (one more to roll out): the first
// segment's line that starts nearest the bike, then the lane it merges into.
// Sets up his bike (above).  0 when the store holds no lines for him.
int pace_rider_init(PaceRider* r, BikeInstance* bike, int laps);
// For a flying start anywhere on the first lap (a time trial's restart):
// the lane whose first-lap line passes nearest the bike, chained on for
// `laps` normal laps, with the point he makes for the nearest one.  0 when
// the store holds no lines for him.
int pace_rider_init_flying(PaceRider* r, BikeInstance* bike, int laps);
// This tick's controls.
void pace_rider_controls(PaceRider* r, const BikeInstance* bike, ControlInputs* out);
// A player's reset: stuck for 5 s after the drop (not knocked out), he is
// put back at the last gate he passed, his gate record kept.  1 when reset.
int pace_rider_reset_if_stuck(PaceRider* r, BikeInstance* bike);
