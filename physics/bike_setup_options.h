// The bike-setup options the bike reads, one option record per setup key
// (the widget records the setup screens draw and edit).  The setup screens,
// the configuration reader, setup files and the console change them;
// apply_bike_setup pushes them into the local rider's bike, and the control
// setters read the last two every step.  The rest of the setup keys (bike,
// rider identity and skins) are race options, race/race_options.h; the
// Stability slider and the lean indicator are the front end's.
#pragma once
#include "engine/widgets.h"

// Entry names shared by the two-way choices.
extern const char* const no_yes_names[2];               // "No", "Yes"

extern NumberWidget leveling_option;
extern NumberWidget roll_damping_option;
extern NumberWidget roll_limit_angle_option;           // degrees
extern NumberWidget roll_limit_factor_option;
extern NumberWidget steering_damping_option;
extern NumberWidget steering_strength_option;
extern NumberWidget max_steering_force_option;
extern NumberWidget direct_steering_option;
extern NumberWidget slow_damping_speed_option;
extern NumberWidget slow_damping_factor_option;
extern NumberWidget land_damping_falloff_option;
extern NumberWidget land_damping_factor_option;
extern NumberWidget full_lock_speed_option;
extern NumberWidget restricted_lock_speed_option;
extern NumberWidget restricted_lock_option;            // degrees
extern NumberWidget auto_clutch_rpms_option;
extern NumberWidget brake_torque_option;
extern NumberWidget rear_brake_torque_option;
extern NumberWidget max_dab_speed_option;              // MPH
extern NumberWidget front_sprocket_adjustment_option;
extern NumberWidget rear_sprocket_adjustment_option;
extern NumberWidget fork_compression_adjustment_option;
extern NumberWidget fork_slow_compression_adjustment_option;
extern NumberWidget fork_rebound_adjustment_option;
extern NumberWidget fork_slow_rebound_adjustment_option;
extern NumberWidget fork_spring_rate_adjustment_option;
extern NumberWidget fork_preload_adjustment_option;
extern NumberWidget fork_oil_level_adjustment_option;
extern NumberWidget shock_compression_adjustment_option;
extern NumberWidget shock_slow_compression_adjustment_option;
extern NumberWidget shock_rebound_adjustment_option;
extern NumberWidget shock_slow_rebound_adjustment_option;
extern NumberWidget shock_spring_rate_adjustment_option;
extern NumberWidget shock_preload_adjustment_option;
extern NumberWidget rider_yspring_option;
extern NumberWidget rider_ydamping_option;
extern NumberWidget rider_zspring_option;
extern NumberWidget rider_zdamping_option;
extern NumberWidget rider_mass_distribution_option;

extern ChoiceWidget arcade_option;             // "No", "Yes"
extern ChoiceWidget front_brake_option;        // "Normal", "Antilock"
extern ChoiceWidget rear_brake_option;         // "Normal", "Antilock"
extern ChoiceWidget stop_wheelies_option;      // "No", "Yes", "Front Only"
extern ChoiceWidget auto_shift_option;         // "No", "Yes"
extern ChoiceWidget auto_dab_option;           // "No", "Yes"
extern ChoiceWidget auto_align_option;         // "No", "Yes"
// Read by apply_controls every step.
extern ChoiceWidget sticky_dab_option;         // "No", "Yes"
extern ChoiceWidget reverse_steering_option;   // "No", "Yes"

// The setup-flag value of each Stop Wheelies choice: No, Yes, Front Only.
extern const int stop_wheelies_modes[3];

// Puts every option above back to its default.
void reset_bike_setup_options();
