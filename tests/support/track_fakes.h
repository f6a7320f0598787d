// Stand-ins for the texture manager and the model cache among the art
// services, so tests can see which names a track file asked for and save
// them back.  Names holding "missing" fail to load.
#pragma once
#include <string>
#include <vector>

#include "track/art_services.h"

struct FakeArtRequests {
    std::vector<std::string> textures_loaded;   // every load_texture request that succeeded
};
extern FakeArtRequests fake_art;
// The table install_fake_art_services sets; a test may set more entries.
extern ArtServices fake_art_services;

// Sets the art services to the fakes (every other entry empty) and forgets
// what was loaded.
void install_fake_art_services();
// The name of a texture id given by the fakes ("" for 0).
std::string fake_texture_name(int texture);
