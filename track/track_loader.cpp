/*
 * Loads a track by running the reader of each of its files in a fixed order, and releases it
 * again. The caller sets track_folder first; load_track then drops the previous track, sets up the
 * object lists and lets the readers fill them, while the contents of selected files go into one
 * running digest. When a reader refuses its file, everything read so far is released and the
 * folder and name are forgotten. An editor can follow along through the loaded and freed events.
 */
#include "track/track_loader.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/shape_cache.h"
#include "engine/streams.h"
#include "engine/texture_counters.h"
#include "platform/velk.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_files.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

int map_texture = 0;
uint8_t track_digest[DIGEST_BYTES];
int particle_billboards[ROOST_POOL_SIZE];
const int render_method_map[5] = {1, 2, 3, 2, 3};

// Set from the loaded event until the track goes away, so that a freed event is sent at most once
// for each loaded one.
static int editor_started = 0;
static const TrackEvents* track_events = nullptr;

void set_track_events(const TrackEvents* events) { track_events = events; }

static void track_loaded_event() {
    if (track_events && track_events->loaded) track_events->loaded(game_window, current_terrain);
}

static void track_freed_event() {
    if (track_events && track_events->freed) track_events->freed();
}

enum { DIGEST_CHUNK = 1024 };

// Takes over the stream and closes it, so callers must not close it again.
static void digest_stream(DigestContext* context, Stream* s) {
    unsigned char chunk[DIGEST_CHUNK];
    int n;
    while ((n = read_bytes(s, chunk, sizeof chunk)) > 0) add_to_digest(context, chunk, (size_t)n);
    close_stream(s);
}

// A file that can't be opened adds nothing to the digest and is not an error here.
static void digest_track_file(DigestContext* context, const char* name) {
    char* path = track_file_path(track_folder, name);
    Stream* s = open_stream(path, "rb");
    free(path);
    if (s) digest_stream(context, s);
}

// Adds the contents of each differently named shape file once, in the order in which the statues
// first use them. The list of seen names holds only pointers to names owned elsewhere, so just the
// array is freed. A name that fails the check is remembered but not opened.
void digest_statue_shapes(DigestContext* context) {
    GrowArray seen;
    grow_array_init(&seen, sizeof(const char*));
    for (int i = 0; i < track_statues.count; i++) {
        const Statue* st = grow_array_item<Statue>(&track_statues, i);
        if (!st->shape) continue;
        const char* name = shape_name(st->shape);
        if (!name) continue;
        int known = 0;
        for (int k = 0; k < seen.count && !known; k++)
            known = !strcmp(*grow_array_item<const char*>(&seen, k), name);
        if (known) continue;
        grow_array_append(&seen, &name);
        Stream* s = is_safe_data_name(name) ? open_stream(name, "rb") : nullptr;
        if (s) digest_stream(context, s);
    }
    grow_array_free(&seen);
}

static void log_texture_memory(const char* after) {
    if (debug_level >= 1)
        velk_log("%lu bytes texture memory used after %s\n", (unsigned long)texture_memory, after);
}

// Everything of the track but the editor; safe to call at any time.
static void release_track() {
    clear_timing_gates();
    free_object_grid();
    clear_track_objects();
    clear_lighting_and_cameras();
    if (current_terrain) free_terrain(current_terrain);
    map_texture = 0;
    memset(track_digest, 0, sizeof track_digest);
    memset(particle_billboards, 0, sizeof particle_billboards);
}

// Prints the folder before clearing track_folder, since callers pass that same pointer. A null
// folder releases everything without a message. The result is 0 so that load_track can return it
// directly.
static int fail_load(const char* folder) {
    release_track();
    if (folder) track_message("Can't load track '%.900s'\n", folder);
    track_folder = nullptr;
    track_name = nullptr;
    return 0;
}

// Falls back to the folder itself when it is not listed or has no display name. The result is a
// borrowed pointer, not a copy, so track_name must not be freed.
static const char* display_name(const char* folder) {
    for (int i = 0; i < track_count; i++)
        if (track_folders && track_folders[i] && !strcmp(track_folders[i], folder))
            return track_display_names && track_display_names[i] ? track_display_names[i] : folder;
    return folder;
}

// Reads one track file with its reader; 0 when the reader refused it.
static int read_track_file(int (*reader)(const char*), const char* name) {
    char* path = track_file_path(track_folder, name);
    int ok = reader(path);
    free(path);
    return ok;
}

int load_track() {
    if (!track_folder) return 0;
    char* folder = track_file_path(track_folder, "");
    folder[strlen(folder) - 1] = 0;    // "@" + folder, without the '/'
    // This test comes before anything is released: a refused name clears the folder and name but
    // leaves the data of the loaded track in place.
    if (!is_safe_data_name(folder)) {
        track_message("Can't load track: refused folder name '%.900s'\n", track_folder);
        free(folder);
        track_folder = nullptr;
        track_name = nullptr;
        return 0;
    }
    // The event goes out before release_track, while the old track's data still exists for the
    // listener.
    if (editor_started && editor_enabled) track_freed_event();
    editor_started = 0;
    release_track();

    track_name = display_name(track_folder);
    DigestContext digest;
    begin_digest(&digest);

    // The lists must be ready before the first reader runs, because the timing gates already add
    // statues.
    grow_array_init(&billboard_order, sizeof(int));
    grow_array_init(&track_billboards, sizeof(Billboard));
    grow_array_init(&track_statues, sizeof(Statue));
    grow_array_init(&checkpoint_flaggers, sizeof(CheckpointFlagger));
    clear_object_grid();

    art_loading_screen("Loading track...");

    static const char* const terrain_files[5] = {"terrain.hf", "terrain.png", "texturelist",
                                                 "tilemap", "tileinfo"};
    // All contents run into one digest, so the order of these files is part of the result;
    // changing it would give the same track a different digest.
    for (const char* name : terrain_files) digest_track_file(&digest, name);

    if (debug_level >= 1) velk_log("Loading '%s'\n", folder);
    if (!read_track_file(load_lighting, "lighting")) {
        fail_load(track_folder);
        free(folder);
        return 0;
    }

    int option = render_texture_option.selected;
    // A setting outside the table falls back to entry 0, which is method 1; option 3, for example,
    // selects method 2.
    if (option < 0 || option > 4) option = 0;
    if (!load_terrain(current_terrain, folder, render_method_map[option])) {
        fail_load(nullptr);
        free(folder);
        return 0;
    }
    free(folder);
    log_texture_memory("hf creation");

    digest_track_file(&digest, "timing_gates");
    if (!read_track_file(load_timing_gates, "timing_gates")) return fail_load(track_folder);

    // The pool is created before the "billboards" file is read, so its entries come ahead of
    // first_file_billboard.
    for (int k = 0; k < ROOST_POOL_SIZE; k++)
        particle_billboards[k] = add_billboard(0, 0, 0, 1.0f, 1.0f, nullptr);

    if (!read_track_file(load_flaggers, "flaggers")) return fail_load(track_folder);
    log_texture_memory("flagger creation");

    // Marks where the objects from the "billboards" and "statues" files begin. If four starting
    // gates have each added a statue, first_file_statue is at least 4.
    first_file_statue = track_statues.count;
    first_file_billboard = track_billboards.count;

    if (!read_track_file(load_billboards, "billboards")) return fail_load(track_folder);
    log_texture_memory("billboard creation");

    digest_track_file(&digest, "statues");
    if (!read_track_file(load_statues, "statues")) return fail_load(track_folder);
    log_texture_memory("statue creation");

    char* map = track_file_path(track_folder, "map.png");
    map_texture = art_load_texture(map);
    free(map);

    // The grid is filled from empty, and only after the last reader that adds statues, because it
    // refers to them by index.
    clear_object_grid();
    for (int i = 0; i < track_statues.count; i++) insert_object_into_grid(i);

    if (editor_enabled) {
        track_loaded_event();
        editor_started = 1;
    }

    // Needs the loaded statues, so it comes after their reader. The digest ends here: the
    // lighting, flaggers, billboards and cameras files have no influence on it.
    digest_statue_shapes(&digest);
    finish_digest(&digest);

    if (!read_track_file(load_cameras, "cameras")) {
        // The editor has already been told that the track is loaded, so a refused cameras file
        // must send the matching freed event before the data is released.
        if (editor_started) track_freed_event();
        editor_started = 0;
        return fail_load(track_folder);
    }
    // Copied only after every reader has succeeded; after a failed load track_digest stays cleared
    // by release_track.
    memcpy(track_digest, digest.digest, DIGEST_BYTES);
    return 1;
}

// Unlike a failed load, this keeps track_folder and track_name, so load_track can be called again
// for the same folder.
void free_track() {
    velk_log("Deallocating track\n");
    if (editor_enabled && editor_started) track_freed_event();
    editor_started = 0;
    release_track();
    velk_log("Finished deallocating track\n");
}
