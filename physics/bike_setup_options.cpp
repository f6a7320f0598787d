// Defaults, labels and ranges of the bike-setup options the bike reads.
#include "physics/bike_setup_options.h"

// Builds the bike-setup option records from a single table of rows. The table is expanded twice:
// at file scope, where NUMBER and CHOICE define the global widgets, and again in
// reset_bike_setup_options, where the same two names assign fresh records to them. A label,
// default or range is therefore written once, and a new row is both created and reset without
// further code here. The header needs a matching extern line for other files to reach a new
// option.
const char* const no_yes_names[2] = {"No", "Yes"};
static const char* const brake_names[2] = {"Normal", "Antilock"};
// The order ties in with stop_wheelies_modes, which is indexed by the choice: entry 1, "Yes",
// gives 3 and entry 2, "Front Only", gives 2. Reorder both arrays together.
static const char* const stop_wheelies_names[3] = {"No", "Yes", "Front Only"};

// Shared by both meanings of the row macros. Its commas do no harm because it appears in their
// replacement text and is not passed to them as an argument.
#define HIDDEN {-1, -1, -1, -1}
// The replacement ends in its own semicolon, so table rows follow each other without separators.
#define NUMBER(name, label, value, step, lo, hi) NumberWidget name = {label, value, step, lo, hi, HIDDEN, 0, 0};
// The entry count comes from sizeof, so names must be a real array whose size is known here; a
// pointer would give a wrong count. The index counts from 0: front_brake_option starts at 1,
// "Antilock", and rear_brake_option at 0, "Normal".
#define CHOICE(name, label, names, index) \
    ChoiceWidget name = {label, names, (int)(sizeof names / sizeof names[0]), index, HIDDEN};
// NUMBER and CHOICE are looked up where the table is expanded, not here, which is what lets one
// list serve two purposes. Number rows give label, default, step, lowest and highest value, so the
// sprocket rows start at 0 and run from -2 to 2 in steps of 1. The backslashes join the rows into
// one line, so a // comment inside the table would swallow the rows after it.
#define BIKE_SETUP_OPTIONS                                                                                 \
    NUMBER(leveling_option, "Leveling", 20, 1, 0, 100)                                                     \
    NUMBER(roll_damping_option, "Roll Damping", 60, 1, 0, 100)                                             \
    NUMBER(roll_limit_angle_option, "Roll Limit Angle", 45, 1, 0, 180)                                     \
    NUMBER(roll_limit_factor_option, "Roll Limit Factor", 10, 1, 0, 64)                                    \
    NUMBER(steering_damping_option, "Steering Damping", 45, 1, 0, 100)                                     \
    NUMBER(steering_strength_option, "Steering Strength", 75, 1, 0, 100)                                   \
    NUMBER(max_steering_force_option, "Max Steering Force", 400, 5, 0, 1000)                               \
    NUMBER(direct_steering_option, "Direct Steering", 1, 0.125, 0, 1)                                      \
    NUMBER(slow_damping_speed_option, "Slow Damping Speed", 40, 1, 0, 100)                                 \
    NUMBER(slow_damping_factor_option, "Slow Damping Factor", 2, 0.25, 1, 10)                              \
    NUMBER(land_damping_falloff_option, "Landing Damping Falloff", 0.25, 0.0625, 0, 0.5)                   \
    NUMBER(land_damping_factor_option, "Landing Damping Factor", 2, 0.25, 1, 3)                            \
    NUMBER(full_lock_speed_option, "Full Lock Speed", 10, 1, 1, 100)                                       \
    NUMBER(restricted_lock_speed_option, "Restricted Lock Speed", 50, 1, 1, 100)                           \
    NUMBER(restricted_lock_option, "Restricted Lock Angle", 7.5, 0.125, 0, 45)                             \
    NUMBER(auto_clutch_rpms_option, "Auto Clutch RPMs", 5000, 100, 0, 5000)                                \
    NUMBER(brake_torque_option, "Braking Torque (Front)", 250, 10, 0, 500)                                 \
    NUMBER(rear_brake_torque_option, "Braking Torque (Rear)", 250, 10, 0, 500)                             \
    NUMBER(max_dab_speed_option, "Max Dab Speed (MPH)", 20, 1, 5, 60)                                      \
    NUMBER(front_sprocket_adjustment_option, "Countershaft Sprocket", 0, 1, -2, 2)                         \
    NUMBER(rear_sprocket_adjustment_option, "Rear Sprocket", 0, 1, -2, 2)                                  \
    NUMBER(fork_compression_adjustment_option, "Fork High Speed Compression Damping", 50, 1, 0, 100)       \
    NUMBER(fork_slow_compression_adjustment_option, "Fork Low Speed Compression Damping", 50, 1, 0, 100)   \
    NUMBER(fork_rebound_adjustment_option, "Fork High Speed Rebound Damping", 50, 1, 0, 100)               \
    NUMBER(fork_slow_rebound_adjustment_option, "Fork Low Speed Rebound Damping", 50, 1, 0, 100)           \
    NUMBER(fork_spring_rate_adjustment_option, "Fork Spring Rate", 50, 1, 0, 100)                          \
    NUMBER(fork_preload_adjustment_option, "Fork Preload", 50, 1, 0, 100)                                  \
    NUMBER(fork_oil_level_adjustment_option, "Fork Oil Level", 50, 1, 0, 100)                              \
    NUMBER(shock_compression_adjustment_option, "Shock High Speed Compression Damping", 50, 1, 0, 100)     \
    NUMBER(shock_slow_compression_adjustment_option, "Shock Low Speed Compression Damping", 50, 1, 0, 100) \
    NUMBER(shock_rebound_adjustment_option, "Shock High Speed Rebound Damping", 50, 1, 0, 100)             \
    NUMBER(shock_slow_rebound_adjustment_option, "Shock Low Speed Rebound Damping", 50, 1, 0, 100)         \
    NUMBER(shock_spring_rate_adjustment_option, "Shock Spring Rate", 50, 1, 0, 100)                        \
    NUMBER(shock_preload_adjustment_option, "Shock Preload", 50, 1, 0, 100)                                \
    NUMBER(rider_yspring_option, "Rider Vertical Spring", 50, 1, 0, 100)                                   \
    NUMBER(rider_ydamping_option, "Rider Vertical Damping", 50, 1, 0, 100)                                 \
    NUMBER(rider_zspring_option, "Rider Forward Spring", 50, 1, 0, 100)                                    \
    NUMBER(rider_zdamping_option, "Rider Forward Damping", 50, 1, 0, 100)                                  \
    NUMBER(rider_mass_distribution_option, "Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5)               \
    CHOICE(arcade_option, "Arcade Physics", no_yes_names, 1)                                               \
    CHOICE(front_brake_option, "Front Brake", brake_names, 1)                                              \
    CHOICE(rear_brake_option, "Rear Brake", brake_names, 0)                                                \
    CHOICE(stop_wheelies_option, "Stop Wheelies", stop_wheelies_names, 0)                                  \
    CHOICE(auto_shift_option, "Automatic Shifting", no_yes_names, 1)                                       \
    CHOICE(auto_dab_option, "Dab When Stopped", no_yes_names, 1)                                           \
    CHOICE(auto_align_option, "Realign After Fall", no_yes_names, 1)                                       \
    CHOICE(sticky_dab_option, "Sticky Sit/Dab", no_yes_names, 0)                                           \
    CHOICE(reverse_steering_option, "Reversed Steering", no_yes_names, 1)

// First expansion: each row becomes a global definition that satisfies its extern declaration in
// the header.
BIKE_SETUP_OPTIONS

const int stop_wheelies_modes[3] = {0, 3, 2};

// Works by giving the row macros a second meaning and expanding the table again inside the
// function. Whole records are overwritten, so the label, range and remaining fields go back to
// their starting state along with the value. The objects stay where they are, so pointers to them
// remain valid.
void reset_bike_setup_options() {
#undef NUMBER
#undef CHOICE
// The old macro has to be undefined first, because a redefinition with a different body is an
// error. The assigning form stays in force to the end of the file, so any global built from these
// macros must be defined above this function.
#define NUMBER(name, label, value, step, lo, hi) name = NumberWidget{label, value, step, lo, hi, HIDDEN, 0, 0};
#define CHOICE(name, label, names, index) \
    name = ChoiceWidget{label, names, (int)(sizeof names / sizeof names[0]), index, HIDDEN};
    // Second expansion: the rows are now assignments to the existing globals.
    BIKE_SETUP_OPTIONS
}
