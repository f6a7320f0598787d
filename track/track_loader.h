// Loading a track folder into the loaded track (lighting, Terrain, timing
// gates, roost billboards, flaggers, billboards, statues, map, object grid,
// cameras) and the 20-byte track digest that identifies the exact content of
// the track's racing-relevant files.
#pragma once
#include <cstdint>
#include "engine/digest.h"

struct Terrain;
struct VelkWindow;

// Input: the folder of the track to load (without "@"), set by the caller;
// NULL after a failed load.
extern const char* track_folder;
// Its display name from the track list, else the folder itself.
extern const char* track_name;
extern int map_texture;                 // map.png, 0 when missing
extern uint8_t track_digest[DIGEST_BYTES];

// The pool of roost particles: on a freshly loaded track the first 2000
// billboards; entry k is the billboard of particle node k.
enum { ROOST_POOL_SIZE = 2000 };
extern int particle_billboards[ROOST_POOL_SIZE];

// "Terrain Rendering Method" choice 0..4 -> ground texture method.
extern const int render_method_map[5];

// What an upper layer does when a track is loaded and freed: the editor
// sets itself up for the loaded track (the game window and the terrain,
// after the object grid is built, before the cameras are read) and releases
// itself again before the track goes.  Only called while editor_enabled;
// NULL entries (and no table, the default) do nothing.
struct TrackEvents {
    void (*loaded)(VelkWindow* window, Terrain* terrain);
    void (*freed)();
};
// Sets the table (NULL: none).  The table must outlive its use.
void set_track_events(const TrackEvents* events);

// Loads the track named by track_folder: 1 on success; 0 when the terrain
// can't be loaded or a track file holds values the game can't use (then
// nothing of the track is kept and track_folder is NULL).
int load_track();
// Releases everything load_track built; safe to call when nothing is loaded.
void free_track();
// Feeds the distinct collision shape files of the statues, in the order of
// first appearance, into the digest.
void digest_statue_shapes(DigestContext* context);
