// The model cache: one Model per name, with its levels of detail found in
// the data index, purged by generation; and the choice of level by
// distance.
#include "engine/models.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/file_system.h"
#include "engine/engine_settings.h"
#include "engine/game_clock.h"

// The model array starts empty with its item size preset. load_model runs grow_array_init when it
// finds no data there.
ModelCache model_cache = {0, 0, 0, {nullptr, 0, 0, (int)sizeof(Model*)}};
// While this is null, models are read without display lists, and freeing a part just clears its
// handle.
const ModelDisplayLists* model_display_lists = nullptr;

namespace {

const char LOD_MARK[] = "_lod";

void delete_display_list(Model* part) {
    if (part->display_list && model_display_lists) model_display_lists->delete_list(part->display_list);
    part->display_list = 0;
}

// Levels stay in ascending factor order; a new level goes before an equal
// one.  A factor that is not a number sorts last, where no distance
// reaches it.
void insert_level(Model* base, Model* level) {
    // The walk starts at the base, whose own factor is never compared, so the base stays first.
    // With levels 2 and 8 in place, a new 4 stops before the 8 and goes between them.
    Model* before = base;
    while (before->next_lod) {
        const float f = before->next_lod->lod_factor;
        if (f >= level->lod_factor || isnan(f)) break;
        before = before->next_lod;
    }
    level->next_lod = before->next_lod;
    before->next_lod = level;
}

// Every "<stem>_lod<n>..." of the data index becomes a level of factor 2^n.
void attach_levels(Model* base, const char* name) {
    const char* rest = name + 1;   // without the '@'
    const char* dot = strrchr(rest, '.');
    if (!dot) return;
    const size_t stem = (size_t)(dot - rest);
    const size_t mark = sizeof LOD_MARK - 1;
    for (const char* const* list = list_data_files(); list && *list; list++) {
        const char* listed = *list;
        // For "@car.zm" the stem is "car", so "car_lod2.zm" matches and gives n = 2, factor 4.
        // Testing the stem first makes sure listed + stem still lies inside the string.
        if (strncmp(listed, rest, stem) != 0 || strncmp(listed + stem, LOD_MARK, mark) != 0) continue;
        const char* number = listed + stem + mark;
        char* end;
        const double n = strtod(number, &end);
        if (end == number) continue;
        size_t length = strlen(listed);
        // A trailing ".gz" is left out of the name to open: "car_lod2.zm.gz" is asked for as
        // "@car_lod2.zm".
        if (length >= 3 && !strcmp(listed + length - 3, ".gz")) length -= 3;
        char* level_name = (char*)alloc_or_die(length + 2);
        level_name[0] = '@';
        memcpy(level_name + 1, listed, length);
        level_name[length + 1] = 0;
        Model* level = read_model_file(level_name);
        free(level_name);
        // A level that can't be read is skipped; the base and its other levels stay usable.
        if (!level) continue;
        level->lod_factor = powf(2.0f, (float)n);
        insert_level(base, level);
    }
}

}  // namespace

// Returns the cached model or reads it, stamping it with the current generation either way so that
// the next purge spares it. A failed read isn't recorded, so the next call tries the file again.
Model* load_model(const char* name) {
    GrowArray* models = &model_cache.models;
    for (int i = 0; i < models->count; i++) {
        Model* m = grow_array_items<Model*>(models)[i];
        bool hit = !strcmp(m->name, name);
        if (!hit && !strcasecmp(m->name, name)) {
            char line[1024];
            snprintf(line, sizeof line, "Warning: case mismatch on '%.900s'", name);
            show_message(line);
            hit = true;
        }
        if (hit) {
            m->generation = model_cache.model_generation;
            return m;
        }
    }
    Model* m = read_model_file(name);
    if (!m) return nullptr;
    m->next_lod = nullptr;
    m->lod_factor = 0;
    m->generation = model_cache.model_generation;
    if (!models->data) grow_array_init(models, sizeof(Model*));
    grow_array_append(models, &m);
    // Levels are read with read_model_file and hang from the base alone. They get no cache entry
    // of their own and live exactly as long as the base.
    if (name[0] == '@') attach_levels(m, name);
    return m;
}

const char* model_name(const Model* model) { return model->name; }

// The record, arrays and name of a part share one block, so one free releases them all. The link
// has to be read before that.
void free_model_parts(Model* part) {
    while (part) {
        Model* next = part->next_part;
        delete_display_list(part);
        free(part);
        part = next;
    }
}

void free_model_lods(Model* level) {
    while (level) {
        Model* next = level->next_lod;
        free_model_parts(level);
        level = next;
    }
}

// Generation 0 marks a model that is never purged. Going backwards keeps a removal from disturbing
// the entries still to be visited.
void purge_models() {
    GrowArray* models = &model_cache.models;
    for (int i = models->count - 1; i >= 0; i--) {
        Model* m = grow_array_items<Model*>(models)[i];
        if (m->generation == 0 || m->generation == model_cache.model_generation) continue;
        if (debug_level) {
            char line[1024];
            snprintf(line, sizeof line, "deleting model %.900s", m->name);
            show_message(line);
        }
        // Levels go first, because the link to them is in the base's own block.
        free_model_lods(m->next_lod);
        free_model_parts(m);
        grow_array_remove(models, i);
    }
}

const Model* choose_model_level(const Model* model, const float position[3]) {
    float d2 = 0;
    for (int i = 0; i < 3; i++) {
        const float d = position[i] - listener.position[i];
        d2 += d * d;
    }
    // Scaling twice multiplies the squared distance by the squared scale, which avoids a square
    // root.
    d2 *= lod_scale;
    d2 *= lod_scale;
    const Model* chosen = model;
    for (const Model* level = model->next_lod; level; level = level->next_lod) {
        const float f = level->lod_factor - lod_bias;
        // Ascending order lets the search stop at the first level too far out. With bias 0, scale
        // 1 and distance 5, d2 is 25: factors 2 and 4 pass (4 and 16), 8 fails (64), so level 4 is
        // chosen. The negated test also stops at a factor that isn't a number.
        if (!(f <= 0 || f * f <= d2)) break;
        chosen = level;
    }
    return chosen;
}

int model_has_reflections(const Model* model) { return reflections_enabled && model && model->reflective; }
