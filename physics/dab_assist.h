// Help for a rider with a foot down at low speed: the foot-down pose blends
// in, a push near the top of the frame rights the bike, and with "Realign
// After Fall" a bike lying over at walking pace is lifted and turned toward
// the racing line.  The physics step calls low_speed_assist.
#pragma once
#include <ode/ode.h>

struct BikeInstance;

// The dab assist and realign after a fall.
void low_speed_assist(BikeInstance* bike);

// The point toward which the bike should head: a robot's point on its
// active line; otherwise a few points ahead on the best learned line of the
// rider's segment (depth counts segments skipped ahead, 0 from outside), or
// the next gate when there is no usable line.  Always writes a point (the
// frame's own position when the track has no gates).
void line_guidance_point(const BikeInstance* bike, float out[3], int depth);

// An angular motor of this tick (in contact_group) that turns `body` about
// the world's vertical at `speed` rad/s with at most `fmax` lbf ft.  Nothing
// when either value is not finite.
void add_yaw_motor(dBodyID body, double speed, double fmax);
