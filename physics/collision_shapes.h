// Collision shapes: everything that collides apart from the tyres is a small
// set of spheres read from a ".shp" text file.  Files are loaded once by name
// into shape_cache; every colliding body (a part of a bike, the rider, a
// track object) holds a private copy whose sphere centres are rewritten in
// world space each time it is tested.  The contacts made here go into the
// world's contact group as contact joints, or in one mode become plain
// spring-and-damper forces.
//
// The .shp format: the sphere count ("%d"), then per sphere its centre x, y,
// z, radius, friction mu, spring k (lbf/ft) and damping c (lbf s/ft), all
// separated by white space.  A file is outside input: a negative or huge
// count, a non-finite number, a radius, k or c that is not positive refuses
// the whole file.
//
// Modes of the pair tests: 0 makes contact joints, -1 only detects, any other
// value pushes the bodies apart with a spring-and-damper force clamped to
// +-1000 lbf.
#pragma once
#include <ode/ode.h>

#include "engine/core_utils.h"

struct Terrain;
struct WheelContact;

enum {
    SHAPE_MAX_SPHERES = 4096,       // more than any shape needs; larger counts are refused
    FIXED_SHAPE_FILES = 7,
};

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

// 1 until check_fixed_files finds the seven shared bike shape files differ
// from the ones shipped with the game; the multiplayer client won't connect
// while it is 0.
extern int fixed_files_ok;

// The seven shared shape files in digest order.
extern const char* const fixed_shape_files[FIXED_SHAPE_FILES];

// The cached shape of that file name (exact byte comparison), loading it when
// needed; NULL when the file can't be opened or doesn't parse (not cached, so
// a later call reads the file again).  Logs nothing.
CollisionShape* load_shape(const char* name);
// A new private copy of the cached shape (free it with free()); NULL when
// the shape can't be loaded.
CollisionShape* shape_instance(const char* name);

const char* shape_name(const CollisionShape* shape);
float shape_bound_radius(const CollisionShape* shape);
// 1 with the centre and radius of sphere index; 0 (nothing written) when the
// index is outside 0 .. sphere_count - 1.
int shape_sphere(const CollisionShape* shape, int index, float centre[3], float* radius);

// Poses a copy: world centre = rotation x source centre + position for every
// sphere (rotation row by row).  A cached shape (no source) is left alone.
void pose_shape(CollisionShape* copy, const float position[3], const float rotation[3][3]);

// The deepest contact of a sphere with the terrain's triangles: 1 with the
// point, the unit normal (from the ground toward the sphere) and the depth,
// else 0 with the outputs untouched.
int sphere_terrain_query(const Terrain* terrain, const float centre[3], float radius, float point[3],
                         float normal[3], float* depth);

// Poses the copy and tests every sphere against the ground; with a body, one
// contact joint (k 2500, c 250, the sphere's mu) per touching sphere.  1 when
// any sphere touched, with or without a body.
int collide_shape_with_terrain(CollisionShape* copy, dBodyID body, const float position[3],
                               const float rotation[3][3], const Terrain* terrain);

// Two posed spheres: 1 when they overlap.  With an output record (a
// WheelContact, of which the contact fields from contact_point on are
// written) the point, velocity of a's body there, normal (a toward b), depth
// and zeroed feedback.  Mode 0: a contact joint from b's body (first) to a's
// (second); mode -1: detection only; other: penalty forces.  Either body may
// be 0 (the static world); with neither, only detection happens.
int sphere_pair_contact(const ShapeSphere* a, dBodyID body_a, const ShapeSphere* b, dBodyID body_b, int mode,
                        WheelContact* out);

// Two copies: 0 at once when their positions lie at least the sum of the
// bound radii apart; otherwise both are posed and every sphere of A meets
// every sphere of B.  1 when any pair overlapped.
int collide_shapes(CollisionShape* a, dBodyID body_a, const float position_a[3], const float rotation_a[3][3],
                   CollisionShape* b, dBodyID body_b, const float position_b[3], const float rotation_b[3][3],
                   int mode);

// A tyre against a shape copy: each shape sphere meets the tyre sphere of
// radius r at the point of the tyre's centre circle nearest to it.  When the
// tyre found no ground this tick (depth 0) the deepest overlap becomes the
// wheel's contact, so the tyre rests on the object.  1 on any overlap.
int collide_wheel_with_shape(CollisionShape* copy, dBodyID body, const float position[3],
                             const float rotation[3][3], WheelContact* wheel, int mode);

// Digests the seven shared shape files (a missing one is left out) and sets
// fixed_files_ok to 1 when the digest is the one of the files shipped with
// the game, else 0.  Called once at start-up.
void check_fixed_files();
// The 40 lower-case hex digits of the digest of the seven files as the file
// system finds them now (check_fixed_files compares this).
void fixed_files_digest(char hex[41]);
