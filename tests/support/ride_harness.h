// Riding a bike headless: the physics world, a ground in terrain_store, a
// bike set down on it, and ticks that do what the race step does (controls,
// contacts, world step, bike step).
#pragma once
#include "physics/bike_instance.h"

// Opens the physics world once, points current_terrain at terrain_store and
// resets race_tick; the art services stay unset (headless).
void ride_open_world();
// Builds the ground: flat, or the bumpy field of ride_terrain.h.
void ride_flat_ground();
void ride_bumpy_ground();
// A new bike turned to `heading` (rad about +y; 0 faces -z) and moved to
// (x, z), then lifted in 0.25 ft steps until its tyres are clear of the
// ground, as at the start gate.
BikeInstance* ride_new_bike(const char* name, float x, float z, float heading = 0.0f);
// Puts an existing bike back at (x, z) as ride_new_bike does.
void ride_place_bike(BikeInstance* bike, float x, float z, float heading = 0.0f);
// Sets the bike rolling straight on at `speed` (ft/s): every body moving
// with the frame, the wheels turning, the engine in the gear that keeps it
// between its shift points, the rider moving so for a while.
void ride_set_rolling(BikeInstance* bike, float speed);
// One tick: the controls (when given) through apply_controls, then the
// physics tick of the one bike, and race_tick advances.
void ride_tick(BikeInstance* bike, const ControlInputs* in);
// n ticks with the same controls.
void ride_ticks(BikeInstance* bike, const ControlInputs& in, int n);

// Readings a rider would look at.
float ride_speed(const BikeInstance* bike);          // frame speed, ft/s
float ride_forward_speed(const BikeInstance* bike);  // along the frame's -z, ft/s
float ride_heading(const BikeInstance* bike);        // rad; 0 faces -z, grows turning left
float ride_fork_sag(const BikeInstance* bike);       // fork travel used, 0..1
// Which way and how far the rider sits from his seat point (ft).
float ride_rider_offset(const BikeInstance* bike);
// Sum of the vertical tyre forces of the last world step (lbf).
float ride_tyre_load(const BikeInstance* bike);
// The state of every body, for bit-for-bit comparisons.
void ride_body_state(const BikeInstance* bike, double out[7 * 13]);
