// Defaults of the bike-setup options, as the setup screens start them.
#include "physics/bike_setup_options.h"

#define NUMBER(name, value, step, lo, hi) SetupNumberOption name = {value, step, lo, hi};
#define CHOICE(name, index) SetupChoiceOption name = {index};
#define BIKE_SETUP_OPTIONS                                            \
    NUMBER(leveling_option, 20, 1, 0, 100)                            \
    NUMBER(roll_damping_option, 60, 1, 0, 100)                        \
    NUMBER(roll_limit_angle_option, 45, 1, 0, 180)                    \
    NUMBER(roll_limit_factor_option, 10, 1, 0, 64)                    \
    NUMBER(steering_damping_option, 45, 1, 0, 100)                    \
    NUMBER(steering_strength_option, 75, 1, 0, 100)                   \
    NUMBER(max_steering_force_option, 400, 5, 0, 1000)                \
    NUMBER(direct_steering_option, 1, 0.125, 0, 1)                    \
    NUMBER(slow_damping_speed_option, 40, 1, 0, 100)                  \
    NUMBER(slow_damping_factor_option, 2, 0.25, 1, 10)                \
    NUMBER(land_damping_falloff_option, 0.25, 0.0625, 0, 0.5)         \
    NUMBER(land_damping_factor_option, 2, 0.25, 1, 3)                 \
    NUMBER(full_lock_speed_option, 10, 1, 1, 100)                     \
    NUMBER(restricted_lock_speed_option, 50, 1, 1, 100)               \
    NUMBER(restricted_lock_option, 7.5, 0.125, 0, 45)                 \
    NUMBER(auto_clutch_rpms_option, 5000, 100, 0, 5000)               \
    NUMBER(brake_torque_option, 250, 10, 0, 500)                      \
    NUMBER(rear_brake_torque_option, 250, 10, 0, 500)                 \
    NUMBER(max_dab_speed_option, 20, 1, 5, 60)                        \
    NUMBER(front_sprocket_adjustment_option, 0, 1, -2, 2)             \
    NUMBER(rear_sprocket_adjustment_option, 0, 1, -2, 2)              \
    NUMBER(fork_compression_adjustment_option, 50, 1, 0, 100)         \
    NUMBER(fork_slow_compression_adjustment_option, 50, 1, 0, 100)    \
    NUMBER(fork_rebound_adjustment_option, 50, 1, 0, 100)             \
    NUMBER(fork_slow_rebound_adjustment_option, 50, 1, 0, 100)        \
    NUMBER(fork_spring_rate_adjustment_option, 50, 1, 0, 100)         \
    NUMBER(fork_preload_adjustment_option, 50, 1, 0, 100)             \
    NUMBER(fork_oil_level_adjustment_option, 50, 1, 0, 100)           \
    NUMBER(shock_compression_adjustment_option, 50, 1, 0, 100)        \
    NUMBER(shock_slow_compression_adjustment_option, 50, 1, 0, 100)   \
    NUMBER(shock_rebound_adjustment_option, 50, 1, 0, 100)            \
    NUMBER(shock_slow_rebound_adjustment_option, 50, 1, 0, 100)       \
    NUMBER(shock_spring_rate_adjustment_option, 50, 1, 0, 100)        \
    NUMBER(shock_preload_adjustment_option, 50, 1, 0, 100)            \
    NUMBER(rider_yspring_option, 50, 1, 0, 100)                       \
    NUMBER(rider_ydamping_option, 50, 1, 0, 100)                      \
    NUMBER(rider_zspring_option, 50, 1, 0, 100)                       \
    NUMBER(rider_zdamping_option, 50, 1, 0, 100)                      \
    NUMBER(rider_mass_distribution_option, 0.33, 0.01, 0.33, 0.5)     \
    CHOICE(arcade_option, 1)                                          \
    CHOICE(front_brake_option, 1)                                     \
    CHOICE(rear_brake_option, 0)                                      \
    CHOICE(stop_wheelies_option, 0)                                   \
    CHOICE(auto_shift_option, 1)                                      \
    CHOICE(auto_dab_option, 1)                                        \
    CHOICE(auto_align_option, 1)

BIKE_SETUP_OPTIONS

const int stop_wheelies_modes[3] = {0, 3, 2};

int reverse_steering_option = 0;
int sticky_dab_option = 0;

void reset_bike_setup_options() {
#undef NUMBER
#undef CHOICE
#define NUMBER(name, value, step, lo, hi) name = SetupNumberOption{value, step, lo, hi};
#define CHOICE(name, index) name = SetupChoiceOption{index};
    BIKE_SETUP_OPTIONS
}
