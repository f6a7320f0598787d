// Defaults, labels and ranges of the front end's option records, the
// graphics presets and the working values derived from them.
#include "frontend/option_records.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "frontend/bindings.h"
#include "frontend/config_file.h"
#include "physics/bike_setup_options.h"
#include "physics/roost.h"
#include "race/race_options.h"
#include "track/track_settings.h"

#define HIDDEN {-1, -1, -1, -1}
// Works on real arrays only; given a pointer it would divide the pointer's size and yield a wrong
// count.
#define COUNT(names) (int)(sizeof names / sizeof names[0])

static const char* const skill_names[3] = {"Novice", "Amateur", "Expert"};
// The position of a name is the slot kind that New Race copies into next_lineup, so reordering
// these would change what a gate starts with.
static const char* const gate_names[5] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
static const char* const playback_names[2] = {"Playback Only", "Race Against"};
// Entry i must stand for 32 << i, which is how derive_graphics_settings turns the choice into a
// size. A seventh name would also need the range test there widened.
static const char* const dim_names[6] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
// The index is handed on unchanged as texture_compress_mode, so the order matters here too.
static const char* const compress_names[3] = {"No", "Yes", "Always"};
// Until the video-mode list is built the choice holds its two fixed entries.
static const char* const fixed_video_modes[2] = {"Default Fullscreen", "Windowed"};
static const char* const gate_labels[GATE_COUNT] = {
    "Gate 1",  "Gate 2",  "Gate 3",  "Gate 4",  "Gate 5",  "Gate 6",  "Gate 7",  "Gate 8",  "Gate 9",  "Gate 10",
    "Gate 11", "Gate 12", "Gate 13", "Gate 14", "Gate 15", "Gate 16", "Gate 17", "Gate 18", "Gate 19", "Gate 20",
    "Gate 21", "Gate 22", "Gate 23", "Gate 24", "Gate 25", "Gate 26", "Gate 27", "Gate 28", "Gate 29", "Gate 30",
    "Gate 31", "Gate 32", "Gate 33", "Gate 34", "Gate 35", "Gate 36", "Gate 37", "Gate 38", "Gate 39", "Gate 40"};

int window_width, window_height, show_fps, show_race_time, show_ping, show_render_stats, spy_mode;
const char* config_track_name;
int billboard_lookahead;
float hud_map_scale;
// One byte more than the 127 characters the Server field accepts, for the terminator.
char server_name_text[128];
const char* const default_server_name = "localhost";
char server_name_history[SERVER_HISTORY_LINES][SERVER_HISTORY_LENGTH + 1];
// Has no initialiser because its labels and kinds depend on the gate; reset_front_end_records
// fills it.
ChoiceWidget slot_options[GATE_COUNT];

// NUMBER and CHOICE are defined twice. In this first form they define the global records; inside
// reset_front_end_records they become assignments to them.
#define NUMBER(name, label, value, step, lo, hi) NumberWidget name = {label, value, step, lo, hi, HIDDEN, 0, 0};
#define CHOICE(name, label, names, index) ChoiceWidget name = {label, names, COUNT(names), index, HIDDEN};
// The single list of defaults, expanded once to create the records and once to reset them, so a
// new option is added here only. The macros inside are resolved where the list is used, which is
// why redefining them later changes its meaning. The numbers of a NUMBER are value, step, lowest
// and highest.
#define FRONT_END_OPTIONS                                                                   \
    CHOICE(record_option, "Record Demo", no_yes_names, 0)                                   \
    CHOICE(skill_option, "Robot Skill", skill_names, 0)                                     \
    NUMBER(minutes_option, "Minutes", 0, 1, 0, 60)                                          \
    NUMBER(laps_option, "Laps", 5, 1, 0, 50)                                                \
    NUMBER(ghost_fade_distance_option, "Ghost Fade Distance", 10, 1, 0, 40)                 \
    CHOICE(time_trial_abort_option, "Backing Up Aborts Attempt", no_yes_names, 1)           \
    CHOICE(playback_mode_option, "Playback Mode", playback_names, 0)                        \
    CHOICE(hide_rider_option, "Hide 1st Person Rider", no_yes_names, 0)                     \
    CHOICE(rigid_camera_option, "Rigid 3rd person camera", no_yes_names, 0)                 \
    NUMBER(fov_option, "Field Of View", 110, 1, 10, 170)                                    \
    NUMBER(first_person_height_option, "1st Person Height", 0, 0.03125, 0, 1)               \
    NUMBER(first_person_angle_option, "1st Person Angle", 0, 1, 0, 40)                      \
    NUMBER(third_person_height_option, "3rd Person Height", 5, 1, 0, 20)                    \
    NUMBER(third_person_distance_option, "3rd Person Distance", 10, 1, 5, 40)               \
    NUMBER(volume_option, "Volume", 10, 1, 0, 10)                                           \
    NUMBER(comp_volume_option, "Competitor Volume", 8, 1, 0, 10)                            \
    NUMBER(ground_detail_option, "Ground Geometric Detail", 50, 1, 0, 100)                  \
    NUMBER(ground_texture_detail_option, "Ground Texture Levels", 9, 1, 0, 10)              \
    CHOICE(ground_texture_dim_option, "Ground Texture Resolution", dim_names, 2)            \
    CHOICE(ground_mipmaps_option, "Enable Ground Mipmaps", no_yes_names, 1)                 \
    CHOICE(texture_compress_option, "Compress Textures", compress_names, 1)                 \
    CHOICE(use_shader_option, "Use Shader Programs", no_yes_names, 1)                       \
    NUMBER(model_detail_option, "Model Geometric Detail", 50, 1, 0, 100)                    \
    NUMBER(model_texture_detail_option, "Model Texture Detail", 9, 1, 0, 10)                \
    NUMBER(roost_density_option, "Roost Density", 250, 10, 0, 1000)                         \
    CHOICE(lens_flare_option, "Enable Lens Flares", no_yes_names, 1)                        \
    CHOICE(reflections_option, "Enable Reflections", no_yes_names, 1)                       \
    NUMBER(stability_option, "Stability", 100, 1, 0, 100)                                   \
    CHOICE(lean_indicator_option, "Lean Indicator", no_yes_names, 1)

FRONT_END_OPTIONS
ChoiceWidget video_mode_option = {"Video Mode", fixed_video_modes, 2, 0, HIDDEN};
TextFieldWidget server_name_option = {"Server", 127, server_name_text, 0, 1, HIDDEN};

// Each line is one preset in the field order of GraphicsPreset. The second, for example, reads:
// ground detail 50, texture levels 7, dimension index 1 (64x64), mipmaps on, compression "Yes",
// render_texture 2, shaders off, model detail 25, model texture detail 7, then no roost, flares or
// reflections.
const GraphicsPreset graphics_presets[GRAPHICS_PRESET_COUNT] = {
    {70, 9, 1, 1, 0, 0, 1, 50, 9, 1000, 1, 1},
    {50, 7, 1, 1, 1, 2, 0, 25, 7, 0, 0, 0},
    {70, 9, 2, 1, 1, 4, 1, 50, 9, 1000, 1, 1},
    {90, 10, 3, 1, 0, 4, 1, 75, 10, 1000, 1, 1},
};

void apply_graphics_preset(int column) {
    // An unknown column leaves the options as they are.
    if (column < 0 || column >= GRAPHICS_PRESET_COUNT) return;
    const GraphicsPreset& p = graphics_presets[column];
    // Only the option records change here; terrain_detail, lod_scale and the other working values
    // follow when derive_graphics_settings next runs.
    ground_detail_option.value = p.ground_detail;
    ground_texture_detail_option.value = p.ground_texture_detail;
    ground_texture_dim_option.selected = p.ground_texture_dim;
    ground_mipmaps_option.selected = p.ground_mipmaps;
    texture_compress_option.selected = p.texture_compress;
    render_texture_option.selected = p.render_texture;
    use_shader_option.selected = p.use_shader;
    model_detail_option.value = p.model_detail;
    model_texture_detail_option.value = p.model_texture_detail;
    roost_density_option.value = p.roost_density;
    lens_flare_option.selected = p.lens_flare;
    reflections_option.selected = p.reflections;
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

void derive_graphics_settings() {
    // The relation is inverse: detail 50 gives 0.0025 and detail 100 gives 0.00125.
    terrain_detail = (float)(0.125 / ground_detail_option.value);
    // A higher setting means a lower level: the default 9 gives level 1, and 10 gives 0.
    ground_texture_level = truncate_to_int(clampd(10 - ground_texture_detail_option.value, 0, 10));
    int dim = ground_texture_dim_option.selected;
    // Index 2 gives 32 << 2 = 128. An index outside the six entries falls back to 32, which also
    // keeps the shift count valid.
    ground_texture_size = 32 << (dim >= 0 && dim < 6 ? dim : 0);
    // Detail 50 gives s = 1. Below that the scale is cubed and climbs quickly: detail 25 gives 1.5
    // and so 3.375, detail 0 gives 2 and so 8. Above 50 it falls in a straight line to 0 at 100.
    // Both branches meet at 1, so there is no jump.
    double s = clampd(100 - model_detail_option.value, 0, 100) * 0.02;
    lod_scale = (float)(s > 1 ? s * s * s : s);
    // Runs from 50 at detail 10 or less down to 0 at detail 30 or more; detail 25 gives 50 - 50 *
    // 0.75 = 12.5.
    lod_bias = (float)(50 - 50 * clampd((model_detail_option.value - 10) * 0.05, 0, 1));
    texture_mip_drop = truncate_to_int(clampd(10 - model_texture_detail_option.value, 0, 10));
    texture_compress_mode = texture_compress_option.selected;
    roost_frequency = truncate_to_int(roost_density_option.value);
    reflections_enabled = reflections_option.selected;
}

// Assigns whole records, so label, range and rectangle are restored along with the value.
// video_mode_option is the exception: only its selection goes back to 0, which keeps a mode list
// built at start-up.
static void reset_front_end_records() {
#undef NUMBER
#undef CHOICE
#define NUMBER(name, label, value, step, lo, hi) name = NumberWidget{label, value, step, lo, hi, HIDDEN, 0, 0};
#define CHOICE(name, label, names, index) name = ChoiceWidget{label, names, COUNT(names), index, HIDDEN};
    FRONT_END_OPTIONS
    video_mode_option.selected = 0;
    set_text_field(&server_name_option, default_server_name);
    for (int i = 0; i < GATE_COUNT; i++) {
        // Index 19 is Gate 20, the player. Gates 18, 19, 21, 22 and 23 around it get robots, and
        // the remaining gates stay empty.
        int kind = i == 19 ? 1 : (i == 17 || i == 18 || i == 20 || i == 21 || i == 22) ? 2 : 0;
        slot_options[i] = ChoiceWidget{gate_labels[i], gate_names, COUNT(gate_names), kind, HIDDEN};
    }
    // Zeroed lines are empty strings, which count as no server.
    memset(server_name_history, 0, sizeof server_name_history);
    window_width = 640;
    window_height = 480;
    show_fps = 0;
    show_race_time = 0;
    show_ping = 1;
    show_render_stats = 0;
    spy_mode = 0;
    config_track_name = "bramblecut";
    billboard_lookahead = 8;
    message_line_limit = 5;
    demo_backup_count = 0;
    hud_map_scale = 1.0f;
}

// The records whose defaults need code (the gates, the Server text and the
// plain settings) get them before main runs.
[[maybe_unused]] static int front_end_defaults = (reset_front_end_records(), 1);

// Working values are not derived here; a caller that wants the renderer to follow the defaults has
// to run derive_graphics_settings afterwards.
void reset_option_records() {
    reset_front_end_records();
    reset_race_options();
    reset_bike_setup_options();
    // Set by hand because this record belongs to the track settings and is not in
    // FRONT_END_OPTIONS.
    render_texture_option.selected = 2;
    reset_bindings();
}
