// Steering: the bars turn on the steering hinge with no motor; a torque
// about the steering axis, worked out here each tick, steers the bike.  The
// normal model mixes the rider's input (direct steering) with a lean-rate
// controller (indirect steering), roll damping and leveling, a centering
// spring while the front wheel is off the ground, and limits that fade the
// torque when the front tyre slides past the allowed lock.  Arcade physics
// leans the bike with a motor instead.  A steering damper acts in both.
#pragma once

struct BikeInstance;

// Torque T about the steering axis on the front wheel, -T on the frame.
void apply_steering_torque(BikeInstance* bike, float torque);
// Slip angle of the front wheel (rad); 0 below 1 ft/s in the wheel plane.
float front_slip_angle(const BikeInstance* bike);
// Torque command (-2/3..2/3) that turns the bars toward a steering angle.
float steer_angle_controller(const BikeInstance* bike, float target);
// The steering lock (rad) at the front wheel's rolling speed ws on ground
// of friction mu.
float steering_lock(const BikeInstance* bike, float ws, float mu);
// Lean target span (rad) at a squared speed.
float lean_target_span(const BikeInstance* bike, float speed_squared);

// Phases of step_bike_physics.
void steering_model(BikeInstance* bike);
void arcade_steering(BikeInstance* bike);
void steering_damping_phase(BikeInstance* bike);
