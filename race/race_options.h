// The player's choices and the switches that a race start reads.  The menus
// and the configuration file above write them; the defaults are a fresh
// configuration's.
#pragma once
#include "track/lighting_cameras.h"

extern int track_option;            // index into track_folders
extern char player_name[32];        // "Name", default "Ivo Ruttman"
extern char player_number[8];       // "Number", default "999"
extern int bike_option;             // index into bike_names of the Bike choice (default "450sxf(2016)")
// Riding Gear, Helmet, Bike Graphics and Wheel Graphics: the chosen value of
// each (an index into its value list; an index outside it means the default
// skin), with the value lists the front end builds.  Empty lists headless.
struct SkinChoice {
    int index;
    const char* const* values;      // file names, NULL = none
    int count;
};
extern SkinChoice riding_gear_choice, helmet_choice, bike_graphics_choice, wheel_graphics_choice;
// The skin file of a choice, or NULL for the default skin.
const char* chosen_skin(const SkinChoice* choice);

extern int practice_mode;           // every robot rides as "tester"
extern int learn_lines;             // --learn: learned lines are saved
extern int force_track_reload;      // the next start loads the track again
extern int telemetry_enabled;
extern int viewed_slot;             // the rider the views follow
// The trackside camera race start puts 5 ft above the viewed rider.
extern TrackCamera default_camera;
