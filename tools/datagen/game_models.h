// The game's text models and their skins, made by the generator: every bike
// prefix of the definitions, the wheels, the rider and the helmet.  Shared
// by bike_models.cpp, rider_models.cpp and skins.cpp.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "mesh_toolkit.h"

struct BikeDefinition;

namespace models {

// The levels of detail of every model: the base and "_lod5" .. "_lod7",
// chosen at 32, 64 and 128 ft at the default detail; a level is the same
// shapes with segment counts scaled down.
struct Level {
    const char* suffix;
    double scale;
};
const Level LEVELS[4] = {{"", 1.0}, {"_lod5", 0.6}, {"_lod6", 0.36}, {"_lod7", 0.15}};

// Adds "<stem><level suffix>.zm", gzipped, to the base archive.
void add_model(const std::string& stem, const Level& level, const mesh::Model& model);
// The same member's name and bytes, for steps that make models on several
// threads and add them afterwards.
struct ModelFile {
    std::string name;
    std::string bytes;
};
ModelFile model_file(const std::string& stem, const Level& level, const mesh::Model& model);

// The engine kind and size of a bike class.
struct BikeClass {
    bool two_stroke;
    bool small;           // 125s and 50s
};
BikeClass bike_class_of(const char* class_name);

// A prefix's stable variation: numbers 0..1 from a hash of its name.
struct Variation {
    double v[8];
};
Variation variation_of(const std::string& prefix);
uint32_t name_hash(const std::string& text);

// A bike prefix of the definitions ("yz125", without the '@') with its
// class, in the order the definitions first name them.
struct BikePrefix {
    std::string name;
    std::string class_name;
};
std::vector<BikePrefix> bike_prefixes();

// For each class with prefixes of its own, its newest (first listed)
// prefix: these get two colourways and a works skin with its own models.
std::vector<BikePrefix> newest_prefixes();

// The colour words of the rider and helmet skins and the wheel finishes
// (the skin choices and the robot roster take their names from these).
extern const char* const COLOUR_WORDS[16];
extern const char* const WHEEL_FINISHES[4];
// The two colourways of each newest prefix, and the colour of its works skin.
extern const char* const BIKE_COLOURWAYS[2];
extern const char* const WORKS_COLOUR;

}  // namespace models
