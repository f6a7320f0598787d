/*
 * Handles keys and drawing for three linked screens: Bike Setup, Suspension and Gearing, and
 * Advanced Stability. The shared menu_row selects the row, and tables indexed by row number tie it
 * to an option widget, its hit rectangle and, where needed, the call that passes its value on. A
 * key handler first moves the row, then lets the widget take the key, then updates the local
 * rider's bike if there is one. The drawing functions read the same widgets and highlight
 * menu_row. Because the tables are matched by position alone, a row added or moved in one has to
 * change in the others.
 */
#include "frontend/bike_setup_menus.h"

#include <stdio.h>

#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/choice_lists.h"
#include "frontend/menu_chooser.h"
#include "frontend/menu_rows.h"
#include "frontend/menu_screens.h"
#include "frontend/option_records.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "physics/server_flags.h"
#include "race/online_state.h"
#include "race/race_options.h"

// Null when the viewed slot is out of range or not a local rider, and also when the slot holds no
// bike, so callers test the result before use. The range test precedes the array reads.
BikeInstance* local_rider_bike() {
    if (viewed_slot < 0 || viewed_slot >= MAX_RIDERS || rider_kinds[viewed_slot] != SLOT_LOCAL) return nullptr;
    return riders[viewed_slot];
}

// Callback of the bike chooser. Picking the current bike again does nothing, which keeps the
// chosen Bike Graphics; rebuild_bike_graphics would put it back at the first entry.
void bike_choice_picked(int index) {
    if (index == bike_option.selected || index < 0 || index >= bike_option.count) return;
    bike_option.selected = index;
    rebuild_bike_graphics();
    player_info_changed = 1;
}

// ---- Bike Setup ----------------------------------------------------------------

static ButtonWidget setup_buttons[] = {
    {"Back to Main Menu", {}},       {"Suspension and Gearing", {}}, {"Advanced Stability Setup", {}},
    {"Back to Bike Setup Menu", {}}, {"Back to Bike Setup Menu", {}},
};
// Indices into setup_buttons. The two Back buttons share a caption but are separate entries, so
// each screen has its own rectangle.
enum { SUSPENSION_BACK = 3, STABILITY_BACK = 4 };

// Row numbers of bike_setup_rows that the key handler and the drawing rely on; they have to follow
// any change to that table.
enum {
    ROW_BIKE = 3, ROW_NAME = 4, ROW_NUMBER = 5, ROW_RIDING_GEAR = 6, ROW_WHEEL_GRAPHICS = 9, ROW_STABILITY = 10,
    ROW_FIRST_AID = 15
};

// The position is the row number: 0 to 2 are buttons, 3 to 9 the bike, rider and skins, 10 to 14
// numbers, 15 to 24 riding aids. bike_setup_hit_list, the row constants and the cases of
// push_riding_aid use the same numbering.
static const MenuRow bike_setup_rows[BIKE_SETUP_LAST_ROW + 1] = {
    button_row(&setup_buttons[0]),       button_row(&setup_buttons[1]),
    button_row(&setup_buttons[2]),       choice_row(&bike_option),
    text_row(&name_option),              text_row(&number_option),
    choice_row(&rider_texture_option),   choice_row(&head_texture_option),
    choice_row(&bike_texture_option),    choice_row(&wheel_texture_option),
    number_row(&stability_option),       number_row(&auto_clutch_rpms_option),
    number_row(&brake_torque_option),    number_row(&rear_brake_torque_option),
    number_row(&max_dab_speed_option),   choice_row(&arcade_option),
    choice_row(&front_brake_option),     choice_row(&rear_brake_option),
    choice_row(&stop_wheelies_option),   choice_row(&auto_shift_option),
    choice_row(&auto_dab_option),        choice_row(&sticky_dab_option),
    choice_row(&auto_align_option),      choice_row(&reverse_steering_option),
    choice_row(&lean_indicator_option),
};

// Indexed by row - ROW_BIKE, so Riding Gear, row 6, takes entry 3. The null entries stand for Name
// and Number, which are text rows and never open a chooser.
static const char* const chooser_titles[] = {"Choose Bike", nullptr, nullptr, "Choose Riding Gear",
                                             "Choose Helmet", "Choose Bike Graphics", "Choose Wheel Graphics"};

// What a riding-aid row pushes into the local bike.
static void push_riding_aid(int row, BikeInstance* bike) {
    // The case numbers are rows of bike_setup_rows. Sticky Dab (21), Reverse Steering (23) and
    // Lean Indicator (24) have no case and push nothing.
    switch (row) {
    // no_arcade_forced overrides the option for the bike but leaves the player's stored choice as
    // it was.
    case 15: set_arcade_physics(bike, no_arcade_forced ? 0 : arcade_option.selected); break;
    case 16: set_front_antilock(bike, front_brake_option.selected); break;
    case 17: set_rear_antilock(bike, rear_brake_option.selected); break;
    case 18: {
        int s = stop_wheelies_option.selected;
        // A selection outside 0..2 falls back to the first mode instead of reading past the three
        // expected entries.
        set_stop_wheelies(bike, stop_wheelies_modes[s >= 0 && s < 3 ? s : 0]);
        break;
    }
    case 19: set_auto_shift(bike, auto_shift_option.selected); break;
    case 20: set_auto_dab(bike, auto_dab_option.selected); break;
    case 22: set_auto_realign(bike, auto_align_option.selected); break;
    default: break;   // read where they are used
    }
}

// Sends the key to one of three paths: Stability, the rows with a chooser, or everything else.
// Each path differs in what must follow a change: presets, a skin list rebuild,
// player_info_changed or an update of the bike.
void bike_setup_menu_key(int code) {
    // The move may change menu_row, so the row is read only afterwards and the key then acts on
    // the new row.
    move_menu_row(code, BIKE_SETUP_LAST_ROW);
    int row = menu_row;
    const MenuRow& r = bike_setup_rows[row];
    BikeInstance* bike = local_rider_bike();
    if (row == ROW_STABILITY) {
        // Opens the advanced screen before number_key sees the key, so the value stays as it is.
        if (code == '*') {
            go_to_screen(MENU_STABILITY);
            return;
        }
        int before = (int)stability_option.value;
        number_key(&stability_option, code);
        int after = (int)stability_option.value;
        // The presets overwrite all fifteen handling options, so they are applied only when the
        // whole number changes. A step from 40.2 to 40.6 keeps values tuned on the advanced
        // screen, while 40 to 41 replaces them.
        if (after != before) apply_stability(after);
        if (bike) apply_bike_setup(bike);
        return;
    }
    if (row >= ROW_BIKE && row <= ROW_WHEEL_GRAPHICS && row != ROW_NAME && row != ROW_NUMBER) {
        // The skin rows set the flag on any key that reaches them; Bike sets it only once its
        // selection really changes.
        if (row != ROW_BIKE) player_info_changed = 1;
        if (opens_chooser(code)) {
            // Bike needs its own callback, because a new bike also needs a new skin list; the
            // other rows only store the pick.
            open_chooser(r.choice, chooser_titles[row - ROW_BIKE], row == ROW_BIKE ? bike_choice_picked : store_picked_choice);
            return;
        }
        // Kept because choice_key changes the selection in place. Without the comparison, any key
        // on the Bike row would reset Bike Graphics.
        int before = bike_option.selected;
        choice_key(r.choice, code);
        if (row == ROW_BIKE && bike_option.selected != before) {
            rebuild_bike_graphics();
            player_info_changed = 1;
        }
        return;
    }
    // The result matters only for the three buttons; on the other rows the call is made for its
    // effect on the widget.
    int activated = menu_row_key(r, code);
    if (row <= 2) {
        if (activated) go_to_screen(row == 0 ? MENU_MAIN : row == 1 ? MENU_SUSPENSION_GEARING : MENU_STABILITY);
    } else if (row == ROW_NAME || row == ROW_NUMBER) {
        player_info_changed = 1;
    } else if (row < ROW_FIRST_AID) {
        // Rows 11 to 14, the clutch, brake and dab numbers, go to the bike through the full setup.
        if (bike) apply_bike_setup(bike);
    } else if (bike) {
        // The riding aids are set one at a time instead of through apply_bike_setup.
        push_riding_aid(row, bike);
    }
}

// ---- Suspension and Gearing -------------------------------------------------------

static NumberWidget* const suspension_options[SUSPENSION_LAST_ROW] = {
    &fork_compression_adjustment_option,  &fork_slow_compression_adjustment_option,
    &fork_rebound_adjustment_option,      &fork_slow_rebound_adjustment_option,
    &fork_spring_rate_adjustment_option,  &fork_preload_adjustment_option,
    &fork_oil_level_adjustment_option,    &shock_compression_adjustment_option,
    &shock_slow_compression_adjustment_option, &shock_rebound_adjustment_option,
    &shock_slow_rebound_adjustment_option, &shock_spring_rate_adjustment_option,
    &shock_preload_adjustment_option,     &front_sprocket_adjustment_option,
    &rear_sprocket_adjustment_option,     &rider_yspring_option,
    &rider_ydamping_option,               &rider_zspring_option,
    &rider_zdamping_option,               &rider_mass_distribution_option,
};

// Row 0 is Back, so option rows are shifted by one: row 1 edits suspension_options[0]. Any key on
// an option row reapplies the whole setup to the local bike.
void suspension_menu_key(int code) {
    move_menu_row(code, SUSPENSION_LAST_ROW);
    if (menu_row == 0) {
        if (button_activated(&setup_buttons[SUSPENSION_BACK], code)) go_to_screen(MENU_BIKE_SETUP);
        return;
    }
    number_key(suspension_options[menu_row - 1], code);
    if (BikeInstance* bike = local_rider_bike()) apply_bike_setup(bike);
}

// Writes the real quantity behind an adjustment, worked out from the selected bike's definition.
// The text stays empty for a row without a unit here, a row out of range or a bike without a
// definition, and the drawing takes empty as nothing to show. text needs room for at least one
// character.
void suspension_row_value(int row, char* text, int size) {
    text[0] = 0;
    if (row < 1 || row > SUSPENSION_LAST_ROW) return;
    int b = bike_option.selected;
    const BikeDefinition* def = b >= 0 && b < bike_option.count && bike_option.names ? find_bike_definition(bike_option.names[b]) : nullptr;
    if (!def) return;
    // Springs, preload and oil level take the adjustment as a fraction, so 25 becomes 0.25. The
    // sprocket rows add the plain value in teeth: 13 teeth with -1 reads "12.00 teeth".
    float t = (float)(suspension_options[row - 1]->value / 100);
    float v = (float)suspension_options[row - 1]->value;
    switch (row) {
    case 5: snprintf(text, size, "%.3f kg/mm", fork_spring_rate_kgmm(def, t)); break;
    case 6: snprintf(text, size, "%.2f mm", fork_preload_mm(def, t)); break;
    case 7: snprintf(text, size, "%.2f mm", fork_oil_level_mm(def, t)); break;
    case 12: snprintf(text, size, "%.2f kg/mm", shock_spring_rate_kgmm(def, t)); break;
    case 13: snprintf(text, size, "%.2f mm", shock_preload_mm(def, t)); break;
    case 14: snprintf(text, size, "%.2f teeth", countershaft_teeth(def) + v); break;
    case 15: snprintf(text, size, "%.2f teeth", rear_sprocket_teeth(def) + v); break;
    default: break;
    }
}

// ---- Advanced Stability Setup ------------------------------------------------------

static const double DEGREES = 0.017453292519943295;

// Pairs a bike setter with the factor from the option's unit to the setter's, so one line of code
// serves all rows.
struct StabilityRow {
    void (*set)(BikeInstance* bike, float value);
    double scale;   // degrees to radians for the two angles
};
// Same order as handling_options, as one index reads both. A roll limit of 45 degrees reaches its
// setter as about 0.785 radians.
static const StabilityRow stability_setters[STABILITY_ROWS] = {
    {set_leveling, 1},           {set_roll_damping, 1},           {set_roll_limit_angle, DEGREES},
    {set_roll_limit_factor, 1},  {set_steering_damping, 1},       {set_steering_strength, 1},
    {set_max_steering_force, 1}, {set_direct_steering, 1},        {set_slow_damping_speed, 1},
    {set_slow_damping_factor, 1}, {set_landing_damping_falloff, 1}, {set_landing_damping_factor, 1},
    {set_full_lock_speed, 1},    {set_restricted_lock_speed, 1},  {set_restricted_lock_angle, DEGREES},
};

// Changes a single handling value and leaves stability_option alone, so the values may differ from
// the presets until Stability next changes by a whole number.
void stability_menu_key(int code) {
    move_menu_row(code, STABILITY_LAST_ROW);
    if (menu_row == 0) {
        if (button_activated(&setup_buttons[STABILITY_BACK], code)) go_to_screen(MENU_BIKE_SETUP);
        return;
    }
    NumberWidget* n = handling_options[menu_row - 1];
    number_key(n, code);
    const StabilityRow& s = stability_setters[menu_row - 1];
    // Only the edited value is sent to the bike, converted by its row's scale.
    if (BikeInstance* bike = local_rider_bike()) s.set(bike, (float)(n->value * s.scale));
}

// ---- Drawing -------------------------------------------------------------------

const WidgetRect* const bike_setup_hit_list[] = {
    &setup_buttons[0].rect,          &setup_buttons[1].rect,         &setup_buttons[2].rect,
    &bike_option.rect,               &name_option.rect,              &number_option.rect,
    &rider_texture_option.rect,      &head_texture_option.rect,      &bike_texture_option.rect,
    &wheel_texture_option.rect,      &stability_option.rect,         &auto_clutch_rpms_option.rect,
    &brake_torque_option.rect,       &rear_brake_torque_option.rect, &max_dab_speed_option.rect,
    &arcade_option.rect,             &front_brake_option.rect,       &rear_brake_option.rect,
    &stop_wheelies_option.rect,      &auto_shift_option.rect,        &auto_dab_option.rect,
    &sticky_dab_option.rect,         &auto_align_option.rect,        &reverse_steering_option.rect,
    &lean_indicator_option.rect,     nullptr,
};
// Entry n is the rectangle of row n, in the order of suspension_options after the Back button, and
// nullptr ends the list.
const WidgetRect* const suspension_hit_list[] = {
    &setup_buttons[SUSPENSION_BACK].rect,
    &fork_compression_adjustment_option.rect,       &fork_slow_compression_adjustment_option.rect,
    &fork_rebound_adjustment_option.rect,           &fork_slow_rebound_adjustment_option.rect,
    &fork_spring_rate_adjustment_option.rect,       &fork_preload_adjustment_option.rect,
    &fork_oil_level_adjustment_option.rect,         &shock_compression_adjustment_option.rect,
    &shock_slow_compression_adjustment_option.rect, &shock_rebound_adjustment_option.rect,
    &shock_slow_rebound_adjustment_option.rect,     &shock_spring_rate_adjustment_option.rect,
    &shock_preload_adjustment_option.rect,          &front_sprocket_adjustment_option.rect,
    &rear_sprocket_adjustment_option.rect,          &rider_yspring_option.rect,
    &rider_ydamping_option.rect,                    &rider_zspring_option.rect,
    &rider_zdamping_option.rect,                    &rider_mass_distribution_option.rect,
    nullptr,
};
// Entry n is the rectangle of row n, with Back first and then the order of handling_options;
// nullptr ends the list.
const WidgetRect* const stability_hit_list[] = {
    &setup_buttons[STABILITY_BACK].rect,
    &leveling_option.rect,              &roll_damping_option.rect,         &roll_limit_angle_option.rect,
    &roll_limit_factor_option.rect,     &steering_damping_option.rect,     &steering_strength_option.rect,
    &max_steering_force_option.rect,    &direct_steering_option.rect,      &slow_damping_speed_option.rect,
    &slow_damping_factor_option.rect,   &land_damping_falloff_option.rect, &land_damping_factor_option.rect,
    &full_lock_speed_option.rect,       &restricted_lock_speed_option.rect, &restricted_lock_option.rect,
    nullptr,
};

static const float HALF_ROW = 20.33f;

// Lays the rows out with one running cursor, so each block starts where the previous one left it
// and the order of the calls sets the layout.
void draw_bike_setup_menu() {
    float pos[2], scale[2];
    begin_option_screen("Bike Setup", &setup_buttons[0], pos, scale);
    const float beside = 21.99f;
    // Bike, Name and Number beside the three buttons.
    for (int row = 0; row < 3; row++) {
        // Button 0 was already handed to begin_option_screen, so the loop draws only buttons 1 and
        // 2 but places a field beside all three.
        if (row) {
            move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
            draw_menu_row(bike_setup_rows[row], row, pos, scale, widget_style.label_width, 0);
        }
        move_cursor(pos, scale, beside, 0);
        draw_menu_row(bike_setup_rows[ROW_BIKE + row], ROW_BIKE + row, pos, scale, HALF_ROW, 0.33f);
        // Undoes the sideways step, so the next button starts at the left edge again.
        move_cursor(pos, scale, -beside, 0);
    }
    move_cursor(pos, scale, 0.33f, 0);
    draw_menu_rows(bike_setup_rows, ROW_RIDING_GEAR, ROW_WHEEL_GRAPHICS, pos, scale, MENU_WIDE_ROW, 0.33f);
    draw_menu_rows(bike_setup_rows, ROW_STABILITY, ROW_FIRST_AID - 1, pos, scale, MENU_WIDE_ROW, 0.5f);
    // The ten riding aids in two columns of five.
    const float column = 21.66f;
    draw_menu_rows(bike_setup_rows, ROW_FIRST_AID, ROW_FIRST_AID + 4, pos, scale, HALF_ROW, 0.67f);
    // Goes right and back up by the five rows just drawn, so rows 20 to 24 stand level with rows
    // 15 to 19.
    move_cursor(pos, scale, column, 5 * MENU_ROW_PITCH);
    draw_menu_rows(bike_setup_rows, ROW_FIRST_AID + 5, BIKE_SETUP_LAST_ROW, pos, scale, HALF_ROW, 0.67f);
    end_frame();
}

void draw_suspension_menu() {
    float pos[2], scale[2];
    begin_option_screen("Suspension and Gearing", &setup_buttons[SUSPENSION_BACK], pos, scale);
    end_frame();
    // The bars in a finer frame, under the Back row.
    const float units = 40, top = (1 + widget_style.border + 2 + MENU_ROW_PITCH) * units / 32;
    // top is measured in the ordinary frame, taken as 32 units, and scaled by 40 / 32 = 1.25 to
    // keep its place on the screen: 4 units there are 5 here. The first frame has to be ended
    // before this one begins.
    begin_screen_frame(units, 0, top, pos, scale);
    const float width = 52.66f, split = 0.5f;
    char value[64];
    for (int row = 1; row <= SUSPENSION_LAST_ROW; row++) {
        // Groups: fork, shock, sprockets, rider springs, rider damping, mass.
        if (row == 8 || row == 14 || row == 16 || row == 18 || row == 20) move_cursor(pos, scale, 0, -0.5f);
        // Row 1 sits at the frame's starting position, so only later rows step down.
        if (row > 1) move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        draw_number(suspension_options[row - 1], menu_row == row, pos, scale, width, 0, split);
        suspension_row_value(row, value, sizeof value);
        // Drawn after the bar so that the text lies over it; rows with an empty text show the bar
        // alone.
        if (value[0]) draw_text_centred(0.5f, 0.5f, 0.5f, 0.8f, 21, width, value);
    }
    end_frame();
}

void draw_stability_menu() {
    float pos[2], scale[2];
    begin_option_screen("Advanced Stability Setup", &setup_buttons[STABILITY_BACK], pos, scale);
    // Leaves a gap between the Back row and the first bar, on top of the pitch that each row adds.
    move_cursor(pos, scale, 0, -1.5f);
    for (int row = 1; row <= STABILITY_LAST_ROW; row++) {
        move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        // Row 0 is Back, hence row - 1, the same shift as in stability_menu_key; the comparison
        // highlights the selected row.
        draw_number(handling_options[row - 1], menu_row == row, pos, scale, MENU_WIDE_ROW, 0, 0.5f);
    }
    end_frame();
}
