// The per-tick physics of one rider and bike, and the tick of the physics
// world that drives it.  step_bike_physics reads what the last world step
// left in the bodies and joints, the bike's controls, setup and tyre
// contacts, and prepares the next world step: joint motors (fork, shock,
// axle brakes), forces and torques, and soft contact joints in
// contact_group.
//
// Units: feet, slugs, seconds, radians.  The bike faces -z of its frame
// body, +y is up, +x is the rider's right.
#pragma once
#include <ode/ode.h>

struct BikeInstance;
struct Terrain;

// Speeds (ft/s) shared by the steering, the feet and the rider posing:
// above the first a bike is "at speed", below the second "slow".
extern const float speed_thresholds[2];

// One tick of physics for one simulated rider.
void step_bike_physics(BikeInstance* bike);
// 1 while physics_fade is above 0.25.
int bike_physics_active(const BikeInstance* bike);
// Roll angle of a body (rad): 0 upright, negative when its top leans toward
// +x, positive toward -x; 0 when its nose points straight up or down.
float bike_lean_angle(dBodyID body);
// Pulls the body's velocity toward target: nothing within 0.25 ft/s, the
// full gain (lbf) from 1.5 ft/s of error.
void servo_body_velocity(dBodyID body, float gain, const float target[3]);
// Takes the forces the six joints applied in the last world step off the
// frame again (sum of forces and moments about the frame's centre).
void compensate_joint_forces(BikeInstance* bike);

// A soft one-sided contact joint between two bodies (b2 may be 0): the
// normal points the way b1 must move; friction 0.  Used for spring-dampers
// outside the ODE joints.  Nothing when k and c give no softness or the
// depth (the spring's error) is not above 0.
void add_spring_contact(dBodyID b1, dBodyID b2, const float position[3], const float normal[3], float depth,
                        double k, double c);

// One physics tick of the whole field on current_terrain: every simulated
// bike collides with the terrain, the world steps by tick_dt, the contact
// group is emptied, every bike whose state went non-finite is put back into
// its build pose and each simulated bike is stepped.  Null entries are
// skipped.  The race clock is the caller's: race_tick does not advance.
void step_physics_tick(BikeInstance* const* bikes, int count);

// Time spent in the three parts of step_physics_tick, in microseconds,
// added up since the last reset (the benchmark reads them).
struct PhysicsTickTimes {
    double contacts_us;
    double world_us;
    double bikes_us;
};
extern PhysicsTickTimes physics_tick_times;
// 1 makes step_physics_tick measure its parts (off by default).
extern int physics_tick_timing;
