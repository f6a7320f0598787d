/*
 * Runs two option screens from tables of rows. A key first moves menu_row, then goes to the row it
 * selects; a nonzero answer from menu_row_key triggers the screen change, preset or mode switch
 * tied to that row. The drawing functions walk the same tables in ranges, and the hit lists repeat
 * their order, so a row's number means the same thing in all of them. The option records hold the
 * values, and the preset label is worked out from them again at each draw.
 */
#include "frontend/graphics_menus.h"

#include <GL/gl.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/gl_extensions.h"
#include "engine/widgets.h"
#include "frontend/choice_lists.h"
#include "frontend/gl_startup.h"
#include "frontend/main_loop.h"
#include "frontend/menu_rows.h"
#include "frontend/menu_screens.h"
#include "frontend/option_records.h"
#include "physics/roost.h"
#include "platform/velk.h"
#include "track/track_settings.h"

static const char* const preset_labels[GRAPHICS_PRESET_COUNT] = {
    "Current Settings: Compatibility", "Current Settings: High FPS", "Current Settings: Normal",
    "Current Settings: High Detail"};

// One differing setting is enough to fail the match, and numbers are compared without tolerance,
// so a value moved slightly off a preset makes the label read Custom.
static bool preset_matches(const GraphicsPreset& p) {
    return ground_detail_option.value == p.ground_detail &&
           ground_texture_detail_option.value == p.ground_texture_detail &&
           ground_texture_dim_option.selected == p.ground_texture_dim &&
           ground_mipmaps_option.selected == p.ground_mipmaps &&
           texture_compress_option.selected == p.texture_compress &&
           render_texture_option.selected == p.render_texture && use_shader_option.selected == p.use_shader &&
           model_detail_option.value == p.model_detail &&
           model_texture_detail_option.value == p.model_texture_detail &&
           roost_density_option.value == p.roost_density && lens_flare_option.selected == p.lens_flare &&
           reflections_option.selected == p.reflections;
}

// The loop does not stop at the first match: if two presets held identical settings, the later one
// would be reported.
int matching_graphics_preset() {
    int match = -1;
    for (int c = 0; c < GRAPHICS_PRESET_COUNT; c++)
        if (preset_matches(graphics_presets[c])) match = c;
    return match;
}

const char* current_settings_label() {
    int c = matching_graphics_preset();
    return c >= 0 ? preset_labels[c] : "Current Settings: Custom";
}

// Acts on the entry selected in the menu, which can differ from current_video_mode until this has
// run.
void switch_to_selected_mode() {
    int m = video_mode_option.selected;
    if (m == VIDEO_MODE_WINDOWED) {
        velk_set_display(game_window, window_width, window_height, 0);
    } else {
        // The checked index replaces the selected one for both the lookup and current_video_mode
        // below, so the two agree. With no mode list the size falls back to 0 x 0, the desktop's
        // mode.
        m = checked_video_mode(m);
        const VideoMode* modes = (const VideoMode*)video_modes.data;
        int width = modes ? modes[m].width : 0, height = modes ? modes[m].height : 0;
        velk_set_display(game_window, width, height, VELK_WINDOW_FULLSCREEN);
    }
    current_video_mode = m;
}

// The Terrain Rendering Method entry that draws into framebuffer objects.
static const int RENDER_HARDWARE_DIRECT = 2;

// Only the framebuffer method depends on the card here; the other entries count as available even
// without framebuffer objects.
int render_method_available() { return render_texture_option.selected != RENDER_HARDWARE_DIRECT || fbo_available; }
int shader_programs_available() { return shaders_available; }

// ---- Rows ----------------------------------------------------------------------

static ButtonWidget graphics_buttons[] = {
    {"Back to Main Menu", {}},           {"Advanced Graphics Setup", {}},  {"Use Compatibility Settings", {}},
    {"Use High FPS Settings", {}},       {"Use Normal Settings", {}},      {"Use High Detail Settings", {}},
    {"Switch To Selected Mode Now", {}}, {"Back to Graphics/Sound Menu", {}},
};
// These index graphics_buttons, not the rows: the switch button is button 6 but sits on row 7, and
// button 7 is row 0 of the advanced screen.
enum { SWITCH_BUTTON = 6, ADVANCED_BACK_BUTTON = 7 };

// The position in this table is the row number held in menu_row. Inserting or moving a row also
// means changing the hit list, the row constants, the key handler's branches and the ranges passed
// to draw_menu_rows.
static const MenuRow graphics_sound_rows[GRAPHICS_SOUND_LAST_ROW + 1] = {
    button_row(&graphics_buttons[0]),      button_row(&graphics_buttons[1]),
    button_row(&graphics_buttons[2]),      button_row(&graphics_buttons[3]),
    button_row(&graphics_buttons[4]),      button_row(&graphics_buttons[5]),
    choice_row(&video_mode_option),        button_row(&graphics_buttons[SWITCH_BUTTON]),
    choice_row(&hide_rider_option),        choice_row(&rigid_camera_option),
    number_row(&fov_option),               number_row(&first_person_height_option),
    number_row(&first_person_angle_option), number_row(&third_person_height_option),
    number_row(&third_person_distance_option), number_row(&volume_option),
    number_row(&comp_volume_option),
};

// Row 0 is the only button; the twelve rows after it are the settings that preset_matches
// compares.
static const MenuRow advanced_graphics_rows[ADVANCED_GRAPHICS_LAST_ROW + 1] = {
    button_row(&graphics_buttons[ADVANCED_BACK_BUTTON]),
    number_row(&ground_detail_option),       number_row(&ground_texture_detail_option),
    choice_row(&ground_texture_dim_option),  choice_row(&ground_mipmaps_option),
    choice_row(&texture_compress_option),    choice_row(&render_texture_option),
    choice_row(&use_shader_option),          number_row(&model_detail_option),
    number_row(&model_texture_detail_option), number_row(&roost_density_option),
    choice_row(&lens_flare_option),          choice_row(&reflections_option),
};

// Row numbers of the two tables: FIRST_PRESET_ROW belongs to the Graphics/Sound screen, the other
// two to the advanced screen.
enum { FIRST_PRESET_ROW = 2, ROOST_DENSITY_ROW = 10, REFLECTIONS_ROW = 12 };

void graphics_sound_menu_key(int code) {
    move_menu_row(code, GRAPHICS_SOUND_LAST_ROW);
    int row = menu_row;
    // Row 4, for example, reaches apply_graphics_preset(2), the Normal preset. The final branch
    // takes every row from 6 on, so it relies on menu_row_key returning 0 for the choice and
    // number rows.
    if (!menu_row_key(graphics_sound_rows[row], code)) return;
    if (row == 0)
        go_to_screen(MENU_MAIN);
    else if (row == 1)
        go_to_screen(MENU_ADVANCED_GRAPHICS);
    else if (row < FIRST_PRESET_ROW + GRAPHICS_PRESET_COUNT)
        apply_graphics_preset(row - FIRST_PRESET_ROW);
    else
        switch_to_selected_mode();
}

void advanced_graphics_menu_key(int code) {
    move_menu_row(code, ADVANCED_GRAPHICS_LAST_ROW);
    // Read after the move, so the key acts on the new row, and kept in a local so that the tests
    // below do not depend on what go_to_screen does to menu_row.
    int row = menu_row;
    if (menu_row_key(advanced_graphics_rows[row], code)) go_to_screen(MENU_GRAPHICS_SOUND);
    // These two settings are copied to the variables in use straight after the key has been
    // handled, so the copy sees the changed value. The cast drops any fraction of the density.
    if (row == ROOST_DENSITY_ROW) roost_frequency = (int)roost_density_option.value;
    if (row == REFLECTIONS_ROW) reflections_enabled = reflections_option.selected;
}

// ---- Drawing -------------------------------------------------------------------

const WidgetRect* const graphics_sound_hit_list[] = {
    &graphics_buttons[0].rect, &graphics_buttons[1].rect, &graphics_buttons[2].rect,
    &graphics_buttons[3].rect, &graphics_buttons[4].rect, &graphics_buttons[5].rect,
    &video_mode_option.rect,   &graphics_buttons[SWITCH_BUTTON].rect, &hide_rider_option.rect,
    &rigid_camera_option.rect, &fov_option.rect,  &first_person_height_option.rect,
    &first_person_angle_option.rect, &third_person_height_option.rect, &third_person_distance_option.rect,
    &volume_option.rect,       &comp_volume_option.rect, nullptr,
};
// In the order of advanced_graphics_rows, closed by a null pointer; a missing entry would shift
// every later row's rectangle.
const WidgetRect* const advanced_graphics_hit_list[] = {
    &graphics_buttons[ADVANCED_BACK_BUTTON].rect, &ground_detail_option.rect, &ground_texture_detail_option.rect,
    &ground_texture_dim_option.rect, &ground_mipmaps_option.rect,  &texture_compress_option.rect,
    &render_texture_option.rect,     &use_shader_option.rect,      &model_detail_option.rect,
    &model_texture_detail_option.rect, &roost_density_option.rect, &lens_flare_option.rect,
    &reflections_option.rect,        nullptr,
};

// Drawn as two frames: the first holds the back button and row 1, the second the preset name, the
// presets, the remaining rows and the driver text.
void draw_graphics_sound_menu() {
    float pos[2], scale[2];
    begin_option_screen("Graphics/Sound Setup", &graphics_buttons[0], pos, scale);
    draw_menu_rows(graphics_sound_rows, 1, 1, pos, scale, widget_style.label_width, 0);
    end_frame();

    const float b = widget_style.border;
    begin_screen_frame(36, 12, 6 + b, pos, scale);
    static StaticLabel preset_name;
    preset_name.label = current_settings_label();
    const WidgetColours& plain = widget_style.plain_colours;
    draw_static_label(&preset_name, pos, scale, 23.33f, 0, plain.foreground, plain.background);
    draw_menu_rows(graphics_sound_rows, FIRST_PRESET_ROW, FIRST_PRESET_ROW + GRAPHICS_PRESET_COUNT - 1, pos, scale,
              23.33f, 0);
    move_cursor(pos, scale, -12, -0.5f);
    draw_menu_rows(graphics_sound_rows, 6, GRAPHICS_SOUND_LAST_ROW, pos, scale, 47.33f, 0.5f);
    // About half of the 47.33 row width, which puts the origin at the middle of the rows for text
    // centred between -12.5 and 12.5.
    move_cursor(pos, scale, 23.67f, -1.5f);
    draw_text_centred(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
    move_cursor(pos, scale, 0, -1);
    glPushMatrix();
    // The driver lines are drawn at three quarters size, so their limits are divided by 0.75: 12.5
    // / 0.75 is about 16.67, which scales back to 12.5.
    glScalef(0.75f, 0.75f, 1);
    const char* lines[] = {"Driver info:", gl_info.gl_vendor, gl_info.gl_renderer, gl_info.gl_version};
    for (const char* line : lines) {
        // A driver string that is null is drawn as empty text and still takes up its line.
        draw_text_centred(1, 1, 1, 1, -12.5f / 0.75f, 12.5f / 0.75f, line ? line : "");
        glTranslatef(0, -1, 0);
    }
    // Undoes the scale and the four line steps together, so end_frame gets the matrix as it was
    // before the driver text.
    glPopMatrix();
    end_frame();
}

// "Available" on green or "Not Available" on red, beside a row.
static void draw_availability(int available, const float pos[2], const float scale[2], float width) {
    static StaticLabel note;
    note.label = available ? "Available" : "Not Available";
    const WidgetColours& c = available ? widget_style.note_green_colours : widget_style.note_red_colours;
    draw_static_label(&note, pos, scale, width, 0.5f, c.foreground, c.background);
}

// Rows 1 to 5, 6 to 7 and 8 to 12 are drawn separately because the middle two share their line
// with an availability note.
void draw_advanced_graphics_menu() {
    float pos[2], scale[2];
    begin_option_screen("Advanced Graphics Setup", &graphics_buttons[ADVANCED_BACK_BUTTON], pos, scale);
    move_cursor(pos, scale, 0, -1.5f);
    draw_menu_rows(advanced_graphics_rows, 1, 5, pos, scale, MENU_WIDE_ROW, 0.5f);
    // The row, the gap and the note add up to MENU_WIDE_ROW, so these lines end level with the
    // full-width rows around them.
    const float narrow = 31.67f, gap = 2 * widget_style.border;
    for (int row = 6; row <= 7; row++) {
        draw_menu_rows(advanced_graphics_rows, row, row, pos, scale, narrow, 0.663f);
        move_cursor(pos, scale, narrow + gap, 0);
        draw_availability(row == 6 ? render_method_available() : shader_programs_available(), pos, scale,
                          MENU_WIDE_ROW - narrow - gap);
        // Takes back the sideways step to the note; without it the next row would start too far
        // right.
        move_cursor(pos, scale, -(narrow + gap), 0);
    }
    draw_menu_rows(advanced_graphics_rows, 8, ADVANCED_GRAPHICS_LAST_ROW, pos, scale, MENU_WIDE_ROW, 0.5f);
    end_frame();
}
