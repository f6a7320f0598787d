// The three bike-setup screens: Bike Setup (bike, rider identity, skins,
// the Stability slider, brakes and riding aids), Suspension and Gearing
// (fork, shock, sprockets and the rider's mounting, with the physical value
// of some settings beside their bars) and Advanced Stability Setup (the
// fifteen handling values the Stability slider sets).  Every change is
// pushed at once into the viewed bike when it is simulated here; otherwise
// it takes effect when a race next creates the bike.
#pragma once

struct BikeInstance;

enum { BIKE_SETUP_LAST_ROW = 24, SUSPENSION_LAST_ROW = 20, STABILITY_LAST_ROW = 15 };

// The viewed rider's bike when it is simulated on this machine, else NULL.
BikeInstance* local_rider_bike();

// The Bike chooser's pick: another bike than the selected one rebuilds Bike
// Graphics (back at "default") and flags the player description changed.
void bike_choice_picked(int index);

// The value Suspension and Gearing shows beside row's bar ("0.468 kg/mm",
// "12.00 teeth"), from the selected bike's definition; empty when the row
// shows none or the bike is unknown.
void suspension_row_value(int row, char* text, int size);
