/*
 * Turns a finished model into an archive member and derives the bike names the generator works
 * from. A model is written as text, gzipped and named by stem and level suffix. The prefix lists
 * come from bike_definitions and keep its order, which decides both a prefix's class and which
 * prefix counts as newest.
 */
#include "game_models.h"

#include <string.h>

#include "datagen.h"
#include "physics/bike_definitions.h"

namespace models {

const char* const COLOUR_WORDS[16] = {"amber", "cobalt", "coral", "crimson", "dune",  "ember", "frost", "ink",
                                      "jade",  "lime",   "rust",  "sand",    "slate", "storm", "teal",  "violet"};
const char* const WHEEL_FINISHES[4] = {"black", "silver", "gold", "blue"};
const char* const BIKE_COLOURWAYS[2] = {"black", "white"};
const char* const WORKS_COLOUR = "red";

ModelFile model_file(const std::string& stem, const Level& level, const mesh::Model& model) {
    return {stem + level.suffix + ".zm.gz", mesh::gzip_bytes(mesh::write_zm(model))};
}

void add_model(const std::string& stem, const Level& level, const mesh::Model& model) {
    const ModelFile file = model_file(stem, level, model);
    add_archive_member(file.name, file.bytes);
}

BikeClass bike_class_of(const char* class_name) {
    BikeClass c;
    c.two_stroke = !strcmp(class_name, "250") || !strcmp(class_name, "125") || !strcmp(class_name, "50");
    c.small = !strcmp(class_name, "125") || !strcmp(class_name, "50");
    return c;
}

uint32_t name_hash(const std::string& text) {
    uint32_t h = 2166136261u;
    // FNV-1a, byte by byte. The unsigned char keeps bytes above 127 from being sign-extended.
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

Variation variation_of(const std::string& prefix) {
    Variation v;
    uint32_t h = name_hash(prefix);
    for (int i = 0; i < 8; i++) {
        // Each number continues from the h of the round before, so the eight differ. The low 16
        // bits over 65535 include both 0 and 1.
        h = (h ^ (h >> 15)) * 2246822519u;
        h ^= h >> 13;
        v.v[i] = (h & 0xffff) / 65535.0;
    }
    return v;
}

std::vector<BikePrefix> bike_prefixes() {
    std::vector<BikePrefix> list;
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition& d = *bike_definitions[i];
        std::string frame = d.frame_model_file + 1;   // without the '@'
        // "@yz125_frame.zm" gives "yz125"; the file name must end in "_frame.zm". A prefix named
        // by several definitions keeps the first one's class.
        std::string name = frame.substr(0, frame.size() - strlen("_frame.zm"));
        bool known = false;
        for (const BikePrefix& p : list) known |= p.name == name;
        if (!known) list.push_back({name, d.class_name});
    }
    return list;
}

std::vector<BikePrefix> newest_prefixes() {
    std::vector<BikePrefix> list;
    for (const BikePrefix& p : bike_prefixes()) {
        if (p.name.compare(0, 3, "350") == 0) continue;   // a 450 chassis listed among the 250s
        bool seen = false;
        for (const BikePrefix& q : list) seen |= q.class_name == p.class_name;
        if (!seen) list.push_back(p);
    }
    return list;
}

}  // namespace models
