// TEMPORARY: the few settings, bindings and calls of the configuration and
// the command line that the start-up and the main loop use, declared here
// only until their own files exist; this file and its .cpp then go.
#pragma once
#include "engine/widgets.h"
#include "physics/bike_instance.h"

struct AxisHandle;

struct ControlBinding {
    const char* label;
    const char* key_name;   // interned; NULL = none
    int key_code;           // 0 = unknown
    const char* axis_name;  // interned; NULL = none
    AxisHandle* axis;
    float lo, hi;
    WidgetRect rect;
};
struct ControlMapping {
    ControlBinding* binding;   // NULL ends the table
    int control;               // index into ControlInputs
    float scale;
    float value;
};
enum { CONTROL_MAPPING_COUNT = 12 };
extern ControlMapping binding_table[CONTROL_MAPPING_COUNT + 1];
extern ControlBinding pause_binding, step_binding, rewind_binding, skip_binding, prev_binding, next_binding,
    console_binding, screenshot_binding;

extern NumberWidget volume_option, comp_volume_option, minutes_option, laps_option, stability_option;
extern ChoiceWidget video_mode_option, record_option, skill_option, time_trial_abort_option;
extern int window_width, window_height;
extern int spy_mode;
extern const char* config_track_name;

void read_config();
void write_config();
void parse_command_line(int argc, char** argv);
void apply_stability(int value);

// The graphics options of the compatibility preset and the derived settings.
extern NumberWidget ground_detail_option, ground_texture_detail_option, model_detail_option,
    model_texture_detail_option, roost_density_option;
extern ChoiceWidget ground_texture_dim_option, ground_mipmaps_option, texture_compress_option, lens_flare_option,
    reflections_option;

struct VelkWindow;
// Every binding's key code from its key name (0 first), or its axis opened.
void resolve_bindings(VelkWindow* window);
// Lets go of the axes the bindings opened.
void release_binding_axes();
