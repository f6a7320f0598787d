// TEMPORARY: stand-ins until the configuration and command line land.
#include "frontend/pending_options.h"

#include "platform/velk.h"

// Starts with neither a key name nor an axis name, the state in which resolve_bindings fills in a
// default key; the range is 0 to 1.
static ControlBinding binding(const char* label) { return ControlBinding{label, nullptr, 0, nullptr, nullptr, 0, 1, {-1, -1, -1, -1}}; }
// Static, since other files reach these twelve through binding_table; the eight after them are
// external because the header declares them by name.
static ControlBinding left_binding = binding("Left"), right_binding = binding("Right"),
                      throttle_binding = binding("Throttle"), front_brake_binding = binding("Front Brake"),
                      rear_brake_binding = binding("Rear Brake"), upshift_binding = binding("Upshift"),
                      downshift_binding = binding("Downshift"), clutch_binding = binding("Clutch"),
                      dab_binding = binding("Sit/Dab"), back_up_binding = binding("Back up"),
                      lean_forward_binding = binding("Lean Forward"), lean_backward_binding = binding("Lean Backward");
ControlBinding pause_binding = binding("Pause"), step_binding = binding("Step"), rewind_binding = binding("Rewind"),
               skip_binding = binding("Skip"), prev_binding = binding("Previous Bike"),
               next_binding = binding("Next Bike"), console_binding = binding("Chat"),
               screenshot_binding = binding("Screenshot");
// Opposite actions share one control with opposite scales: Left has scale 1 on control 0 and Right
// -1, and the shifts on control 4 and the leans on control 8 pair up the same way. Twelve bindings
// thus drive controls 0 to 8. The null row must stay last, as it ends the table.
ControlMapping binding_table[CONTROL_MAPPING_COUNT + 1] = {
    {&left_binding, 0, 1, 0},          {&right_binding, 0, -1, 0},        {&throttle_binding, 1, 1, 0},
    {&front_brake_binding, 2, 1, 0},   {&rear_brake_binding, 3, 1, 0},    {&upshift_binding, 4, 1, 0},
    {&downshift_binding, 4, -1, 0},    {&clutch_binding, 5, 1, 0},        {&dab_binding, 6, 1, 0},
    {&back_up_binding, 7, 1, 0},       {&lean_forward_binding, 8, -1, 0}, {&lean_backward_binding, 8, 1, 0},
    {nullptr, 0, 0, 0},
};
NumberWidget volume_option = {"Volume", 10, 1, 0, 10, {-1, -1, -1, -1}, 0, 0};
NumberWidget comp_volume_option = {"Competitor Volume", 8, 1, 0, 10, {-1, -1, -1, -1}, 0, 0};
NumberWidget minutes_option = {"Minutes", 0, 1, 0, 60, {-1, -1, -1, -1}, 0, 0};
NumberWidget laps_option = {"Laps", 5, 1, 0, 50, {-1, -1, -1, -1}, 0, 0};
NumberWidget stability_option = {"Stability", 0, 1, 0, 10, {-1, -1, -1, -1}, 0, 0};
ChoiceWidget video_mode_option = {"Video Mode", nullptr, 0, 0, {-1, -1, -1, -1}};
ChoiceWidget record_option = {"Record Demo", nullptr, 2, 0, {-1, -1, -1, -1}};
ChoiceWidget skill_option = {"Robot Skill", nullptr, 3, 0, {-1, -1, -1, -1}};
ChoiceWidget time_trial_abort_option = {"Backing Up Aborts Attempt", nullptr, 2, 1, {-1, -1, -1, -1}};
int window_width = 640, window_height = 480;
int spy_mode = 0;
const char* config_track_name = "bramblecut";

// With empty bodies the settings keep the values given here unless other code changes them, and
// parse_command_line ignores its arguments.
void read_config() {}
void write_config() {}
void parse_command_line(int, char**) {}
void apply_stability(int) {}

NumberWidget ground_detail_option = {"Ground Geometric Detail", 50, 1, 0, 100, {-1, -1, -1, -1}, 0, 0};
NumberWidget ground_texture_detail_option = {"Ground Texture Levels", 9, 1, 0, 10, {-1, -1, -1, -1}, 0, 0};
NumberWidget model_detail_option = {"Model Geometric Detail", 50, 1, 0, 100, {-1, -1, -1, -1}, 0, 0};
NumberWidget model_texture_detail_option = {"Model Texture Detail", 9, 1, 0, 10, {-1, -1, -1, -1}, 0, 0};
NumberWidget roost_density_option = {"Roost Density", 1000, 1, 0, 1000, {-1, -1, -1, -1}, 0, 0};
ChoiceWidget ground_texture_dim_option = {"Ground Texture Resolution", nullptr, 4, 1, {-1, -1, -1, -1}};
ChoiceWidget ground_mipmaps_option = {"Enable Ground Mipmaps", nullptr, 2, 1, {-1, -1, -1, -1}};
ChoiceWidget texture_compress_option = {"Compress Textures", nullptr, 3, 0, {-1, -1, -1, -1}};
ChoiceWidget lens_flare_option = {"Enable Lens Flares", nullptr, 2, 1, {-1, -1, -1, -1}};
ChoiceWidget reflections_option = {"Enable Reflections", nullptr, 2, 1, {-1, -1, -1, -1}};

// Matched by index with default_keys, so both lists must change together: entry 3 is left_binding
// with "left", entry 12 pause_binding with "pause". The order is not that of binding_table.
static ControlBinding* const all_bindings[] = {
    &throttle_binding, &front_brake_binding, &rear_brake_binding, &left_binding,     &right_binding,
    &clutch_binding,   &upshift_binding,     &downshift_binding,  &dab_binding,      &back_up_binding,
    &lean_forward_binding, &lean_backward_binding, &pause_binding, &step_binding,   &rewind_binding,
    &skip_binding,     &prev_binding,        &next_binding,       &console_binding,  &screenshot_binding,
};
static const char* const default_keys[] = {"x", "c", "v", "left", "right", "z", "up", "down", "right ctrl", "b",
                                           "n", "m", "pause", ".", "\\", "/", "[", "]", "t", "s"};

// A key name wins over an axis name: with both set, the axis isn't opened. Call
// release_binding_axes before resolving again, because a stored handle is overwritten here without
// being released.
void resolve_bindings(VelkWindow* window) {
    // The 20 is the length of both lists; a binding added to them is passed over until this is
    // raised too.
    for (int i = 0; i < 20; i++) {
        ControlBinding* b = all_bindings[i];
        // A control that has just an axis name gets no default key, which would win over the axis
        // below.
        if (!b->key_name && !b->axis_name) b->key_name = default_keys[i];
        // Cleared first so that a binding that now goes by its axis doesn't keep the code of an
        // earlier key.
        b->key_code = 0;
        if (b->key_name)
            velk_key_code(window, &b->key_code, b->key_name);
        else if (b->axis_name)
            b->axis = velk_axis_open(window, b->axis_name);
    }
}

// Each handle is cleared after its release, so a second call releases nothing twice. The axis
// names stay, and resolve_bindings can open them again.
void release_binding_axes() {
    for (ControlBinding* b : all_bindings) {
        if (b->axis) velk_axis_release(b->axis);
        b->axis = nullptr;
    }
}
