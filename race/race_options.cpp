/*
 * Holds the player's choices as widget records with their defaults, and the switches a race start
 * reads. A choice stores only an index, so its readers check it against the list before using it;
 * chosen_skin does this for the four skin kinds.
 */
#include "race/race_options.h"

#include "physics/bike_definitions.h"

#define HIDDEN {-1, -1, -1, -1}

// Has no entries until a track list is attached, so selected = 0 alone does not mean that a track
// exists.
ChoiceWidget track_option = {"Track", nullptr, 0, 0, HIDDEN};
ChoiceWidget bike_option = {"Bike", bike_names, BIKE_DEFINITION_COUNT, 0, HIDDEN};
char player_name[64] = "Ivo Ruttman";
char player_number[4] = "999";
// The limit of 63 leaves one byte of player_name for the terminator, as 3 does in player_number.
TextFieldWidget name_option = {"Name", 63, player_name, 0, 1, HIDDEN};
TextFieldWidget number_option = {"Number", 3, player_number, 0, 1, HIDDEN};

// Until the skin lists are built each choice shows only its default entry.
static const char* const default_skin_names[1] = {"default"};
ChoiceWidget rider_texture_option = {"Riding Gear", default_skin_names, 1, 0, HIDDEN};
ChoiceWidget head_texture_option = {"Helmet", default_skin_names, 1, 0, HIDDEN};
ChoiceWidget bike_texture_option = {"Bike Graphics", default_skin_names, 1, 0, HIDDEN};
ChoiceWidget wheel_texture_option = {"Wheel Graphics", default_skin_names, 1, 0, HIDDEN};
// Must stay in the order of the SKIN_ enum, which indexes both this table and skin_files.
ChoiceWidget* const skin_options[SKIN_KINDS] = {&rider_texture_option, &head_texture_option,
                                                &bike_texture_option, &wheel_texture_option};
const char* const* skin_files[SKIN_KINDS];

const char* chosen_skin(int kind) {
    if (kind < 0 || kind >= SKIN_KINDS || !skin_files[kind]) return nullptr;
    const ChoiceWidget* c = skin_options[kind];
    if (c->selected < 0 || c->selected >= c->count) return nullptr;
    return skin_files[kind][c->selected];
}

void reset_race_options() {
    track_option.selected = 0;
    bike_option.selected = 0;
    set_text_field(&name_option, "Ivo Ruttman");
    set_text_field(&number_option, "999");
    for (ChoiceWidget* c : skin_options) c->selected = 0;
}

int practice_mode = 0;
int learn_lines = 0;
int force_track_reload = 0;
int telemetry_enabled = 0;
int viewed_slot = 0;
TrackCamera default_camera = {0, 0, 0, 0, 0, 0, 0, 90, 0};   // the free camera sees 90 degrees
