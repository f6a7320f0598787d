// Collision shapes as files: everything that collides apart from the tyres
// is a small set of spheres read from a ".shp" text file.  Files are loaded
// once by name into shape_cache; every colliding body (a part of a bike, the
// rider, a track object) holds a private copy whose sphere centres are
// rewritten in world space each time it is tested (the contacts are the
// physics' own, physics/collision_shapes.h).
//
// The .shp format: the sphere count ("%d"), then per sphere its centre x, y,
// z, radius, friction mu, spring k (lbf/ft) and damping c (lbf s/ft), all
// separated by white space.  A file is outside input: a negative or huge
// count, a non-finite number, a radius, k or c that is not positive refuses
// the whole file.
#pragma once
#include "engine/core_utils.h"

enum { SHAPE_MAX_SPHERES = 4096 };    // more than any shape needs; larger counts are refused

// One sphere: centre (shape frame in a cached shape, world in a posed copy).
struct ShapeSphere {
    float centre[3];
    float radius;   // ft
    float mu;       // friction
    float k;        // spring, lbf/ft
    float c;        // damping, lbf s/ft
};

// One allocation: this header, then sphere_count spheres, then the name text.
// A copy is the whole block copied, with its pointers pointing into itself.
struct CollisionShape {
    char* name;                 // the file name it was loaded by
    int sphere_count;
    ShapeSphere* spheres;
    CollisionShape* source;     // NULL in a cached shape; the cached shape in a copy
    float bound_radius;         // largest |centre| + radius, 0 for no spheres
};

// Every shape loaded so far (elements: CollisionShape*); never freed.
extern GrowArray shape_cache;

// The cached shape of that file name (exact byte comparison), loading it when
// needed; NULL when the file can't be opened or doesn't parse (not cached, so
// a later call reads the file again).  Logs nothing.
CollisionShape* load_shape(const char* name);
// A new private copy of the cached shape (free it with free_shape_copy);
// NULL when the shape can't be loaded.
CollisionShape* shape_instance(const char* name);
// Frees a copy made by shape_instance (NULL is fine).
void free_shape_copy(CollisionShape* copy);
// Copies made by shape_instance and not freed yet.
extern int shape_copies_alive;

const char* shape_name(const CollisionShape* shape);
float shape_bound_radius(const CollisionShape* shape);
// 1 with the centre and radius of sphere index; 0 (nothing written) when the
// index is outside 0 .. sphere_count - 1.
int shape_sphere(const CollisionShape* shape, int index, float centre[3], float* radius);

// Poses a copy: world centre = rotation x source centre + position for every
// sphere (rotation row by row).  A cached shape (no source) is left alone.
void pose_shape(CollisionShape* copy, const float position[3], const float rotation[3][3]);
