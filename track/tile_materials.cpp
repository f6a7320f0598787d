// Tile materials: how each tile type looks and behaves (ground texture,
// friction and rolling-resistance curves over speed, roost, erosion, blend
// code), the tileinfo file that describes them, and the lookups the wheel
// contacts make.
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/streams.h"
#include "track/terrain.h"
#include "track/art_services.h"

namespace {

// Fills the per-type slots of a Terrain from one of two text formats and answers queries on them.
// A tileinfo stream gathers settings in a draft that "addtile" copies into the next slot and
// resets, while a texturelist stream makes one type from each non-blank line. Both loaders keep
// the base names of the textures until the end, because blend codes are found by looking names up
// among all the types. The lookups then turn a position into a type through the tile map, and a
// type and speed into values interpolated on its curves, where a speed of 0 marks the end of the
// points.
const float MIN_CURVE_SPEED = 9.5367431640625e-07f;   // 2^-20
// The order is that of erode_keys in load_tileinfo: the slot of a key is its index there, so
// erode_max_slope starts at 0.25. Both lists have to change together.
const float DEFAULT_ERODE[ERODE_VALUES] = {1, 50, 150, 2, 4, 0.25f, 10, 15};
const float PI_F = 3.14159265358979323846f;

// Numbers in track files are read in the C locale whatever the process uses.
locale_t c_locale() {
    // Created on the first call and kept for the rest of the process, so parsing a number doesn't
    // build a locale each time.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return locale;
}

// One number at p (leading blanks skipped, as strtod reads it): 1 with the
// value and *end after it, else 0.
int read_number(const char* p, double* value, const char** end) {
    char* stop = nullptr;
    double v = strtod_l(p, &stop, c_locale());
    // strtod leaves stop at p when it converts nothing. It also accepts "inf" and "nan", so
    // finiteness is left to the callers to check.
    if (stop == p) return 0;
    *value = v;
    *end = stop;
    return 1;
}

// Whether a number read as a double stays finite once stored in a float
// (1e39 does not: it would become infinite).
bool fits_float(double v) { return isfinite((float)v); }

// Reads count numbers separated by white space; 1 when all were read and
// each fits a float.
int read_numbers(const char* p, int count, double* values, const char** end) {
    for (int k = 0; k < count; k++) {
        // p moves on only after a successful read. Text behind the last number is not examined, so
        // "1 2 abc" passes as two numbers.
        if (!read_number(p, &values[k], &p)) return 0;
        if (!fits_float(values[k])) return 0;
    }
    if (end) *end = p;
    return 1;
}

// The state of a roost slot before any line describes it. The fade fields hold the file's number
// divided by 128, so the fade_a of -2 here equals "fade_a=-256" in a tileinfo line.
RoostType default_roost(int roost_texture) {
    RoostType r;
    memset(&r, 0, sizeof r);
    r.kind = ROOST_NONE;
    r.texture = roost_texture;
    r.count = 10;
    r.dig = 1;
    r.slip_threshold = 4;
    r.slow_angle = PI_F / 2;
    r.fast_angle = PI_F / 16;
    r.slow_speed = 0;
    r.fast_speed = 64;
    r.size = 0.25f;
    r.grow = 4;
    r.drag = 0.5f;
    r.vscale = 1;
    r.randomize = 15;
    r.r = r.g = r.b = r.a = 255;
    r.fade_r = r.fade_g = r.fade_b = 0;
    r.fade_a = -2;
    return r;
}

int default_roost_texture() {
    return art_load_texture("@roost.png");
}

// The texture or image of a tile type, loaded by a name from a track file.
void load_tile_texture(const Terrain* t, const char* name, int* texture, unsigned char** image,
                       int* width, int* height) {
    *texture = 0;
    *image = nullptr;
    *width = *height = 0;
    // The check comes before either loader sees the name. A refused name leaves the outputs at the
    // zeros set above, and the tile type is still added by the callers.
    if (!is_safe_data_name(name)) {
        char line[1024];
        snprintf(line, sizeof line, "Warning: refused tile texture name '%.900s'\n", name);
        show_message(line);
        return;
    }
    // The texture method decides which output is filled: pixels with their size for sub-images,
    // otherwise a texture number. The other one stays 0 or null.
    if (t->texture_method == TEXTURE_METHOD_SUBIMAGE) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        if (art_load_image(name, &pixels, &w, &h)) {
            *image = pixels;
            *width = w;
            *height = h;
        }
    } else {
        *texture = art_load_texture(name);
    }
}

// The base name of a texture name: without a leading '@' and any folder.
char* base_name_of(const char* name) {
    // "@tiles/grass.png" gives "grass.png". A null name, from a tile without a texture line, stays
    // null; otherwise the caller owns the copy, which finish_blend_codes frees.
    if (!name) return nullptr;
    const char* p = name;
    if (*p == '@') p++;
    const char* slash = strrchr(p, '/');
    if (slash) p = slash + 1;
    size_t n = strlen(p);
    char* copy = (char*)alloc_or_die(n + 1);
    memcpy(copy, p, n + 1);
    return copy;
}

// Runs once all types are known, since a blend name may refer to a type listed after it. A name
// that is no blend gets its own index in both places: type 2 becomes 2 * 65536 + 2 * 256 = 131584.
// The names are freed in a second loop because every lookup searches the whole list.
void finish_blend_codes(Terrain* t, char** names) {
    for (int i = 0; i < t->tile_count; i++) {
        int code = tile_blend_code(names[i], names, t->tile_count);
        t->blend_codes[i] = code == -1 ? i * 65536 + i * 256 : code;
    }
    for (int i = 0; i < t->tile_count; i++) {
        free(names[i]);
        names[i] = nullptr;
    }
}

// The properties of the tile being described by a tileinfo file.
struct TileDraft {
    int texture;
    unsigned char* image;
    int width, height;
    char* name;
    // Slots past the points read so far keep speed 0, which the lookups take as the end of the
    // curve.
    float friction_value[CURVE_POINTS];
    float friction_speed[CURVE_POINTS];
    float roll_coeffs[CURVE_POINTS][2];
    float roll_speed[CURVE_POINTS];
    RoostType roost[ROOST_SLOTS];
    float erode[ERODE_VALUES];
    // Lines accepted so far for this tile, which is also the index of the next free slot in each
    // array.
    int friction_points, roll_points, roost_lines;
};

// Frees the old name, so the draft must be zeroed before the first call. The image pointer is only
// dropped, not freed, because add_drafted_tile has handed it to the Terrain by then.
void reset_draft(TileDraft* d, int roost_texture) {
    free(d->name);
    d->name = nullptr;
    d->texture = 0;
    d->image = nullptr;
    d->width = d->height = 0;
    for (int k = 0; k < CURVE_POINTS; k++) {
        d->friction_value[k] = 1.0f;
        d->friction_speed[k] = 0.0f;
        d->roll_coeffs[k][0] = 5.0f;
        d->roll_coeffs[k][1] = 15.0f;
        d->roll_speed[k] = 0.0f;
    }
    // One point with a nonzero speed followed by zeros makes a constant curve. The first friction
    // or roll_resist line overwrites this point instead of adding to it.
    d->friction_speed[0] = 1.0f;
    d->roll_speed[0] = 1.0f;
    for (int k = 0; k < ROOST_SLOTS; k++) d->roost[k] = default_roost(roost_texture);
    memcpy(d->erode, DEFAULT_ERODE, sizeof d->erode);
    d->friction_points = d->roll_points = d->roost_lines = 0;
}

// Sorts the given points by ascending speed; equal speeds keep their order.
void sort_curve(float* speed, float (*values)[2], float* single, int count) {
    // A bubble sort that swaps only on a strictly greater speed, which is what keeps equal speeds
    // in order. Just the first count entries take part, so the zero speeds that end the curve stay
    // behind the points.
    for (int pass = 0; pass + 1 < count; pass++)
        for (int k = 0; k + 1 < count - pass; k++)
            if (speed[k] > speed[k + 1]) {
                float s = speed[k]; speed[k] = speed[k + 1]; speed[k + 1] = s;
                if (single) {
                    float v = single[k]; single[k] = single[k + 1]; single[k + 1] = v;
                } else {
                    for (int m = 0; m < 2; m++) {
                        float v = values[k][m]; values[k][m] = values[k + 1][m]; values[k + 1][m] = v;
                    }
                }
            }
}

// The caller makes sure that tile_count is below TILE_TYPES. The curves are sorted before they are
// copied because the lookups walk them upwards and stop at the first higher speed. The base name
// is a separate copy, so the draft's own name can be freed by the next reset.
void add_drafted_tile(Terrain* t, TileDraft* d, char** names) {
    int i = t->tile_count;
    t->tile_textures[i] = d->texture;
    t->tile_images[i] = d->image;
    t->tile_image_width[i] = d->width;
    t->tile_image_height[i] = d->height;
    sort_curve(d->friction_speed, nullptr, d->friction_value, d->friction_points);
    sort_curve(d->roll_speed, d->roll_coeffs, nullptr, d->roll_points);
    memcpy(t->friction_value[i], d->friction_value, sizeof d->friction_value);
    memcpy(t->friction_speed[i], d->friction_speed, sizeof d->friction_speed);
    memcpy(t->roll_coeffs[i], d->roll_coeffs, sizeof d->roll_coeffs);
    memcpy(t->roll_speed[i], d->roll_speed, sizeof d->roll_speed);
    memcpy(t->roost_types[i], d->roost, sizeof d->roost);
    memcpy(t->erode[i], d->erode, sizeof d->erode);
    names[i] = base_name_of(d->name);
    t->tile_count = i + 1;
}

void warn(const char* text) {
    show_message(text);
}

void warn_bad(const char* key) {
    char line[128];
    snprintf(line, sizeof line, "tileinfo warning: bad %s\n", key);
    show_message(line);
}

// Splits text into words in place (separators: space, form feed, LF, CR,
// tab, backspace; double quotes make runs with separators kept).  Returns
// the number of words stored (at most max).
int split_roost_words(char* text, char** words, int max) {
    // Words are compacted inside text: write falls behind read as quotes are dropped, and the
    // stored pointers refer to the caller's buffer. For example, texture="a b.png" r=5 becomes the
    // two words texture=a b.png and r=5. An unclosed quote runs to the end of the text.
    int count = 0;
    char* read = text;
    auto separator = [](char c) {
        return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b';
    };
    while (*read) {
        while (*read && separator(*read)) read++;
        if (!*read) break;
        char* write = read;
        char* start = write;
        while (*read && !separator(*read)) {
            if (*read == '"') {
                read++;
                while (*read && *read != '"') *write++ = *read++;
                if (*read == '"') read++;
            } else {
                *write++ = *read++;
            }
        }
        // Without quotes, write and read meet on the separator, so the terminator would overwrite
        // it. Whether more text follows must therefore be noted, and read moved on, before the
        // word is ended.
        bool more = *read != 0;
        if (more) read++;
        *write = 0;
        // Words beyond max are still scanned but not stored.
        if (count < max) words[count++] = start;
        if (!more) break;
    }
    return count;
}

// Overwrites only the fields named in the line, so the others keep the defaults that reset_draft
// put there. A named number that can't be read becomes 0, not the default. The text is cut up in
// place by split_roost_words.
void read_roost_line(char* value, RoostType* r) {
    static const char* const float_keys[] = {"count=", "dig=", "slip_threshold=", "slow_angle=",
                                             "fast_angle=", "slow_speed=", "fast_speed=", "size=",
                                             "grow=", "drag=", "vscale=", "randomize="};
    // Each entry belongs to the key at the same index above, and the loop below counts 12 of them;
    // a new key needs all three changed.
    float* float_fields[] = {&r->count,      &r->dig,        &r->slip_threshold, &r->slow_angle,
                             &r->fast_angle, &r->slow_speed, &r->fast_speed,     &r->size,
                             &r->grow,       &r->drag,       &r->vscale,         &r->randomize};
    static const char* const byte_keys[] = {"r=", "g=", "b=", "a="};
    uint8_t* byte_fields[] = {&r->r, &r->g, &r->b, &r->a};
    static const char* const fade_keys[] = {"fade_r=", "fade_g=", "fade_b=", "fade_a="};
    int8_t* fade_fields[] = {&r->fade_r, &r->fade_g, &r->fade_b, &r->fade_a};

    r->kind = ROOST_ROOST;
    char* words[512];
    int count = split_roost_words(value, words, 512);
    for (int w = 0; w < count; w++) {
        const char* word = words[w];
        // The keys include their '=', so testing a prefix is enough: "r=" doesn't match
        // "randomize=3".
        auto starts = [word](const char* key) { return strncmp(word, key, strlen(key)) == 0; };
        // A number after a key: 1 with a finite value, else 0.
        auto number = [](const char* rest, double* v) {
            const char* end;
            return read_number(rest, v, &end) && isfinite(*v);
        };
        double v = 0;
        if (starts("texture=")) {
            const char* name = word + 8;
            if (is_safe_data_name(name)) {
                r->texture = art_load_texture(name);
            } else {
                char line[128];
                snprintf(line, sizeof line, "Warning: refused roost texture name '%.40s'\n", name);
                warn(line);
                r->texture = 0;
            }
            continue;
        }
        // A nonzero number switches the kind from the ROOST_ROOST set above; zero or an unreadable
        // number leaves it and gives no warning.
        if (starts("splash=")) {
            if (number(word + 7, &v) && v != 0) r->kind = ROOST_SPLASH;
            continue;
        }
        bool matched = false;
        for (int k = 0; k < 12 && !matched; k++)
            if (starts(float_keys[k])) {
                matched = true;
                size_t length = strlen(float_keys[k]);
                if (number(word + length, &v) && fits_float(v)) {
                    *float_fields[k] = (float)v;
                } else {
                    *float_fields[k] = 0.0f;
                    char key[32];
                    // One character less than the key, to leave its '=' out of the warning.
                    snprintf(key, sizeof key, "%.*s", (int)(length - 1), float_keys[k]);
                    warn_bad(key);
                }
            }
        for (int k = 0; k < 4 && !matched; k++)
            if (starts(byte_keys[k])) {
                matched = true;
                if (number(word + 2, &v)) {
                    // The clamp keeps the conversion to int defined for huge numbers. The byte
                    // then takes the low 8 bits, so 300 is stored as 44 and -1 as 255.
                    v = fmax(fmin(trunc(v), 2147483647.0), -2147483648.0);
                    *byte_fields[k] = (uint8_t)(int)v;
                } else {
                    *byte_fields[k] = 0;
                    char key[2] = {byte_keys[k][0], 0};
                    warn_bad(key);
                }
            }
        for (int k = 0; k < 4 && !matched; k++)
            if (starts(fade_keys[k])) {
                matched = true;
                if (number(word + 7, &v)) {
                    // Dividing by 128 and truncating towards zero means that -256 is stored as -2
                    // and anything between -128 and 128 as 0.
                    v = fmax(fmin(trunc(v * (1.0 / 128.0)), 2147483647.0), -2147483648.0);
                    *fade_fields[k] = (int8_t)(int)v;
                } else {
                    *fade_fields[k] = 0;
                    // Index 5 is the channel letter after "fade_".
                    char key[8];
                    snprintf(key, sizeof key, "fade_%c", fade_keys[k][5]);
                    warn_bad(key);
                }
            }
        if (!matched) {
            char line[128];
            snprintf(line, sizeof line, "tileinfo warning: unknown roost parameter '%.40s'\n", word);
            warn(line);
        }
    }
}

}  // namespace

// Gives a type constant curves: one point at speed 1, then zero speeds, so the same values hold at
// every speed. Unlike a fresh draft, where all roost slots are ROOST_NONE until a roost line is
// read, slot 0 is switched on here.
void set_default_tile_materials(Terrain* t, int type, float friction, float roll_a, float roll_b) {
    for (int k = 0; k < CURVE_POINTS; k++) {
        t->friction_value[type][k] = friction;
        t->friction_speed[type][k] = 0.0f;
        t->roll_coeffs[type][k][0] = roll_a;
        t->roll_coeffs[type][k][1] = roll_b;
        t->roll_speed[type][k] = 0.0f;
    }
    t->friction_speed[type][0] = 1.0f;
    t->roll_speed[type][0] = 1.0f;
    RoostType roost = default_roost(default_roost_texture());
    for (int k = 0; k < ROOST_SLOTS; k++) t->roost_types[type][k] = roost;
    t->roost_types[type][0].kind = ROOST_ROOST;
    memcpy(t->erode[type], DEFAULT_ERODE, sizeof DEFAULT_ERODE);
}

// Reads names of the form A-B-mask or A-alt followed by a digit, where A and B are base names of
// other types without their extension. With the names grass.png, dirt.png and grass-dirt-0110.png,
// the last gives 0 * 65536 + 1 * 256 + 6 = 262. The result is -1 if there is no known A before a
// dash, and -256 if A is known but B is missing or unknown.
int tile_blend_code(const char* name, const char* const* names, int count) {
    if (!name) return -1;
    // The type whose name is the segment [s, s + n) followed by '.'.
    auto find = [&](const char* s, size_t n) {
        // The dot must follow directly, so "grass" doesn't match "grassy.png". The first match in
        // the list wins.
        for (int i = 0; i < count; i++)
            if (names[i] && strncmp(names[i], s, n) == 0 && names[i][n] == '.') return i;
        return -1;
    };
    const char* dash = strchr(name, '-');
    if (!dash || dash == name) return -1;
    int a = find(name, (size_t)(dash - name));
    if (a < 0) return -1;
    const char* rest = dash + 1;
    // An "alt" name stands for A alone, so A goes in both places with mask 0, as for a plain tile.
    if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9') return a * 65536 + a * 256;
    const char* dash2 = strchr(rest, '-');
    if (!dash2 || dash2 == rest) return -256;
    int b = find(rest, (size_t)(dash2 - rest));
    if (b < 0) return -256;
    const char* m = dash2 + 1;
    int mask = 0;
    for (int k = 0; k < 4; k++) {
        // Fewer than four binary digits give mask 0. This also stops at the end of a short name
        // before reading past it. The first digit is the highest bit of the mask.
        if (m[k] != '0' && m[k] != '1') return a * 65536 + b * 256;
        mask = mask * 2 + (m[k] - '0');
    }
    return a * 65536 + b * 256 + mask;
}

// Starts the type list over and returns 1 even when lines were bad, since those only cause
// warnings. Settings after the last "addtile" are never stored.
int load_tileinfo(Terrain* t, Stream* stream) {
    static const char* const erode_keys[ERODE_VALUES] = {
        "erode_depth",  "erode_lower",     "erode_upper",     "erode_displacement",
        "erode_radius", "erode_max_slope", "erode_off_speed", "erode_on_speed"};
    int roost_texture = default_roost_texture();
    TileDraft d;
    memset(&d, 0, sizeof d);
    reset_draft(&d, roost_texture);
    char* names[TILE_TYPES] = {};
    t->tile_count = 0;
    char line[1024];
    // The count is tested first, so once every type slot is filled no further line is taken from
    // the stream.
    while (t->tile_count < TILE_TYPES && read_line(stream, line, sizeof line)) {
        char* p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        if (!*p) continue;
        char* key = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p++;
        char* value = p;
        if (*p) {
            // If the key ended at the line break there is no value, and the character behind it is
            // cleared so that value becomes an empty string.
            bool ends = *p == '\r' || *p == '\n';
            *p = 0;
            value = p + 1;
            if (ends) *value = 0;
        }
        while (*value == ' ' || *value == '\t') value++;
        value[strcspn(value, "\r\n")] = 0;

        double v[3];
        if (strcmp(key, "addtile") == 0) {
            add_drafted_tile(t, &d, names);
            // Each tile starts again from the defaults; nothing carries over from the one before.
            reset_draft(&d, roost_texture);
        } else if (strcmp(key, "texture") == 0) {
            // The value is the whole rest of the line, so the name may contain spaces. It is kept
            // even if the texture was refused or failed to load, because blend codes depend on the
            // names alone.
            load_tile_texture(t, value, &d.texture, &d.image, &d.width, &d.height);
            free(d.name);
            size_t n = strlen(value);
            d.name = (char*)alloc_or_die(n + 1);
            memcpy(d.name, value, n + 1);
        } else if (strcmp(key, "friction") == 0) {
            if (d.friction_points >= CURVE_POINTS) {
                warn("tileinfo warning: too many friction points\n");
            } else if (!read_numbers(value, 2, v, nullptr)) {
                warn("tileinfo warning: bad friction parameters\n");
            } else {
                d.friction_value[d.friction_points] = (float)fmax(v[0], 0.0);
                // A speed of 0 or below is raised to the tiny minimum, as a stored 0 would end the
                // curve and hide this point and those after it.
                d.friction_speed[d.friction_points] = fmaxf((float)v[1], MIN_CURVE_SPEED);
                d.friction_points++;
            }
        } else if (strcmp(key, "roll_resist") == 0) {
            if (d.roll_points >= CURVE_POINTS) {
                warn("tileinfo warning: too many roll_resist points\n");
            } else if (!read_numbers(value, 3, v, nullptr)) {
                warn("tileinfo warning: bad roll_resist parameters\n");
            } else {
                d.roll_coeffs[d.roll_points][0] = (float)fmax(v[0], 0.0);
                d.roll_coeffs[d.roll_points][1] = (float)fmax(v[1], 0.0);
                // Raised for the same reason as the friction speed.
                d.roll_speed[d.roll_points] = fmaxf((float)v[2], MIN_CURVE_SPEED);
                d.roll_points++;
            }
        } else if (strcmp(key, "roost") == 0) {
            if (d.roost_lines >= ROOST_SLOTS) {
                warn("tileinfo warning: too many roost types\n");
            } else {
                read_roost_line(value, &d.roost[d.roost_lines]);
                d.roost_lines++;
            }
        } else {
            // The index of the matching key is the slot in erode. A bad number leaves the slot's
            // current value, unlike in a roost line.
            int k = 0;
            while (k < ERODE_VALUES && strcmp(key, erode_keys[k]) != 0) k++;
            if (k < ERODE_VALUES) {
                if (read_numbers(value, 1, v, nullptr))
                    d.erode[k] = (float)v[0];
                else
                    warn_bad(erode_keys[k]);
            } else {
                char message[1024];
                snprintf(message, sizeof message,
                         "tileinfo warning: Unknown identifier '%.950s'\n", key);
                warn(message);
            }
        }
    }
    // Still set if the stream ended, or the type slots ran out, with a texture line not yet
    // followed by "addtile".
    free(d.name);
    finish_blend_codes(t, names);
    return 1;
}

// Accepts "1 5 15 grass.png" or just "grass.png": the numbers are the friction and the two rolling
// coefficients, and a bare name gets 1, 5 and 15. As in load_tileinfo, the type list starts over
// and the result is 1.
int load_texturelist(Terrain* t, Stream* stream) {
    char* names[TILE_TYPES] = {};
    t->tile_count = 0;
    char line[1023];
    while (t->tile_count < TILE_TYPES && read_line(stream, line, sizeof line)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') p++;
        if (!*p) continue;
        double v[3] = {1.0, 5.0, 15.0};
        const char* name = p;
        const char* after = nullptr;
        double read[3];
        // Three numbers then the name, or only the name.
        const char* q = p;
        // q advances only past numbers that were read. With fewer than three the whole line is the
        // name, so "2 ruts.png" keeps its leading 2.
        int got = 0;
        while (got < 3 && read_number(q, &read[got], &q)) got++;
        if (got == 3) {
            after = q;
            while (*after == ' ' || *after == '\t' || *after == '\r' || *after == '\n' ||
                   *after == '\f' || *after == '\v')
                after++;
            name = after;
            // Numbers too large for a float are replaced by the defaults as a set, but the name
            // behind them is still used.
            if (fits_float(read[0]) && fits_float(read[1]) && fits_float(read[2]))
                memcpy(v, read, sizeof v);
            else
                show_message("texturelist warning: bad numbers, defaults used\n");
        }
        size_t n = strcspn(name, "\r\n");
        char* full = (char*)alloc_or_die(n + 2);
        // The '@' goes in front of the listed name for loading; base_name_of takes it off again
        // for the blend lookup.
        full[0] = '@';
        memcpy(full + 1, name, n);
        full[n + 1] = 0;
        int i = t->tile_count;
        set_default_tile_materials(t, i, (float)v[0], (float)v[1], (float)v[2]);
        load_tile_texture(t, full, &t->tile_textures[i], &t->tile_images[i],
                          &t->tile_image_width[i], &t->tile_image_height[i]);
        names[i] = base_name_of(full);
        free(full);
        t->tile_count = i + 1;
    }
    finish_blend_codes(t, names);
    return 1;
}

// A tile is two cells wide, hence the 0.5. With level 2 and cell size 1, the point x = 5, z = 3
// scales to 2.5 and 1.5, so it reads index 1 * 4 + 2 = 6. Points outside the field are clamped to
// the nearest border tile before the conversion to int.
int terrain_tile_type(const Terrain* t, float x, float z) {
    int n = 1 << t->level;
    float scale = 0.5f / t->cell_size;
    float fx = fminf(fmaxf(x * scale, 0.0f), (float)(n - 1));
    float fz = fminf(fmaxf(z * scale, 0.0f), (float)(n - 1));
    return t->tile_map[(int)fz * n + (int)fx];
}

// Takes the squared speed and interpolates linearly in it, which spares a square root. With value
// 1.0 at speed 2 and 0.5 at speed 4, a squared speed of 10 gives f = (10 - 4) / (16 - 4) = 0.5 and
// the result 0.75. Outside the points the nearest end value holds.
float tile_friction(const Terrain* t, int type, float speed_squared) {
    const float* value = t->friction_value[type];
    const float* speed = t->friction_speed[type];
    int i = 0;
    while (i < CURVE_POINTS && speed[i] != 0.0f && !(speed[i] * speed[i] > speed_squared)) i++;
    if (i == 0) return value[0];
    if (i == CURVE_POINTS || speed[i] == 0.0f) return value[i - 1];
    float s0 = speed[i - 1] * speed[i - 1], s1 = speed[i] * speed[i];
    // The loop stopped at a point above the speed after passing one that was not, so the divisor
    // is positive even where two points share a speed.
    float f = (speed_squared - s0) / (s1 - s0);
    f = fminf(fmaxf(f, 0.0f), 1.0f);
    return value[i - 1] + (value[i] - value[i - 1]) * f;
}

// Takes the plain speed, not its square as tile_friction does, and blends both coefficients by the
// same fraction: halfway between two points, 5 and 9 give 7. A speed below the first point,
// negative ones included, gets the first pair, and one past the last point gets the last pair.
void tile_rolling_resistance(const Terrain* t, int type, float v, float out[2]) {
    const float (*ab)[2] = t->roll_coeffs[type];
    const float* speed = t->roll_speed[type];
    int i = 0;
    while (i < CURVE_POINTS && speed[i] != 0.0f && !(speed[i] > v)) i++;
    if (i == 0 || i == CURVE_POINTS || speed[i] == 0.0f) {
        int k = i == 0 ? 0 : i - 1;
        out[0] = ab[k][0];
        out[1] = ab[k][1];
        return;
    }
    float f = (v - speed[i - 1]) / (speed[i] - speed[i - 1]);
    f = fminf(fmaxf(f, 0.0f), 1.0f);
    for (int m = 0; m < 2; m++) out[m] = ab[i - 1][m] + (ab[i][m] - ab[i - 1][m]) * f;
}
