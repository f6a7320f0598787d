// The bike-setup options of the front end as the bike reads them: one record
// per setup key holding its current value.  The setup screens, the
// configuration reader and the console change them; apply_bike_setup pushes
// them into the local rider's bike.
#pragma once

struct SetupNumberOption {
    double value;
    double step;
    double min;
    double max;
};

struct SetupChoiceOption {
    int selected;   // index of the chosen entry
};

extern SetupNumberOption leveling_option;
extern SetupNumberOption roll_damping_option;
extern SetupNumberOption roll_limit_angle_option;      // degrees
extern SetupNumberOption roll_limit_factor_option;
extern SetupNumberOption steering_damping_option;
extern SetupNumberOption steering_strength_option;
extern SetupNumberOption max_steering_force_option;
extern SetupNumberOption direct_steering_option;
extern SetupNumberOption slow_damping_speed_option;
extern SetupNumberOption slow_damping_factor_option;
extern SetupNumberOption land_damping_falloff_option;
extern SetupNumberOption land_damping_factor_option;
extern SetupNumberOption full_lock_speed_option;
extern SetupNumberOption restricted_lock_speed_option;
extern SetupNumberOption restricted_lock_option;       // degrees
extern SetupNumberOption auto_clutch_rpms_option;
extern SetupNumberOption brake_torque_option;
extern SetupNumberOption rear_brake_torque_option;
extern SetupNumberOption max_dab_speed_option;         // MPH
extern SetupNumberOption front_sprocket_adjustment_option;
extern SetupNumberOption rear_sprocket_adjustment_option;
extern SetupNumberOption fork_compression_adjustment_option;
extern SetupNumberOption fork_slow_compression_adjustment_option;
extern SetupNumberOption fork_rebound_adjustment_option;
extern SetupNumberOption fork_slow_rebound_adjustment_option;
extern SetupNumberOption fork_spring_rate_adjustment_option;
extern SetupNumberOption fork_preload_adjustment_option;
extern SetupNumberOption fork_oil_level_adjustment_option;
extern SetupNumberOption shock_compression_adjustment_option;
extern SetupNumberOption shock_slow_compression_adjustment_option;
extern SetupNumberOption shock_rebound_adjustment_option;
extern SetupNumberOption shock_slow_rebound_adjustment_option;
extern SetupNumberOption shock_spring_rate_adjustment_option;
extern SetupNumberOption shock_preload_adjustment_option;
extern SetupNumberOption rider_yspring_option;
extern SetupNumberOption rider_ydamping_option;
extern SetupNumberOption rider_zspring_option;
extern SetupNumberOption rider_zdamping_option;
extern SetupNumberOption rider_mass_distribution_option;

extern SetupChoiceOption arcade_option;           // "No", "Yes"
extern SetupChoiceOption front_brake_option;      // "Normal", "Antilock"
extern SetupChoiceOption rear_brake_option;       // "Normal", "Antilock"
extern SetupChoiceOption stop_wheelies_option;    // "No", "Yes", "Front Only"
extern SetupChoiceOption auto_shift_option;       // "No", "Yes"
extern SetupChoiceOption auto_dab_option;         // "No", "Yes"
extern SetupChoiceOption auto_align_option;       // "No", "Yes"

// The setup-flag value of each Stop Wheelies choice: No, Yes, Front Only.
extern const int stop_wheelies_modes[3];

// The two control options apply_controls reads.
extern int reverse_steering_option;     // 0 "No", 1 "Yes"
extern int sticky_dab_option;           // 0 "No", 1 "Yes"

// Puts every option back to its default (tests).
void reset_bike_setup_options();
