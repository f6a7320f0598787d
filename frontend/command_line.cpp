// Parsing the command line into the run-wide settings.
#include "frontend/command_line.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/vector_math.h"
#include "frontend/config_file.h"
#include "frontend/gl_state.h"
#include "frontend/option_records.h"
#include "physics/roost.h"
#include "platform/log_options.h"
#include "race/race_options.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

// Turns the program's arguments into run-wide settings. One cursor walks them from left to right;
// an argument is tried against the options table, its text is converted according to the option's
// kind, and the option's effect writes the result into command_line or a global of another module.
// Effects run as soon as their option is read, so the later of two equal options wins and those
// before an error stay applied. What matches no option is the demo file or an error. Window sizes
// and depths are stored as given, so settle_window_request has to run before they are used.
CommandLine command_line;
// Wrapped into 0..159 by its option's effect, (n % 160 + 160) % 160, because % keeps the sign of a
// negative number: -1 gives -1, then 159, and 160 gives 0.
int rotate_lineup;
float chase_center[3];
int print_orientation;

// Covers command_line and the globals named here. Settings that options write elsewhere, such as
// window_width, debug_level or track_folder, keep their values. The text pointers are dropped, not
// freed, since the parser points them into argv.
void reset_command_line() {
    command_line = CommandLine{};
    command_line.depth = 16;
    command_line.zdepth = 16;
    fake_lag = 0;
    fake_loss = 0;
    rotate_lineup = 0;
    chase_center[0] = chase_center[1] = chase_center[2] = 0;
    print_orientation = 0;
    demo_argument = nullptr;
    connect_host = nullptr;
    connect_password = nullptr;
}

// Runs the reset during static initialisation, so that both depths are 16 without a call from the
// program. The comma expression just gives the variable a value to hold.
[[maybe_unused]] static int command_line_defaults = (reset_command_line(), 1);

// Once options_ended is set, every further call gives 0, and parse_command_line takes what is left
// as file names, even with a leading '-'.
int match_option(ArgumentCursor* c, const char* name, const char** value) {
    if (c->options_ended || c->remaining <= 0) return 0;
    const char* a = c->argument[0];
    if (!value) {
        if (strcmp(a, name) != 0) return 0;
        c->argument++;
        c->remaining--;
        return 1;
    }
    // Reached only while an option that takes a value is being tried; a flag compares "--" with
    // its own name and leaves it in place.
    if (strcmp(a, "--") == 0) {
        c->options_ended = 1;
        c->argument++;
        c->remaining--;
        return 0;
    }
    size_t n = strlen(name);
    // A name at the very end has no value to take: the cursor moves by one instead of two, and
    // read_value decides whether the NULL is an error.
    if (strcmp(a, name) == 0) {
        *value = c->remaining > 1 ? c->argument[1] : nullptr;
        int used = c->remaining > 1 ? 2 : 1;
        c->argument += used;
        c->remaining -= used;
        return 1;
    }
    // The '=' test keeps a longer word that merely starts with the name from matching.
    // "--width=800" has n = 7, so the value starts at index 8, "800"; "--width=" gives an empty
    // text, not NULL.
    if (strncmp(a, name, n) == 0 && a[n] == '=') {
        *value = a + n + 1;
        c->argument++;
        c->remaining--;
        return 1;
    }
    return 0;
}

namespace {

// The caller's buffer, filled by appending; size counts the terminating NUL.
struct Messages {
    char* text;
    int size;
};

// Appends at the current end, which it finds with strlen, so the text must be terminated before
// the first call. With size 16 and 10 characters used, vsnprintf gets 6 bytes: at most 5 more
// characters and the NUL.
void say(Messages* m, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(Messages* m, const char* format, ...) {
    if (!m->text || m->size <= 0) return;
    size_t used = strlen(m->text);
    if ((int)used >= m->size - 1) return;
    va_list args;
    va_start(args, format);
    vsnprintf(m->text + used, m->size - used, format, args);
    va_end(args);
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The leading digits as a whole number, 0 when there are none.
int converted(const char* text) {
    int v = 0;
    return text && read_whole_number(text, &v) ? v : 0;
}

// The kind settles two things: whether match_option looks for a value at all, and what read_value
// does with one that doesn't read.
enum OptionKind {
    FLAG,           // no value
    WHOLE,          // "%d", checked
    REAL,           // "%f", checked
    UNCHECKED,      // "%d", unchecked: an unreadable value changes nothing
    CONVERTED,      // whole number by conversion: 0 when it doesn't read
    TEXT,           // any text; none given: ignored
    TRIPLE,         // "%f,%f,%f", checked
};

// Starts zeroed for each option; read_value fills the member that fits the kind, plus text for
// every kind but FLAG. The text points into argv and effects store that pointer without copying,
// so argv must outlive the settings.
struct OptionValue {
    int whole;
    float real;
    float triple[3];
    const char* text;
};

// May be NULL in the table only for an option that parse_command_line handles before it calls the
// effect, as it does "--bikes".
typedef void (*OptionEffect)(const OptionValue& v);

struct Option {
    const char* name;
    OptionKind kind;
    OptionEffect effect;
};

// The options in the order they are tried.
const Option options[] = {
    {"--fugly", FLAG, [](const OptionValue&) { fugly_mode = 1; }},
    {"--nosound", FLAG, [](const OptionValue&) { command_line.nosound = 1; }},
    {"--novertexarrays", FLAG, [](const OptionValue&) { no_vertex_arrays = 1; }},
    {"--learn", FLAG, [](const OptionValue&) { learn_lines = 1; }},
    {"--nolearn", FLAG, [](const OptionValue&) { learn_lines = 0; }},
    {"--nommx", FLAG,
     [](const OptionValue&) {
         // Logged only while has_mmx is still set, so a repeated option adds no second line.
         if (has_mmx) velk_log("Ignoring MMX\n");
         has_mmx = 0;
     }},
    {"--debug", FLAG, [](const OptionValue&) { debug_level = 1; }},
    {"--super-debug", FLAG, [](const OptionValue&) { debug_level = 2; }},
    {"--practice", FLAG, [](const OptionValue&) { practice_mode = 1; }},
    {"--warp", FLAG, [](const OptionValue&) { command_line.warp = 1; }},
    {"--texture-detail", WHOLE,
     [](const OptionValue& v) { texture_mip_drop = ground_texture_level = clampi(v.whole, 0, 4); }},
    {"--ground-texture-detail", WHOLE, [](const OptionValue& v) { ground_texture_level = clampi(v.whole, 0, 4); }},
    {"--roostfrequency", WHOLE, [](const OptionValue& v) { roost_frequency = clampi(v.whole, 0, 1000); }},
    {"--erode", REAL, [](const OptionValue& v) { erode_factor = clampf(v.real, 0, 100); }},
    {"--detail", REAL, [](const OptionValue& v) { terrain_detail = v.real; }},
    {"--max-detail-distance", REAL, [](const OptionValue&) {}},
    {"--lod-scale", REAL, [](const OptionValue& v) { lod_scale = clampf(v.real, 1e-6f, 1e6f); }},
    {"--lod-bias", REAL, [](const OptionValue& v) { lod_bias = v.real; }},
    {"--lock-fps", REAL, [](const OptionValue& v) { command_line.lock_fps = v.real > 0 ? v.real : 0; }},
    {"--fake-lag", REAL, [](const OptionValue& v) { fake_lag = clampf(v.real * 0.001f, 0, 1); }},
    {"--fake-loss", WHOLE, [](const OptionValue& v) { fake_loss = clampi(v.whole, 0, 100); }},
    {"--record-audio", TEXT, [](const OptionValue& v) { command_line.record_audio = v.text; }},
    {"--record-video", FLAG, [](const OptionValue&) { command_line.record_video = 1; }},
    {"--rotate-lineup", UNCHECKED, [](const OptionValue& v) { rotate_lineup = (v.whole % 160 + 160) % 160; }},
    {"--editor", FLAG, [](const OptionValue&) { editor_enabled = 1; }},
    {"--hidden-pause", FLAG, [](const OptionValue&) { command_line.hidden_pause = 1; }},
    {"--hidden-hud", FLAG, [](const OptionValue&) { command_line.hidden_hud = 1; }},
    {"--bikes", TEXT, nullptr},
    {"--width", UNCHECKED, [](const OptionValue& v) { window_width = v.whole; }},
    {"--height", UNCHECKED, [](const OptionValue& v) { window_height = v.whole; }},
    {"--depth", CONVERTED, [](const OptionValue& v) { command_line.depth = v.whole; }},
    {"--zdepth", CONVERTED, [](const OptionValue& v) { command_line.zdepth = v.whole; }},
    {"--draw-fps", CONVERTED, [](const OptionValue& v) { show_fps = v.whole; }},
    {"--draw-time", CONVERTED, [](const OptionValue& v) { show_race_time = v.whole; }},
    {"--draw-ping", CONVERTED, [](const OptionValue& v) { show_ping = v.whole; }},
    {"--draw-render-stats", CONVERTED, [](const OptionValue& v) { show_render_stats = v.whole; }},
    {"--accurate-skip", FLAG, [](const OptionValue&) { accurate_skip = 1; }},
    {"--track", TEXT, [](const OptionValue& v) { track_folder = v.text; }},
    {"--connect", TEXT,
     [](const OptionValue& v) {
         // Drops the nine characters of the prefix: "dirtvale:host" connects to "host", and a name
         // without the prefix is taken whole.
         connect_host = strncmp(v.text, "dirtvale:", 9) == 0 ? v.text + 9 : v.text;
     }},
    {"--password", TEXT, [](const OptionValue& v) { connect_password = v.text; }},
    {"--chase-center", TRIPLE, [](const OptionValue& v) { memcpy(chase_center, v.triple, sizeof chase_center); }},
    {"--open-home", FLAG, [](const OptionValue&) { command_line.open_home = 1; }},
    {"--glfinish", FLAG, [](const OptionValue&) { command_line.glfinish = 1; }},
    {"--print-orientation", FLAG, [](const OptionValue&) { print_orientation = 1; }},
};

// Reads an option's value: 1 when its effect applies, 0 when it is left
// alone, -1 for a checked number that doesn't read.
int read_value(const Option& o, const char* text, OptionValue* v) {
    if (o.kind == FLAG) return 1;
    v->text = text;
    if (o.kind == TEXT) return text ? 1 : 0;
    // A missing value is an error even for the lenient number kinds: "--width" as the last
    // argument stops the parse, while "--width abc" is passed over.
    if (!text) return -1;
    switch (o.kind) {
    case WHOLE: return read_whole_number(text, &v->whole) ? 1 : -1;
    case REAL: return read_finite_float(text, &v->real) ? 1 : -1;
    case UNCHECKED: return read_whole_number(text, &v->whole) ? 1 : 0;
    case CONVERTED: v->whole = converted(text); return 1;
    case TRIPLE: {
        float* t = v->triple;
        // The count must be 3, so "1,2" fails. The finite check follows because "%f" also accepts
        // "inf" and "nan".
        if (sscanf(text, "%f,%f,%f", &t[0], &t[1], &t[2]) != 3) return -1;
        for (int i = 0; i < 3; i++)
            if (!isfinite(t[i])) return -1;
        return 1;
    }
    default: return 1;
    }
}

}  // namespace

int parse_command_line(int argc, char** argv, char* errors, int size) {
    Messages m = {errors, size};
    // Emptied first, because say looks for the end of the text already there.
    if (errors && size > 0) errors[0] = 0;
    // With argc 0 or 1 remaining is 0 and the loop never reads through the argument pointer.
    ArgumentCursor c = {argc > 1 ? argc - 1 : 0, argv + 1, 0};
    int files = 0;
    while (c.remaining > 0) {
        int matched = 0;
        for (const Option& o : options) {
            const char* text = nullptr;
            if (!match_option(&c, o.name, o.kind == FLAG ? nullptr : &text)) continue;
            matched = 1;
            // Handled by name ahead of the effect call, since its effect is NULL. Its kind is
            // TEXT, so the argument after it is consumed as well.
            if (strcmp(o.name, "--bikes") == 0) {
                say(&m, "--bikes doesn't do anything anymore\n");
                break;
            }
            OptionValue v = {};
            int r = read_value(o, text, &v);
            if (r < 0) {
                say(&m, "Bad arg for %s\n", o.name);
                return 1;
            }
            if (r > 0) o.effect(v);
            // Leaves at once: arguments after "--open-home" are not looked at, while effects of
            // earlier ones remain.
            if (command_line.open_home) return 0;
            break;
        }
        // The second test covers a "--" that was the last argument: match_option consumed it
        // without a match, and no argument is left to read.
        if (matched || c.remaining <= 0) continue;
        const char* a = c.argument[0];
        if (a[0] == '-' && !c.options_ended) {
            say(&m, "bad option '%s'\n", a);
            return 1;
        }
        // Counts files over the whole line, on both sides of a "--"; the second one ends the
        // parse.
        if (++files > 1) {
            say(&m, "Too many files!\n");
            return 1;
        }
        demo_argument = a;
        c.argument++;
        c.remaining--;
    }
    // Done after the loop so that "--connect" overrides "--track" in whichever order the two were
    // given.
    if (connect_host) track_folder = nullptr;
    return -1;
}

void settle_window_request() {
    // One bad side replaces both: 800x0 becomes 640x480, not 800x480.
    if (window_width < 1 || window_width > 16384 || window_height < 1 || window_height > 16384) {
        velk_log("Window size %dx%d can't be opened; using 640x480\n", window_width, window_height);
        window_width = 640;
        window_height = 480;
    }
    // An unreadable "--depth" arrives here as 0 and becomes 16. For zdepth 0 is within the range,
    // so an unreadable "--zdepth" stays 0.
    if (command_line.depth < 1 || command_line.depth > 255) command_line.depth = 16;
    if (command_line.zdepth < 0 || command_line.zdepth > 32) command_line.zdepth = 16;
    // With an empty list no index passes, and the selection becomes 0.
    if (video_mode_option.selected < 0 || video_mode_option.selected >= video_mode_option.count)
        video_mode_option.selected = 0;
}
