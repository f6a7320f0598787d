// The rider's feet and the two foot decisions of the physics step.  On the
// bike the feet follow the rider pose (pegs, or down beside the bike); off
// it they are two point masses that fall, stop on the ground and stay within
// a leg's reach of the hips.  The physics step calls step_feet and
// foot_down_phase.
#pragma once
#include <ode/ode.h>

struct BikeInstance;

// Moves both feet one tick (also for bikes that are not simulated).
void step_feet(BikeInstance* bike);
// Backing up or putting a foot down; may raise sit_dab and hold a stopped
// bike with both brakes for this tick.
void foot_down_phase(BikeInstance* bike);

// Keeps a foot within `length` of `anchor` (world): a foot at or past the
// reach is put back on the sphere and the radial part of its velocity
// becomes the anchor's (the body's point velocity there).
void tether_foot(dBodyID body, const float anchor[3], float length, float position[3], float velocity[3]);
// Keeps a foot on the positive side of the plane through `point` with unit
// `normal`: a foot behind it is moved onto it and the normal part of its
// velocity becomes the body's point velocity there.
void keep_foot_above_plane(dBodyID body, const float point[3], const float normal[3], float position[3],
                           float velocity[3]);
// 1 when "Dab When Stopped" has the rider put a foot down by himself at
// this squared frame speed (ft^2/s^2).
int auto_dab_wanted(const BikeInstance* bike, float speed2);
// The speed up to which a foot may be put down: max_dab_speed, at least
// 75 ft/s while the rider has just been hit by another (bump_timer <= -512).
float dab_speed_limit(const BikeInstance* bike);
