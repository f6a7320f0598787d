// Writing the Terrain back into its track folder after editing: the height
// field header, the heights as a 16-bit grey PNG, the shading at full and at
// stored intensity, the tile map and the decals.  The files are exactly the
// ones the loader reads.
//
// Every file is first written completely under a staging name and checked;
// only when all of them were written are they renamed over the old files,
// terrain.png before terrain.hf (the header's height range belongs to the
// new image).  A failure leaves the folder as it was.
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/png_files.h"
#include "engine/streams.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/track_loader.h"

namespace {

const char STAGING_SUFFIX[] = ".new";

enum { MAX_TERRAIN_FILES = 6 };

struct SaveJob {
    const char* folder;
    const char* names[MAX_TERRAIN_FILES];   // files staged so far, in rename order
    int count;
};

char* file_name(const char* folder, const char* name, const char* suffix) {
    size_t a = strlen(folder), b = strlen(name), c = strlen(suffix);
    char* s = (char*)alloc_or_die(a + 1 + b + c + 1);
    memcpy(s, folder, a);
    s[a] = '/';
    memcpy(s + a + 1, name, b);
    memcpy(s + a + 1 + b, suffix, c + 1);
    return s;
}

void post_cant_open(const char* name) {
    char line[256];
    snprintf(line, sizeof line, "Can't open '%s'", name);
    show_message(line);
}

// Removes a staged file ("@" names live in the user's folder).
void remove_staged(const char* name) {
    if (name[0] == '@') {
        const char* root = data_root(0);
        if (!root) return;
        char* path = join_path(root, name + 1);
        if (path) unlink(path);
        free(path);
    } else {
        unlink(name);
    }
}

// Gives the save up: every staged file is removed, the old files stay.
int abandon(SaveJob* job) {
    for (int k = 0; k < job->count; k++) {
        char* staged = file_name(job->folder, job->names[k], STAGING_SUFFIX);
        remove_staged(staged);
        free(staged);
    }
    job->count = 0;
    return 0;
}

Stream* create_staged(SaveJob* job, const char* name) {
    char* staged = file_name(job->folder, name, STAGING_SUFFIX);
    Stream* s = open_stream(staged, "wb");
    free(staged);
    if (!s) post_cant_open(name);
    return s;
}

// Closes a staged file; 1 when every byte of it reached the disk.
int finish_staged(SaveJob* job, Stream* s, const char* name) {
    int ok = !stream_failed(s);
    if (!ok) {
        discard_stream(s);
    } else {
        ok = close_stream(s);
    }
    if (!ok) {
        char line[256];
        snprintf(line, sizeof line, "Error writing '%s'", name);
        show_message(line);
        return 0;
    }
    job->names[job->count++] = name;
    return 1;
}

int write_header(SaveJob* job, const Terrain* t, float* min, float* max) {
    Stream* s = create_staged(job, "terrain.hf");
    if (!s) return 0;
    // The text in the C locale, and the heights are quantised against the
    // range as the loader will read it back.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    locale_t previous = uselocale(c_locale);
    char text[256];
    snprintf(text, sizeof text, "%d %f %f %f\n", t->level, t->cell_size, *min, *max);
    int level;
    float cell;
    int fields = sscanf(text, "%d %f %f %f", &level, &cell, min, max);
    uselocale(previous);
    if (fields != 4) {
        discard_stream(s);
        return 0;
    }
    print_formatted(s, "%s", text);
    return finish_staged(job, s, "terrain.hf");
}

int write_heights(SaveJob* job, const Terrain* t, float min, float max) {
    int s = t->grid_size;
    size_t count = (size_t)s * s;
    uint16_t* samples = (uint16_t*)alloc_or_die(count * sizeof(uint16_t));
    float scale = max > min ? 1.0f / (max - min) : 0.0f;
    for (size_t k = 0; k < count; k++) {
        float v = truncf((t->heights[k] - min) * scale * 65535.0f + 0.5f);
        v = fminf(fmaxf(v, 0.0f), 65535.0f);
        samples[k] = (uint16_t)v;
    }
    char* staged = file_name(job->folder, "terrain.png", STAGING_SUFFIX);
    int ok = write_png_gray16(staged, samples, s, s);
    free(staged);
    free(samples);
    if (!ok) {
        show_message("Can't write 'terrain.png'");
        return 0;
    }
    job->names[job->count++] = "terrain.png";
    return 1;
}

int write_shading(SaveJob* job, const Terrain* t, const char* name, int doubled) {
    Stream* s = create_staged(job, name);
    if (!s) return 0;
    int side = t->grid_size;
    print_formatted(s, "P6\n%d %d\n255\n", side, side);
    size_t count = (size_t)side * side * 3;
    if (doubled) {
        unsigned char row[3 * 4096];
        for (size_t k = 0; k < count;) {
            size_t n = count - k < sizeof row ? count - k : sizeof row;
            for (size_t m = 0; m < n; m++) {
                int v = t->shading[k + m] * 2;
                row[m] = (unsigned char)(v > 255 ? 255 : v);
            }
            write_bytes(s, row, (int)n);
            k += n;
        }
    } else {
        write_bytes(s, t->shading, (int)count);
    }
    return finish_staged(job, s, name);
}

int write_tile_map(SaveJob* job, const Terrain* t) {
    Stream* s = create_staged(job, "tilemap");
    if (!s) return 0;
    write_bytes(s, t->tile_map, 1 << (2 * t->level));
    return finish_staged(job, s, "tilemap");
}

int write_decals(SaveJob* job, const Terrain* t) {
    Stream* s = create_staged(job, "decals");
    if (!s) return 0;
    for (int k = 0; k < t->decal_list.count; k++) {
        const Decal* d = grow_array_item<Decal>(&t->decal_list, k);
        const char* name = t->texture_method == TEXTURE_METHOD_SUBIMAGE
                               ? art_image_name(d->image)
                               : art_texture_name(d->texture);
        // A decal whose image has no name could not be read back.
        if (!name) continue;
        print_formatted(s, "[%f %f] %f %f %f %s\n", d->x, d->z, d->angle, d->size, d->aspect,
                        name);
    }
    return finish_staged(job, s, "decals");
}

}  // namespace

int save_terrain_to(Terrain* t, const char* folder) {
    if (!t->heights || !t->shading || !t->tile_map) return 0;
    int s = t->grid_size;
    size_t count = (size_t)s * s;
    float min = t->heights[0], max = t->heights[0];
    for (size_t k = 1; k < count; k++) {
        if (t->heights[k] < min) min = t->heights[k];
        if (t->heights[k] > max) max = t->heights[k];
    }
    t->min_height = min;
    t->max_height = max;

    SaveJob job;
    memset(&job, 0, sizeof job);
    job.folder = folder;
    float file_min = min, file_max = max;
    if (!write_header(&job, t, &file_min, &file_max)) return abandon(&job);
    if (!write_heights(&job, t, file_min, file_max)) return abandon(&job);
    if (!write_shading(&job, t, "shading.ppm", 1)) return abandon(&job);
    if (!write_shading(&job, t, "shadingx2.ppm", 0)) return abandon(&job);
    if (!write_tile_map(&job, t)) return abandon(&job);
    if (t->decal_list.data && !write_decals(&job, t)) return abandon(&job);

    // Every file is complete: put them in place, the image before its header.
    static const char* const order[] = {"terrain.png", "terrain.hf", "shading.ppm",
                                        "shadingx2.ppm", "tilemap", "decals"};
    for (const char* name : order) {
        int staged_here = 0;
        for (int k = 0; k < job.count; k++)
            if (strcmp(job.names[k], name) == 0) staged_here = 1;
        if (!staged_here) continue;
        char* from = file_name(folder, name, STAGING_SUFFIX);
        char* to = file_name(folder, name, "");
        int ok = rename_data_file(from, to);
        free(from);
        free(to);
        if (!ok) {
            char line[256];
            snprintf(line, sizeof line, "Can't replace '%s'", name);
            show_message(line);
            return abandon(&job);
        }
    }
    return 1;
}

int save_terrain(Terrain* t) {
    if (!track_folder) {
        show_message("Can't save the terrain: no track is loaded");
        return 0;
    }
    size_t n = strlen(track_folder);
    char* folder = (char*)alloc_or_die(n + 2);
    folder[0] = '@';
    memcpy(folder + 1, track_folder, n + 1);
    int ok = save_terrain_to(t, folder);
    free(folder);
    return ok;
}
