// Loading and freeing the Terrain: terrain.hf (header and raw heights) or
// terrain.png, shadingx2.ppm or shading.ppm, shadows.pgm, tileinfo or
// texturelist, tilemap and decals of a track folder.
//
// Track folders are outside input (players share them): every size, count
// and number read is checked before use, and a file that doesn't fit makes
// the load fail with a message rather than crash.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/digest.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/streams.h"
#include "engine/texture_counters.h"
#include "platform/log_options.h"
#include "track/art_services.h"
#include "track/decals.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/ground_textures.h"
#include "track/terrain_lighting.h"
#include "track/terrain_lod.h"
#include "track/track_files.h"
#include "track/track_settings.h"

namespace {

// Returns a new heap string that the caller must free. The last copy takes nc + 1 bytes to bring
// the terminator along.
char* join(const char* a, const char* b, const char* c) {
    size_t na = strlen(a), nb = strlen(b), nc = strlen(c);
    char* s = (char*)alloc_or_die(na + nb + nc + 1);
    memcpy(s, a, na);
    memcpy(s + na, b, nb);
    memcpy(s + na + nb, c, nc + 1);
    return s;
}

// Nodes of a full quadtree of depths 0 to level: 1 + 4 + ... + 4^level = (4^(level+1) - 1) / 3.
// The integer division drops the remainder of 1, so the subtraction can be left out: level 7 gives
// 65536 / 3 = 21845.
size_t node_count(int level) {
    return ((size_t)1 << (2 * (level + 1))) / 3;
}

// Empties the record without freeing anything (the arrays must be freed or
// never have been allocated).
void reset_terrain(Terrain* t) {
    memset(t, 0, sizeof *t);
    t->decal_list.element_size = (int)sizeof(Decal);
    for (GrowArray& a : t->decal_buckets) a.element_size = (int)sizeof(int);
    for (GrowArray& a : t->decal_scratch) a.element_size = (int)sizeof(int);
    // Below the -999999 limit, so the first use after a reset counts as a full rebuild.
    t->camera_cell[0] = -1000000;
    t->camera_cell[1] = -1000000;
    t->texture_size = 128;
}

// The way out once load_terrain has begun to allocate. It works at any stage because reset_terrain
// left every pointer null and every id 0, and free_terrain passes over those. The 0 lets callers
// write return fail(t).
int fail(Terrain* t) {
    free_terrain(t);
    return 0;
}

// Maps 0 to min and 65535 to max, up to float rounding: with a range of 0 to 100, 32768 gives
// about 50.0008.
inline float height_of(float min, float max, unsigned v) {
    return min + (max - min) * (float)v * (1.0f / 65535.0f);
}

// Heights: raw samples after the header, two bytes each, low byte first.
int read_raw_heights(Terrain* t, Stream* s, float min, float max, DigestContext* digest) {
    // Reads in chunks of at most 32768 samples: the 257 x 257 = 66049 samples of level 7 come as
    // 32768, 32768 and 513. The digest takes the bytes as they stand in the file.
    size_t total = (size_t)t->grid_size * t->grid_size;
    unsigned char chunk[65536];
    size_t done = 0;
    while (done < total) {
        size_t want = total - done;
        if (want > sizeof chunk / 2) want = sizeof chunk / 2;
        int got = read_bytes(s, chunk, (int)(want * 2));
        if (got > 0) add_to_digest(digest, chunk, (size_t)got);
        // The bound k + 1 < got leaves out a lone last byte of a short read, and a zero or
        // negative count skips the loop, so done counts whole samples only.
        for (int k = 0; k + 1 < got; k += 2)
            t->heights[done++] = height_of(min, max, chunk[k] | (chunk[k + 1] << 8));
        if (got < (int)(want * 2)) {
            track_message("Error reading heights: terrain.hf ends after %zu of %zu samples", done, total);
            return 0;
        }
    }
    return 1;
}

// Heights from the 16-bit grey terrain.png: cropped or edge-extended to the
// grid; flat at min when it can't be read.
void read_image_heights(Terrain* t, const char* folder, float min, float max,
                        DigestContext* digest) {
    int s = t->grid_size;
    char* path = join(folder, "/terrain.png", "");
    uint16_t* samples = nullptr;
    int w = 0, h = 0;
    // An unreadable image is not an error for the load: the track becomes flat at min and the
    // digest receives nothing.
    if (!read_png_gray16(path, &samples, &w, &h) || w <= 0 || h <= 0) {
        free(samples);
        for (size_t k = 0; k < (size_t)s * s; k++) t->heights[k] = min;
        free(path);
        return;
    }
    unsigned char* bytes = (unsigned char*)alloc_or_die((size_t)s * 2);
    for (int j = 0; j < s; j++) {
        // Rows past the bottom of the image repeat its last row, as columns past the right edge
        // repeat the last column below. A 200 x 200 image on a 257 grid fills columns 200 to 256
        // from column 199.
        const uint16_t* row = samples + (size_t)(j < h ? j : h - 1) * w;
        for (int i = 0; i < s; i++) {
            unsigned v = row[i < w ? i : w - 1];
            // The samples are put back into low-byte-first order, so an image that matches the
            // grid gives the same digest as the same samples stored raw in terrain.hf.
            bytes[2 * i] = (unsigned char)(v & 255);
            bytes[2 * i + 1] = (unsigned char)(v >> 8);
            t->heights[(size_t)j * s + i] = height_of(min, max, v);
        }
        add_to_digest(digest, bytes, (size_t)s * 2);
    }
    free(bytes);
    free(samples);
    free(path);
}

int read_shading(Terrain* t, const char* folder) {
    int s = t->grid_size;
    int halve = 0;
    // shadingx2.ppm already holds the half intensity the record keeps, so it is tried first and
    // quietly. Only shading.ppm is required, and its values have to be halved.
    Stream* stream = open_track_file(folder, "shadingx2.ppm", "rb", 0);
    if (!stream) {
        stream = open_track_file(folder, "shading.ppm", "rb", 1);
        if (!stream) return 0;
        halve = 1;
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    int ok = read_rgb_image(stream, &pixels, &w, &h);
    close_stream(stream);
    if (!ok) {
        show_message("Error reading shading");
        return 0;
    }
    // The image must match the sample grid exactly, 257 x 257 at level 7; unlike the heights it is
    // neither cropped nor extended.
    if (w != s || h != s) {
        free(pixels);
        track_message("Bad shading dimensions (%dx%d)", w, h);
        return 0;
    }
    size_t bytes = (size_t)s * s * 3;
    t->shading = (uint8_t*)alloc_or_die(bytes);
    // Halving by a shift rounds down: 255 becomes 127.
    for (size_t k = 0; k < bytes; k++) t->shading[k] = halve ? pixels[k] >> 1 : pixels[k];
    free(pixels);
    return 1;
}

int read_shadows(Terrain* t, const char* folder) {
    int s = t->grid_size;
    size_t count = (size_t)s * s;
    Stream* stream = open_track_file(folder, "shadows.pgm", "rb", 0);
    if (!stream) {
        // A track without a shadow file is fully lit, but the array is still made, because
        // build_normal_map reads it without a null check.
        t->shadows = (uint8_t*)alloc_or_die(count);
        memset(t->shadows, 0, count);
        return 1;
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    int ok = read_pgm(stream, &pixels, &w, &h);
    close_stream(stream);
    if (!ok) {
        show_message("Error reading shadows");
        return 0;
    }
    if (w != s || h != s) {
        free(pixels);
        track_message("Bad shadow dimensions (%dx%d)\n", w, h);
        return 0;
    }
    t->shadows = (uint8_t*)alloc_or_die(count);
    // The file stores light and the record stores shadow, so a file value of 255 (lit) becomes 0.
    for (size_t k = 0; k < count; k++) t->shadows[k] = (uint8_t)(255 - pixels[k]);
    free(pixels);
    return 1;
}

int read_tile_map(Terrain* t, const char* folder) {
    Stream* stream = open_track_file(folder, "tilemap", "rb", 1);
    if (!stream) return 0;
    // One byte per tile cell, 2^level squared: 16384 bytes at level 7 and 4194304 at level 11,
    // well within an int.
    int count = 1 << (2 * t->level);
    t->tile_map = (uint8_t*)alloc_or_die((size_t)count);
    int got = read_bytes(stream, t->tile_map, count);
    close_stream(stream);
    if (got < count) {
        track_message("Error reading tile map: %d of %d bytes", got < 0 ? 0 : got, count);
        return 0;
    }
    // Types beyond the tables become the last defined one: with 5 tile types a byte of 9 turns
    // into 4. This needs tile_count to be known and above 0, so load_terrain reads the tile types
    // and checks the count before it calls this.
    int top = t->tile_count - 1;
    for (int k = 0; k < count; k++)
        if (t->tile_map[k] > top) t->tile_map[k] = (uint8_t)top;
    return 1;
}

// Packs the x and z parts of each sample's normal and its light into three bytes. Heights and
// shadows must both be in place.
void build_normal_map(Terrain* t) {
    int s = t->grid_size;
    t->normal_map = (uint8_t*)alloc_or_die((size_t)s * s * 3);
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            float n[3];
            vertex_normal(t, i, j, n);
            auto code = [](float v) {
                // Truncates toward zero and centres on 128: 0 gives 128, 0.5 gives 191, 1 gives
                // 255 and -1 gives 1. The clamp keeps the cast to a byte in range.
                float c = truncf(v * 127.0f);
                c = fminf(fmaxf(c, -127.0f), 127.0f);
                return (uint8_t)((int)c + 128);
            };
            uint8_t* p = t->normal_map + ((size_t)j * s + i) * 3;
            p[0] = code(n[0]);
            // The middle byte carries light in place of the normal's y part: 255 in full light, 0
            // in full shadow.
            p[1] = (uint8_t)(255 - t->shadows[(size_t)j * s + i]);
            p[2] = code(n[2]);
        }
}

// Doubles from 1 and stops at 512 even when v is larger: 256 stays 256, 300 gives 512 and so does
// 640.
int smallest_power_at_least(int v) {
    int k = 1;
    while (k < v && k < 512) k <<= 1;
    return k;
}

// Cuts the shading, or the normal map with per-pixel lighting, into overlapping textures.
// Neighbours start 384 cells apart and each begins 64 samples before its own stretch, so a full
// 512 texture has a margin of 64 on both sides.
void make_low_detail_textures(Terrain* t) {
    int cells = 1 << (t->level + 1);
    // Rounds cells / 384 up: level 7 has 256 cells and needs 1 texture per side, level 9 has 1024
    // and needs 3, level 11 has 4096 and needs 11.
    int v = (cells / 128 + 2) / 3;
    t->low_detail_per_side = v;
    t->low_detail_textures = (int*)alloc_or_die((size_t)v * v * sizeof(int));
    // One bit per texture rounded up to whole bytes, so 9 textures take 2 bytes.
    t->low_detail_stale = (uint8_t*)alloc_or_die(((size_t)v * v + 7) / 8);
    memset(t->low_detail_stale, 0, ((size_t)v * v + 7) / 8);
    int k = smallest_power_at_least(cells - 384 * (v - 1) + 128);
    t->low_detail_scale = 1.0f / (float)k;
    if (debug_level >= 1)
        velk_log("%dx%d low detail textures needed for %dx%d field\n", v, v, t->grid_size,
                 t->grid_size);
    const uint8_t* source = t->per_pixel_lighting ? t->normal_map : t->shading;
    int s = t->grid_size;
    for (int r = 0; r < v; r++)
        for (int c = 0; c < v; c++) {
            // The last column and row can be smaller than the rest. At level 8, with 512 cells,
            // column 0 asks for 640 and is held to 512, while column 1 asks for 256 and gets it.
            int w = smallest_power_at_least(cells - 384 * c + 128);
            int h = smallest_power_at_least(cells - 384 * r + 128);
            for (int y = 0; y < h; y++) {
                // Positions outside the field are clamped to the edge sample. Row 0 starts at -64,
                // so its first 64 lines repeat sample row 0.
                int z = 384 * r - 64 + y;
                z = z < 0 ? 0 : (z > cells ? cells : z);
                for (int x = 0; x < w; x++) {
                    int i = 384 * c - 64 + x;
                    i = i < 0 ? 0 : (i > cells ? cells : i);
                    // Rows are packed without gaps. The largest texture takes 512 x 512 x 3 =
                    // 786432 bytes, which fits in the staging buffer.
                    memcpy(t->staging + ((size_t)y * w + x) * 3, source + ((size_t)z * s + i) * 3,
                           3);
                }
            }
            t->low_detail_textures[r * v + c] =
                art_make_texture_no_mips(t->staging, w, h, 3);
        }
    t->low_detail_cursor = 0;
}

// Gives every window and block slot a texture id before anything is composed. per_pixel_lighting
// decides how many kinds are made, and free_terrain uses the same flag to decide how many to
// delete, so it must not change in between.
void make_ground_placeholders(Terrain* t) {
    for (int m = 0; m < LEVEL_WINDOWS; m++)
        for (int k = 0; k < WINDOW_TEXTURES; k++) {
            // Each window level halves the period, from 64 down to 2, and darkens the placeholder,
            // from 255 through 212 down to 42.
            int period = 64 >> m, brightness = (1530 - 255 * m) / 6;
            t->level_textures[m][k] =
                make_placeholder_ground_texture(t, period, brightness);
            if (t->per_pixel_lighting) {
                t->level_normal_textures[m][k] =
                    make_placeholder_ground_texture(t, period, brightness);
                t->level_specular_textures[m][k] =
                    make_placeholder_ground_texture(t, period, brightness);
            }
        }
    int b = terrain_blocks_per_side(t);
    size_t blocks = (size_t)b * b;
    int kinds = t->per_pixel_lighting ? 3 : 1;
    // One allocation holds all kinds one after another. At level 8 there are 16 blocks, so with
    // per-pixel lighting it holds 48 ids, with normal textures from index 16 and specular ones
    // from 32. Only block_textures may be passed to free.
    t->block_textures = (int*)alloc_or_die(blocks * kinds * sizeof(int));
    for (size_t k = 0; k < blocks * kinds; k++)
        t->block_textures[k] = make_placeholder_ground_texture(t, 16, 0);
    if (t->per_pixel_lighting) {
        t->block_normal_textures = t->block_textures + blocks;
        t->block_specular_textures = t->block_textures + 2 * blocks;
    }
    t->block_stamps = (int*)alloc_or_die(blocks * sizeof(int));
    for (size_t k = 0; k < blocks; k++) t->block_stamps[k] = -1;
}

// A companion texture of a decal: the name with its extension replaced by
// ending + ".png", else ending + ".ppm"; 0 when neither loads.
int load_decal_companion(const char* name, const char* ending) {
    // Cuts at the last dot: mud.png with _tnorm tries mud_tnorm.png, then mud_tnorm.ppm. A name
    // without a dot has no companion.
    const char* dot = strrchr(name, '.');
    if (!dot) return 0;
    size_t stem = (size_t)(dot - name);
    static const char* const extensions[2] = {".png", ".ppm"};
    for (const char* extension : extensions) {
        char* other = (char*)alloc_or_die(stem + strlen(ending) + strlen(extension) + 1);
        memcpy(other, name, stem);
        strcpy(other + stem, ending);
        strcat(other, extension);
        int id = art_load_texture(other);
        free(other);
        if (id) return id;
    }
    return 0;
}

}  // namespace

// The caller closes the stream. With required 0 a missing file is silent, which is how optional
// files and first choices are probed.
Stream* open_track_file(const char* folder, const char* name, const char* mode, int required) {
    char* path = join(folder, "/", name);
    Stream* s = open_stream(path, mode);
    if (!s && required) track_message("Can't open '%.950s'", path);
    free(path);
    return s;
}

// Returns -1 when a decal has impossible numbers, which makes the whole load fail. A refused name
// or an image that doesn't load costs only that one decal. Decals read before a failure stay in
// the list for the caller to free.
int load_decals(Terrain* t, Stream* stream) {
    char name[1024];
    for (;;) {
        float x, z, angle, size, aspect;
        // Reading ends at the first entry that doesn't give all six fields, whether that is the
        // end of the file or a malformed line. The width 1023 leaves room for the terminator in
        // name.
        if (scan_formatted(stream, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect,
                           name) != 6)
            break;
        if (!isfinite(x) || !isfinite(z) || !isfinite(angle) || !isfinite(size) ||
            !isfinite(aspect)) {
            track_message("Bad decal '%.900s': a value is not a finite number", name);
            return -1;
        }
        if (!(size > 0.0f) || !(aspect > 0.0f)) {
            track_message("Bad decal '%.900s': size %g and aspect %g must be above 0", name, size, aspect);
            return -1;
        }
        if (!is_safe_data_name(name)) {
            track_message("Warning: refused decal texture name '%.900s'", name);
            continue;
        }
        Decal d;
        // Zeroed first, because only one of image and texture is filled, depending on the texture
        // method, and the check below takes both being empty as a failed load.
        memset(&d, 0, sizeof d);
        if (t->texture_method == TEXTURE_METHOD_SUBIMAGE) {
            if (!art_load_image(name, &d.image, &d.width, &d.height))
                d.image = nullptr;
        } else {
            d.texture = art_load_texture(name);
        }
        if (!d.image && !d.texture) continue;
        if (t->per_pixel_lighting) {
            d.normal_texture = load_decal_companion(name, "_tnorm");
            d.specular_texture = load_decal_companion(name, "_tspec");
        }
        d.x = x;
        d.z = z;
        d.angle = angle;
        d.size = size;
        d.aspect = aspect;
        d.sin = sinf(angle);
        d.cos = cosf(angle);
        grow_array_append(&t->decal_list, &d);
    }
    // The buckets hold positions in decal_list, so they are emptied and filled again from the
    // whole list once it is complete.
    for (GrowArray& bucket : t->decal_buckets) grow_array_clear(&bucket);
    for (int i = 0; i < t->decal_list.count; i++) index_decal(t, i);
    return t->decal_list.count;
}

// Fills the record in stages that build on each other: header, heights, level-of-detail radii,
// texture method, shading and shadows, tile types, tile map, derived textures, decals. Failures
// before the first allocation return 0 directly, later ones go through fail.
int load_terrain(Terrain* t, const char* folder, int preferred) {
    // Clears without freeing, so a record that still holds a terrain must go through free_terrain
    // before it comes here.
    reset_terrain(t);
    Stream* s = open_track_file(folder, "terrain.hf", "rb", 1);
    if (!s) return 0;
    int n = 0;
    float cell = 0, min = 0, max = 0;
    if (scan_formatted(s, "%d %f %f %f ", &n, &cell, &min, &max) < 4) {
        show_message("Bad height field parameters");
        show_message("Error reading heights");
        close_stream(s);
        return 0;
    }
    if (n < TERRAIN_MIN_LEVEL || n > TERRAIN_MAX_LEVEL) {
        track_message("Bad height field level %d (levels %d to %d are supported)", n, TERRAIN_MIN_LEVEL,
             TERRAIN_MAX_LEVEL);
        close_stream(s);
        return 0;
    }
    // The whole side and the height span are computed in floats: a cell size
    // or a range whose product or difference overflows would make every
    // position or height on the track infinite or NaN.  Cells under a tenth
    // of a foot would make the wheels' ground searches cover millions of
    // cells each tick.
    if (!isfinite(cell) || !(cell >= MIN_CELL_SIZE) || !isfinite(cell * (float)(1 << (n + 1)))) {
        track_message("Bad height field cell size %g (must be a number of at least 0.1 ft)", cell);
        close_stream(s);
        return 0;
    }
    if (!isfinite(min) || !isfinite(max) || min > max || !isfinite(max - min)) {
        track_message("Bad height field range %g to %g (min may not be above max)", min, max);
        close_stream(s);
        return 0;
    }
    // The character after the four header numbers picks the source of the heights: a colon means
    // raw samples follow it in this same stream, anything else means terrain.png.
    int after = read_char(s);
    // With n = 8 and cells of 1 ft this gives 512 cells, 513 samples per side, tile cells of 2 ft
    // and a world of 512 ft.
    int cells = 1 << (n + 1);
    t->cell_size = cell;
    t->level = n;
    t->grid_size = cells + 1;
    t->tile_size = 2.0f * cell;
    t->world_size = cell * (float)cells;
    t->detail = terrain_detail;
    t->version = 1;
    t->max_height = max;
    t->min_height = min;
    memset(&t->lod_update_state, 0, sizeof t->lod_update_state);
    t->lod_update_state.lod_resume_level = n;

    size_t nodes = node_count(n);
    size_t samples = (size_t)t->grid_size * t->grid_size;
    t->active_nodes = (uint8_t*)alloc_or_die((nodes + 7) / 8);
    memset(t->active_nodes, 0, (nodes + 7) / 8);
    t->heights = (float*)alloc_or_die(samples * sizeof(float));
    DigestContext digest;
    begin_digest(&digest);
    if (after == ':') {
        if (!read_raw_heights(t, s, min, max, &digest)) {
            close_stream(s);
            return fail(t);
        }
    } else {
        read_image_heights(t, folder, min, max, &digest);
    }
    finish_digest(&digest);
    if (debug_level >= 2) {
        char hex[DIGEST_BYTES * 2 + 1];
        // Each call writes two digits and a terminator that the next call overwrites; the extra
        // byte in hex is for the last one.
        for (int k = 0; k < DIGEST_BYTES; k++) snprintf(hex + 2 * k, 3, "%02x", digest.digest[k]);
        velk_log("%s\n", hex);
    }
    t->node_radius2 = (float*)alloc_or_die(nodes * sizeof(float));
    t->node_radius2_next = (float*)alloc_or_die(nodes * sizeof(float));
    memset(t->node_radius2, 0, nodes * sizeof(float));
    memset(t->node_radius2_next, 0, nodes * sizeof(float));
    // The radii are measured from the heights, so this has to wait until either reader has filled
    // them, and the node arrays must already be zeroed.
    update_lod_radii(t, LOD_UNLIMITED_BUDGET);
    close_stream(s);

    // The setting may come from the configuration or the command line: a
    // power of two from 32 to 1024.
    int wanted = 32;
    while (wanted < 1024 && wanted * 2 <= ground_texture_size) wanted *= 2;
    // A setting of 600 makes wanted 512. Only the framebuffer method may use that; the other two
    // stop at 256.
    int size = wanted < 256 ? wanted : 256;
    unsigned int framebuffer = 0;
    // When framebuffers are preferred but missing, or creating one gives 0, the choice falls
    // through to TexSubImage and not to CopyTexSubImage.
    if (preferred == TEXTURE_METHOD_FRAMEBUFFER && art_has_framebuffer_object())
        framebuffer = art_create_framebuffer();
    if (framebuffer) {
        t->framebuffer = framebuffer;
        t->texture_size = wanted;
        t->texture_method = TEXTURE_METHOD_FRAMEBUFFER;
        show_message("Terrain texture rendering with framebuffer objects");
    } else if (preferred == TEXTURE_METHOD_COPY) {
        t->texture_size = size;
        t->texture_method = TEXTURE_METHOD_COPY;
        show_message("Terrain texture rendering with CopyTexSubImage");
    } else {
        t->texture_size = size;
        t->texture_method = TEXTURE_METHOD_SUBIMAGE;
        show_message("Terrain texture rendering with TexSubImage");
    }
    // Settled before the tile types, decals, normal map and placeholders, because the code that
    // makes them reads the method or this flag. Method 1 composes without normal maps, so it rules
    // per-pixel lighting out.
    t->per_pixel_lighting = per_pixel_lighting_allowed && scene_lighting.dynamic_lighting &&
                                    t->texture_method != TEXTURE_METHOD_SUBIMAGE
                                ? 1
                                : 0;

    if (!read_shading(t, folder)) return fail(t);
    if (!read_shadows(t, folder)) return fail(t);
    if (debug_level >= 1)
        velk_log("%lu bytes texture memory used before ground tiles loaded\n",
                 (unsigned long)texture_memory);

    // tileinfo wins when both files exist. texturelist is the fallback, and a track with neither
    // fails.
    s = open_track_file(folder, "tileinfo", "rb", 0);
    if (s) {
        load_tileinfo(t, s);
    } else {
        s = open_track_file(folder, "texturelist", "rb", 1);
        if (!s) return fail(t);
        load_texturelist(t, s);
    }
    close_stream(s);
    if (debug_level >= 1)
        velk_log("%lu bytes texture memory used after ground tiles loaded\n",
                 (unsigned long)texture_memory);
    // Without any type the tile map would be clamped to -1, so this check has to come before
    // read_tile_map.
    if (t->tile_count == 0) {
        show_message("Error reading tile types: tileinfo or texturelist defines none");
        return fail(t);
    }
    if (!read_tile_map(t, folder)) return fail(t);

    // The low-detail textures copy from the normal map when per-pixel lighting is on, so it is
    // built before them.
    if (t->per_pixel_lighting) build_normal_map(t);
    if (t->texture_method != TEXTURE_METHOD_SUBIMAGE) make_low_detail_textures(t);
    if (debug_level >= 1)
        velk_log("%lu bytes texture memory used after low detail ground textures\n",
                 (unsigned long)texture_memory);
    // Done before the placeholders are made, so that they are created with the final size already
    // in the record.
    int fitted = ground_texture_size_within_budget(t->texture_size, n, t->per_pixel_lighting);
    if (fitted != t->texture_size) {
        track_message("Ground textures lowered to %dx%d to fit in memory", fitted, fitted);
        t->texture_size = fitted;
    }
    make_ground_placeholders(t);

    s = open_track_file(folder, "decals", "rb", 0);
    // Decals are optional: without the file the load is complete and decal_list keeps no storage.
    // save_terrain and free_terrain both go by that storage, so it is set up only once the file is
    // open.
    if (!s) return 1;
    grow_array_init(&t->decal_list, (int)sizeof(Decal));
    for (GrowArray& a : t->decal_scratch) grow_array_init(&a, (int)sizeof(int));
    for (GrowArray& a : t->decal_buckets) grow_array_init(&a, (int)sizeof(int));
    int decals = load_decals(t, s);
    close_stream(s);
    if (decals < 0) return fail(t);
    return 1;
}

// Deletes textures first, then the arrays holding their ids. The loops still read
// per_pixel_lighting, level and low_detail_per_side, so the record may be reset only at the very
// end.
void free_terrain(Terrain* t) {
    if (t->framebuffer) art_delete_framebuffer(t->framebuffer);
    // Storage in decal_list stands for all the decal arrays, since load_terrain sets them up
    // together.
    if (t->decal_list.data) {
        grow_array_free(&t->decal_list);
        for (GrowArray& a : t->decal_scratch) grow_array_free(&a);
        for (GrowArray& a : t->decal_buckets) grow_array_free(&a);
    }
    for (int m = 0; m < LEVEL_WINDOWS; m++)
        for (int k = 0; k < WINDOW_TEXTURES; k++) {
            if (t->level_textures[m][k]) art_delete_texture(t->level_textures[m][k]);
            if (t->per_pixel_lighting) {
                if (t->level_normal_textures[m][k]) art_delete_texture(t->level_normal_textures[m][k]);
                if (t->level_specular_textures[m][k])
                    art_delete_texture(t->level_specular_textures[m][k]);
            }
        }
    if (t->block_textures) {
        int b = terrain_blocks_per_side(t);
        // The normal and specular ids sit in the same allocation, so this one loop deletes all
        // three kinds and a single free releases them.
        size_t count = (size_t)b * b * (t->per_pixel_lighting ? 3 : 1);
        for (size_t k = 0; k < count; k++)
            if (t->block_textures[k]) art_delete_texture(t->block_textures[k]);
        free(t->block_textures);
    }
    free(t->shadows);
    free(t->low_detail_stale);
    free(t->block_stamps);
    if (t->low_detail_textures) {
        int v = t->low_detail_per_side;
        for (int k = 0; k < v * v; k++)
            if (t->low_detail_textures[k]) art_delete_texture(t->low_detail_textures[k]);
        free(t->low_detail_textures);
    }
    // Arrays a failed load didn't reach are null here, and free ignores null.
    free(t->tile_map);
    free(t->shading);
    free(t->normal_map);
    free(t->heights);
    free(t->active_nodes);
    free(t->node_radius2);
    free(t->node_radius2_next);
    // Leaves every pointer null and every id 0, so a second call finds nothing to release and the
    // record is ready for another load.
    reset_terrain(t);
}
