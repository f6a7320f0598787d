// Reading ".zm" files into parts, and the POV-Ray export of a part.
#include "engine/models.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/streams.h"

namespace {

// The legacy form has no material of its own.
const float LEGACY_SHININESS = 32.0f;
// Eleven floats: position, normal and tangent of 3 each, and a uv of 2.
const size_t UNSKINNED_VERTEX_BYTES = 44;
// Positions, normals and tangents twice (18 floats) and a uv (2) make 80 bytes; four weights and
// four bone indices add 32. Both sizes must match the layout in allocate_part.
const size_t SKINNED_VERTEX_BYTES = 112;
const size_t TRIANGLE_BYTES = 12;

bool all_finite(const float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i])) return false;
    return true;
}

// One block for the part: the record, its arrays, its triangles and its
// name.  Counts are checked by the caller, so the sizes fit in size_t.
Model* allocate_part(const char* name, int vertex_count, int triangle_count, int bone_count) {
    const size_t v = (size_t)vertex_count, t = (size_t)triangle_count;
    const bool skinned = bone_count > 0;
    // A skinned part has room for two sets of positions, normals and tangents. read_model_part
    // copies the positions and normals it reads into the second set, starting at index
    // vertex_count.
    const size_t halves = skinned ? 2 : 1;
    const size_t name_bytes = strlen(name) + 1;
    const size_t bytes = sizeof(Model) + v * (skinned ? SKINNED_VERTEX_BYTES : UNSKINNED_VERTEX_BYTES) +
                         t * TRIANGLE_BYTES + name_bytes;
    Model* m = (Model*)alloc_or_die(bytes);
    // Only the record is cleared. The arrays hold garbage until the readers fill them, so a part
    // that fails halfway must be freed, not used.
    memset(m, 0, sizeof(Model));
    float* f = (float*)(m + 1);
    m->positions = f;
    f += 3 * v * halves;
    m->normals = f;
    f += 3 * v * halves;
    m->tangents = f;
    f += 3 * v * halves;
    m->uvs = f;
    f += 2 * v;
    if (skinned) {
        m->bone_weights = f;
        f += MODEL_BONE_SLOTS * v;
        m->bone_indices = (int*)f;
        f += MODEL_BONE_SLOTS * v;
    }
    m->triangles = (int*)f;
    // The name goes last because it needs no alignment; floats and ints before it stay aligned
    // whatever its length.
    char* text = (char*)(m->triangles + 3 * t);
    memcpy(text, name, name_bytes);
    m->name = text;
    m->vertex_count = vertex_count;
    m->triangle_count = triangle_count;
    m->bone_count = bone_count;
    return m;
}

// Zero is allowed for both counts and gives an empty part. The upper limits are what keeps the
// size sum in allocate_part in range.
bool counts_allowed(int vertices, int triangles) {
    return vertices >= 0 && vertices <= MAX_MODEL_VERTICES && triangles >= 0 && triangles <= MAX_MODEL_TRIANGLES;
}

// Position, normal and uv of vertex i (v flipped); false when they don't
// read or aren't finite.
bool read_vertex(Stream* s, Model* m, int i) {
    float v[8];
    if (scan_formatted(s, "%f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8 ||
        !all_finite(v, 8))
        return false;
    memcpy(m->positions + 3 * i, v, 3 * sizeof(float));
    memcpy(m->normals + 3 * i, v + 3, 3 * sizeof(float));
    m->uvs[2 * i] = v[6];
    // A v of 0.25 in the file is stored as 0.75.
    m->uvs[2 * i + 1] = 1.0f - v[7];
    return true;
}

// The bone weights of vertex i: at most four kept, the smallest slot
// replaced by each further positive weight; normalised.
bool read_weights(Stream* s, Model* m, int i, bool* warned) {
    float* w = m->bone_weights + MODEL_BONE_SLOTS * i;
    int* k = m->bone_indices + MODEL_BONE_SLOTS * i;
    for (int j = 0; j < MODEL_BONE_SLOTS; j++) w[j] = 0, k[j] = 0;
    for (int b = 0; b < m->bone_count; b++) {
        float weight;
        // Each vertex has one number per bone, and all of them must be consumed, even those of no
        // weight, to keep the stream in step. A NaN must be refused here because it would pass the
        // test for positive weights below.
        if (scan_formatted(s, "%f", &weight) != 1 || !isfinite(weight)) return false;
        if (weight <= 0) continue;
        int slot = 0;
        // Unused slots hold 0, less than any kept weight, so they fill up before a weight is
        // replaced.
        for (int j = 1; j < MODEL_BONE_SLOTS; j++)
            if (w[j] < w[slot]) slot = j;
        // A nonzero smallest slot means all four are taken. The flag belongs to the part being
        // read, so the warning appears once per part.
        if (w[slot] != 0 && !*warned) {
            char line[1024];
            snprintf(line, sizeof line, "Warning: vertex with more than 4 bone influences in '%.900s'", m->name);
            show_message(line);
            *warned = true;
        }
        w[slot] = weight;
        k[slot] = b;
    }
    const float sum = w[0] + w[1] + w[2] + w[3];
    if (sum != 0) {
        // Weights 2 and 6 become 0.25 and 0.75. An extremely small sum can make the scale
        // infinite, which the check after it turns into a failure.
        const float scale = 1.0f / sum;
        for (int j = 0; j < MODEL_BONE_SLOTS; j++) w[j] *= scale;
        if (!all_finite(w, MODEL_BONE_SLOTS)) return false;
    } else {
        // With no positive weight all four slots still name bone 0, so the quarters add up to a
        // full weight on that bone.
        for (int j = 0; j < MODEL_BONE_SLOTS; j++) w[j] = 0.25f;
    }
    return true;
}

// Drawing uses these indices without checking them, so each must lie in 0..vertex_count - 1 here.
// A part with triangles but no vertices fails.
bool read_triangles(Stream* s, Model* m) {
    for (int t = 0; t < m->triangle_count; t++) {
        int* tri = m->triangles + 3 * t;
        if (scan_formatted(s, "%d %d %d", &tri[0], &tri[1], &tri[2]) != 3) return false;
        for (int c = 0; c < 3; c++)
            if (tri[c] < 0 || tri[c] >= m->vertex_count) return false;
    }
    return true;
}

void compile_display_list(Model* m) {
    if (model_display_lists) m->display_list = model_display_lists->compile_part(m);
}

// The form without a "ZM" line: two counts, the vertices, the triangles. It gives a single part
// without bones, with white specular.
Model* read_legacy(Stream* s, const char* name) {
    int vertices, triangles;
    if (scan_formatted(s, "%d %d", &vertices, &triangles) != 2 || !counts_allowed(vertices, triangles))
        return nullptr;
    Model* m = allocate_part(name, vertices, triangles, 0);
    m->specular[0] = m->specular[1] = m->specular[2] = 1.0f;
    m->specular[3] = 1.0f;
    m->shininess = LEGACY_SHININESS;
    bool ok = true;
    for (int i = 0; ok && i < vertices; i++) ok = read_vertex(s, m, i);
    if (!ok || !read_triangles(s, m)) {
        free(m);
        return nullptr;
    }
    compute_tangents(m);
    // Comes after the tangents, since the list copies the arrays as they are now.
    compile_display_list(m);
    return m;
}

// A size of 3 writes triples and any other size writes pairs; the last entry goes without a comma.
void write_vectors(Stream* out, const char* title, const float* v, int count, int size) {
    print_formatted(out, "\t%s {\n\t\t%d\n", title, count);
    for (int i = 0; i < count; i++) {
        const char* comma = i + 1 < count ? "," : "";
        const float* p = v + size * i;
        if (size == 3)
            print_formatted(out, "\t\t<%f,%f,%f>%s\n", p[0], p[1], p[2], comma);
        else
            print_formatted(out, "\t\t<%f,%f>%s\n", p[0], p[1], comma);
    }
    write_text(out, "\t}\n");
}

}  // namespace

// Returns null for bad input and also when nothing is left to read, which is how read_model_file
// finds the end of the chain.
Model* read_model_part(Stream* s, const char* name, int bone_count) {
    float shininess, alpha, red, green, blue;
    int vertices, triangles;
    if (scan_formatted(s, "%f %f %f %f %f %d %d", &shininess, &alpha, &red, &green, &blue, &vertices, &triangles) !=
        7)
        return nullptr;
    const float material[5] = {shininess, alpha, red, green, blue};
    if (!all_finite(material, 5) || !counts_allowed(vertices, triangles) || bone_count < 0 || bone_count > MAX_BONE)
        return nullptr;
    Model* m = allocate_part(name, vertices, triangles, bone_count);
    // Exactly -1 marks a reflective part, the same value the drawing passes test for.
    m->reflective = shininess == -1.0f;
    m->specular[0] = red;
    m->specular[1] = green;
    m->specular[2] = blue;
    // The alpha in the file counts only for negative shininess: a part with shininess 20 and alpha
    // 0.3 gets 1.
    m->specular[3] = shininess >= 0 ? 1.0f : alpha;
    m->shininess = shininess;
    bool warned = false, ok = true;
    for (int i = 0; ok && i < vertices; i++) {
        ok = read_vertex(s, m, i);
        if (ok && bone_count > 0) {
            // Keeps the pose as read in the second half of the arrays, apart from the first half
            // that is drawn.
            memcpy(m->positions + 3 * (vertices + i), m->positions + 3 * i, 3 * sizeof(float));
            memcpy(m->normals + 3 * (vertices + i), m->normals + 3 * i, 3 * sizeof(float));
            ok = read_weights(s, m, i, &warned);
        }
    }
    if (!ok || !read_triangles(s, m)) {
        free(m);
        return nullptr;
    }
    compute_tangents(m);
    // A list freezes its vertices. Without shaders, parts with bones and parts with negative
    // shininess therefore stay in plain arrays, where changes made before a draw are seen.
    if (shaders_active || (bone_count == 0 && shininess >= 0)) compile_display_list(m);
    return m;
}

Model* read_model_file(const char* name) {
    Stream* s = open_stream(name, "rb");
    if (!s) return nullptr;
    Model* first = nullptr;
    int version;
    if (scan_formatted(s, "ZM%d", &version) == 1) {
        int bones = 0;
        char word[1024];
        // Version 1 has no further header and no bones; version 2 adds a bone count and a word
        // that is read but not used. For any other version no part is read and the result is null.
        bool header = version == 1 ||
                      (version == 2 && scan_formatted(s, "%d %1023s", &bones, word) == 2 && bones >= 0 &&
                       bones <= MAX_BONE);
        first = header ? read_model_part(s, name, bones) : nullptr;
        Model* last = first;
        // Reads parts until one fails. The parts before it are kept, so only a failure in the
        // first makes the whole read fail.
        while (last) {
            Model* next = read_model_part(s, name, bones);
            if (!next) break;
            // model_has_reflections looks at the first part alone, so that one has to answer for
            // the whole chain.
            if (next->reflective) first->reflective = 1;
            last->next_part = next;
            last = next;
        }
    } else {
        first = read_legacy(s, name);
    }
    close_stream(s);
    return first;
}

// Exports just the part given, not those chained behind it. The uv values go out as stored, with v
// already flipped.
void write_model_pov(const Model* part, Stream* out) {
    write_text(out, "mesh2 {\n");
    write_vectors(out, "vertex_vectors", part->positions, part->vertex_count, 3);
    write_vectors(out, "normal_vectors", part->normals, part->vertex_count, 3);
    write_vectors(out, "uv_vectors", part->uvs, part->vertex_count, 2);
    print_formatted(out, "\tface_indices {\n\t\t%d\n", part->triangle_count);
    for (int t = 0; t < part->triangle_count; t++) {
        const int* tri = part->triangles + 3 * t;
        print_formatted(out, "\t\t<%d,%d,%d>%s\n", tri[0], tri[1], tri[2], t + 1 < part->triangle_count ? "," : "");
    }
    write_text(out, "\t}\n}\n");
}
