// Text models: ".zm" files read into Model records, cached by name with the
// coarser levels of detail that lie beside them, and the processor-side
// work on their vertices (tangents, skinning, environment coordinates, the
// POV-Ray export).  Drawing with GL is in engine/model_drawing.h.
//
// A ".zm" file is numbers in text, read with the stream's scanf-like
// reader (white space of any kind between tokens):
//   "ZM1", then parts;  "ZM2" <bone count> <one ignored word>, then parts
//   whose vertices carry one weight per bone;  or, without the magic, the
//   legacy form "<vertices> <triangles>" and the one part's data.
// A part: shininess, alpha, specular r g b, vertex count, triangle count;
// per vertex x y z nx ny nz u v [weights]; per triangle three indices.
// Shininess >= 0 is an ordinary part (alpha forced to 1), -1 a reflective
// part drawn only in the reflection pass (alpha = its strength), -2 a
// self-lit part coloured by its specular and alpha.
//
// What is refused (the part does not read; a first part gives NULL, a
// later one ends the model): vertex counts outside 0..MAX_MODEL_VERTICES,
// triangle counts outside 0..MAX_MODEL_TRIANGLES, a triangle index outside
// the part's vertices, any number that is not finite.  A ZM2 header whose
// bone count lies outside 0..MAX_BONE does not parse.
#pragma once
#include "engine/core_utils.h"

struct Stream;

enum {
    MAX_BONE = 10,                      // bones the skinning programs hold
    MODEL_BONE_SLOTS = 4,               // weights kept per vertex
    MAX_MODEL_VERTICES = 1000000,
    MAX_MODEL_TRIANGLES = 2000000,
};

// One part; the first part of a chain stands for the whole model.  A part
// is one block: these fields, then its arrays (44 bytes per vertex, 112
// when skinned), 12 bytes per triangle and the name.
struct Model {
    char* name;                 // the name it was read as, e.g. "@bike.zm"
    Model* next_part;
    int generation;             // first part of a cached model only
    int reflective;             // shininess -1; first part of a ZM model: any part
    unsigned int display_list;  // 0 when none
    int vertex_count;
    int triangle_count;
    int bone_count;             // 0: not skinned
    float specular[4];          // red, green, blue, alpha
    float shininess;            // >= 0, -1 reflective, -2 self-lit
    float* positions;           // 3 per vertex; skinned: current half, then the bind pose
    float* normals;             // likewise
    float* tangents;            // likewise
    float* uvs;                 // 2 per vertex, v stored as 1 - v of the file
    float* bone_weights;        // 4 per vertex summing to 1; NULL when not skinned
    int* bone_indices;          // 4 per vertex; NULL when not skinned
    int* triangles;             // 3 per triangle
    float lod_factor;           // 2^n for level n; 0 in a base model
    Model* next_lod;            // next coarser level (ascending factors)
};

struct ModelCache {
    int model_generation;       // raised by one by each race start
    int model_vertices_drawn;   // render counters, reset by the world renderer
    int model_triangles_drawn;
    GrowArray models;           // Model*, in load order
};
extern ModelCache model_cache;

// Compiling and deleting the display list of a part needs a GL context;
// the drawing side sets this table once it has one.  NULL (headless): no
// part gets a list.
struct ModelDisplayLists {
    unsigned int (*compile_part)(Model* part);  // a new list holding the part; 0 when none
    void (*delete_list)(unsigned int list);
};
extern const ModelDisplayLists* model_display_lists;

// ---- Reading and the cache ---------------------------------------------

// The cached model of the name, read (with its levels of detail for "@"
// names) on the first request; NULL when it can't be read.  A hit that
// differs from the request only in letter case warns.  A hit stamps the
// model with the current generation.
Model* load_model(const char* name);
// Reads one file into a new, uncached chain of parts; NULL when it can't.
Model* read_model_file(const char* name);
// Reads one part of a "ZM" file; NULL at the end of the file or when the
// part does not read.
Model* read_model_part(Stream* s, const char* name, int bone_count);
// The name of the model's first part.
const char* model_name(const Model* model);
// Frees the chain of parts from part to its end, with their display lists.
void free_model_parts(Model* part);
// Frees a level of detail, its coarser successors and their parts.
void free_model_lods(Model* level);
// Frees every cached model stamped with an older generation (models
// stamped 0, loaded before the first race start, stay).
void purge_models();

// The level of the model to draw at the position: the base, or the
// coarsest level whose factor minus lod_bias is at most the distance to
// listener.position times lod_scale (or at most 0).
const Model* choose_model_level(const Model* model, const float position[3]);

// 1 when reflections are enabled and the model has a reflective part, so
// that the reflection pass is worth drawing.
int model_has_reflections(const Model* model);

// ---- Vertex work -----------------------------------------------------

// Unit tangents of every vertex from the uv gradients of its triangles
// (copied into the bind half of a skinned part).
void compute_tangents(Model* part);
// Poses a skinned part on the processor: each current vertex is the
// weighted sum of its bind vertex taken through its bones (centre c,
// translation T, rotation r0..r8: p' = R (p - c) + T).  Only while shaders
// are off and when count equals the part's bone_count; else the part keeps
// its last pose.
void skin_part(Model* part, const float* centres, const float* translations, const float* rotations,
               int count);
// Environment-map coordinates of a reflective part seen from eye, the part
// placed at position with rotation (row-major 3 x 3), into its uvs: the
// polar map with straight up at the centre, the horizon at radius 0.25 and
// straight down at radius 0.5.
void compute_environment_uvs(Model* part, const float eye[3], const float position[3], const float rotation[9]);
// Writes the part as a POV-Ray mesh2 block.
void write_model_pov(const Model* part, Stream* out);
