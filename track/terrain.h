// The Terrain: the ground of the loaded track.  A square height field of
// float samples, a tile map giving every tile cell a tile type, the ground
// materials of the tile types, the baked RGB shading per sample, an optional
// shadow mask and normal map, and the tables and texture ids the drawing side
// (level of detail, ground textures, decals) works on.
//
// Units are feet.  The terrain lies in x and z, heights along y.  Sample
// (i, j) lies at x = i * cell_size, z = j * cell_size; the field covers x and
// z from 0 to world_size.  With n = level there are 2^(n+1) cells and 2^n
// tile cells per side (a tile cell is 2 x 2 cells), grid_size S = 2^(n+1) + 1
// samples per side and B = 2^(n-6) blocks of 64 x 64 tile cells per side.
//
// There is one Terrain in the program, terrain_store, and current_terrain
// points at it for the whole run.  load_terrain fills it from a track
// folder's files and free_terrain empties it again.
//
// The drawing side (textures, framebuffers, level of detail, ground
// textures, decal index) is reached through the art services
// (track/art_services.h); with none set a terrain loads headless (tests,
// tools, the physics).
#pragma once
#include <stdint.h>

#include "engine/core_utils.h"

struct Stream;

enum {
    TILE_TYPES = 256,               // entries of the tile-type tables
    CURVE_POINTS = 8,               // points of a friction or rolling curve
    ROOST_SLOTS = 4,                // roost descriptions per tile type
    ERODE_VALUES = 8,               // erosion values per tile type
    LEVEL_WINDOWS = 6,              // window levels of ground textures
    WINDOW_TEXTURES = 16,           // 4 x 4 textures per window level
    DECAL_BUCKETS_PER_SIDE = 8,     // decal buckets: 8 x 8 over the field
    TERRAIN_STAGING_BYTES = 4194304,
    // Levels a terrain.hf may give: the drawing side needs at least 7, and
    // the shading image of S x S samples must fit the image readers
    // (IMAGE_MAX_PIXELS), which stops at level 11 (4097 x 4097).
    TERRAIN_MIN_LEVEL = 7,
    TERRAIN_MAX_LEVEL = 11,
};

// The smallest cell size (ft) a terrain.hf may give.
constexpr float MIN_CELL_SIZE = 0.1f;

// Erosion values, in this order in Terrain::erode[type].
enum {
    ERODE_DEPTH, ERODE_LOWER, ERODE_UPPER, ERODE_DISPLACEMENT,
    ERODE_RADIUS, ERODE_MAX_SLOPE, ERODE_OFF_SPEED, ERODE_ON_SPEED,
};

// Roost kinds.
enum { ROOST_NONE = 0, ROOST_ROOST = 1, ROOST_SPLASH = 2 };

// Ground texture methods.
enum {
    TEXTURE_METHOD_SUBIMAGE = 1,    // composed on the processor (TexSubImage)
    TEXTURE_METHOD_COPY = 2,        // CopyTexSubImage
    TEXTURE_METHOD_FRAMEBUFFER = 3, // framebuffer objects
};

// Bits of Terrain::dirty.
enum { TERRAIN_CHANGED = 1, TERRAIN_UNSAVED = 2 };

// What a spinning wheel throws up from one tile type.
struct RoostType {
    int kind;                   // ROOST_NONE, ROOST_ROOST or ROOST_SPLASH
    int texture;                // texture id
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vscale;
    float randomize;
    uint8_t r, g, b, a;
    int8_t fade_r, fade_g, fade_b, fade_a;   // change per tick
};

// An image laid flat on the ground, composed into the ground textures.
struct Decal {
    unsigned char* image;       // RGBA image with mips (method 1), else NULL
    int width, height;          // size of that image
    int texture;                // colour texture (methods 2 and 3), else 0
    int normal_texture;         // with per-pixel lighting, else 0
    int specular_texture;       // with per-pixel lighting, else 0
    float x, z;                 // centre, feet
    float angle;                // radians
    float size;                 // feet along the image's v direction
    float aspect;               // length along u divided by size
    float sin, cos;             // of angle
};

// Where the budgeted recomputation of the level-of-detail radii stands
// (track/terrain_lod.h).  At load all 0 but lod_resume_level = level.
struct LodUpdateState {
    float lod_pass_error;       // largest deviation so far in the node being measured
    int lod_pass_version;       // v >= 0: radii current for version v; -v: a pass for v under way
    int lod_budget;             // work units left in the current call
    int lod_resume_level;       // depth at which the pass goes on
    int lod_resume_x;           // node column
    int lod_resume_z;           // node row
    int lod_resume_half;        // 1: the node's first triangle is finished
    int lod_resume_row;         // row of the current triangle
};

// About 4.3 MB (4 MiB of it the staging buffer): keep it static or on the
// heap, never on the stack.
struct Terrain {
    float* heights;                 // S x S, rows of constant z, x fastest
    float* node_radius2;            // per quadtree node
    float* node_radius2_next;       // being rebuilt by the budgeted update
    int* low_detail_textures;       // low_detail_per_side squared
    uint8_t* shading;               // S x S x 3, half intensity
    uint8_t* normal_map;            // S x S x 3 (per-pixel lighting only)
    uint8_t* shadows;               // S x S, 0 lit, 255 full shadow
    uint8_t* tile_map;              // 2^level x 2^level tile types
    uint8_t* active_nodes;          // one bit per quadtree node
    uint8_t* low_detail_stale;      // one bit per low-detail texture
    int* block_stamps;              // one per block, -1 at load
    GrowArray decal_list;           // of Decal, drawing order
    GrowArray decal_buckets[DECAL_BUCKETS_PER_SIDE * DECAL_BUCKETS_PER_SIDE];  // of int
    GrowArray decal_scratch[2];     // of int
    int level_textures[LEVEL_WINDOWS][WINDOW_TEXTURES];
    int level_normal_textures[LEVEL_WINDOWS][WINDOW_TEXTURES];
    int level_specular_textures[LEVEL_WINDOWS][WINDOW_TEXTURES];
    int* block_textures;            // B x B (x3 with per-pixel lighting)
    int* block_normal_textures;     // inside the block_textures allocation
    int* block_specular_textures;   // inside the block_textures allocation
    int level_ready[LEVEL_WINDOWS][WINDOW_TEXTURES];
    int level_stamps[LEVEL_WINDOWS][WINDOW_TEXTURES];
    int texture_size;               // pixels of one composed ground texture
    int texture_method;             // TEXTURE_METHOD_*, 0 when not loaded
    unsigned int framebuffer;       // framebuffer object of method 3, or 0
    int per_pixel_lighting;         // 1: normal map and normal/specular textures
    float world_size;               // cell_size * 2^(level+1)
    float cell_size;                // feet between neighbouring samples
    float tile_size;                // 2 * cell_size
    float camera_pos[3];            // eye, written before each terrain draw
    float view_dir[3];              // view direction, written with camera_pos
    float detail;                   // level-of-detail error divisor
    float max_height;               // header value, raised by deformation
    float min_height;               // header value, lowered by deformation
    float friction_value[TILE_TYPES][CURVE_POINTS];
    float friction_speed[TILE_TYPES][CURVE_POINTS];     // ascending; 0 ends
    float roll_coeffs[TILE_TYPES][CURVE_POINTS][2];     // (a, b)
    float roll_speed[TILE_TYPES][CURVE_POINTS];         // ascending; 0 ends
    RoostType roost_types[TILE_TYPES][ROOST_SLOTS];
    float erode[TILE_TYPES][ERODE_VALUES];
    float low_detail_scale;         // texel scale of the low-detail textures
    int level;                      // n of the terrain.hf header
    int grid_size;                  // S = 2^(level+1) + 1
    int camera_cell[2];             // x below -999999 forces a full rebuild
    int tile_textures[TILE_TYPES];  // methods 2 and 3
    unsigned char* tile_images[TILE_TYPES];   // method 1
    int tile_image_width[TILE_TYPES];
    int tile_image_height[TILE_TYPES];
    int blend_codes[TILE_TYPES];
    int tile_count;                 // tile types in use, 0..256
    int ground_polygons;            // statistic of the heads-up display
    int composed_count;             // statistic of the heads-up display
    int view_octant;
    int low_detail_per_side;        // V
    int version;                    // 1 after load, raised by height changes
    LodUpdateState lod_update_state;
    uint8_t staging[TERRAIN_STAGING_BYTES];
    int low_detail_cursor;
    int frame_counter;              // frames drawn since load
    int dirty;                      // TERRAIN_CHANGED | TERRAIN_UNSAVED
    int locked;                     // 1 during online races: no deformation
};

// Blocks of 64 x 64 tile cells per side: 2^(level - 6).
inline int terrain_blocks_per_side(const Terrain* terrain) {
    return terrain->level >= 6 ? 1 << (terrain->level - 6) : 0;
}

// The one Terrain and the pointer every part reads it through.
extern Terrain terrain_store;
extern Terrain* current_terrain;

// ---- Loading and freeing ----------------------------------------------------

// Fills the terrain from the track folder ("@" + folder name; its files are
// folder + "/" + name) with ground texture method preferred 1, 2 or 3.
// 1 when loaded; 0 on failure, with the reason posted through show_message
// and the record empty again.
int load_terrain(Terrain* terrain, const char* folder, int preferred_method);
// Releases every array and texture the terrain owns and resets it; safe to
// call on an empty record.
void free_terrain(Terrain* terrain);
// Opens folder + "/" + name with the stream mode; when required and it can't
// be opened, posts "Can't open '<path>'".  NULL when not opened.
Stream* open_track_file(const char* folder, const char* name, const char* mode, int required);

// The parsers of the terrain files, each on an open stream (load_terrain
// calls them; tests call them on small streams).  The texturelist reader
// fills the tile tables and tile_count (texture_method must be set); 1.
int load_texturelist(Terrain* terrain, Stream* stream);
// Reads the decals file into decal_list (set up with storage) and indexes
// every decal; returns the number of decals kept.
int load_decals(Terrain* terrain, Stream* stream);

// ---- Height field queries and deformation ----------------------------------

// Height of the surface at (x, z): the triangle of the chequerboard
// triangulation under the point; outside the field the edge samples extend
// flat outward.
float height_grid_sample(const Terrain* terrain, float x, float z);
// The upward normal of the triangle under (x, z), not normalised (on flat
// ground (0, cell_size^2, 0)).
void terrain_normal_at(const Terrain* terrain, float x, float z, float out[3]);
// Weighted mean of the sample heights within r (fading out over one more
// cell) of (x, z).
float average_ground_height(const Terrain* terrain, float x, float z, float r);
// Adds a smooth bump of height `amount` and the radius at (x, z); nothing
// when amount is 0; heights stay as they are while locked, but the shading
// is recomputed and version raised either way.
void deform_terrain(Terrain* terrain, float x, float z, float radius, float amount);
// Raises version after a change of heights; after 2147483647 it goes on at 1
// (version stays positive: the level of detail reads -v as "a pass for v
// under way").
void raise_terrain_version(Terrain* terrain);

// ---- Tile materials ---------------------------------------------------------

// Reads an open tileinfo stream to its end (or 256 tile types) into the tile
// tables, tile_count and the blend codes (texture_method must be set).  1.
int load_tileinfo(Terrain* terrain, Stream* stream);
// The blend code of a tile texture base name among the base names of all
// count tile types, or -1 when it names no pair of materials.
int tile_blend_code(const char* name, const char* const* names, int count);
// Fills tile type `type` with the defaults of a texturelist line: one-point
// friction and rolling curves, a plain roost, the default erosion values.
void set_default_tile_materials(Terrain* terrain, int type, float friction, float roll_a,
                                float roll_b);

// The tile type under the point (x, z): the tile cell clamped to the map.
int terrain_tile_type(const Terrain* terrain, float x, float z);
// Friction of a tile type at a sliding speed given squared (the curve is
// interpolated in speed squared).
float tile_friction(const Terrain* terrain, int type, float speed_squared);
// Rolling resistance (a, b) of a tile type at a speed (interpolated in
// speed).
void tile_rolling_resistance(const Terrain* terrain, int type, float speed, float out[2]);

// ---- Writing ---------------------------------------------------------------

// Writes the terrain back into the track folder "@" + track_folder:
// terrain.hf (a header only), terrain.png (the heights as 16-bit grey),
// shading.ppm, shadingx2.ppm, tilemap, and decals when the decal list has
// storage.  Every file is written under a temporary name first; only when
// all were written are they renamed into place (terrain.png before
// terrain.hf).  1 when every file was written, else 0 with the reason
// posted (the old files then stay as they were).  Recomputes min_height and
// max_height from the heights.
int save_terrain(Terrain* terrain);
// The same into any folder: an "@" data name or a plain path (tools that
// write new tracks).
int save_terrain_to(Terrain* terrain, const char* folder);

// A new terrain in memory (tests, tools, the track generator): frees what
// the record held, then level, cell size and the derived sizes set, every
// height `height`, shading 128 (full light at half intensity), no shadows,
// every tile of type 0, one tile type with the texturelist defaults
// (friction 1), version 1, min and max height `height`.  Levels 0 to
// TERRAIN_MAX_LEVEL; 1 when made, 0 for a level or cell size it refuses.
int make_terrain(Terrain* terrain, int level, float cell_size, float height);
