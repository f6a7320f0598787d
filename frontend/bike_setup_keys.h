// The bike-setup keys: the 57 settings of the player's bike (bike, rider,
// skins, stability aids, assists, brakes, gearing, fork, shock and the
// rider's mounting) as they appear in "@config" and in setup files, the
// reader and writer of one key, the Stability presets, and the setup files
// of "@setups/".
#pragma once

struct Stream;

enum { SETUP_KEY_COUNT = 57, STABILITY_ROWS = 15, STABILITY_COLUMNS = 6 };

// Sets the option named by key from the text value: 1 when key is one of
// the 57 (whether or not the value was usable), 0 otherwise.  Numbers read
// as "%f" (non-finite ones leave the option unchanged) and clamp to the
// option's range; choices select the entry of that exact name; "bike" takes
// the old names of bike_aliases, and rebuilds Bike Graphics with its
// selection back at "default".
int set_setup_key(const char* key, const char* value);
// Writes the 57 "key=value\n" lines to the Stream, in key order.
void write_setup(Stream* stream);

// The fifteen handling options' values at stability 0, 20, 40, 60, 80 and
// 100, in the order leveling, roll_damping, roll_limit_angle,
// roll_limit_factor, steering_damping, steering_strength,
// max_steering_force, direct_steering, slow_damping_speed,
// slow_damping_factor, land_damping_falloff, land_damping_factor,
// full_lock_speed, restricted_lock_speed, restricted_lock.
extern const float stability_presets[STABILITY_ROWS][STABILITY_COLUMNS];
// Sets the fifteen handling options for a whole stability 0..100 and gives
// the lower preset column used (0..4).
int apply_stability(int stability);
// The fifteen handling options, in the row order of stability_presets.
struct NumberWidget;
extern NumberWidget* const handling_options[STABILITY_ROWS];

// Bike Graphics offers the selected bike's skins again, back at "default".
void rebuild_bike_graphics();

// Setup files of "@setups/".  The name is what follows the console's
// command word: leading white space skipped, trailing white space removed,
// at most 1015 characters; "@setups/" + name must pass is_safe_data_name.
// Reading applies every known key, shows "Setup updated" (or "Error reading
// setup" when the file can't be opened or the name is refused) and gives 1
// when the file was read.
int read_setup_file(const char* name);
// Writing shows "Setup written" when the file was written; 1 then.
int write_setup_file(const char* name);
