// Keeping the baked lighting in step with the heights, and bringing it to
// the graphics card: relighting a rectangle of samples after ruts and edits,
// stamping the ground textures over a change stale, the low-detail shading
// textures (methods 2 and 3) that the card's composition reads, and their
// refresh one per frame.
//
// Low-detail texture (gx, gz) of the V x V grid holds the samples from
// (384 gx - 64, 384 gz - 64), 512 texels a side but the last of a row or
// column (K = 1 / low_detail_scale): 64 samples of overlap on every side.
#pragma once

struct Terrain;

enum {
    LOW_DETAIL_SPAN = 384,      // samples between the starts of low-detail textures
    LOW_DETAIL_OVERLAP = 64,    // samples each holds before its span
    LOW_DETAIL_TEXELS = 512,    // its side (but the last of a row)
    BLOCK_SAMPLES = 128,        // samples across a block of 64 x 64 tile cells
};

// Recomputes shading (and the normal map with per-pixel lighting) of the
// samples i0..i1 x j0..j1 (inclusive, clamped to the field) from the track's
// scene lighting, then flags the textures over them stale.
void relight_terrain_rect(Terrain* terrain, int i0, int j0, int i1, int j1);

// Flags stale the textures that show any sample of i0..i1 x j0..j1:
// method 1 stamps the blocks and window slots whose samples (both edges
// included) meet it with frame_counter; methods 2 and 3 set the stale bit
// of every low-detail texture whose texels hold one of the samples (the
// ground textures follow when it is re-uploaded).  Stamps already set keep
// their older frame.
void flag_ground_textures_stale(Terrain* terrain, int i0, int j0, int i1, int j1);

// Re-uploads up to `most` (0: all) stale low-detail textures, looking from
// low_detail_cursor on, and stamps the ground textures over each.  Methods
// 2 and 3 only.
void refresh_low_lod_textures(Terrain* terrain, int most);

// The low-detail texture of the sample square (si, sj) .. (si + size,
// sj + size), chosen by its first sample, and the texture-matrix translate
// and scale that map texture coordinates -1..1 onto that square.
void shading_texture_mapping(const Terrain* terrain, int si, int sj, int size, int* texture,
                             float translate[2], float scale[2]);
// Binds that texture with that texture matrix (the caller made the texture
// matrix current).
void bind_shading_texture(Terrain* terrain, int si, int sj, int size);

// Stamps used by every change of the ground: blocks from column bx0 to bx1
// and row bz0 to bz1 (clamped to the field), and every window slot of the
// used levels whose samples (both edges included) meet i0..i1 x j0..j1.  A
// stamp of 0 (up to date) becomes the current frame; older stamps stay.
void stamp_blocks(Terrain* terrain, int bx0, int bz0, int bx1, int bz1);
void stamp_window_slots(Terrain* terrain, int i0, int j0, int i1, int j1);
