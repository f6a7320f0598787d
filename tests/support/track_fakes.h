// Stand-ins for the texture manager and the model cache behind the track
// code's hooks, so tests can see which names a track file asked for and
// save them back.  Names holding "missing" fail to load.
#pragma once
#include <string>
#include <vector>

struct FakeTrackHooks {
    std::vector<std::string> textures_loaded;   // every load_texture request that succeeded
};
extern FakeTrackHooks fake_track;

// Points the track hooks at the fakes and forgets what was loaded.
void install_fake_track_hooks();
// The name of a texture id given by the fakes ("" for 0).
std::string fake_texture_name(int texture);
