// The parts of the physics step that the rider's feet and the dab assist
// provide (physics/rider_feet.cpp, physics/dab_assist.cpp).
#pragma once

struct BikeInstance;

// Moves both feet one tick (also for bikes that are not simulated).
void step_feet(BikeInstance* bike);
// Backing up or putting a foot down; may raise sit_dab and hold a stopped
// bike with both brakes for this tick.
void foot_down_phase(BikeInstance* bike);
// The dab assist and realign after a fall.
void low_speed_assist(BikeInstance* bike);
