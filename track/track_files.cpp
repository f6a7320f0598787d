/*
 * Builds paths inside a track folder, posts formatted messages, and parses and checks values for
 * the code that reads and writes track files. The current folder and name are kept here as plain
 * pointers, which the loader sets and clears. The path and ground height helpers both give a
 * defined result when no track is loaded.
 */
#include "track/track_files.h"

#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "track/terrain.h"
#include "track/track_loader.h"

// The loaded track's folder and name live here, beside the path helpers
// every reader and writer uses (track_loader.h declares them).
const char* track_folder = nullptr;
const char* track_name = nullptr;

char* track_file_path(const char* folder, const char* name) {
    size_t a = strlen(folder), b = strlen(name);
    // The three extra bytes are '@', '/' and the terminator: "ab" and "map" need 8 bytes for
    // "@ab/map".
    char* path = static_cast<char*>(alloc_or_die(a + b + 3));
    path[0] = '@';
    memcpy(path + 1, folder, a);
    path[a + 1] = '/';
    memcpy(path + a + 2, name, b + 1);
    return path;
}

char* current_track_file(const char* name) {
    if (!track_folder) return nullptr;
    return track_file_path(track_folder, name);
}

void track_message(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    show_message(line);
}

int track_name_ok(const char* name, const char* file) {
    if (name && is_safe_data_name(name)) return 1;
    // The limit of 900 characters keeps a long name from crowding the rest out of track_message's
    // 1024-byte line.
    track_message("Warning: %s: refused file name '%.900s'", file, name ? name : "");
    return 0;
}

int scan_text(const char* text, const char* format, ...) {
    // Created on the first call and kept for later ones. In a locale with a decimal comma, "1.5"
    // would be read as 1. uselocale changes the calling thread only, and the previous locale is
    // put back after the scan.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    locale_t previous = c_locale ? uselocale(c_locale) : (locale_t)0;
    va_list args;
    va_start(args, format);
    int result = vsscanf(text, format, args);
    va_end(args);
    if (c_locale) uselocale(previous);
    return result;
}

int all_finite(const float* values, int count) {
    for (int i = 0; i < count; i++)
        if (!isfinite(values[i])) return 0;
    return 1;
}

float track_ground_height(float x, float z) {
    if (!current_terrain || !current_terrain->heights) return 0.0f;
    return height_grid_sample(current_terrain, x, z);
}
