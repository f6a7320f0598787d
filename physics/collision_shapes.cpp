// The sphere contacts of posed shape copies against the terrain, other
// shapes and tyres.
#include "physics/collision_shapes.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/streams.h"
#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/contact_kernels.h"
#include "physics/physics_world.h"
#include "engine/game_clock.h"
#include "track/terrain.h"

namespace {

// Finds where the spheres of a posed shape touch the terrain, another shape or a tyre, and turns
// the touches into contact joints or forces. The shape functions pose their copy for the given
// position and rotation, then test sphere by sphere; those working on pairs first compare bounding
// radii to skip distant ones. Shape and tyre tests meet in sphere_pair_contact, whose mode chooses
// between reporting (-1), a contact joint (0) and direct spring-damper forces (other values).
// Posing changes the copy, so it holds the pose of its last test.
const float GROUND_K = 2500.0f, GROUND_C = 250.0f;
// sphere_pair_contact takes the smaller stiffness, damping and friction of the two spheres, so
// these tyre values matter only where the shape's sphere isn't softer or more slippery.
const float TYRE_K = 25000.0f, TYRE_C = 2500.0f, TYRE_MU = 1.0f;
const float PENALTY_LIMIT = 1000.0f;

// p is in world coordinates. A null body stands for the static world and has zero velocity.
void body_point_velocity(dBodyID body, const float p[3], float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!body) return;
    dVector3 v;
    dBodyGetPointVel(body, p[0], p[1], p[2], v);
    out[0] = (float)v[0];
    out[1] = (float)v[1];
    out[2] = (float)v[2];
}

// One contact joint of the game's kind into the contact group, attached to
// first and second (either may be 0, the static world).  Nothing that isn't
// finite reaches the physics engine.
void make_contact_joint(dBodyID first, dBodyID second, const float point[3], const float normal[3], float depth,
                        float mu, float k, float c) {
    if (!finite3(point) || !finite3(normal) || !isfinite(depth) || !isfinite(mu)) return;
    const double h = tick_dt;
    // Turns spring k and damper c into ODE's softness terms for one step h: cfm = 1 / (hk + c) and
    // erp = hk / (hk + c). With h = 0.01, k = 2500 and c = 250, cfm is 1/275, about 0.0036, and
    // erp is 25/275, about 0.09. The sum hk + c must be above 0.
    double cfm = 1.0 / (h * k + c);
    add_soft_contact(first, second, point, normal, depth, CONTACT_MODE_FRICTION, mu, h * k * cfm, cfm);
}

}  // namespace

// Tests both triangles of each grid cell under the sphere and keeps the deepest contact. point,
// normal and depth are written only when the result is 1.
int sphere_terrain_query(const Terrain* terrain, const float centre[3], float radius, float point[3],
                         float normal[3], float* depth) {
    // Written as !(radius > 0) so that a NaN radius is turned away as well.
    if (!terrain || !terrain->heights || !finite3(centre) || !(radius > 0.0f)) return 0;
    const float s = terrain->cell_size;
    const float inv = 1.0f / s;
    const int n = terrain->grid_size;
    // Far off the map the cell numbers are held where an int can count them.
    auto cell = [](double v) { return (int)fmax(-1e9, fmin(1e9, v)); };
    // The upper cell is exclusive. With cells of 4, a centre at 12 and radius 1 span 2.75 to 3.25
    // cells, giving x0 = 2 and x1 = 4, so cells 2 and 3 are tested.
    const int x0 = cell(floor((centre[0] - radius) * inv)), x1 = cell(ceil((centre[0] + radius) * inv));
    const int z0 = cell(floor((centre[2] - radius) * inv)), z1 = cell(ceil((centre[2] + radius) * inv));
    // Past the edge of the map the nearest border height is used, so the ground carries on
    // outwards at that height.
    auto clampi = [n](int i) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
    // Only the height lookup is clamped; x and z keep the true grid position, so triangles beyond
    // the border keep their full size.
    auto corner = [&](float* out, int i, int j) {
        out[0] = (float)i * s;
        out[1] = terrain->heights[clampi(j) * n + clampi(i)];
        out[2] = (float)j * s;
    };
    auto height = [&](int i, int j) { return terrain->heights[clampi(j) * n + clampi(i)]; };
    const float bottom = centre[1] - radius;
    float best_depth = 0.0f, best_point[3] = {0, 0, 0}, best_normal[3] = {0, 1, 0};
    for (int z = z0; z < z1; z++) {
        for (int x = x0; x < x1; x++) {
            // A sphere wholly above a cell's highest corner can't reach its
            // triangles: every point of them is more than the radius away.
            const float top = fmaxf(fmaxf(height(x, z), height(x + 1, z)), fmaxf(height(x, z + 1), height(x + 1, z + 1)));
            if (bottom >= top) continue;
            // The diagonal alternates like a chessboard. When x and z are both even or both odd, p
            // is 1 and the cut runs from (x, z) to (x+1, z+1); otherwise it runs from (x, z+1) to
            // (x+1, z). The corner order gives both triangles an upward face in either case.
            const int p = ((x ^ z) & 1) == 0 ? 1 : 0;
            float tri[2][9];
            corner(tri[0], x, z);
            corner(tri[0] + 3, x, z + 1);
            corner(tri[0] + 6, x + 1, z + p);
            corner(tri[1], x + 1, z + 1);
            corner(tri[1] + 3, x + 1, z);
            corner(tri[1] + 6, x, z + 1 - p);
            for (int t = 0; t < 2; t++) {
                float pt[3] = {centre[0], centre[1], centre[2]}, nr[3] = {0, 1, 0};
                float d = sphere_triangle_contact(pt, nr, centre, radius, tri[t]);
                if (d > best_depth) {
                    best_depth = d;
                    memcpy(best_point, pt, sizeof pt);
                    memcpy(best_normal, nr, sizeof nr);
                }
            }
        }
    }
    if (!(best_depth > 0.0f)) return 0;
    // Ground must not push downwards. A normal with a clear sideways part, at least 1/32 long, is
    // flattened: (0.6, -0.8, 0) becomes (0.6, 0, 0) and is scaled to (1, 0, 0) below. With less
    // than that the sideways direction means little, so straight up is used.
    if (best_normal[1] < 0.0f) {
        if (best_normal[0] * best_normal[0] + best_normal[2] * best_normal[2] >= 1.0f / 1024.0f) {
            best_normal[1] = 0.0f;
        } else {
            best_normal[0] = 0.0f;
            best_normal[1] = 1.0f;
            best_normal[2] = 0.0f;
        }
    }
    float len = sqrtf(dot3(best_normal, best_normal));
    // A zero or non-finite length can't be divided by; the normal becomes straight up.
    if (!(len > 0.0f) || !isfinite(len)) {
        best_normal[0] = best_normal[2] = 0.0f;
        best_normal[1] = 1.0f;
        len = 1.0f;
    }
    for (int i = 0; i < 3; i++) {
        point[i] = best_point[i];
        normal[i] = best_normal[i] / len;
    }
    *depth = best_depth;
    return 1;
}

// Returns 1 if any sphere touches. Each touching sphere makes its own joint; with a null body it
// is a test only.
int collide_shape_with_terrain(CollisionShape* copy, dBodyID body, const float position[3],
                               const float rotation[3][3], const Terrain* terrain) {
    if (!copy) return 0;
    pose_shape(copy, position, rotation);
    int touched = 0;
    for (int i = 0; i < copy->sphere_count; i++) {
        const ShapeSphere& sp = copy->spheres[i];
        float point[3], normal[3], depth;
        if (!sphere_terrain_query(terrain, sp.centre, sp.radius, point, normal, &depth)) continue;
        touched = 1;
        // The body goes first because ODE's contact normal points into the first body, and the
        // terrain normal points out of the ground. Friction is the sphere's own, while stiffness
        // and damping are the fixed ground values.
        if (body) make_contact_joint(body, 0, point, normal, depth, sp.mu, GROUND_K, GROUND_C);
    }
    return touched;
}

// Returns 1 on overlap in every mode. The normal runs from a to b, and out, if given, receives the
// contact as seen from a, with the velocity of body_a.
int sphere_pair_contact(const ShapeSphere* a, dBodyID body_a, const ShapeSphere* b, dBodyID body_b, int mode,
                        WheelContact* out) {
    float d[3] = {b->centre[0] - a->centre[0], b->centre[1] - a->centre[1], b->centre[2] - a->centre[2]};
    const float reach = a->radius + b->radius;
    const float d2 = dot3(d, d);
    if (!(d2 < reach * reach)) return 0;
    // Two static spheres have nothing to push, so the overlap is reported with out left untouched.
    if (!body_a && !body_b) return 1;
    const float dist = sqrtf(d2);
    float normal[3];
    if (dist > 0.0f) {
        for (int i = 0; i < 3; i++) normal[i] = d[i] / dist;
    } else {
        // Coincident centres have no direction between them: push b up.
        normal[0] = normal[2] = 0.0f;
        normal[1] = 1.0f;
    }
    const float depth = reach - dist;
    float point[3];
    // The middle of the overlap: with both radii 1 and centres 1.5 apart, depth is 0.5 and the
    // point lies 0.75 from each centre.
    for (int i = 0; i < 3; i++) point[i] = a->centre[i] + normal[i] * (a->radius - depth * 0.5f);
    if (out) {
        memcpy(out->contact_point, point, sizeof point);
        body_point_velocity(body_a, point, out->contact_velocity);
        memcpy(out->contact_normal, normal, sizeof normal);
        out->depth = depth;
        for (int i = 0; i < 4; i++) {
            out->contact_feedback.f1[i] = 0;
            out->contact_feedback.t1[i] = 0;
            out->contact_feedback.f2[i] = 0;
            out->contact_feedback.t2[i] = 0;
        }
    }
    // Comes after out is filled, so a report-only call still gets the full contact.
    if (mode == -1) return 1;
    const float k = fminf(a->k, b->k), c = fminf(a->c, b->c), mu = fminf(a->mu, b->mu);
    if (mode == 0) {
        // b is passed as the first body because the normal points towards it.
        make_contact_joint(body_b, body_a, point, normal, depth, mu, k, c);
        return 1;
    }
    float va[3], vb[3];
    body_point_velocity(body_a, point, va);
    body_point_velocity(body_b, point, vb);
    // Closing speed along the normal times c, plus depth times k. At k = 2500, c = 250, depth 0.1
    // and a closing speed of 1, that is 250 + 250 = 500.
    float f = (dot3(va, normal) - dot3(vb, normal)) * c + depth * k;
    if (!isfinite(f)) return 1;
    // Bodies that part quickly make f negative, which pulls them together; the limit holds in both
    // directions.
    f = fmaxf(-PENALTY_LIMIT, fminf(PENALTY_LIMIT, f));
    if (!finite3(point)) return 1;
    if (body_b && dBodyIsEnabled(body_b))
        dBodyAddForceAtPos(body_b, normal[0] * f, normal[1] * f, normal[2] * f, point[0], point[1], point[2]);
    if (body_a && dBodyIsEnabled(body_a))
        dBodyAddForceAtPos(body_a, -normal[0] * f, -normal[1] * f, -normal[2] * f, point[0], point[1], point[2]);
    return 1;
}

// Returns 1 if any two spheres overlap. The bounding test measures from the two positions, so
// bound_radius must cover the shape around its own origin.
int collide_shapes(CollisionShape* a, dBodyID body_a, const float position_a[3], const float rotation_a[3][3],
                   CollisionShape* b, dBodyID body_b, const float position_b[3], const float rotation_b[3][3],
                   int mode) {
    if (!a || !b) return 0;
    const float d[3] = {position_b[0] - position_a[0], position_b[1] - position_a[1], position_b[2] - position_a[2]};
    const float reach = a->bound_radius + b->bound_radius;
    if (!(dot3(d, d) < reach * reach)) return 0;
    pose_shape(a, position_a, rotation_a);
    pose_shape(b, position_b, rotation_b);
    int hit = 0;
    // No early exit after a hit, because each overlapping pair must add its own joint or force.
    for (int i = 0; i < a->sphere_count; i++)
        for (int j = 0; j < b->sphere_count; j++)
            hit |= sphere_pair_contact(&a->spheres[i], body_a, &b->spheres[j], body_b, mode, NULL);
    return hit;
}

int collide_wheel_with_shape(CollisionShape* copy, dBodyID body, const float position[3],
                             const float rotation[3][3], WheelContact* wheel, int mode) {
    if (!copy || !wheel || !wheel->wheel_body) return 0;
    const dReal* wp = dBodyGetPosition(wheel->wheel_body);
    const float w[3] = {(float)wp[0], (float)wp[1], (float)wp[2]};
    const float R = wheel->tyre_radius, r = wheel->tyre_section_radius;
    const float d[3] = {w[0] - position[0], w[1] - position[1], w[2] - position[2]};
    const float reach = r + R + copy->bound_radius;
    if (!(dot3(d, d) < reach * reach)) return 0;
    dVector3 tip;
    // The world position of the axle's tip less the wheel centre leaves the axle's direction in
    // world space.
    dBodyGetRelPointPos(wheel->wheel_body, wheel->axle_axis[0], wheel->axle_axis[1], wheel->axle_axis[2], tip);
    const float axle[3] = {(float)tip[0] - w[0], (float)tip[1] - w[1], (float)tip[2] - w[2]};
    pose_shape(copy, position, rotation);
    WheelContact best;
    memset(&best, 0, sizeof best);
    int hit = 0;
    for (int i = 0; i < copy->sphere_count; i++) {
        ShapeSphere tyre;
        // The tyre sphere sits on the circle of radius R about the axle and has the section radius
        // r, so an overlap with it is an overlap with the tyre at that spot.
        nearest_point_on_circle(tyre.centre, w, axle, R, copy->spheres[i].centre);
        tyre.radius = r;
        tyre.mu = TYRE_MU;
        tyre.k = TYRE_K;
        tyre.c = TYRE_C;
        WheelContact local;
        // Zeroed because sphere_pair_contact leaves it alone on a miss; depth then stays 0 and
        // can't win the comparison below.
        memset(&local, 0, sizeof local);
        hit |= sphere_pair_contact(&tyre, wheel->wheel_body, &copy->spheres[i], body, mode, &local);
        if (local.depth > best.depth) best = local;
    }
    // A contact already in the record is kept, even if this one is deeper. depth must be set back
    // to 0 between ticks for a new contact to be recorded.
    if (best.depth > 0.0f && wheel->depth == 0.0f) {
        memcpy(wheel->contact_point, best.contact_point, sizeof best.contact_point);
        memcpy(wheel->contact_velocity, best.contact_velocity, sizeof best.contact_velocity);
        memcpy(wheel->contact_normal, best.contact_normal, sizeof best.contact_normal);
        wheel->depth = best.depth;
        wheel->contact_feedback = best.contact_feedback;
    }
    return hit;
}
