// The bookkeeping of the composed ground textures: the six level windows of
// 4 x 4 textures around the camera (level l: squares of 2^l x 2^l tile
// cells) that slide with it, the block textures of 64 x 64 tile cells that
// cover the whole field, and the order in which they are built: at most the
// unbuilt blocks plus one texture per update.
//
// The building itself goes through the art services' build_ground_texture
// (the processor's composition for method 1, the graphics card's for 2 and
// 3), so the order runs headless.  A slot or block counts as built only
// after a build that completed; a failed one is tried again later.
#pragma once
#include <stdint.h>

struct Terrain;

// Kinds of ground texture: colour, and with per-pixel lighting the normal
// and specular companions.
enum { GROUND_COLOUR = 0, GROUND_NORMALS = 1, GROUND_SPECULAR = 2, GROUND_KINDS = 3 };

// -1 until the first update, then 1 when the renderer is "ATI Radeon X1270"
// (large decals are then drawn in pieces), else 0.
extern int radeon_x1270_workaround;

// Slides the windows to camera_pos and builds the never-built blocks, then
// one missing window texture (coarsest level first), else the texture
// stale longest.
void update_ground_textures(Terrain* terrain);

// Builds the colour texture of a square and, with per-pixel lighting, its
// normal and specular companions; 1 when all were built.
int build_ground_square(Terrain* terrain, int colour, int normal, int specular, int x, int z, int count);

// The first window level built and used: ground_texture_level limited to
// 0..6 (6: blocks only).
int first_ground_window_level();

// The pixels of a placeholder ground texture: size x size RGB, white where
// (x / period) XOR (y / period) is odd, else black, times brightness / 255,
// followed by its mip levels.  pixels holds size^2 x 3 x 4 / 3 bytes.
void placeholder_ground_pixels(uint8_t* pixels, int size, int period, int brightness);
// A new placeholder texture for the terrain's method (0 when none could be
// made); the loader's default.
int make_placeholder_ground_texture(Terrain* terrain, int period, int brightness);

// The ground texture size the terrain's textures fit in memory with: size
// halved (not below 32) while the window and block textures (three kinds
// with per-pixel lighting, 4 bytes a texel with mips) would exceed 1 GiB.
int ground_texture_size_within_budget(int size, int level, int per_pixel_lighting);
