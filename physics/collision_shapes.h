// Collision-shape contacts: the spheres of posed shape copies (the records
// and the reader are engine/shape_cache.h) against the terrain, other shapes
// and tyres.  The contacts made here go into the world's contact group as
// contact joints, or in one mode become plain spring-and-damper forces.
//
// Modes of the pair tests: 0 makes contact joints, -1 only detects, any other
// value pushes the bodies apart with a spring-and-damper force clamped to
// +-1000 lbf.
#pragma once
#include <ode/ode.h>

#include "engine/shape_cache.h"

struct Terrain;
struct WheelContact;

enum { FIXED_SHAPE_FILES = 7 };

// 1 until check_fixed_files finds the seven shared bike shape files differ
// from the ones shipped with the game; the multiplayer client won't connect
// while it is 0.
extern int fixed_files_ok;

// The seven shared shape files in digest order.
extern const char* const fixed_shape_files[FIXED_SHAPE_FILES];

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
