// Reading and writing "@config".
#include "frontend/config_file.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/streams.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/bindings.h"
#include "frontend/option_records.h"
#include "platform/log_options.h"
#include "race/race_options.h"
#include "track/track_settings.h"

// Loads and saves the settings as "key=value" text. Reading cuts the stream into lines and hands
// each pair to apply_config_line, which tries the bike setup, the game keys and bindings, the gate
// slots and then the server history until one takes the key. Writing goes through the same
// settings in ten groups, and the result counts as saved only once the stream has closed without
// error. The number readers leave their target alone when the text doesn't read, so a bad line
// keeps the earlier value.
void (*config_write_hook)(int step) = nullptr;

// Text after the digits is ignored: "12abc" gives 12. "abc" and a bare "+" give 0 and leave the
// value as it was, so callers can pass the setting itself.
int read_whole_number(const char* text, int* value) {
    const char* p = text;
    while (isspace((unsigned char)*p)) p++;
    const char* sign = p;
    if (*p == '+' || *p == '-') p++;
    if (!isdigit((unsigned char)*p)) return 0;
    errno = 0;
    // On overflow strtoll stops at the limit of long long, so the clamps below work for a number
    // of any length: "99999999999999999999" ends as 2147483647.
    long long v = strtoll(sign, nullptr, 10);
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483647LL - 1) v = -2147483647LL - 1;
    *value = (int)v;
    return 1;
}

// Reads into a local first, so that "inf" or "nan", which "%f" accepts, can't reach the setting.
// "1.5x" reads as 1.5.
int read_finite_float(const char* text, float* value) {
    float v;
    if (sscanf(text, "%f", &v) != 1 || !isfinite(v)) return 0;
    *value = v;
    return 1;
}

int truncate_to_int(double v) {
    // NaN is the one value that differs from itself. It has to go first, as it would pass both
    // range tests below and reach the cast.
    if (!(v == v)) return 0;
    // The limits are tested before the cast because converting a double outside int range is
    // undefined. Inside it the fraction is cut: -2.7 gives -2.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return (int)v;
}

// Both strings handed to apply lie in the local line buffer and are overwritten by the next line,
// so a callback has to copy or intern what it keeps.
void read_setting_lines(Stream* s, void (*apply)(const char* key, const char* value)) {
    char line[CONFIG_LINE_MAX + 1];
    for (;;) {
        // One line up to its line feed; a longer one is taken whole and
        // dropped, so its tail is never read as a line of its own.
        int n = 0, c, too_long = 0;
        while ((c = read_char(s)) != -1 && c != '\n') {
            if (n < CONFIG_LINE_MAX)
                line[n++] = (char)c;
            else
                too_long = 1;
        }
        // The stream ended right after a line feed, or was empty: there is no last line. A last
        // line without a line feed goes on to be applied, and the test at the loop's end then
        // returns.
        if (c == -1 && n == 0 && !too_long) return;
        line[n] = 0;
        // The first '=' splits the line, so a value may contain more of them: "track=a=b" gives
        // the key "track" and the value "a=b". Blanks around either part are kept.
        char* equals = strchr(line, '=');
        if (!too_long && equals) {
            *equals = 0;
            char* value = equals + 1;
            size_t v = strlen(value);
            while (v > 0 && value[v - 1] == '\r') value[--v] = 0;
            apply(line, value);
        }
        if (c == -1) return;
    }
}

namespace {

// Tells apply_game_key which type to cast the setting pointer to.
enum GameKeyKind { KEY_WHOLE, KEY_NUMBER, KEY_CHOICE, KEY_IGNORED };

// The pointer carries no type, so kind and setting must agree: a KEY_WHOLE entry that pointed at a
// widget would have an int written over the widget's start.
struct GameKey {
    const char* key;
    GameKeyKind kind;
    void* setting;      // int, NumberWidget or ChoiceWidget
};

// The game keys read through one of the three common kinds, in the order
// they are tried; track, server_name, use_fbo, map_scale and the bindings
// are read on their own.
const GameKey game_keys[] = {
    {"xres", KEY_WHOLE, &window_width},
    {"yres", KEY_WHOLE, &window_height},
    {"draw_fps", KEY_WHOLE, &show_fps},
    {"draw_time", KEY_WHOLE, &show_race_time},
    {"draw_ping", KEY_WHOLE, &show_ping},
    {"spy", KEY_WHOLE, &spy_mode},
    {"record", KEY_CHOICE, &record_option},
    {"skill", KEY_CHOICE, &skill_option},
    {"minutes", KEY_NUMBER, &minutes_option},
    {"laps", KEY_NUMBER, &laps_option},
    {"ghost_fade_distance", KEY_NUMBER, &ghost_fade_distance_option},
    {"time_trial_abort", KEY_CHOICE, &time_trial_abort_option},
    {"ground_detail", KEY_NUMBER, &ground_detail_option},
    {"ground_texture_distance", KEY_IGNORED, nullptr},
    {"ground_texture_detail", KEY_NUMBER, &ground_texture_detail_option},
    {"ground_texture_dim", KEY_CHOICE, &ground_texture_dim_option},
    {"ground_mipmaps", KEY_CHOICE, &ground_mipmaps_option},
    {"texture_compress", KEY_CHOICE, &texture_compress_option},
    {"render_texture", KEY_CHOICE, &render_texture_option},
    {"use_shader", KEY_CHOICE, &use_shader_option},
    {"model_detail", KEY_NUMBER, &model_detail_option},
    {"model_texture_detail", KEY_NUMBER, &model_texture_detail_option},
    {"roost_density", KEY_NUMBER, &roost_density_option},
    {"lens_flare", KEY_CHOICE, &lens_flare_option},
    {"reflections", KEY_CHOICE, &reflections_option},
    {"hide_rider", KEY_CHOICE, &hide_rider_option},
    {"rigid_camera", KEY_CHOICE, &rigid_camera_option},
    {"fov", KEY_NUMBER, &fov_option},
    {"first_person_height", KEY_NUMBER, &first_person_height_option},
    {"first_person_angle", KEY_NUMBER, &first_person_angle_option},
    {"third_person_height", KEY_NUMBER, &third_person_height_option},
    {"third_person_distance", KEY_NUMBER, &third_person_distance_option},
    {"volume", KEY_NUMBER, &volume_option},
    {"comp_volume", KEY_NUMBER, &comp_volume_option},
    {"video_mode", KEY_CHOICE, &video_mode_option},
    {"playback_mode", KEY_CHOICE, &playback_mode_option},
    {"billboard_optimize_lookahead", KEY_WHOLE, &billboard_lookahead},
    {"message_lines", KEY_WHOLE, &message_line_limit},
    {"demo_backups", KEY_WHOLE, &demo_backup_count},
};

// Gives 1 as soon as the key is known, even when its value doesn't read, so that apply_config_line
// stops searching.
int apply_game_key(const char* key, const char* value) {
    for (const GameKey& k : game_keys) {
        if (strcmp(k.key, key) != 0) continue;
        // A KEY_IGNORED entry passes all three tests untouched: its key is accepted and its value
        // dropped.
        if (k.kind == KEY_WHOLE) read_whole_number(value, (int*)k.setting);
        if (k.kind == KEY_NUMBER) set_number_from_text((NumberWidget*)k.setting, value);
        if (k.kind == KEY_CHOICE) set_choice_by_name((ChoiceWidget*)k.setting, value);
        return 1;
    }
    if (strcmp(key, "track") == 0) {
        // Interned because the value lies in the reader's line buffer, which the next line
        // overwrites.
        config_track_name = intern_string(value);
    } else if (strcmp(key, "server_name") == 0) {
        set_text_field(&server_name_option, value);
    } else if (strcmp(key, "use_fbo") == 0) {
        // Translates this key into the render_texture choice; write_config writes only
        // render_texture. Both keys set the same widget, so whichever comes later in the file
        // wins.
        if (strcmp(value, "Yes") == 0) set_choice_by_name(&render_texture_option, "Hardware/Direct");
        if (strcmp(value, "No") == 0) set_choice_by_name(&render_texture_option, "Hardware/Copy");
    } else if (strcmp(key, "map_scale") == 0) {
        float v;
        // Kept within 0.125 to 8: 0.05 becomes 0.125 and 20 becomes 8.
        if (read_finite_float(value, &v)) hud_map_scale = v < 0.125f ? 0.125f : v > 8 ? 8 : v;
    } else {
        for (const BindingEntry& e : binding_entries) {
            if (strcmp(e.config_key, key) != 0) continue;
            parse_binding(e.binding, value);
            return 1;
        }
        // Not a game key: apply_config_line goes on to the slots and the history.
        return 0;
    }
    return 1;
}

}  // namespace

// The setup keys go first, so a name known to both groups would belong to the setup.
void apply_config_line(const char* key, const char* value) {
    if (set_setup_key(key, value) || apply_game_key(key, value)) return;
    char name[32];
    for (int i = 0; i < GATE_COUNT; i++) {
        // Built with the same format write_config uses, and compared whole: "slot07" is gate 7,
        // while "slot7" matches nothing.
        snprintf(name, sizeof name, "slot%02d", i);
        if (strcmp(key, name) == 0) {
            set_choice_by_name(&slot_options[i], value);
            return;
        }
    }
    for (int j = 0; j < SERVER_HISTORY_LINES; j++) {
        snprintf(name, sizeof name, "server_name_hist%02d", j);
        if (strcmp(key, name) == 0) {
            // A name that would not leave room for the NUL is dropped rather than cut, and the old
            // entry stays.
            if (strlen(value) <= SERVER_HISTORY_LENGTH - 1) strcpy(server_name_history[j], value);
            return;
        }
    }
}

void read_config() {
    Stream* s = open_stream("@config", "rb");
    if (!s) return;
    read_setting_lines(s, apply_config_line);
    close_stream(s);
}

// Gives an empty text when nothing valid is selected, so the line comes out as "key=" and "%s"
// never receives NULL.
static const char* entry_name(const ChoiceWidget* c) {
    if (!c->names || c->selected < 0 || c->selected >= c->count || !c->names[c->selected]) return "";
    return c->names[c->selected];
}

static void finish_step(int step) {
    if (config_write_hook) config_write_hook(step);
}

// Saves what the settings hold at the time of the call, including values such as window_width that
// the command line changed.
int write_config() {
    Stream* s = open_stream("@config", "wb");
    if (!s) {
        velk_log("Warning: can't write the configuration file \"config\"\n");
        return 0;
    }
    print_formatted(s, "xres=%d\nyres=%d\ndraw_fps=%d\ndraw_time=%d\ndraw_ping=%d\nspy=%d\n", window_width,
                    window_height, show_fps, show_race_time, show_ping, spy_mode);
    finish_step(1);
    // The name read from the configuration is the fallback: it is written back when the folder
    // list is missing or the selection lies outside it, so the player's track isn't lost.
    const char* track = config_track_name ? config_track_name : "";
    if (track_folders && track_option.selected >= 0 && track_option.selected < track_count)
        track = track_folders[track_option.selected];
    print_formatted(s, "track=%s\n", track);
    finish_step(2);
    print_formatted(s, "record=%s\nskill=%s\nminutes=%f\nlaps=%f\n", entry_name(&record_option),
                    entry_name(&skill_option), minutes_option.value, laps_option.value);
    finish_step(3);
    for (int i = 0; i < GATE_COUNT; i++) print_formatted(s, "slot%02d=%s\n", i, entry_name(&slot_options[i]));
    finish_step(4);
    print_formatted(s, "ghost_fade_distance=%f\ntime_trial_abort=%s\n", ghost_fade_distance_option.value,
                    entry_name(&time_trial_abort_option));
    finish_step(5);
    // Adds the bike-setup lines, the ones set_setup_key takes when the file is read.
    write_setup(s);
    finish_step(6);
    // The mode is saved by its text, not its index, so it can still be found when the display's
    // list has changed order.
    print_formatted(s, "video_mode=%s\nserver_name=%s\n", entry_name(&video_mode_option), server_name_text);
    for (int j = 0; j < SERVER_HISTORY_LINES; j++)
        print_formatted(s, "server_name_hist%02d=%s\n", j, server_name_history[j]);
    finish_step(7);
    print_formatted(s, "ground_detail=%f\nground_texture_detail=%f\nground_texture_dim=%s\n",
                    ground_detail_option.value, ground_texture_detail_option.value,
                    entry_name(&ground_texture_dim_option));
    print_formatted(s, "ground_mipmaps=%s\ntexture_compress=%s\nrender_texture=%s\nuse_shader=%s\n",
                    entry_name(&ground_mipmaps_option), entry_name(&texture_compress_option),
                    entry_name(&render_texture_option), entry_name(&use_shader_option));
    print_formatted(s, "roost_density=%f\nlens_flare=%s\nreflections=%s\nhide_rider=%s\nrigid_camera=%s\n",
                    roost_density_option.value, entry_name(&lens_flare_option), entry_name(&reflections_option),
                    entry_name(&hide_rider_option), entry_name(&rigid_camera_option));
    print_formatted(s, "model_detail=%f\nmodel_texture_detail=%f\nfov=%f\nfirst_person_height=%f\n",
                    model_detail_option.value, model_texture_detail_option.value, fov_option.value,
                    first_person_height_option.value);
    print_formatted(s, "first_person_angle=%f\nthird_person_height=%f\nthird_person_distance=%f\n",
                    first_person_angle_option.value, third_person_height_option.value,
                    third_person_distance_option.value);
    print_formatted(s, "volume=%f\ncomp_volume=%f\nplayback_mode=%s\n", volume_option.value,
                    comp_volume_option.value, entry_name(&playback_mode_option));
    finish_step(8);
    print_formatted(s, "billboard_optimize_lookahead=%d\nmessage_lines=%d\ndemo_backups=%d\nmap_scale=%f\n",
                    billboard_lookahead, message_line_limit, demo_backup_count, hud_map_scale);
    finish_step(9);
    char text[CONFIG_LINE_MAX + 1];
    // A binding that format_binding gives 0 for gets no line. The texts are limited to
    // CONFIG_LINE_MAX, but the key and '=' also count towards the reader's line limit.
    for (const BindingEntry& e : binding_entries)
        if (format_binding(e.binding, text, sizeof text)) print_formatted(s, "%s=%s\n", e.config_key, text);
    finish_step(10);
    // The result of closing decides success, so the hook's step 0 has to stay below this test.
    if (!close_stream(s)) {
        velk_log("Warning: can't write the configuration file \"config\"\n");
        return 0;
    }
    finish_step(0);
    return 1;
}
