/*
 * Keeps the lists of billboards, statues and flaggers placed on a track and moves them between the
 * track's text files and memory. The load functions scan records, refuse floats that are not
 * finite and pass the rest to add_billboard or add_statue, which look up the art, set heights from
 * the ground and append. A flagger holds the index of a billboard in the shared list plus its
 * textures. The save functions walk the lists from first_file_billboard and first_file_statue and
 * write the stored input values back. Ground heights must be available before anything is added,
 * and checkpoint_count must be set before load_flaggers.
 */
#include "track/track_objects.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/shape_cache.h"
#include "engine/streams.h"
#include "engine/vector_math.h"
#include "track/art_services.h"
#include "track/timing_gates.h"
#include "track/track_files.h"
#include "track/track_settings.h"

GrowArray track_billboards = {nullptr, 0, 0, sizeof(Billboard)};
GrowArray billboard_order = {nullptr, 0, 0, sizeof(int)};
GrowArray track_statues = {nullptr, 0, 0, sizeof(Statue)};
GrowArray checkpoint_flaggers = {nullptr, 0, 0, sizeof(CheckpointFlagger)};
// Same state as reset_flaggers gives: -1 means no billboard, because 0 is a valid index.
TrackFlaggers track_flaggers = {{-1, {0}, {0}, {0}, 1.0f}, {-1, {0}}};
// save_statues starts at this index, so statues below it are never written to the file.
int first_file_statue = 0;
int first_file_billboard = 0;

static int hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The texture of a name from a track file; 0 for none or a refused name.
static int file_texture(const char* name) {
    // A refused name counts as no texture; the caller still adds its object, with texture 0.
    if (!name || !track_name_ok(name, "track")) return 0;
    return art_load_texture(name);
}

int add_billboard(float x, float y_offset, float z, float height, float width_ratio,
                  const char* texture_name) {
    Billboard b;
    memset(&b, 0, sizeof b);
    // White and opaque unless the name carries a colour prefix.
    b.r = b.g = b.b = b.a = 255;
    const char* name = texture_name;
    // The length test guarantees at least one character after the second '#', or a name of exactly
    // eight characters that is all prefix.
    if (name && strlen(name) > 7 && name[0] == '#' && name[7] == '#') {
        int digits = 1;
        // Checked digit by digit because %x alone would also accept blanks, a sign or a "0x"
        // prefix.
        for (int i = 1; i < 7; i++) digits &= hex_digit(name[i]);
        unsigned int rgb;
        if (digits && sscanf(name, "#%x#", &rgb) == 1) {
            // "#ff8000#flag.png" gives r 255, g 128, b 0, and the name moves on 8 characters to
            // "flag.png".
            b.r = (unsigned char)(rgb >> 16);
            b.g = (unsigned char)(rgb >> 8);
            b.b = (unsigned char)rgb;
            name += 8;
        }
    }
    b.texture = file_texture(name);
    b.x = x;
    b.z = z;
    b.y_offset = y_offset;
    b.y = track_ground_height(x, z) + y_offset;
    b.height = height;
    b.width_ratio = width_ratio;

    if (!billboard_order.element_size) billboard_order.element_size = sizeof(int);
    if (!track_billboards.element_size) track_billboards.element_size = sizeof(Billboard);
    int before = billboard_order.count;
    // Two order entries are reserved before the billboard itself, so billboard_order always holds
    // twice as many entries as track_billboards. If any of the three appends fails, the count goes
    // back to its old value to keep that ratio.
    if (grow_array_append(&billboard_order, nullptr) < 0 ||
        grow_array_append(&billboard_order, nullptr) < 0) {
        billboard_order.count = before;
        return track_billboards.count - 1;
    }
    int index = grow_array_append(&track_billboards, &b);
    if (index < 0) {
        billboard_order.count = before;
        // This is -1 when the list is still empty.
        return track_billboards.count - 1;
    }
    return index;
}

// The caller gets 0 both when the ending doesn't match and when the texture can't be loaded. The
// variant name is freed here once the texture lookup is done.
int load_texture_variant(const char* name, const char* ending, const char* new_ending) {
    char* variant = replace_suffix(name, ending, new_ending);
    if (!variant) return 0;
    int texture = art_load_texture(variant);
    free(variant);
    return texture;
}

// The normal ("_norm") or specular ("_spec") map of a statue's texture or
// model, 0 when there is none.
static int companion_map(const char* texture, const char* model, const char* kind) {
    // This is also the order of the search: the first ending that loads wins.
    static const char* const endings[3] = {".seq", ".png", ".ppm"};
    static const char* const repeats[3] = {"-repeat.png", "-repeat.ppm", "-repeat.seq"};
    char new_ending[64];
    int repeat = 0;
    for (int i = 0; i < 3; i++) {
        size_t n = strlen(texture), e = strlen(repeats[i]);
        if (n >= e && !strcmp(texture + n - e, repeats[i])) repeat = 1;
    }
    // The kind goes before "-repeat", so the variant keeps its repeat marking: "grass-repeat.png"
    // with "_norm" tries "grass_norm-repeat.seq", then .png, then .ppm. The last dash is the one
    // in "-repeat", since nothing after it in the suffix contains another.
    if (repeat) {
        const char* dash = strrchr(texture, '-');
        for (int i = 0; i < 3; i++) {
            snprintf(new_ending, sizeof new_ending, "%s-repeat%s", kind, endings[i]);
            int t = load_texture_variant(texture, dash, new_ending);
            if (t) return t;
        }
    } else if (const char* dot = strrchr(texture, '.')) {
        for (int i = 0; i < 3; i++) {
            snprintf(new_ending, sizeof new_ending, "%s%s", kind, endings[i]);
            int t = load_texture_variant(texture, dot, new_ending);
            if (t) return t;
        }
    }
    // Reached when the texture has no companion. The model name is tried with the same endings, so
    // "gate.jm" would look for "gate_norm.seq" first.
    if (const char* dot = strrchr(model, '.')) {
        for (int i = 0; i < 3; i++) {
            snprintf(new_ending, sizeof new_ending, "%s%s", kind, endings[i]);
            int t = load_texture_variant(model, dot, new_ending);
            if (t) return t;
        }
    }
    return 0;
}

// Needs x, z, y_offset and angle set; y and orientation are derived from them, so call it again
// after changing any of the four.
static void place_statue(Statue* statue) {
    statue->y = track_ground_height(statue->x, statue->z) + statue->y_offset;
    ground_orientation(statue->orientation, statue->x, statue->z, statue->angle);
}

int add_statue(float x, float y_offset, float z, float angle, const char* model_name,
               const char* texture_name, const char* shape_name) {
    Statue st;
    memset(&st, 0, sizeof st);
    st.x = x;
    st.y_offset = y_offset;
    st.z = z;
    st.angle = angle;
    // An angle of 4 gives 16; the smallest unturned angle, 3.25, gives about 9.5.
    st.angle_power = angle >= UNTURNED_ANGLE ? powf(2.0f, angle) : 0.0f;
    if (model_name && track_name_ok(model_name, "track")) st.model = art_load_model(model_name);
    // Texture and companion maps are loaded only for a statue whose model loaded, which also means
    // model_name is not NULL in companion_map. The shape below doesn't depend on the model.
    if (st.model && texture_name && track_name_ok(texture_name, "track")) {
        st.texture = art_load_texture(texture_name);
        if (shaders_active) {
            st.normal_map = companion_map(texture_name, model_name, "_norm");
            st.specular_map = companion_map(texture_name, model_name, "_spec");
        }
    }
    if (shape_name && track_name_ok(shape_name, "track")) {
        st.shape = shape_instance(shape_name);
        if (!st.shape) track_message("Warning: missing shape file %.900s", shape_name);
    }
    place_statue(&st);
    if (!track_statues.element_size) track_statues.element_size = sizeof(Statue);
    int index = grow_array_append(&track_statues, &st);
    if (index < 0) {
        // No list entry took ownership of the shape copy, so clear_track_objects would never free
        // it.
        if (st.shape) free_shape_copy(st.shape);
        return track_statues.count - 1;
    }
    return index;
}

void resnap_statue(Statue* statue) { place_statue(statue); }

static int not_finite(const char* file) {
    track_message("Error reading %s: a value is not a finite number\n", file);
    return 0;
}

// Billboards added before a record that is not finite stay in the list until clear_track_objects
// runs.
int load_billboards(const char* path) {
    Stream* s = open_stream(path, "rb");
    if (!s) return 1;
    float v[5];
    char name[1024];
    int ok = 1;
    // The width 1023 leaves room for the terminator in name, and the trailing blank in the format
    // skips the line end before the next record.
    while (scan_formatted(s, "[ %f %f %f ] %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4],
                          name) == 6) {
        if (!all_finite(v, 5)) {
            ok = not_finite("billboards");
            break;
        }
        add_billboard(v[0], v[1], v[2], v[3], v[4], name);
    }
    close_stream(s);
    return ok;
}

// The word "null" stands for an absent name, which keeps seven fields in every statue record;
// save_statues writes the same word back.
static const char* null_word(const char* word) { return strcmp(word, "null") ? word : nullptr; }

int load_statues(const char* path) {
    Stream* s = open_stream(path, "rb");
    if (!s) return 1;
    float v[4];
    char model[1024], texture[1024], shape[1024];
    int ok = 1;
    while (scan_formatted(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &v[0], &v[1], &v[2],
                          &v[3], model, texture, shape) == 7) {
        if (!all_finite(v, 4)) {
            ok = not_finite("statues");
            break;
        }
        add_statue(v[0], v[1], v[2], v[3], null_word(model), null_word(texture),
                   null_word(shape));
    }
    close_stream(s);
    return ok;
}

void reset_flaggers() {
    memset(&track_flaggers, 0, sizeof track_flaggers);
    track_flaggers.start.billboard = -1;
    track_flaggers.start.duration = 1.0f;
    track_flaggers.lap.billboard = -1;
}

// Reads count words into words[count][1024]; 1 when all were read.
static int read_words(Stream* s, char (*words)[1024], int count) {
    for (int i = 0; i < count; i++)
        if (scan_formatted(s, " %1023s ", words[i]) != 1) return 0;
    return 1;
}

// With 10 gates, 15 becomes 9 and -5 becomes -1. With no gates every value becomes -1, so a stored
// index never points past the gate list.
static int clamp_gate(int gate) {
    if (gate < -1) gate = -1;
    if (gate > checkpoint_count - 1) gate = checkpoint_count - 1;
    return gate;
}

int load_flaggers(const char* path) {
    reset_flaggers();
    Stream* s = open_stream(path, "rb");
    if (!s) return 1;
    int ok = 1;
    float v[9];
    char words[5][1024];
    // Runs once; the loop exists so that a break from any stage reaches close_stream. The order is
    // fixed: one start record, one lap record, then any number of checkpoint records. A file that
    // ends early keeps the stages already read.
    do {
        if (scan_formatted(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2],
                           &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) != 9 ||
            !read_words(s, words, 5))
            break;
        if (!all_finite(v, 9)) {
            ok = 0;
            break;
        }
        StartFlagger* start = &track_flaggers.start;
        // The first word goes through add_billboard, so it may carry a colour prefix, and its
        // texture is read back from the billboard. The other words go straight to file_texture,
        // where a prefix is not split off.
        start->billboard = add_billboard(v[0], v[1], v[2], v[6], v[7], words[0]);
        Billboard* b = grow_array_item<Billboard>(&track_billboards, start->billboard);
        start->textures[0] = b ? b->texture : 0;
        for (int i = 1; i < START_FLAGGER_TEXTURES; i++) start->textures[i] = file_texture(words[i]);
        memcpy(start->point_a, v, 3 * sizeof(float));
        memcpy(start->point_b, v + 3, 3 * sizeof(float));
        start->duration = v[8];

        // v and words are reused from here on, so everything from the start record must be stored
        // by now.
        if (scan_formatted(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 ||
            !read_words(s, words, 4))
            break;
        if (!all_finite(v, 5)) {
            ok = 0;
            break;
        }
        LapFlagger* lap = &track_flaggers.lap;
        lap->billboard = add_billboard(v[0], v[1], v[2], v[3], v[4], words[0]);
        b = grow_array_item<Billboard>(&track_billboards, lap->billboard);
        lap->textures[0] = b ? b->texture : 0;
        for (int i = 1; i < LAP_FLAGGER_TEXTURES; i++) lap->textures[i] = file_texture(words[i]);

        // A break in here leaves only this inner loop; the outer one then ends by its own
        // condition.
        for (;;) {
            int g[4];
            if (scan_formatted(s, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3],
                               &v[4], &g[0], &g[1], &g[2], &g[3]) != 9 ||
                !read_words(s, words, 2))
                break;
            if (!all_finite(v, 5)) {
                ok = 0;
                break;
            }
            CheckpointFlagger f;
            f.billboard = add_billboard(v[0], v[1], v[2], v[3], v[4], words[0]);
            b = grow_array_item<Billboard>(&track_billboards, f.billboard);
            f.normal_texture = b ? b->texture : 0;
            f.alert_texture = file_texture(words[1]);
            for (int i = 0; i < FLAGGER_GATES; i++) f.gates[i] = clamp_gate(g[i]);
            if (!checkpoint_flaggers.element_size)
                checkpoint_flaggers.element_size = sizeof(CheckpointFlagger);
            grow_array_append(&checkpoint_flaggers, &f);   // a failed growth drops it
        }
    } while (0);
    close_stream(s);
    if (!ok) return not_finite("flaggers");
    return 1;
}

// Returns 1 when closing succeeds and 0 with a message when it doesn't, so the savers return its
// result directly.
static int write_failed(Stream* s, const char* file) {
    if (close_stream(s)) return 1;
    track_message("Can't write '%s'\n", file);
    return 0;
}

// A NULL path and a failed open end the same way: one message and a NULL stream.
static Stream* create_track_file(const char* file) {
    char* path = current_track_file(file);
    Stream* s = path ? open_stream(path, "wb") : nullptr;
    free(path);
    if (!s) track_message("Can't open '%s'\n", file);
    return s;
}

int save_billboards() {
    Stream* s = create_track_file("billboards");
    if (!s) return 0;
    for (int i = first_file_billboard; i < track_billboards.count; i++) {
        const Billboard* b = grow_array_item<Billboard>(&track_billboards, i);
        const char* name = b->texture ? art_texture_name(b->texture) : nullptr;
        // A record needs a texture name to be read back, so a billboard without one is left out.
        if (!name) continue;
        // Writes y_offset rather than y, because loading adds the ground height again.
        print_formatted(s, "[%f %f %f] %f %f ", b->x, b->y_offset, b->z, b->height, b->width_ratio);
        // White is what add_billboard assumes, so it needs no prefix; 255, 128, 0 is written as
        // "#ff8000#". Alpha is not stored.
        if (b->r == 255 && b->g == 255 && b->b == 255)
            print_formatted(s, "%s\n", name);
        else
            print_formatted(s, "#%02x%02x%02x#%s\n", b->r, b->g, b->b, name);
    }
    return write_failed(s, "billboards");
}

static const char* or_null(const char* name) { return name ? name : "null"; }

// Each statue from first_file_statue on gets a line, with "null" for any part it lacks, in the
// field order load_statues scans.
int save_statues() {
    Stream* s = create_track_file("statues");
    if (!s) return 0;
    for (int i = first_file_statue; i < track_statues.count; i++) {
        const Statue* st = grow_array_item<Statue>(&track_statues, i);
        const char* model = st->model ? art_model_name(st->model) : nullptr;
        const char* texture = st->texture ? art_texture_name(st->texture) : nullptr;
        const char* shape = st->shape ? shape_name(st->shape) : nullptr;
        print_formatted(s, "[%f %f %f] %f %s %s %s\n", st->x, st->y_offset, st->z, st->angle,
                        or_null(model), or_null(texture), or_null(shape));
    }
    return write_failed(s, "statues");
}

void clear_track_objects() {
    // Each shape belongs to its statue, so shapes must be freed while the list still exists.
    for (int i = 0; i < track_statues.count; i++) {
        Statue* st = grow_array_item<Statue>(&track_statues, i);
        if (st->shape) free_shape_copy(st->shape);
        st->shape = nullptr;
    }
    grow_array_free(&track_statues);
    // The item size is set again after each free so that the next append works on the empty list.
    track_statues.element_size = sizeof(Statue);
    grow_array_free(&track_billboards);
    track_billboards.element_size = sizeof(Billboard);
    grow_array_free(&billboard_order);
    billboard_order.element_size = sizeof(int);
    grow_array_free(&checkpoint_flaggers);
    checkpoint_flaggers.element_size = sizeof(CheckpointFlagger);
    reset_flaggers();
    first_file_statue = 0;
    first_file_billboard = 0;
}

void ground_orientation(float m[3][3], float x, float z, float angle) {
    if (angle >= UNTURNED_ANGLE) {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) m[r][c] = r == c ? 1.0f : 0.0f;
        return;
    }
    // The heading lies in the horizontal plane: angle 0 points along +x, and a quarter turn points
    // along -z.
    float h[3] = {cosf(angle), 0.0f, -sinf(angle)};
    float u[3] = {0.0f, 1.0f, 0.0f};
    if (angle > -2.0f * (float)M_PI) {
        float h0 = track_ground_height(x, z);
        // The ground normal comes from the rise over one unit in x and in z. Ground climbing 0.5
        // per unit of x gives (-0.5, 1, 0), about (-0.45, 0.89, 0) once normalised.
        u[0] = -(track_ground_height(x + 1.0f, z) - h0);
        u[2] = -(track_ground_height(x, z + 1.0f) - h0);
        normalise3(u);
    }
    float zc[3], xc[3];
    // u always has a positive y and h is horizontal, so the two are never parallel and the cross
    // product is never zero.
    cross3(h, u, zc);
    normalise3(zc);
    // Needs no normalising, since u and zc are perpendicular unit vectors. On flat ground at angle
    // 0 the three axes form the identity.
    cross3(u, zc, xc);
    for (int r = 0; r < 3; r++) {
        // The axes are the columns of m: x axis, up, z axis.
        m[r][0] = xc[r];
        m[r][1] = u[r];
        m[r][2] = zc[r];
    }
}
