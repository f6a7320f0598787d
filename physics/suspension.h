// Fork and rear shock: each tick the suspension force is worked out from
// the slider and swingarm readings and the setup (spring, preload, four
// damping values, the fork's air column) and handed to the joint's motor
// for the next world step.  The telemetry gives the suspension graph its
// travel, speed and damping factor.
#pragma once

struct BikeInstance;

// The damping force of one travel speed v (negative while compressing):
// compression clamp(slow_c + h, h/8, 8h), rebound -clamp(slow_r + h, h/8, 8h)
// with h = coefficient x |v| of the matching direction.
float suspension_damping(float v, float compression, float slow_compression, float rebound,
                         float slow_rebound);
// Fork force (lbf, positive toward extension) at slider position x (ft,
// -travel..0) and rate v.
float fork_force(const BikeInstance* bike, float x, float v);
// Shock torque on the swingarm hinge (positive toward extension) at hinge
// angle a and rate w.
float shock_force(const BikeInstance* bike, float a, float w);

// Phases of step_bike_physics: set the fork slider and swingarm hinge motors.
void step_fork(BikeInstance* bike);
void step_shock(BikeInstance* bike);

void fork_telemetry(const BikeInstance* bike, float* travel, float* speed, float* damping_factor);
void shock_telemetry(const BikeInstance* bike, float* travel_fraction, float* speed, float* damping_factor);
