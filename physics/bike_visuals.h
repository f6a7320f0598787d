// The drawing side of a bike: skins, models with their skin variants, the
// normal and specular maps and the number plate.  It reaches the texture
// manager and the model cache only through the seams below, whose defaults
// load nothing.  Once GL and the caches are up the front end points the
// seams at them and sets load_bike_visuals = load_bike_visuals_from_caches
// and release_bike_visuals = release_bike_visuals_from_caches
// (physics/bike_instance.h).
#pragma once
#include <stdint.h>

struct BikeInstance;
struct Model;

// Texture manager: the id of the texture loaded by name (0 = none) and the
// text of a texture (its PNG text and .info text; NULL = none).
extern int (*bike_load_texture)(const char* name);
extern const char* (*bike_texture_text)(int texture);
// Model cache: the model loaded by name (NULL = none).
extern Model* (*bike_load_model)(const char* name);
// The number plate image: a GL texture of the number in the two colours
// (0 = none), and its deletion.
extern unsigned int (*bike_make_number_texture)(const char* number, int width, int height,
                                               const uint8_t background[3], const uint8_t foreground[3]);
extern void (*bike_delete_texture)(unsigned int texture);
// Puts these five seams back to their defaults (tests).
void reset_bike_visual_hooks();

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
