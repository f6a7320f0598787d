// The player's choices and the switches that a race start reads.  The
// choices are option records (the widget records the menus draw and edit);
// the menus, the configuration file, setup files and the command line above
// write them.  The defaults are a fresh configuration's.
#pragma once
#include "engine/widgets.h"
#include "track/lighting_cameras.h"

// "Track": entry names are the sorted display names of track_folders (the
// start-up's track list points the record at them); the race takes
// track_folders[selected].
extern ChoiceWidget track_option;
// "Bike": the 55 bike_names; default "450sxf(2016)".
extern ChoiceWidget bike_option;
// "Name" (at most 63 characters, default "Ivo Ruttman") and "Number" (at most
// 3, default "999"); their texts are player_name and player_number.
extern TextFieldWidget name_option;
extern TextFieldWidget number_option;
extern char player_name[64];
extern char player_number[4];

// "Riding Gear", "Helmet", "Bike Graphics" and "Wheel Graphics".  Entry 0 is
// "default" (the model's own skin).  skin_files holds, parallel to each
// choice's entry names, the skin image behind every entry (entry 0 NULL);
// the skin-list builder points a choice's names and its files at the lists
// it builds.  Headless both stay empty.
enum { SKIN_RIDER, SKIN_HEAD, SKIN_BIKE, SKIN_WHEEL, SKIN_KINDS };
extern ChoiceWidget rider_texture_option;
extern ChoiceWidget head_texture_option;
extern ChoiceWidget bike_texture_option;
extern ChoiceWidget wheel_texture_option;
extern ChoiceWidget* const skin_options[SKIN_KINDS];
extern const char* const* skin_files[SKIN_KINDS];
// The skin file chosen for a kind, or NULL for the default skin (also for
// a selection outside the list).
const char* chosen_skin(int kind);
// Puts the options above back to their defaults (the track list and skin
// lists are kept).
void reset_race_options();

extern int practice_mode;           // --practice: every robot rides as "tester"
extern int learn_lines;             // --learn: learned lines are saved
extern int force_track_reload;      // the next start loads the track again
extern int telemetry_enabled;
extern int viewed_slot;             // the rider the views follow
// The trackside camera race start puts 5 ft above the viewed rider.
extern TrackCamera default_camera;
