// The 57 bike-setup keys: reading and writing one key, the Stability
// presets and the setup files of "@setups/".
#include "frontend/bike_setup_keys.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/streams.h"
#include "frontend/choice_lists.h"
#include "frontend/config_file.h"
#include "frontend/option_records.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/race_options.h"

namespace {

// The kind decides which widget type the void pointer of a SetupKey is cast back to, so a wrong
// kind would misread the option's memory.
enum SetupKind { SETUP_CHOICE, SETUP_NUMBER, SETUP_TEXT };

struct SetupKey {
    // Compared with strcmp, so a key matches only in its exact spelling and case.
    const char* key;
    SetupKind kind;
    void* option;   // ChoiceWidget, NumberWidget or TextFieldWidget
};

// Each macro builds the key text and the variable name from one word: C(bike) becomes {"bike",
// SETUP_CHOICE, &bike_option}.
#define C(name) {#name, SETUP_CHOICE, &name##_option}
#define N(name) {#name, SETUP_NUMBER, &name##_option}
#define T(name) {#name, SETUP_TEXT, &name##_option}
// The order matters, because write_setup emits lines in it and setting some keys overwrites
// others. bike has to precede bike_texture, since setting the bike puts Bike Graphics back at its
// first entry, and stability has to precede the fifteen handling keys, since it replaces them all
// with presets. A file read back in this order ends with its own skin and handling values.
const SetupKey setup_keys[SETUP_KEY_COUNT] = {
    C(bike), T(name), T(number), C(rider_texture), C(head_texture), C(bike_texture), C(wheel_texture),
    N(stability), N(leveling), N(roll_damping), N(roll_limit_angle), N(roll_limit_factor),
    N(steering_damping), N(steering_strength), N(max_steering_force), N(direct_steering),
    N(slow_damping_speed), N(slow_damping_factor), N(land_damping_falloff), N(land_damping_factor),
    N(full_lock_speed), N(restricted_lock_speed), N(restricted_lock), C(arcade), C(front_brake),
    C(rear_brake), C(stop_wheelies), C(auto_shift), C(auto_dab), C(auto_align), C(sticky_dab),
    C(reverse_steering), C(lean_indicator), N(auto_clutch_rpms), N(brake_torque), N(rear_brake_torque),
    N(max_dab_speed), N(front_sprocket_adjustment), N(rear_sprocket_adjustment),
    N(fork_compression_adjustment), N(fork_slow_compression_adjustment), N(fork_rebound_adjustment),
    N(fork_slow_rebound_adjustment), N(fork_spring_rate_adjustment), N(fork_preload_adjustment),
    N(fork_oil_level_adjustment), N(shock_compression_adjustment), N(shock_slow_compression_adjustment),
    N(shock_rebound_adjustment), N(shock_slow_rebound_adjustment), N(shock_spring_rate_adjustment),
    N(shock_preload_adjustment), N(rider_yspring), N(rider_ydamping), N(rider_zspring), N(rider_zdamping),
    N(rider_mass_distribution),
};
#undef C
#undef N
#undef T

}  // namespace

// apply_stability pairs entry i with stability_presets[i], and the Advanced Stability menu pairs
// it with its setter table and row i + 1. An entry that moves has to move in all of them.
NumberWidget* const handling_options[STABILITY_ROWS] = {
    &leveling_option, &roll_damping_option, &roll_limit_angle_option, &roll_limit_factor_option,
    &steering_damping_option, &steering_strength_option, &max_steering_force_option, &direct_steering_option,
    &slow_damping_speed_option, &slow_damping_factor_option, &land_damping_falloff_option,
    &land_damping_factor_option, &full_lock_speed_option, &restricted_lock_speed_option,
    &restricted_lock_option,
};

void rebuild_bike_graphics() {
    // A selection outside the definitions gives a null prefix instead of an index past the prefix
    // table.
    int bike = bike_option.selected;
    const char* prefix = bike >= 0 && bike < BIKE_DEFINITION_COUNT ? bike_texture_prefixes[bike] : nullptr;
    build_variant_choice(VARIANT_BIKE_GRAPHICS, prefix, &bike_texture_option);
    // Fetched again after the rebuild, so that skin_files matches the new choice entries.
    skin_files[SKIN_BIKE] = grow_array_items<const char*>(&variant_lists[VARIANT_BIKE_GRAPHICS].values);
    bike_texture_option.selected = 0;
}

// The two angle rows are in degrees. Rows that look like switches are blended too: direct_steering
// falls from 1 at stability 80 to 0 at 100, so 90 gives 0.5.
const float stability_presets[STABILITY_ROWS][STABILITY_COLUMNS] = {
    {20, 20, 20, 20, 20, 20},           // leveling
    {40, 50, 60, 70, 75, 80},           // roll_damping
    {90, 45, 45, 40, 35, 35},           // roll_limit_angle
    {0, 5, 10, 32, 32, 32},             // roll_limit_factor
    {45, 45, 45, 45, 45, 45},           // steering_damping
    {75, 75, 75, 75, 75, 75},           // steering_strength
    {400, 400, 400, 400, 400, 400},     // max_steering_force
    {1, 1, 1, 1, 1, 0},                 // direct_steering
    {40, 40, 40, 40, 40, 40},           // slow_damping_speed
    {1, 1, 1.5f, 2, 2, 2},              // slow_damping_factor
    {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f},  // land_damping_falloff
    {1, 1.5f, 2, 2, 2, 2},              // land_damping_factor
    {10, 10, 10, 10, 10, 10},           // full_lock_speed
    {50, 50, 50, 50, 50, 50},           // restricted_lock_speed
    {45, 15, 10, 5, 5, 5},              // restricted_lock
};

// Spreads 0..100 over the preset columns, one per 20, and blends linearly between neighbours.
// Stability 50 gives s = 2.5, c = 2 and f = 0.5, so roll_damping becomes 60 + (70 - 60) * 0.5 =
// 65. Only the option widgets change here; the caller hands them to a bike.
int apply_stability(int stability) {
    float s = (float)((long double)stability * 5 * 0.01L);
    if (!(s >= 0)) s = 0;
    if (s > 5) s = 5;
    int c = (int)floorf(s);
    // At stability 100 s is 5; holding c at 4 makes f = 1, which yields the last column without
    // reading t[6].
    if (c > 4) c = 4;
    float f = s - (float)c;
    for (int row = 0; row < STABILITY_ROWS; row++) {
        const float* t = stability_presets[row];
        handling_options[row]->value = t[c] + (t[c + 1] - t[c]) * f;
    }
    return c;
}

int set_setup_key(const char* key, const char* value) {
    for (const SetupKey& k : setup_keys) {
        if (strcmp(k.key, key) != 0) continue;
        // Tested before the kind, because bike is also a SETUP_CHOICE but needs its old names
        // translated and its skin list rebuilt.
        if (k.option == &bike_option) {
            set_choice_by_name(&bike_option, alias_bike_name(value));
            rebuild_bike_graphics();
        } else if (k.kind == SETUP_CHOICE) {
            set_choice_by_name((ChoiceWidget*)k.option, value);
        } else if (k.kind == SETUP_TEXT) {
            set_text_field((TextFieldWidget*)k.option, value);
        } else {
            set_number_from_text((NumberWidget*)k.option, value);
            // The presets use the whole part only; the option itself keeps any fraction.
            if (k.option == &stability_option) apply_stability(truncate_to_int(stability_option.value));
        }
        return 1;
    }
    return 0;
}

void write_setup(Stream* s) {
    for (const SetupKey& k : setup_keys) {
        if (k.kind == SETUP_NUMBER) {
            print_formatted(s, "%s=%f\n", k.key, ((const NumberWidget*)k.option)->value);
        } else if (k.kind == SETUP_TEXT) {
            print_formatted(s, "%s=%s\n", k.key, ((const TextFieldWidget*)k.option)->buffer);
        } else {
            const ChoiceWidget* c = (const ChoiceWidget*)k.option;
            // A choice without names, or with a selection out of range, is written with an empty
            // value, so its line still appears.
            const char* name = c->names && c->selected >= 0 && c->selected < c->count ? c->names[c->selected] : "";
            print_formatted(s, "%s=%s\n", k.key, name ? name : "");
        }
    }
}

// "@setups/" and the name: leading and trailing white space dropped, at
// most 1015 characters of it.
static void setup_path(const char* name, char path[1024]) {
    while (isspace((unsigned char)*name)) name++;
    // The 8 characters of the prefix, 1015 of the name and the terminator fill the 1024 bytes
    // exactly.
    snprintf(path, 1024, "@setups/%.1015s", name);
    // Trimming stops at length 8, so a blank name leaves "@setups/" itself intact.
    size_t n = strlen(path);
    while (n > 8 && isspace((unsigned char)path[n - 1])) path[--n] = 0;
}

// Drops the result, so unknown keys in a file are skipped without a message.
static void apply_setup_line(const char* key, const char* value) { set_setup_key(key, value); }

int read_setup_file(const char* name) {
    char path[1024];
    setup_path(name, path);
    // The name is checked first, so a refused one is never opened and takes the same error branch
    // as a missing file.
    Stream* s = is_safe_data_name(path) ? open_stream(path, "rb") : nullptr;
    if (s) {
        read_setting_lines(s, apply_setup_line);
        close_stream(s);
        show_message("Setup updated");
    } else {
        show_message("Error reading setup");
    }
    player_info_changed = 1;
    // The range test has to come first, as viewed_slot indexes both arrays.
    if (viewed_slot >= 0 && viewed_slot < MAX_RIDERS && rider_kinds[viewed_slot] == SLOT_LOCAL &&
        riders[viewed_slot])
        apply_bike_setup(riders[viewed_slot]);
    return s != nullptr;
}

int write_setup_file(const char* name) {
    char path[1024];
    setup_path(name, path);
    if (!check_outside_name(path)) return 0;
    Stream* s = open_stream(path, "wb");
    if (!s) return 0;
    write_setup(s);
    // A failed close counts as a failed write, so the success message waits for it.
    if (!close_stream(s)) return 0;
    show_message("Setup written");
    return 1;
}
