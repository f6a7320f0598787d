// Tyre against the height field.  The search window reaches R + r around the
// wheel centre; every cell in it gives its two triangles (split like the
// height queries split them) to the torus kernel.
#include "physics/wheel_contacts.h"

#include <math.h>
#include <string.h>

#include "physics/bike_instance.h"
#include "physics/contact_kernels.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "engine/game_clock.h"
#include "track/terrain.h"

namespace {

// Wheels farther out than this are lost: no ground is searched for them (the
// cell indices would not fit an int).
const float FAR_OUT = 1.0e6f;

struct Window {
    int x0, x1, z0, z1;
};

struct Torus {
    float w[3];   // centre
    float a[3];   // axle, world
    float R, r;
};

inline float grid_height(const Terrain* t, int i, int j) {
    int s = t->grid_size;
    if (i < 0) i = 0;
    if (i > s - 1) i = s - 1;
    if (j < 0) j = 0;
    if (j > s - 1) j = s - 1;
    return t->heights[j * s + i];
}

// The two triangles of cell (x, z), first and second, nine floats each.
inline void cell_triangles(const Terrain* t, int x, int z, float first[9], float second[9]) {
    float s = t->cell_size;
    int p = ((x ^ z) & 1) == 0 ? 1 : 0;
    auto corner = [&](float* out, int i, int j) {
        out[0] = (float)i * s;
        out[1] = grid_height(t, i, j);
        out[2] = (float)j * s;
    };
    corner(first + 0, x, z);
    corner(first + 3, x, z + 1);
    corner(first + 6, x + 1, z + p);
    corner(second + 0, x + 1, z + 1);
    corner(second + 3, x + 1, z);
    corner(second + 6, x, z + 1 - p);
}

// Centre, world axle and window of a wheel; 0 when its state is unusable.
bool wheel_setup(const Terrain* t, const WheelContact* wheel, Torus* torus, Window* win) {
    if (!t || !t->heights || !wheel->wheel_body || !(t->cell_size > 0.0f)) return false;
    const dReal* p = dBodyGetPosition(wheel->wheel_body);
    dVector3 axle;
    dBodyGetRelPointPos(wheel->wheel_body, wheel->axle_axis[0], wheel->axle_axis[1], wheel->axle_axis[2], axle);
    for (int k = 0; k < 3; k++) {
        torus->w[k] = (float)p[k];
        torus->a[k] = (float)(axle[k] - p[k]);
        if (!isfinite(torus->w[k]) || !isfinite(torus->a[k])) return false;
    }
    if (fabsf(torus->w[0]) > FAR_OUT || fabsf(torus->w[2]) > FAR_OUT) return false;
    torus->R = wheel->tyre_radius;
    torus->r = wheel->tyre_section_radius;
    float e = torus->R + torus->r;
    float inv = 1.0f / t->cell_size;
    win->x0 = (int)floorf((torus->w[0] - e) * inv);
    win->x1 = (int)ceilf((torus->w[0] + e) * inv);
    win->z0 = (int)floorf((torus->w[2] - e) * inv);
    win->z1 = (int)ceilf((torus->w[2] + e) * inv);
    return true;
}

inline bool finite3(const float v[3]) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

// The tyre lies between the two planes across the axle at +-r from the
// wheel centre: a triangle wholly on one side of that slab can't touch it.
// (A small margin keeps the kernel the judge of grazing contacts.)  Except
// when the wheel is sunk: a triangle over or under the centre then pushes it
// back up with twice the tyre radius, however far its corners are from the
// wheel plane, so such a triangle is never skipped.
inline bool outside_slab(const Torus& t, const float tri[9]) {
    float limit = t.r + 1.0f / 1024.0f;
    int above = 0, below = 0;
    for (int k = 0; k < 3; k++) {
        const float* c = tri + 3 * k;
        float d = (c[0] - t.w[0]) * t.a[0] + (c[1] - t.w[1]) * t.a[1] + (c[2] - t.w[2]) * t.a[2];
        above += d > limit;
        below += d < -limit;
    }
    return (above == 3 || below == 3) && !point_in_triangle_prism(tri, t.w);
}

// A normal pointing down (edge and corner contacts) is laid flat, or
// straight up when it was nearly vertical; then made unit length.
void repair_normal(float n[3]) {
    if (n[1] < 0.0f) {
        if (n[0] * n[0] + n[2] * n[2] >= 1.0f / 1024.0f) {
            n[1] = 0.0f;
        } else {
            n[0] = 0.0f, n[1] = 1.0f, n[2] = 0.0f;
        }
    }
    float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!(len2 > 0.0f) || !isfinite(len2)) {
        n[0] = 0.0f, n[1] = 1.0f, n[2] = 0.0f;
        return;
    }
    float inv = 1.0f / sqrtf(len2);
    for (int k = 0; k < 3; k++) n[k] *= inv;
}

// The k-th of n indices from the middle outward: middle, one above, one
// below, two above ...
inline int middle_out(int k, int n) {
    int mid = (n - 1) / 2;
    return (k & 1) == 0 ? mid - k / 2 : mid + 1 + k / 2;
}

}  // namespace

int wheel_terrain_query(const Terrain* t, const WheelContact* wheel, float point[3], float normal[3],
                        float* depth) {
    Torus tor;
    Window win;
    if (!wheel_setup(t, wheel, &tor, &win)) return 0;
    float best = 0.0f, best_point[3] = {0, 0, 0}, best_normal[3] = {0, 1, 0};
    float tri[2][9];
    for (int z = win.z0; z < win.z1; z++)
        for (int x = win.x0; x < win.x1; x++) {
            cell_triangles(t, x, z, tri[0], tri[1]);
            for (int k = 0; k < 2; k++) {
                if (outside_slab(tor, tri[k])) continue;
                float p[3], n[3];
                float d = torus_triangle_contact(p, n, tor.w, tor.a, tor.R, tor.r, tri[k]);
                if (d > best && isfinite(d) && finite3(p) && finite3(n)) {
                    best = d;
                    for (int m = 0; m < 3; m++) best_point[m] = p[m], best_normal[m] = n[m];
                }
            }
        }
    if (!(best > 0.0f)) return 0;
    repair_normal(best_normal);
    for (int m = 0; m < 3; m++) point[m] = best_point[m], normal[m] = best_normal[m];
    *depth = best;
    return 1;
}

int wheel_terrain_first_contact(const Terrain* t, const WheelContact* wheel, float point[3], float normal[3],
                                float* depth) {
    Torus tor;
    Window win;
    if (!wheel_setup(t, wheel, &tor, &win)) return 0;
    int nz = win.z1 - win.z0, nx = win.x1 - win.x0;
    float tri[2][9];
    for (int kz = 0; kz < nz; kz++) {
        int z = win.z0 + middle_out(kz, nz);
        for (int kx = 0; kx < nx; kx++) {
            int x = win.x0 + middle_out(kx, nx);
            cell_triangles(t, x, z, tri[0], tri[1]);
            for (int k = 0; k < 2; k++) {
                if (outside_slab(tor, tri[k])) continue;
                float p[3], n[3];
                float d = torus_triangle_contact_quick(p, n, tor.w, tor.a, tor.R, tor.r, tri[k]);
                if (d > 0.0f && isfinite(d) && finite3(p) && finite3(n)) {
                    repair_normal(n);
                    for (int m = 0; m < 3; m++) point[m] = p[m], normal[m] = n[m];
                    *depth = d;
                    return 1;
                }
            }
        }
    }
    return 0;
}

void contact_softness(double k, double c, double* erp, double* cfm) {
    double hk = tick_dt * k;
    double sum = hk + c;
    if (!(sum > 0.0) || !isfinite(sum)) {
        *erp = 0.0;
        *cfm = 0.0;
        return;
    }
    *erp = hk / sum;
    *cfm = 1.0 / sum;
}

void tyre_softness(float depth, float section_radius, double* k, double* c) {
    float m = section_radius > 0.0f ? depth / section_radius : 1.0f;
    if (!(m < 1.0f)) m = 1.0f;
    if (!(m > 0.0f)) m = 0.0f;
    float m3 = m * m * m;
    *k = 24000.0f * m3 + 1000.0f;
    *c = 2300.0f * m3 + 200.0f;
}

int wheel_contact(const Terrain* t, WheelContact* wheel, float grip) {
    float point[3], normal[3], depth;
    if (!wheel_terrain_query(t, wheel, point, normal, &depth)) {
        wheel->depth = 0.0f;
        return 0;
    }
    dBodyID body = wheel->wheel_body;
    dVector3 vel;
    dBodyGetPointVel(body, point[0], point[1], point[2], vel);
    for (int k = 0; k < 3; k++) {
        wheel->contact_velocity[k] = isfinite(vel[k]) ? (float)vel[k] : 0.0f;
        wheel->contact_point[k] = point[k];
        wheel->contact_normal[k] = normal[k];
    }
    wheel->depth = depth;
    const float* v = wheel->contact_velocity;
    const float* n = wheel->contact_normal;

    int type = terrain_tile_type(t, point[0], point[2]);
    float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    float mu = tile_friction(t, type, v2) * grip;

    double k, c, erp, cfm;
    tyre_softness(depth, wheel->tyre_section_radius, &k, &c);
    contact_softness(k, c, &erp, &cfm);
    float m = wheel->tyre_section_radius > 0.0f ? fminf(1.0f, depth / wheel->tyre_section_radius) : 1.0f;

    dContact contact;
    memset(&contact, 0, sizeof contact);
    contact.surface.mode = CONTACT_MODE_FRICTION;
    contact.surface.mu = isfinite(mu) && mu > 0.0f ? mu : 0.0f;
    contact.surface.soft_erp = erp;
    contact.surface.soft_cfm = cfm;
    for (int q = 0; q < 3; q++) {
        contact.geom.pos[q] = point[q];
        contact.geom.normal[q] = normal[q];
    }
    contact.geom.depth = depth;

    // First friction direction across the sliding; the axle when the tyre
    // hardly slides.
    float f1[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
    float f1len2 = f1[0] * f1[0] + f1[1] * f1[1] + f1[2] * f1[2];
    if (f1len2 < 1.0f / 1024.0f) {
        dVector3 ax;
        dBodyVectorToWorld(body, wheel->axle_axis[0], wheel->axle_axis[1], wheel->axle_axis[2], ax);
        float a[3] = {(float)ax[0], (float)ax[1], (float)ax[2]};
        f1[0] = n[1] * a[2] - n[2] * a[1];
        f1[1] = n[2] * a[0] - n[0] * a[2];
        f1[2] = n[0] * a[1] - n[1] * a[0];
        f1len2 = f1[0] * f1[0] + f1[1] * f1[1] + f1[2] * f1[2];
    }
    if (f1len2 > 0.0f && isfinite(f1len2)) {
        float inv = 1.0f / sqrtf(f1len2);
        for (int q = 0; q < 3; q++) contact.fdir1[q] = f1[q] * inv;
        contact.surface.mode |= dContactFDir1;
    }

    dJointID joint = dJointCreateContact(world, contact_group, &contact);
    dJointAttach(joint, body, 0);
    dJointSetFeedback(joint, &wheel->contact_feedback);

    // Rolling resistance along the ground, fading in below 1 ft/s.
    const dReal* lv = dBodyGetLinearVel(body);
    double vn = lv[0] * n[0] + lv[1] * n[1] + lv[2] * n[2];
    float vt[3];
    for (int q = 0; q < 3; q++) vt[q] = (float)(lv[q] - n[q] * vn);
    float speed = sqrtf(vt[0] * vt[0] + vt[1] * vt[1] + vt[2] * vt[2]);
    if (!isfinite(speed)) return 1;
    float ab[2];
    tile_rolling_resistance(t, type, speed, ab);
    if (speed > 1.0f)
        for (int q = 0; q < 3; q++) vt[q] /= speed;
    float scale = -(ab[0] + (ab[1] - ab[0]) * m);
    if (isfinite(scale)) dBodyAddForce(body, scale * vt[0], scale * vt[1], scale * vt[2]);
    return 1;
}

float wheel_grip_factor(const BikeInstance* bike) {
    if (!(bike->setup_flags2 & SETUP2_ARCADE)) return 1.0f;
    float lean = bike_lean_angle(bike->bodies[BODY_FRAME]);
    float x = 4.0f * fabsf(lean) / (float)M_PI;
    if (x > 1.0f) x = 1.0f;
    if (!(x > 0.0f)) x = 0.0f;
    return 1.0f - 0.375f * x;
}
