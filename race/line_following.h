// Robot line following: from the active line, one tick of controls - a
// target speed cut for riders ahead, for grip and for jumps, a target point
// on the line, a lean that makes the turn through it within the ground's
// bank and grip, steering from the lean rate, and throttle, clutch and
// brakes from control_robot_speed.
#pragma once

struct BikeInstance;

// Forward/lateral frame of a rider's velocity: A to the right, B backward.
struct VelocityFrame {
    double A[3], B[3];
};

// What follow_line worked out on its way to the controls, for tests: the
// target speed after every cut, the time to the next jump, the lean target
// after every clamp, the lean rate asked for and the grip factor.
struct FollowTrace {
    double target_speed, jump_time, lean_target, lean_rate, grip;
};

void follow_line(BikeInstance* bike, FollowTrace* trace = nullptr);
// Throttle, clutch and brakes toward target speed u at speed v.
void control_robot_speed(BikeInstance* bike, float v, float u);
VelocityFrame velocity_frame(const BikeInstance* bike);
// The signed radius of the turn through target (x, y, z), from the current
// turn radius o (the target's distance from the current path tripled).
double turn_radius_to(const BikeInstance* bike, const double target[3], double o, const VelocityFrame& f);
// Four corners centre + s A + q B for (a1, b1), (a1, b2), (a2, b2), (a2, b1).
void box_corners(const double centre[3], const VelocityFrame& f, double a1, double b1, double a2, double b2,
                 double out[4][2]);
// The rider ahead that counts as traffic for the robot (NULL for none).
const BikeInstance* traffic_ahead(const BikeInstance* bike);
// While the race steps its riders, every rider's box is worked out once
// for all the traffic scans: begun before the first rider, taken again for
// a rider after his own step, ended after the last.
void begin_traffic_table();
void refresh_traffic_rider(int slot);
void end_traffic_table();
double traffic_speed_limit(BikeInstance* bike, double o, const VelocityFrame& f, double v, double limit,
                           const BikeInstance* other);
