/*
 * Reads a track's lighting and cameras files line by line into the globals below. Both loaders
 * reset their globals before opening the file, so nothing of the previous track remains and a
 * missing file still counts as success. Lines fill a working flare or camera, which is appended to
 * its array at its closing line (flare_point, flare_vector or addcamera) and then starts afresh,
 * so a record's settings must stand before that line. A recognised value that is not finite makes
 * either loader return 0. Once the lighting lines are read, the clip planes are limited, the sun
 * vector is normalised and missing sky faces are filled in.
 */
#include "track/lighting_cameras.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/game_clock.h"
#include "engine/streams.h"
#include "platform/velk.h"
#include "track/art_services.h"
#include "track/track_files.h"

// The values follow the field order of SceneLighting. If a lighting file sets no sun_vector,
// load_lighting divides this one by its length of about 1.732, giving 0.577 on each axis.
const SceneLighting default_lighting = {
    {1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0,
};
SceneLighting scene_lighting = default_lighting;
int sky_textures[SKY_TEXTURES];
float fog_color[3];
float fog_density;
GrowArray track_flares = {nullptr, 0, 0, sizeof(LensFlare)};

GrowArray track_cameras = {nullptr, 0, 0, sizeof(TrackCamera)};
int gate_cameras[GATE_CAMERA_SLOTS];

static const char* const sky_defaults[SKY_TEXTURES] = {
    "@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm",
};
static const char* const sky_keys[SKY_TEXTURES] = {
    "sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env",
};

static void start_flare(LensFlare* flare) {
    memset(flare, 0, sizeof *flare);
    for (int i = 0; i < FLARE_MAX_ELEMENTS; i++) {
        flare->colors[i][0] = flare->colors[i][1] = flare->colors[i][2] = 1.0f;
        flare->sizes[i] = 1.0f;
    }
}

static int texture_from_file(const char* name) {
    if (!track_name_ok(name, "lighting")) return 0;
    return art_load_texture(name);
}

// Reads three numbers in brackets; 1 read, 0 not read (nothing changed),
// -1 read but not finite.
static int read_triple(const char* value, float out[3]) {
    // The numbers go into v first, so a value with only two numbers or with a NaN can't leave out
    // half written.
    float v[3];
    if (scan_text(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) != 3) return 0;
    if (!all_finite(v, 3)) return -1;
    memcpy(out, v, sizeof v);
    return 1;
}

static int not_finite(const char* key) {
    track_message("Error reading lighting: '%.900s' is not a finite value\n", key);
    return 0;
}

// One key and its value; 1 read on, 0 stop reading (unknown key), -1 the
// value is unusable.
static int lighting_entry(const char* key, const char* value, LensFlare* flare) {
    float* triples[4] = {scene_lighting.sun_vector, scene_lighting.sun_color,
                         scene_lighting.ambient, scene_lighting.global_ambient};
    static const char* const triple_keys[4] = {"sun_vector", "sun_color", "ambient",
                                               "global_ambient"};
    // A value without three numbers is passed over and the earlier setting stays; only a
    // non-finite one is an error.
    for (int i = 0; i < 4; i++)
        if (!strcmp(key, triple_keys[i])) return read_triple(value, triples[i]) < 0 ? -1 : 1;
    for (int i = 0; i < SKY_TEXTURES; i++)
        if (!strcmp(key, sky_keys[i])) {
            sky_textures[i] = texture_from_file(value);
            return 1;
        }
    if (!strcmp(key, "flare_element")) {
        float v[6];
        char name[1024];
        if (scan_text(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3],
                      &v[4], &v[5], name) != 7)
            return 1;
        if (!all_finite(v, 6)) return -1;
        // A ninth element is dropped here, before its texture is loaded, but its numbers have
        // already been checked and can still fail the file.
        if (flare->element_count >= FLARE_MAX_ELEMENTS) return 1;
        int e = flare->element_count++;
        flare->offsets[e][0] = v[0];
        flare->offsets[e][1] = v[1];
        flare->colors[e][0] = v[2];
        flare->colors[e][1] = v[3];
        flare->colors[e][2] = v[4];
        flare->sizes[e] = v[5];
        flare->textures[e] = texture_from_file(name);
        return 1;
    }
    if (!strcmp(key, "flare_point") || !strcmp(key, "flare_vector")) {
        float v[3];
        int r = read_triple(value, v);
        if (r < 0) return -1;
        if (r == 0) return 1;
        memcpy(flare->point, v, sizeof v);
        // key[6] is the first letter after "flare_", p or v. The elements collected so far belong
        // to this flare, and start_flare then clears them for the next one.
        flare->kind = key[6] == 'p' ? FLARE_POINT : FLARE_VECTOR;
        grow_array_append(&track_flares, flare);   // a failed growth drops it
        start_flare(flare);
        return 1;
    }
    if (!strcmp(key, "fog")) {
        float v[4];
        if (scan_text(value, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) != 4) return 1;
        if (!all_finite(v, 4)) return -1;
        memcpy(fog_color, v, sizeof fog_color);
        fog_density = v[3];
        return 1;
    }
    if (!strcmp(key, "dynamic_lighting")) {
        int d;
        if (scan_text(value, "%d", &d) == 1) scene_lighting.dynamic_lighting = d > 0 ? 1 : 0;
        return 1;
    }
    if (!strcmp(key, "near_plane") || !strcmp(key, "far_plane")) {
        float v;
        if (scan_text(value, "%f", &v) != 1) return 1;
        if (!isfinite(v)) return -1;
        (key[0] == 'n' ? scene_lighting.near_plane : scene_lighting.far_plane) = v;
        return 1;
    }
    track_message("Error reading lighting: Unknown identifier '%.950s'\n", key);
    return 0;
}

// Unlike isspace this doesn't depend on the locale and accepts negative char values, as bytes
// above 127 may be.
static int is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int load_lighting(const char* path) {
    grow_array_free(&track_flares);
    grow_array_init(&track_flares, sizeof(LensFlare));
    scene_lighting = default_lighting;
    memset(sky_textures, 0, sizeof sky_textures);
    fog_density = 0;
    memset(fog_color, 0, sizeof fog_color);
    Stream* s = open_stream(path, "rb");
    if (!s) return 1;

    LensFlare flare;
    start_flare(&flare);
    char line[1024];
    int ok = 1;
    while (read_line(s, line, sizeof line)) {
        char* p = line;
        while (*p && is_space(*p)) p++;
        if (!*p) continue;
        p = line;
        while (*p == ' ' || *p == '\t') p++;
        char* key = p;
        while (*p && *p != ' ' && *p != '\t') p++;
        char* value = p;
        if (*p) {
            *p = 0;
            value = p + 1;
            while (*value == ' ' || *value == '\t') value++;
        }
        // The line end has to go as well as trailing blanks, because sky values are used as
        // texture names exactly as they stand.
        size_t n = strlen(value);
        while (n > 0 && is_space(value[n - 1])) value[--n] = 0;
        int r = lighting_entry(key, value, &flare);
        if (r < 0) ok = not_finite(key);
        // Both an unknown key and a bad value end the reading, but only the bad value clears ok.
        // Settings from earlier lines are already in the globals in either case.
        if (r <= 0) break;
    }
    close_stream(s);
    if (!ok) return 0;

    SceneLighting* l = &scene_lighting;
    const float near_min = 0.0009765625f;
    // The near plane is limited first because the far plane's lower bound is the near plane: near
    // 2 and far 0.5 become 0.875 and 0.875. NaN can't arrive here, since lighting_entry refuses
    // it.
    if (l->near_plane < near_min) l->near_plane = near_min;
    if (l->near_plane > 0.875f) l->near_plane = 0.875f;
    if (l->far_plane < l->near_plane) l->far_plane = l->near_plane;
    if (l->far_plane > 1048576.0f) l->far_plane = 1048576.0f;
    // Squares are summed in double because a float component such as 1e30 would overflow when
    // squared in float. A vector of 0, 3, 4 has length 5 and becomes 0, 0.6, 0.8.
    double length = sqrt((double)l->sun_vector[0] * l->sun_vector[0] +
                         (double)l->sun_vector[1] * l->sun_vector[1] +
                         (double)l->sun_vector[2] * l->sun_vector[2]);
    if (!(length > 0) || !isfinite(length)) {
        track_message("Error reading lighting: sun_vector has no direction\n");
        return 0;
    }
    for (int i = 0; i < 3; i++) l->sun_vector[i] = (float)(l->sun_vector[i] / length);

    // An id is still 0 when the file didn't name that face or track_name_ok refused its name; both
    // cases get the default image.
    for (int i = 0; i < SKY_TEXTURES; i++)
        if (!sky_textures[i]) sky_textures[i] = art_load_texture(sky_defaults[i]);
    art_set_fog(fog_density, fog_color);
    return 1;
}

static void reset_working_camera(TrackCamera* camera) {
    memset(camera, 0, sizeof *camera);
    camera->fov = 90.0f;
}

int load_cameras(const char* path) {
    for (int i = 0; i < GATE_CAMERA_SLOTS; i++) gate_cameras[i] = -1;
    track_cameras.element_size = sizeof(TrackCamera);
    grow_array_clear(&track_cameras);
    Stream* s = open_stream(path, "rb");
    if (!s) return 1;

    TrackCamera working;
    reset_working_camera(&working);
    char line[1024];
    int ok = 1;
    while (ok && read_line(s, line, sizeof line)) {
        float v[3];
        if (scan_text(line, "addcamera %f %f %f", &v[0], &v[1], &v[2]) == 3) {
            if (!all_finite(v, 3)) { ok = 0; break; }
            working.x = v[0];
            // The file gives y as a height above the ground: 6 over ground at 12.5 is stored as
            // 18.5. Ground heights must therefore be ready before the cameras are loaded.
            working.y = track_ground_height(v[0], v[2]) + v[1];
            working.z = v[2];
            grow_array_append(&track_cameras, &working);   // a failed growth drops it
            reset_working_camera(&working);
        } else if (scan_text(line, "fov %f", &v[0]) == 1) {
            if (!isfinite(v[0])) { ok = 0; break; }
            working.fov = fabsf(v[0]);
        } else if (scan_text(line, "autofovsize %f", &v[0]) == 1) {
            if (!isfinite(v[0])) { ok = 0; break; }
            working.autofovsize = fabsf(v[0]);
        } else if (!strncmp(line, "gate", 4) && (!line[4] || is_space(line[4]))) {
            const char* p = line + 4;
            for (;;) {
                char* end;
                long v = strtol(p, &end, 10);
                if (end == p || v < 0 || v >= GATE_CAMERA_SLOTS) break;
                // The count is the index the next appended camera will get, so gate lines come
                // before their addcamera. With two cameras stored, "gate 3 4" points gates 3 and 4
                // at index 2; a later line for the same gate replaces this.
                gate_cameras[v] = track_cameras.count;
                p = end;
            }
        }
    }
    close_stream(s);
    if (!ok) {
        track_message("Error reading cameras: a camera value is not a finite number\n");
        return 0;
    }
    if (debug_level >= 1) velk_log("%d cameras found\n", track_cameras.count);
    return 1;
}

// Sky texture ids are only zeroed here, with no call to release the textures. The element sizes
// are set again so that both arrays are ready for appending.
void clear_lighting_and_cameras() {
    grow_array_free(&track_flares);
    track_flares.element_size = sizeof(LensFlare);
    grow_array_free(&track_cameras);
    track_cameras.element_size = sizeof(TrackCamera);
    for (int i = 0; i < GATE_CAMERA_SLOTS; i++) gate_cameras[i] = -1;
    memset(sky_textures, 0, sizeof sky_textures);
    scene_lighting = default_lighting;
    fog_density = 0;
    memset(fog_color, 0, sizeof fog_color);
}
