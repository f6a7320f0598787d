// The drawing side of a bike: skins, models with their skin variants, the
// normal and specular maps and the number plate.  It reaches the texture
// manager and the model cache only through the art services
// (track/art_services.h), which load nothing headless.  Once GL and the
// caches are up the front end sets the art services, with
// load_bike_visuals_from_caches and release_bike_visuals_from_caches as
// its bike-visuals entries.
#pragma once
#include <stdint.h>

struct BikeInstance;
struct Model;

// The model of file coloured by skin: its skin variant when the skin names
// one (also looked for in the skin's own folder), else the plain model.
// With warn set, a model that can't be loaded is named in the message log.
Model* load_model_variant(const char* file, const char* skin, int warn);
// The normal and specular maps of a skin (both 0 unless shaders are
// active): "_norm"/"_spec" companions of the skin, of its variant stem, or
// of the default skin with the skin's variant.
void load_surface_maps(int* normal, int* specular, const char* skin, const char* default_skin);

// Loads the four skins, the twelve models, the number colours and plate and
// the surface maps of a new bike, with the definition's defaults for what
// can't be loaded.
void load_bike_visuals_from_caches(BikeInstance* bike, const char* rider_skin, const char* head_skin,
                                   const char* bike_skin, const char* wheels_skin);
// Deletes the number-plate texture (free_bike lowers texture_memory).
void release_bike_visuals_from_caches(BikeInstance* bike);
