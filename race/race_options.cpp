#include "race/race_options.h"

int track_option = 0;
char player_name[32] = "Ivo Ruttman";
char player_number[8] = "999";
int bike_option = 0;
SkinChoice riding_gear_choice, helmet_choice, bike_graphics_choice, wheel_graphics_choice;

const char* chosen_skin(const SkinChoice* choice) {
    if (!choice->values || choice->index < 0 || choice->index >= choice->count) return nullptr;
    return choice->values[choice->index];
}

int practice_mode = 0;
int learn_lines = 0;
int force_track_reload = 0;
int telemetry_enabled = 0;
int viewed_slot = 0;
TrackCamera default_camera;
