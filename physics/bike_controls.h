// Everything outside the simulation changes a bike only through these: the
// control setters (once per tick, from apply_controls for the local rider and
// from the robot driver), the clamped setup setters that turn the player's
// bike setup into physical values, the stock setup of a new bike,
// apply_bike_setup, and the read accessors.  Every setter clamps silently.
#pragma once
#include <ode/ode.h>

#include "physics/bike_instance.h"

// The Sticky Sit/Dab toggle (the HUD shows it) and the previous sit/dab
// input of apply_controls.
extern int dab_held;
extern float previous_sit_dab_input;
// game_time of the last refused apply_bike_setup (starts at -20 s).
extern double mechanic_message_time;

// Controls; the ones marked (*) store 0 while knocked out.
void set_throttle(BikeInstance* bike, float value);      // 0..1 (*)
void set_clutch(BikeInstance* bike, float value);        // 0..1
void set_front_brake(BikeInstance* bike, float value);   // 0..1
void set_rear_brake(BikeInstance* bike, float value);    // 0..1
void set_steering(BikeInstance* bike, float value);      // -1..1
void set_sit_dab(BikeInstance* bike, float value);       // 0..1 (*)
void set_back_up(BikeInstance* bike, float value);       // 0..1 (*)
void set_lean(BikeInstance* bike, float value);          // -1..1 (*)
// Request -1, 0 or +1; one gear per change of request; ignored while
// knocked out; never selects a gear the bike lacks.
void shift_gear(BikeInstance* bike, int request);
void apply_controls(BikeInstance* bike, const ControlInputs& in);

// Stability settings (value ranges in the comments).
void set_leveling(BikeInstance* bike, float value);               // 0..100
void set_roll_damping(BikeInstance* bike, float value);           // 0..100
void set_roll_limit_angle(BikeInstance* bike, float radians);     // 0..pi
void set_roll_limit_factor(BikeInstance* bike, float value);      // 0..64
void set_steering_damping(BikeInstance* bike, float value);       // 0..100
void set_steering_strength(BikeInstance* bike, float value);      // 0..100
void set_max_steering_force(BikeInstance* bike, float value);     // 0..1000
void set_direct_steering(BikeInstance* bike, float value);        // 0..1
void set_slow_damping_speed(BikeInstance* bike, float value);     // 0..100
void set_slow_damping_factor(BikeInstance* bike, float value);    // 1..10
void set_landing_damping_falloff(BikeInstance* bike, float value);// 0..0.5
void set_landing_damping_factor(BikeInstance* bike, float value); // 1..3
void set_full_lock_speed(BikeInstance* bike, float value);        // 1..100
void set_restricted_lock_speed(BikeInstance* bike, float value);  // 1..100
void set_restricted_lock_angle(BikeInstance* bike, float radians);// 0..pi/4
void set_auto_clutch_rpm(BikeInstance* bike, float value);        // 0..5000
void set_front_brake_torque(BikeInstance* bike, float value);     // 0..500
void set_rear_brake_torque(BikeInstance* bike, float value);      // 0..500
void set_max_dab_speed(BikeInstance* bike, float feet_per_second);// 7..100
// Teeth added to the sprockets, each -2..2.
void set_sprocket_adjustments(BikeInstance* bike, float front, float rear);
// High-speed scales 0.25..4, low-speed offsets -1..1, positions 0..1.
void set_fork_setup(BikeInstance* bike, float compression, float slow_compression, float rebound,
                    float slow_rebound, float spring, float preload, float oil_level);
void set_shock_setup(BikeInstance* bike, float compression, float slow_compression, float rebound,
                     float slow_rebound, float spring, float preload);
void set_rider_springs(BikeInstance* bike, float vertical, float forward);   // 0..1 each
void set_rider_damping(BikeInstance* bike, float vertical, float forward);   // 0..1 each
// Share of the rider's mass in the rider body, 0.33..0.5; the rest rides
// on the frame.
void set_rider_mass_distribution(BikeInstance* bike, float share);
void set_stop_wheelies(BikeInstance* bike, int mode);   // 0 No, 3 Yes, 2 Front Only
void set_front_antilock(BikeInstance* bike, int on);
void set_rear_antilock(BikeInstance* bike, int on);
void set_auto_shift(BikeInstance* bike, int on);
void set_auto_dab(BikeInstance* bike, int on);
void set_auto_realign(BikeInstance* bike, int on);
void set_arcade_physics(BikeInstance* bike, int on);

void apply_stock_setup(BikeInstance* bike);
// Pushes the whole bike setup of the front end's options into the bike;
// refused (with the mechanic message on a second refusal within 10 s)
// while the frame moves faster than 0.125 ft/s.  Returns 1 when applied.
int apply_bike_setup(BikeInstance* bike);
// Stores the row of autopilot_personalities (1..4) named `name`; an unknown
// name logs and stores 1.
void set_autopilot_personality(BikeInstance* bike, const char* name);

// Accessors.
dBodyID frame_body(const BikeInstance* bike);
dBodyID rider_body(const BikeInstance* bike);
int current_gear(const BikeInstance* bike);
float get_throttle(const BikeInstance* bike);
float get_clutch(const BikeInstance* bike);
float get_leveling(const BikeInstance* bike);
float get_roll_damping(const BikeInstance* bike);
float get_roll_limit_angle(const BikeInstance* bike);
float get_roll_limit_factor(const BikeInstance* bike);
float get_steering_damping(const BikeInstance* bike);
float get_steering_strength(const BikeInstance* bike);
float get_max_steering_force(const BikeInstance* bike);
float get_direct_steering(const BikeInstance* bike);
float get_slow_damping_speed(const BikeInstance* bike);
float get_slow_damping_factor(const BikeInstance* bike);
float get_max_rpm(const BikeInstance* bike);
int get_setup_always(const BikeInstance* bike);       // setup_flags bit 0
int get_stop_wheelies(const BikeInstance* bike);      // bits 1-2: mode 0..3
int get_front_antilock(const BikeInstance* bike);
int get_rear_antilock(const BikeInstance* bike);
int get_auto_shift(const BikeInstance* bike);
int get_auto_dab(const BikeInstance* bike);
int get_arcade_physics(const BikeInstance* bike);
// Forward speed in MPH (the bike faces -z of its frame body).
float forward_speed_mph(const BikeInstance* bike);
const char* bike_model_name(const BikeInstance* bike);
const char* bike_class(const BikeInstance* bike);
const char* bike_number(const BikeInstance* bike);
// Texture names of the four skins; NULL when the skin has no texture.
const char* rider_skin_name(const BikeInstance* bike);
const char* head_skin_name(const BikeInstance* bike);
const char* bike_skin_name(const BikeInstance* bike);
const char* wheels_skin_name(const BikeInstance* bike);
int is_run_spoiled(const BikeInstance* bike);
// gate_ticks[i], or -1 outside 0 .. count-1.
int gate_time_at(const BikeInstance* bike, int i);
// 1 once the rider has finished (sets finished).
int rider_finished(BikeInstance* bike);
