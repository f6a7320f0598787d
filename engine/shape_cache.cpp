// The ".shp" reader, the shape cache, private copies and posing.
#include "engine/shape_cache.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/streams.h"
#include "engine/vector_math.h"

// Turns a text list of spheres into one heap block per shape and keeps a pointer to it in
// shape_cache, which load_shape searches by name before it opens a file. shape_instance duplicates
// a cached block for one user, and pose_shape writes moved centres into that duplicate, reading
// the unmoved ones from the cached block it points back to. Cached blocks must therefore outlive
// their copies, and only copies may go to free_shape_copy.
GrowArray shape_cache = {NULL, 0, 0, (int)sizeof(CollisionShape*)};
int shape_copies_alive = 0;

namespace {

// A radius beyond this is refused: the terrain search window grows with it.
const float SHAPE_MAX_RADIUS = 1000.0f;
// A centre farther out along any axis is refused too: its bound radius would
// put the shape in every bucket of the object grid.
const float SHAPE_MAX_CENTRE = 10000.0f;

// name_bytes must include the terminating zero. Both places that allocate a block size it here,
// because link_block relies on exactly this layout.
size_t shape_block_size(int count, size_t name_bytes) {
    return sizeof(CollisionShape) + (size_t)count * sizeof(ShapeSphere) + name_bytes;
}

// Points the block's pointers into itself.
void link_block(CollisionShape* shape) {
    // sphere_count must be set already, since the name's address lies just past that many spheres.
    shape->spheres = reinterpret_cast<ShapeSphere*>(shape + 1);
    shape->name = reinterpret_cast<char*>(shape->spheres + shape->sphere_count);
}

// Reads the spheres; false on the first value that doesn't read or is refused.
bool read_spheres(Stream* s, CollisionShape* shape) {
    for (int i = 0; i < shape->sphere_count; i++) {
        ShapeSphere& sp = shape->spheres[i];
        if (scan_formatted(s, "%f", &sp.centre[0]) != 1) return false;
        if (scan_formatted(s, "%f", &sp.centre[1]) != 1) return false;
        if (scan_formatted(s, "%f", &sp.centre[2]) != 1) return false;
        if (scan_formatted(s, "%f %f %f %f", &sp.radius, &sp.mu, &sp.k, &sp.c) != 4) return false;
        if (!finite3(sp.centre) || !isfinite(sp.mu)) return false;
        for (float c : sp.centre)
            if (!(fabsf(c) <= SHAPE_MAX_CENTRE)) return false;
        // The negated range also refuses NaN, for which every comparison is false. A radius of
        // exactly 1000 passes, 0 does not.
        if (!(sp.radius > 0.0f && sp.radius <= SHAPE_MAX_RADIUS)) return false;
        if (!(sp.k > 0.0f && isfinite(sp.k)) || !(sp.c > 0.0f && isfinite(sp.c))) return false;
    }
    return true;
}

}  // namespace

CollisionShape* load_shape(const char* name) {
    if (!name) return NULL;
    if (!shape_cache.data) grow_array_init(&shape_cache, (int)sizeof(CollisionShape*), GROW_ARRAY_START);
    CollisionShape** cached = grow_array_items<CollisionShape*>(&shape_cache);
    for (int i = 0; i < shape_cache.count; i++)
        if (strcmp(cached[i]->name, name) == 0) return cached[i];

    Stream* s = open_stream(name, "rb");
    if (!s) return NULL;
    int count = 0;
    // The count is checked before it sizes the allocation. Zero passes and gives a shape without
    // spheres and a bound radius of 0.
    if (scan_formatted(s, "%d", &count) != 1 || count < 0 || count > SHAPE_MAX_SPHERES) {
        close_stream(s);
        return NULL;
    }
    size_t name_bytes = strlen(name) + 1;
    CollisionShape* shape = static_cast<CollisionShape*>(alloc_or_die(shape_block_size(count, name_bytes)));
    shape->sphere_count = count;
    shape->source = NULL;
    link_block(shape);
    memcpy(shape->name, name, name_bytes);
    bool ok = read_spheres(s, shape);
    // Damaged compressed data end the numbers early; refuse what was cut.
    if (stream_failed(s)) ok = false;
    close_stream(s);
    if (!ok) {
        free(shape);
        return NULL;
    }
    float bound = 0.0f;
    for (int i = 0; i < count; i++) {
        const ShapeSphere& sp = shape->spheres[i];
        // A sphere centred at (3, 4, 0) with radius 2 reaches 5 + 2 = 7 from the shape's origin.
        // Measured from the origin, the bound holds for every rotation.
        float reach = sqrtf(dot3(sp.centre, sp.centre)) + sp.radius;
        if (reach > bound) bound = reach;
    }
    shape->bound_radius = bound;
    grow_array_append(&shape_cache, &shape);   // uncached when the cache can't grow
    return shape;
}

CollisionShape* shape_instance(const char* name) {
    CollisionShape* cached = load_shape(name);
    if (!cached) return NULL;
    size_t bytes = shape_block_size(cached->sphere_count, strlen(cached->name) + 1);
    CollisionShape* copy = static_cast<CollisionShape*>(alloc_or_die(bytes));
    memcpy(copy, cached, bytes);
    // The raw copy still carries pointers into the cached block; without relinking, posing the
    // copy would overwrite the cached centres.
    link_block(copy);
    copy->source = cached;
    shape_copies_alive++;
    return copy;
}

void free_shape_copy(CollisionShape* copy) {
    if (!copy) return;
    shape_copies_alive--;
    free(copy);
}

const char* shape_name(const CollisionShape* shape) { return shape ? shape->name : NULL; }

float shape_bound_radius(const CollisionShape* shape) { return shape ? shape->bound_radius : 0.0f; }

int shape_sphere(const CollisionShape* shape, int index, float centre[3], float* radius) {
    if (!shape || index < 0 || index >= shape->sphere_count) return 0;
    const ShapeSphere& sp = shape->spheres[index];
    for (int i = 0; i < 3; i++) centre[i] = sp.centre[i];
    *radius = sp.radius;
    return 1;
}

void pose_shape(CollisionShape* copy, const float position[3], const float rotation[3][3]) {
    const CollisionShape* src = copy->source;
    if (!src) return;
    for (int i = 0; i < copy->sphere_count; i++) {
        // Starting from the source centres makes each pose independent of the last one, so
        // rounding errors don't add up from step to step.
        const float* c = src->spheres[i].centre;
        float* w = copy->spheres[i].centre;
        for (int r = 0; r < 3; r++)
            w[r] = rotation[r][0] * c[0] + rotation[r][1] * c[1] + rotation[r][2] * c[2] + position[r];
    }
}
