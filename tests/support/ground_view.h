// The ground of the loaded track seen as the world renderer will show it,
// for the tests and benchmarks that draw: a view from one of the track's
// trackside cameras, the ground textures brought up to date, and the frame
// drawn in the order the game's view does it (camera fields, texture
// update, projection and look-at, light 0 and fog, clear, draw_terrain).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct ArtServices;
struct Terrain;

namespace ground_view {

struct View {
    float eye[3];
    float dir[3];   // unit, the direction the camera looks along
    float fov;      // degrees
};

// Trackside camera k of the cameras file looking towards the middle of the
// field, 12 degrees down.
View camera_view(const Terrain* terrain, int camera);
// Writes camera_pos and view_dir and updates the ground textures once.
void update_ground(Terrain* terrain, const View& view);
// Frames of upkeep and texture updates from the view until no window slot
// of the used levels is unbuilt and no texture or low-detail texture is
// stale.  The frames it took.
int settle_ground(Terrain* terrain, const View& view);
// terrain_full_update, then settle_ground: every window texture rebuilt.
int complete_ground(Terrain* terrain, const View& view);
// 1 while some texture is unbuilt or stale.
bool ground_pending(const Terrain* terrain);
// Draws the frame: projection for width x height and the view's field of
// view, look-at modelview, light 0 from the scene lighting, the fog, clear
// to `clear`, draw_terrain.  The frame's RGB pixels, bottom row first.
std::vector<uint8_t> draw_ground(Terrain* terrain, const View& view, int width, int height, const float clear[3]);
// RGBA mip level `level` of a texture, and its size.
std::vector<uint8_t> texture_pixels(int texture, int* width, int* height, int level = 0);

// The game's art services with a stand-in model for every model name, so
// that loading a track does not wait on the model cache (the statues' models
// are not what the ground tests look at).
const ArtServices* art_services_with_stand_in_models();

// Loads the sample track (load_track, the art services as set) with ground
// method 1, 2 or 3, with or without per-pixel lighting, textures of size x
// size, every window level used and mip levels on.  NULL when it did not
// load, or when per-pixel lighting is wanted and there are no shaders.
Terrain* load_sample_ground(int method, bool per_pixel, int size);

// Level 0 (RGBA) of every block texture, then every window texture, of a
// kind (GROUND_*).
using Textures = std::vector<std::vector<uint8_t>>;
Textures ground_textures(const Terrain* terrain, int kind);

// The sample track loaded as load_sample_ground does, every texture
// completed from its first camera, read back (colour, then normal and
// specular with per-pixel lighting) and the track freed.  Empty when it did
// not load.
std::vector<Textures> sample_ground_textures(int method, bool per_pixel, int size);

// How far two sets of textures lie apart in their colour channels.
struct Difference {
    int most = 0;             // 256 when the sets or their sizes differ
    size_t off_by_more = 0;   // channels more than 1 apart
    size_t channels = 0;
    double mean = 0;
    double psnr = 99;         // dB; 99 when equal
};
Difference compare_textures(const Textures& a, const Textures& b);
// Within 1 per channel.  The back buffer and a framebuffer object get the
// same pixels drawn the same way, but llvmpipe now and then rasterises a
// pixel centre on a decal's edge on the other side in one of them
// (measured: 1 channel in 7.6 million), so one in a million may lie further.
bool within_one(const Difference& d);

}  // namespace ground_view
