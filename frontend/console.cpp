// The console's line editor, its commands and chat.
#include "frontend/console.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/streams.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/camera_keys.h"
#include "frontend/config_file.h"
#include "frontend/engine_sound.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/overlay.h"
#include "net/reliable.h"
#include "net/upload.h"
#include "physics/bike_controls.h"
#include "physics/rider_slots.h"
#include "race/demo_files.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_step.h"
#include "track/timing_gates.h"
#include "track/track_files.h"
#include "track/track_loader.h"

// Runs the console: editing a line, recalling earlier ones, slash commands and chat. Keys enter at
// console_line_key, which edits the text, moves through the history, scrolls, or enters the line.
// An entered line goes to run_console_line, which sends it to the command table or to the server
// as chat. The result drives the editor: 1 moves the line into the history and clears the input, 0
// leaves it there to be corrected. Commands mostly change settings shared with other modules and
// report through track_message.
TextFieldWidget console_line = {"> ", CONSOLE_LINE_LENGTH, console_line_text, 0, 1, {-1, -1, -1, -1}};
char console_line_text[CONSOLE_LINE_LENGTH + 1];
// Entry 0 is the line being typed, and higher entries are older lines. Moving through the history
// writes the visible text back into its entry.
char console_history[CONSOLE_HISTORY_LINES][CONSOLE_LINE_LENGTH + 1];
// Includes the entry for the line being typed, so it starts at 1 and doesn't drop below that.
int console_history_count = 1;
// The entry now shown in the input line, from 0 to console_history_count - 1.
int console_history_pos = 0;
int console_scroll = 0;
// Starting at 0, it makes send_chat refuse lines until game_time has passed CHAT_SPAM_WINDOW.
double last_chat_time = 0.0;

// Chat lines closer together than this are refused.
constexpr double CHAT_SPAM_WINDOW = 2.0;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

void reset_console() {
    memset(console_line_text, 0, sizeof console_line_text);
    console_line.caret = 0;
    memset(console_history, 0, sizeof console_history);
    console_history_count = 1;
    console_history_pos = 0;
    console_scroll = 0;
    last_chat_time = 0.0;
}

// ---- Switches and numbers -------------------------------------------------

static int toggle(int* flag, const char* label) {
    *flag = !*flag;
    track_message(*flag ? "%.60s ON" : "%.60s OFF", label);
    return 1;
}

// The next number of the text as "%f" reads it: 1 with the value, 0 when
// none reads, -1 when it reads but is not finite (the value is left).
static int next_float(const char** text, float* value) {
    char* end;
    float v = strtof(*text, &end);
    if (end == *text) return 0;
    *text = end;
    if (!isfinite(v)) return -1;
    *value = v;
    return 1;
}

// The next whole number as "%d" reads it, kept within int range.
static int next_whole(const char** text, int* value) {
    char* end;
    long long v = strtoll(*text, &end, 10);
    if (end == *text) return 0;
    *text = end;
    *value = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int)v;
    return 1;
}

// NULL when the view is on no valid slot or the slot is empty. Commands that need a bike then give
// 0, and the line stays in the input.
static BikeInstance* viewed_bike() {
    return viewed_slot >= 0 && viewed_slot < MAX_RIDERS ? riders[viewed_slot] : nullptr;
}

// ---- Commands ------------------------------------------------------------

// Each gets the text after its name (see the matching rules below) and
// gives 1 when the line was taken, 0 when it was refused.
typedef int (*CommandAction)(const char* argument);

// Gives 1 whatever save_track_info returns; its message appears only after the file has been
// written.
static int save_track_info_command(const char*) {
    save_track_info();
    return 1;
}

// Switches the display on but not off, and restarts the counters, so entering it again begins a
// new measurement.
static int render_stats_command(const char*) {
    show_render_stats = 1;
    zero_render_stats();
    return 1;
}

static int spy_command(const char*) { return toggle(&spy_mode, "Spy mode"); }
static int graph_command(const char*) { return toggle(&telemetry_enabled, "Suspension graph"); }

// An unreadable or missing number leaves the setting as it is, so a bare "/bbopt" just shows the
// current value.
static int billboard_command(const char* argument) {
    read_whole_number(argument, &billboard_lookahead);
    track_message("Billboard optimization window is now %d", billboard_lookahead);
    return 1;
}

// Starts from the default pipe of the engine class and overwrites it in the order length, spread,
// gain, first tap, last tap. Numbers left out at the end keep their defaults: "1.2 0.3" for a
// "250f" changes length and spread of FOUR_STROKE_PIPE and nothing else. Gives 0 only for a length
// that isn't finite.
int read_pipe_shape(const char* engine_class, const char* text, PipeShape* shape) {
    // Any other class, and a NULL one, counts as two-stroke.
    const bool four_stroke = engine_class && (!strcmp(engine_class, "250f") || !strcmp(engine_class, "450f"));
    *shape = four_stroke ? FOUR_STROKE_PIPE : TWO_STROKE_PIPE;
    float* lengths[3] = {&shape->length, &shape->spread, &shape->gain};
    for (float* value : lengths) {
        int read = next_float(&text, value);
        // The shape may be partly overwritten by now, so the caller must not use it after a 0.
        if (read < 0) return 0;
        if (read == 0) return 1;
    }
    // The last tap is read only after a first one, since the numbers are told apart by position
    // alone.
    if (next_whole(&text, &shape->first_tap)) next_whole(&text, &shape->last_tap);
    return 1;
}

static int pipe_command(const char* argument) {
    BikeInstance* bike = viewed_bike();
    // Also guards the engine_sounds index below: a bike was found only if viewed_slot is within
    // the rider slots.
    if (!bike) return 0;
    PipeShape shape;
    // A length that is not finite would make no pipe: the taps are left.
    if (!read_pipe_shape(bike_class(bike), argument, &shape)) return 1;
    set_pipe_resonance(&engine_sounds[viewed_slot].sound_template, shape.length, shape.spread, shape.gain,
                       shape.first_tap, shape.last_tap);
    track_message("Pipe updated");
    return 1;
}

static int name_demo_command(const char* argument) {
    if (time_trial_mode || !demo_writer) {
        track_message("Not currently recording a demo");
        return 1;
    }
    while (isspace((unsigned char)*argument)) argument++;
    size_t length = 0;
    while (argument[length] && !isspace((unsigned char)argument[length])) length++;
    // The 8 bytes are the seven characters of ".dvdemo" and the NUL. They are reserved even when
    // the typed name already has the ending, so the longest accepted name is DEMO_NAME_SIZE - 8
    // characters.
    if (length + 8 > DEMO_NAME_SIZE) {
        track_message("Name too long");
        return 1;
    }
    static const char ending[] = ".dvdemo";
    const size_t ending_length = sizeof ending - 1;
    char name[DEMO_NAME_SIZE];
    memcpy(name, argument, length);
    name[length] = 0;
    // The length is compared first so that the pointer can't fall before the start of a short
    // name. "lap" becomes "lap.dvdemo", and "lap.dvdemo" stays as it is.
    if (length < ending_length || strcmp(name + length - ending_length, ending) != 0)
        memcpy(name + length, ending, ending_length + 1);
    // The recording is renamed into the demos folder when it stops, so the
    // name must be one that stays inside it.
    char path[DEMO_NAME_SIZE + 8];
    // The extra 8 bytes of path hold the seven characters of "@demos/" with one to spare, so the
    // name is never cut before the check.
    snprintf(path, sizeof path, "@demos/%s", name);
    if (!check_outside_name(path)) return 1;
    memcpy(demo_name, name, strlen(name) + 1);
    track_message("Demo name updated");
    return 1;
}

static int camera_angle_command(const char* argument) {
    if (!viewed_bike()) return 0;
    float yaw, pitch;
    // Both numbers are read before the camera is touched, so a missing or non-finite one leaves
    // its aim alone.
    if (next_float(&argument, &yaw) != 1 || next_float(&argument, &pitch) != 1) {
        track_message("Usage: camangle <yaw> <pitch>");
        return 1;
    }
    // Typed in degrees and stored in radians: 90 becomes about 1.5708.
    default_camera.yaw = (float)(yaw * DEGREES_TO_RADIANS);
    default_camera.pitch = (float)(pitch * DEGREES_TO_RADIANS);
    // The turning rates are cleared with the angles, so that motion left from before doesn't carry
    // the camera off its new aim.
    default_camera.yaw_rate = 0;
    default_camera.pitch_rate = 0;
    track_message("Camera aimed");
    return 1;
}

static int fov_command(const char* argument) {
    // Here the text decides the message: when no number could be set, the usage is shown instead.
    // The line is taken either way.
    track_message(set_number_from_text(&fov_option, argument) ? "fov set" : "Usage: fov <degrees>");
    return 1;
}

static int frame_histogram_command(const char*) {
    char line[256] = "";
    size_t used = 0;
    for (int i = 0; i < FRAME_TIME_BUCKETS; i++) {
        // Labels halve from bucket to bucket: 128 for bucket 0, 64 for bucket 1, 1 for bucket 7. A
        // count is cleared once it is in the line, so the next call shows only frames since this
        // one.
        used += snprintf(line + used, sizeof line - used, "%d=%d ", 128 >> i, frame_time_histogram[i]);
        frame_time_histogram[i] = 0;
    }
    track_message("%s", line);
    return 1;
}

static int force_reload_command(const char*) {
    // Only raises a flag; nothing is loaded here.
    force_track_reload = 1;
    track_message("Track will be reloaded on next restart");
    return 1;
}

static int read_setup_command(const char* argument) {
    read_setup_file(argument);
    return 1;
}

static int write_setup_command(const char* argument) {
    write_setup_file(argument);
    return 1;
}

static int add_key_command(const char*) {
    add_camera_keyframe();
    track_message("Keyframe added");
    return 1;
}

static int delete_key_command(const char*) {
    delete_camera_keyframe();
    track_message("Keyframe deleted");
    return 1;
}

static int clear_keys_command(const char*) {
    grow_array_clear(&camera_keys);
    track_message("Keyframes cleared");
    return 1;
}

static int list_keys_command(const char*) {
    list_camera_keyframes();
    return 1;
}

static int keycam_command(const char*) { return toggle(&keycam_mode, "Keycam mode"); }
static int fps_command(const char*) { return toggle(&show_fps, "FPS display"); }
static int time_command(const char*) { return toggle(&show_race_time, "Time display"); }
static int ping_command(const char*) { return toggle(&show_ping, "Ping display"); }

// The command text being run (the line without its '/'), for the one
// command that wants its own word too.
static const char* command_text = "";

// Passes on the whole text, "sendfile" included, and ignores its argument. It relies on
// run_command having set command_text just before.
static int send_file_command(const char*) {
    start_file_upload(command_text);
    return 1;
}

// Goes through the index until describe_index_entry gives 0. The pattern is looked for anywhere in
// the described line, ignoring case, and an empty one shows every entry.
static int list_files_command(const char* pattern) {
    char line[1024];
    for (int i = 0; describe_index_entry(i, line, sizeof line); i++)
        if (!*pattern || strcasestr(line, pattern)) show_message(line);
    return 1;
}

// As with "/bbopt", a number that doesn't read changes nothing and the current limit is shown.
static int message_lines_command(const char* argument) {
    read_whole_number(argument, &message_line_limit);
    track_message("Maximum showing messages is now %d", message_line_limit);
    return 1;
}

static int demo_backups_command(const char* argument) {
    read_whole_number(argument, &demo_backup_count);
    track_message("Now keeping %d demo backups", demo_backup_count);
    return 1;
}

static int map_scale_command(const char* argument) {
    float v;
    // Same limits as the map_scale key of the configuration: 0.01 becomes 0.125 and 100 becomes 8.
    // The message then shows the value in force, changed or not.
    if (read_finite_float(argument, &v)) hud_map_scale = v < 0.125f ? 0.125f : v > 8 ? 8 : v;
    track_message("Map scale set to %f", hud_map_scale);
    return 1;
}

// How a command's name is found in the command text.
enum CommandMatch {
    MATCH_EXACT,    // the whole text is the name
    MATCH_PREFIX,   // the text begins with the name; the argument follows at once
    MATCH_WORD,     // blanks, the name, then a blank or the end; the argument
                    // follows the blanks after the name
};

// The first match in the table wins, so a new command whose name begins with the name of a
// MATCH_PREFIX entry must stand before that entry or it can't be reached.
struct ConsoleCommand {
    const char* name;
    CommandMatch match;
    CommandAction action;
};

// Tried in this order.
static const ConsoleCommand console_commands[] = {
    {"savetrackinfo", MATCH_EXACT, save_track_info_command},
    {"renderstats", MATCH_EXACT, render_stats_command},
    {"togglespy", MATCH_EXACT, spy_command},
    {"togglegraph", MATCH_EXACT, graph_command},
    {"bbopt", MATCH_PREFIX, billboard_command},
    {"pipe", MATCH_PREFIX, pipe_command},
    {"namedemo", MATCH_PREFIX, name_demo_command},
    {"camangle", MATCH_PREFIX, camera_angle_command},
    {"fov", MATCH_PREFIX, fov_command},
    {"fpshist", MATCH_PREFIX, frame_histogram_command},
    {"forcereload", MATCH_EXACT, force_reload_command},
    {"readsetup", MATCH_PREFIX, read_setup_command},
    {"writesetup", MATCH_PREFIX, write_setup_command},
    {"addkey", MATCH_EXACT, add_key_command},
    {"deletekey", MATCH_EXACT, delete_key_command},
    {"rmkey", MATCH_EXACT, delete_key_command},
    {"clearkeys", MATCH_EXACT, clear_keys_command},
    {"listkeys", MATCH_EXACT, list_keys_command},
    {"togglekeycam", MATCH_EXACT, keycam_command},
    {"togglefps", MATCH_EXACT, fps_command},
    {"toggletime", MATCH_EXACT, time_command},
    {"toggleping", MATCH_EXACT, ping_command},
    {"sendfile", MATCH_WORD, send_file_command},
    {"listfiles", MATCH_WORD, list_files_command},
    {"messagelines", MATCH_WORD, message_lines_command},
    {"demobackups", MATCH_WORD, demo_backups_command},
    {"mapscale", MATCH_WORD, map_scale_command},
};

// The argument of the command in the text, or NULL when it doesn't match.
static const char* match_command(const ConsoleCommand& command, const char* text) {
    const size_t n = strlen(command.name);
    switch (command.match) {
    case MATCH_EXACT:
        // Points at the closing NUL, an empty argument; NULL is kept for "no match", so a command
        // without an argument still counts as found.
        return strcmp(text, command.name) == 0 ? text + n : nullptr;
    case MATCH_PREFIX:
        // No blank is needed after the name: "fov90" gives "90" and "fov 90" gives " 90", which
        // the number readers take alike.
        return strncmp(text, command.name, n) == 0 ? text + n : nullptr;
    case MATCH_WORD:
        while (isspace((unsigned char)*text)) text++;
        if (strncmp(text, command.name, n) != 0) return nullptr;
        text += n;
        // Refuses a longer word: "listfilesx" doesn't match, while "listfiles  png" gives "png".
        if (*text && !isspace((unsigned char)*text)) return nullptr;
        while (isspace((unsigned char)*text)) text++;
        return text;
    }
    return nullptr;
}

// Gives the action's own result, or 0 when no name matches, which leaves a mistyped command in the
// input line.
static int run_command(const char* text) {
    command_text = text;
    for (const ConsoleCommand& command : console_commands)
        if (const char* argument = match_command(command, text)) return command.action(argument);
    return 0;
}

// ---- Chat ------------------------------------------------------------------

static int send_chat(const char* line) {
    // The limit itself is still refused: after a line at 10.0 the next one passes only when
    // game_time is above 12.0. The 0 keeps the text in the input to be sent again.
    if (game_time <= last_chat_time + CHAT_SPAM_WINDOW) {
        track_message("No one likes a spammer");
        return 0;
    }
    // Set before the connection is checked, so a line typed offline starts the wait too. A refused
    // line doesn't, so repeated tries don't lengthen it.
    last_chat_time = game_time;
    if (!race_online()) {
        track_message("Not connected to server");
        return 1;
    }
    // Nothing is shown here: the server sends the line back to everyone.
    queue_reliable(INNER_TEXT, line, (int)strlen(line));
    return 1;
}

int run_console_line(const char* line) {
    // Both slashes start a command, and the character is dropped before the names are compared.
    if (line[0] == '/' || line[0] == '\\') return run_command(line + 1);
    return send_chat(line);
}

// ---- Line editor ------------------------------------------------------------

static void show_history_line(int position) {
    // Stores the visible text first, so a half-typed line or an edited old one is there again on
    // return.
    snprintf(console_history[console_history_pos], sizeof console_history[0], "%s", console_line_text);
    // Held within the entries in use: with a count of 3, position 3 becomes 2 and -1 becomes 0, so
    // a key press at either end shows the same line again.
    console_history_pos = position < 0 ? 0 : position > console_history_count - 1 ? console_history_count - 1
                                                                                 : position;
    set_text_field(&console_line, console_history[console_history_pos]);
    // Placed at the end of the recalled text so that typing continues there.
    console_line.caret = (int)strlen(console_line_text);
}

static void enter_line() {
    char line[CONSOLE_LINE_LENGTH + 1];
    // Works on a copy, so the history gets the line as it was entered even if running it changes
    // the input text.
    snprintf(line, sizeof line, "%s", console_line_text);
    if (!run_console_line(line)) return;
    // Goes into entry 0 and is moved to entry 1 by the shift below. This replaces any draft kept
    // there while an older line was being recalled and entered; the older entry itself stays.
    snprintf(console_history[0], sizeof console_history[0], "%s", line);
    if (console_history_count < CONSOLE_HISTORY_LINES) console_history_count++;
    // Runs from the oldest entry down, so an entry is copied before it is overwritten. Going
    // upwards would spread entry 0 over the whole list. When the history is full, the oldest line
    // drops out.
    for (int n = console_history_count - 1; n > 0; n--)
        memcpy(console_history[n], console_history[n - 1], sizeof console_history[0]);
    memset(console_history[0], 0, sizeof console_history[0]);
    console_history_pos = 0;
    set_text_field(&console_line, "");
    console_line.caret = 0;
}

// Up leads to older lines, the higher entries, and down back towards the one being typed. Keys not
// named here go to the text field as ordinary editing.
void console_line_key(int key) {
    auto is = [key](int which) { return key == menu_keys[which]; };
    if (is(MENU_KEY_ENTER) || is(MENU_KEY_KEYPAD_ENTER)) {
        enter_line();
    } else if (is(MENU_KEY_UP)) {
        show_history_line(console_history_pos + 1);
    } else if (is(MENU_KEY_DOWN)) {
        show_history_line(console_history_pos - 1);
    } else if (is(MENU_KEY_PAGE_UP)) {
        if (console_scroll < CONSOLE_SCROLL_MAX) console_scroll++;
    } else if (is(MENU_KEY_PAGE_DOWN)) {
        if (console_scroll > 0) console_scroll--;
    } else {
        text_field_key(&console_line, key);
    }
}

// ---- Track information file ----------------------------------------------------

int save_track_info() {
    if (!track_folder || !*track_folder) return 0;
    char path[1024];
    snprintf(path, sizeof path, "@%s.trackinfo", track_folder);
    // The folder name becomes part of a file name to be written, so it is checked before the
    // stream is opened.
    if (!check_outside_name(path)) return 0;
    Stream* s = open_stream(path, "wb");
    if (!s) return 0;
    print_formatted(s, "dir=%s\n", track_folder);
    // A track without a name of its own is listed under its folder, so the line has a value in
    // both cases.
    print_formatted(s, "longname=%s\n", track_name ? track_name : track_folder);
    print_formatted(s, "firstlap=%d\n", first_lap_length);
    print_formatted(s, "normallap=%d\n", normal_lap_length);
    print_formatted(s, "gatecount=%d\n", start_gate_count);
    print_formatted(s, "hash=");
    // Two hex digits per byte, with a leading zero where needed: 10 is written "0a". The hash
    // therefore has a fixed length of twice DIGEST_BYTES.
    for (int i = 0; i < DIGEST_BYTES; i++) print_formatted(s, "%02x", track_digest[i]);
    print_formatted(s, "\n");
    // Checked before the message, so success is reported only for a file that was closed without
    // error.
    if (!close_stream(s)) return 0;
    track_message("Track info saved to %s.trackinfo", track_folder);
    return 1;
}
