// Ground for the drawing-side tests and benchmarks: a rough level-7 terrain
// made at run time (the same heights every time, integer hashing), the
// generated sample track's terrain loaded headless, random cameras, and a
// small deterministic random source.
#pragma once
#include <stdint.h>

#include <memory>

#include "track/art_services.h"
#include "track/terrain.h"

namespace ground_fixture {

// A heap Terrain that is freed and deleted with its owner.
struct TerrainDeleter {
    void operator()(Terrain* t) const {
        free_terrain(t);
        delete t;
    }
};
using TerrainPtr = std::unique_ptr<Terrain, TerrainDeleter>;

const int ROUGH_LEVEL = 7;          // 256 cells of 2 ft: 512 ft a side
const float ROUGH_CELL = 2.0f;
const int ROUGH_TILE_TYPES = 4;
// The level-of-detail divisor the game starts with (0.125 / 70).
const float GAME_DETAIL = 0.125f / 70.0f;

// The art services of the ground tests: install_ground_art empties the
// table and makes it the one in use; a test then sets the entries it
// watches (the rest stay headless).
extern ArtServices ground_art;
void install_ground_art();

// Deterministic random numbers (xorshift), independent of the game's own.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 2654435761u + 1) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(next() & 0xffffff) / 16777216.0f; }
    int below(int n) { return (int)(next() % (uint32_t)n); }
};

// A rough field: rollers, steep ridges and sharp noise, four tile types in
// patches, shading from a fixed pattern, detail GAME_DETAIL, radii computed.
bool make_rough_terrain(Terrain* terrain, int level = ROUGH_LEVEL);

// Gives a terrain made in memory what the loader makes for drawing, with
// made-up texture ids: the ground texture method, texture_size, per-pixel
// lighting (normal map from the heights), the low-detail grid of methods 2
// and 3, block and window textures all built and up to date (stamps 0,
// ready 1) and frame_counter 1.
void prepare_ground_textures(Terrain* terrain, int method, int per_pixel, int texture_size = 64);

// Sets up empty decal storage (list, buckets, scratch lists) as the loader
// does for a track with a decals file.
void give_decal_storage(Terrain* terrain);
// A decal record at (x, z) (sin and cos from the angle), image and
// textures none.
Decal make_decal(float x, float z, float angle, float size, float aspect);

// An RGBA image of w x h texels followed by its mip levels down to 1 x 1
// (each half the size, at least 1), every level filled by texel(level, x,
// y, out rgba).  Kept alive by the
// fixture for the whole run (like the texture manager's cache).
const uint8_t* make_image_with_mips(int w, int h, void (*texel)(int level, int x, int y, uint8_t out[4]));
// Smooth opaque tile images of size x size for every tile type of the
// terrain (type k: its own colour ramp), as method 1 keeps them.
void give_tile_images(Terrain* terrain, int size);

// The sample track's terrain files loaded with the ground texture method
// (DV_HOME must name the generated data), radii computed; 1 when loaded.
int load_sample_terrain(Terrain* terrain, int method);

// A camera for the terrain: kind 0 inside the field near the ground, 1 far
// outside, 2 high above, 3 the editor's top-down view (view_dir 0).  Writes
// camera_pos and view_dir.
void random_camera(Rng& rng, Terrain* terrain, int kind);

}  // namespace ground_fixture
