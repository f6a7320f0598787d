// The texture manager: every texture the game draws, loaded once by file
// name and known afterwards by its texture id (the OpenGL texture name, 0 =
// none).  The format is told by the file's first token: Z7, Z6, P3/P6, the
// ANIM1 animations and LINK files, else PNG.  Names starting with "!" keep
// their full detail; "-repeat.", "-hrepeat." and "-vrepeat." in a name ask
// for repeating; "[compress]" in a PNG's text asks for compression.
//
// load_image does the same for images kept on the processor.  Every cached
// texture and image carries the generation of the race that last asked for
// it (0: loaded before the first race, kept for good), so that a race start
// can release what the new track no longer uses.
//
// Main thread only, with the OpenGL context current.
#pragma once
#include <stdint.h>

#include "engine/core_utils.h"
// texture_memory (bytes counted since the last race start) and
// texture_generation (race start adds 1 and zeroes texture_memory).
#include "engine/texture_counters.h"

// Flags of upload_texture.
enum {
    TEXTURE_REPEAT_S = 1,
    TEXTURE_REPEAT_T = 2,
    TEXTURE_COMPRESSED = 4,  // only with OpenGL 2 or later
    TEXTURE_BASE_ONLY = 8,   // no mip levels
};

// Deepest chain of LINK files followed; a deeper one loads the fallback.
const int TEXTURE_LINK_DEPTH = 16;

struct TextureRecord {
    unsigned int texture_id;
    int generation;
    int bytes;
    char* text;    // the PNG image text, owned, or NULL
    char name[1];  // stored inline
};

struct ImageRecord {
    int width, height;
    int channels;  // always 4
    unsigned char* pixels;  // RGBA with the mip chain, owned
    int generation;
    int bytes;
    char name[1];
};

struct AnimationFrame {
    int width, height, channels;
    unsigned char* pixels;  // with the mip chain, owned
};

// One allocation: this header, then the frames, then the sequence.
struct TextureAnimation {
    unsigned int texture_id;
    int sequence_length;
    int shown;
    int period;
    int loop;
    int start_tick;
    int stopped;
    int frame_count;
    AnimationFrame* frames;
    int* sequence;
};

struct TextureLink {
    const char* name;    // interned
    const char* target;  // interned
};

// The four tables (created on first use): TextureRecord*, ImageRecord*,
// TextureAnimation* and TextureLink rows.
extern GrowArray texture_records;
extern GrowArray image_records;
extern GrowArray texture_animations;
extern GrowArray texture_links;

int load_texture(const char* name);
// 1 with the cached RGBA image (owned by the cache) of the name, else 0.
int load_image(const char* name, unsigned char** pixels, int* width, int* height);

// Uploads pixels with their mip chain (3 or 4 channels); the new id.
int upload_texture(const unsigned char* pixels, int width, int height, int channels, int flags);
int make_texture(const unsigned char* pixels, int width, int height, int channels);
int make_texture_no_mips(const unsigned char* pixels, int width, int height, int channels);
// Uploads with power-of-two sides (resampled nearest-neighbour when not)
// and up to `drop` of the largest levels dropped while both sides exceed
// 128.  The pixels stay the caller's.
int upload_reduced_texture(const unsigned char* pixels, int width, int height, int channels, int drop,
                           int flags);
// The same drop and resampling on the processor: the pixels to use, which
// are the given ones when nothing changed, else a new buffer (the old one
// is freed).
unsigned char* reduce_image(unsigned char* pixels, int* width, int* height, int channels, int drop);

// A number plate: text blitted with the numbers font, white turned into
// colour1 and black into colour2, edges transparent at every level.
int make_number_texture(const char* text, int width, int height, const uint8_t colour1[3],
                        const uint8_t colour2[3]);

const char* texture_name(int texture);
const char* texture_text(int texture);
const char* image_name(const unsigned char* pixels);
// Deletes a texture and forgets its cache record when it has one.
void delete_texture(int texture);

void animate_textures(int tick);
void start_texture_animation(int texture, int tick);
void stop_texture_animation(int texture);

// Frees the textures, images and animations of older generations.
void release_old_textures();
