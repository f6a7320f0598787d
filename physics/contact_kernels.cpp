// Tyre torus and sphere against one triangle.  Arithmetic is carried in
// double precision; results are stored as floats.  Every division is guarded
// so that finite input never gives a non-finite answer (ODE aborts on one).
#include "physics/contact_kernels.h"

#include <math.h>

namespace {

const double TINY_EDGE = 9.5367431640625e-7;       // 2^-20
const double NEWTON_FLOOR = 9.313225746154785e-10; // 2^-30

struct V {
    double x, y, z;
};

V load(const float* p) { return {p[0], p[1], p[2]}; }
void store(float* out, V v) {
    out[0] = (float)v.x;
    out[1] = (float)v.y;
    out[2] = (float)v.z;
}
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator-(V a) { return {-a.x, -a.y, -a.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(V a) { return sqrt(dot(a, a)); }
// a / |a|, or the fallback when a has no length.
V unit_or(V a, V fallback) {
    double l = len(a);
    return l > 0 && std::isfinite(l) ? a * (1.0 / l) : fallback;
}
bool finite(V a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

const V UP = {0, 1, 0};

struct Tri {
    V v[3];
    V e[3];   // edge i: v[i] -> v[i+1]
    V m[3];   // outward edge normals e x n
    V n;      // (v1 - v0) x (v2 - v0)
};

Tri make_tri(const float* t) {
    Tri tri;
    for (int i = 0; i < 3; i++) tri.v[i] = load(t + 3 * i);
    for (int i = 0; i < 3; i++) tri.e[i] = tri.v[(i + 1) % 3] - tri.v[i];
    tri.n = cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
    for (int i = 0; i < 3; i++) tri.m[i] = cross(tri.e[i], tri.n);
    return tri;
}

bool outside_edge(const Tri& t, int i, V p) { return dot(p - t.v[i], t.m[i]) > 0; }
bool inside(const Tri& t, V p) {
    for (int i = 0; i < 3; i++)
        if (outside_edge(t, i, p)) return false;
    return true;
}
bool outside_vertical_edge(const Tri& t, int i, V p) {
    V mv = {-t.e[i].z, 0, t.e[i].x};
    return dot(p - t.v[i], mv) > 0;
}
bool inside_vertical_prism(const Tri& t, V p) {
    for (int i = 0; i < 3; i++)
        if (outside_vertical_edge(t, i, p)) return false;
    return true;
}
// A triangle whose normal has no usable length: no contact can be made.
bool degenerate(const Tri& t) {
    double nn = dot(t.n, t.n);
    return !(nn > 0) || !std::isfinite(nn);
}

// The part of d across the axis n (all of d for a zero axis).
V across_axis(V d, V n) {
    double nn = dot(n, n);
    if (!(nn > 0)) return d;
    return d - n * (dot(d, n) / nn);
}

V nearest_on_circle(V w, V n, double radius, V p) {
    V d = across_axis(p - w, n);
    double limit = 1e-6 * radius;
    if (dot(d, d) < limit) {
        // p lies on the axis: any direction across it will do; take the
        // first of the fixed trial vectors that has enough of one.
        for (int k = 1; k < 8; k++) {
            V trial = {(k & 1) ? radius : 0.0, (k & 2) ? radius : 0.0, (k & 4) ? radius : 0.0};
            d = across_axis(trial, n);
            if (dot(d, d) >= limit) break;
        }
    }
    double l = len(d);
    if (!(l > 0) || !std::isfinite(l)) return w;
    return w + d * (radius / l);
}

double axis_dist(V a, V n, V p) {
    double l = len(n);
    if (!(l > 0)) return 0;
    return fabs(dot(p - a, n)) / l;
}

// 1 and the crossing point, or 0 and l.
int line_plane(V* out, V l, V d, V q, V m) {
    double h = dot(d, m);
    if (h == 0) {
        *out = l;
        return 0;
    }
    double t = dot(q - l, m) / h;
    V x = l + d * t;
    if (!finite(x)) {
        *out = l;
        return 0;
    }
    *out = x;
    return 1;
}

// A direction in the plane normal to a; a itself is never returned.
V any_across(V a) {
    V d = across_axis({1, 0, 0}, a);
    if (dot(d, d) < 1e-12 * dot(a, a)) d = across_axis({0, 1, 0}, a);
    if (dot(d, d) < 1e-12 * dot(a, a)) d = across_axis({0, 0, 1}, a);
    return d;
}

double edges(V* point, V* normal, V w, V a, double radius, double section, const Tri& t, V n) {
    double aa = dot(a, a);
    double ia = aa > 0 ? 1.0 / aa : 0.0;
    double best_d[6];
    V best_p[6];
    // Corners first: their distances bound which edges are worth the
    // Newton search.
    for (int j = 0; j < 3; j++) {
        V u = t.v[j] - w;
        V u2 = u - a * (dot(u, a) * ia);
        double l2 = dot(u2, u2);
        if (l2 > radius * radius) u2 = u2 * (radius / sqrt(l2));
        best_d[3 + j] = len(w + u2 - t.v[j]);
        best_p[3 + j] = t.v[j];
    }
    double known = fmin(best_d[3], fmin(best_d[4], best_d[5]));
    for (int i = 0; i < 3; i++) {
        V vi = t.v[i], e = t.e[i];
        V wv = w - vi;
        double ee = dot(e, e), ew = dot(e, wv), eA = dot(e, a), ww = dot(wv, wv), wA = dot(wv, a);
        best_d[i] = INFINITY;
        best_p[i] = vi;
        if (!(ee > 0)) continue;
        // No point of the edge comes closer to the circle than its distance
        // from the sphere |P - W| = R or from the wheel plane; an edge whose
        // bound already loses (with a margin for rounding) can't win.
        {
            double tc = ew / ee;
            tc = tc < 0 ? 0 : (tc > 1 ? 1 : tc);
            double near_w = len(vi + e * tc - w);
            double far_w = fmax(len(wv), len(vi + e - w));
            const double rr = fabs(radius);
            double sphere_gap = near_w > rr ? near_w - rr : (far_w < rr ? rr - far_w : 0);
            double plane_gap = 0;
            if (aa > 0) {
                double h0 = -wA, h1 = eA - wA;   // (P - W).a at both ends
                if ((h0 > 0) == (h1 > 0) && h0 != 0 && h1 != 0) plane_gap = fmin(fabs(h0), fabs(h1)) / sqrt(aa);
            }
            double bound = fmax(sphere_gap, plane_gap);
            if (bound > known * (1 + 1e-9) + 1e-12) continue;
        }
        // f(s) = R^2 G^2 - L^2 rho^2 and its derivative, in one pass.
        const double R2 = radius * radius, dG = ee - ia * eA * eA;
        auto eval = [&](double s, double* derivative) {
            double L = s * ee - ew;
            double q = s * eA - wA;
            double G = L - ia * eA * q;
            double rho2 = s * s * ee - 2 * s * ew + ww - ia * q * q;
            double drho2 = 2 * s * ee - 2 * ew - 2 * ia * eA * q;
            *derivative = 2 * R2 * G * dG - 2 * L * ee * rho2 - L * L * drho2;
            return R2 * G * G - L * L * rho2;
        };
        double t0 = ew / ee;
        V g = cross(cross(e, a), a);
        double gg = dot(g, g);
        double spread;
        if (gg >= 1e-6 * radius && gg > 0)
            spread = radius * fabs(dot(g * (1.0 / sqrt(gg)), e)) / ee;
        else
            spread = 0.001 * radius;
        double found[2];
        for (int k = 0; k < 2; k++) {
            double s = k == 0 ? t0 - spread : t0 + spread;
            double d1;
            double fs = eval(s, &d1);
            int accepted = 0;
            for (;;) {
                if (!(fabs(d1) >= NEWTON_FLOOR)) break;
                double next = s - fs / d1;
                if (!std::isfinite(next)) break;
                double dn;
                double fn = eval(next, &dn);
                if (!(fabs(fn) <= fabs(fs))) break;
                s = next;
                fs = fn;
                d1 = dn;
                if (++accepted == 4) break;
            }
            if (!std::isfinite(s)) s = t0;
            found[k] = s < 0 ? 0 : (s > 1 ? 1 : s);
            if (!std::isfinite(found[k])) found[k] = 0;
        }
        for (int k = 0; k < 2; k++) {
            V p = vi + e * found[k];
            double dist = len(p - nearest_on_circle(w, a, radius, p));
            if (k == 0 || dist < best_d[i]) {
                best_d[i] = dist;
                best_p[i] = p;
            }
        }
        known = fmin(known, best_d[i]);
    }
    int win = 0;
    for (int k = 1; k < 6; k++)
        if (best_d[k] < best_d[win]) win = k;
    double result = best_d[win];
    if (win < 3) {
        V ep = best_p[win];
        V k = nearest_on_circle(w, a, radius, ep);
        if (result > TINY_EDGE) {
            *point = ep;
            *normal = k - ep;
        } else {
            V tt = cross(k - w, a);
            if (dot(tt, n) < 0) tt = -tt;
            V nn = cross(t.e[win], tt);
            if (dot(nn, nn) < TINY_EDGE) nn = n;
            *normal = unit_or(nn, unit_or(n, UP));
            *point = k - *normal * section;
        }
    } else {
        V c = t.v[win - 3];
        *point = c;
        *normal = dot(c - w, a) > 0 ? -a : a;
    }
    return result;
}

// Shared by the full and the quick torus test; returns false where the edge
// and corner search would be needed.
bool torus_plane_cases(double* depth, V* point, V* normal, V w, V a, double radius, double section,
                       const Tri& t) {
    V b = cross(t.n, a);
    V d = cross(b, a);
    if (!(dot(d, d) > 1e-24 * dot(t.n, t.n) * dot(a, a) * dot(a, a))) {
        // The axle stands along the triangle's normal (a wheel lying flat):
        // every direction in the wheel plane is equally deep; take a fixed
        // one.  Without an axle at all, head straight into the plane.
        d = dot(a, a) > 0 ? any_across(a) : -t.n;
    }
    if (dot(d, t.n) > 0) d = -d;
    V du = unit_or(d, -t.n);
    V qp = w + du * radius;
    V qm = w - du * radius;
    double nn = dot(t.n, t.n);
    double sp = dot(qp - t.v[0], t.n);
    double sm = dot(qm - t.v[0], t.n);
    V face = t.n * (1.0 / sqrt(nn));
    if (sp > 0) {
        for (int i = 0; i < 3; i++)
            if (outside_edge(t, i, qp)) return false;
        V x = qp - t.n * (sp / nn);
        *normal = face;
        *point = nearest_on_circle(w, a, radius, x) - face * section;
        *depth = section - len(qp - x);
        return true;
    }
    if (sm > 0) {
        V x;
        line_plane(&x, w, du, t.v[0], t.n);
        if (inside(t, x)) {
            *normal = face;
            *point = nearest_on_circle(w, a, radius, qp) - face * section;
            *depth = section + axis_dist(t.v[0], t.n, qp);
            return true;
        }
        bool flag[3];
        for (int j = 0; j < 3; j++) flag[j] = dot(t.v[j] - w, a) <= 0;
        for (int i = 0; i < 3; i++) {
            if (!outside_edge(t, i, x) || flag[i] == flag[(i + 1) % 3]) continue;
            V y;
            line_plane(&y, t.v[i], t.e[i], w, a);
            if (!(dot(y - w, y - w) < radius * radius)) continue;
            V tt = cross(y - w, a);
            if (dot(tt, t.n) < 0) tt = -tt;
            *normal = unit_or(cross(t.e[i], tt), face);
            *point = nearest_on_circle(w, a, radius, y) - *normal * section;
            *depth = section - TINY_EDGE;
            return true;
        }
        return false;
    }
    if (inside_vertical_prism(t, w)) {
        *point = qp;
        *normal = UP;
        *depth = 2 * radius;
        return true;
    }
    return false;
}

// What a degenerate triangle answers: no contact, finite outputs.
float no_contact(float point[3], float normal[3], V w) {
    store(point, w);
    store(normal, UP);
    return 0;
}

}  // namespace

void nearest_point_on_circle(float out[3], const float w[3], const float n[3], float radius, const float p[3]) {
    store(out, nearest_on_circle(load(w), load(n), radius, load(p)));
}

float axis_distance(const float a[3], const float n[3], const float p[3]) {
    return (float)axis_dist(load(a), load(n), load(p));
}

int intersect_line_plane(float out[3], const float l[3], const float d[3], const float q[3], const float m[3]) {
    V x;
    int hit = line_plane(&x, load(l), load(d), load(q), load(m));
    store(out, x);
    return hit;
}

float torus_triangle_contact(float point[3], float normal[3], const float w[3], const float a[3], float radius,
                             float section, const float tri[9]) {
    Tri t = make_tri(tri);
    V wv = load(w);
    if (degenerate(t)) return no_contact(point, normal, wv);
    double depth;
    V p, n;
    if (!torus_plane_cases(&depth, &p, &n, wv, load(a), radius, section, t))
        depth = section - edges(&p, &n, wv, load(a), radius, section, t, t.n);
    store(point, p);
    store(normal, n);
    return (float)depth;
}

float torus_triangle_contact_quick(float point[3], float normal[3], const float w[3], const float a[3],
                                   float radius, float section, const float tri[9]) {
    Tri t = make_tri(tri);
    if (degenerate(t)) return 0;
    double depth;
    V p, n;
    if (!torus_plane_cases(&depth, &p, &n, load(w), load(a), radius, section, t)) return 0;
    store(point, p);
    store(normal, n);
    return (float)depth;
}

bool point_in_triangle_prism(const float tri[9], const float p[3]) { return inside_vertical_prism(make_tri(tri), load(p)); }

float torus_triangle_edges(float point[3], float normal[3], const float w[3], const float a[3], float radius,
                           float section, const float tri[9], const float n[3]) {
    Tri t = make_tri(tri);
    V p, nv;
    double d = edges(&p, &nv, load(w), load(a), radius, section, t, load(n));
    store(point, p);
    store(normal, nv);
    return (float)d;
}

float sphere_triangle_contact(float point[3], float normal[3], const float p[3], float radius, const float tri[9]) {
    Tri t = make_tri(tri);
    V pv = load(p);
    if (degenerate(t)) return no_contact(point, normal, pv);
    V face = t.n * (1.0 / len(t.n));
    bool out = false;
    for (int i = 0; i < 3; i++)
        if (outside_edge(t, i, pv)) out = true;
    if (out) {
        for (int j = 0; j < 3; j++) {
            double ee = dot(t.e[j], t.e[j]);
            if (!(ee > 0)) continue;
            double s = dot(pv - t.v[j], t.e[j]) / ee;
            if (s < 0 || s > 1) continue;
            V d = (pv - t.v[j]) - t.e[j] * s;
            V nv = unit_or(d, face);
            store(normal, nv);
            store(point, pv - nv * radius);
            return (float)(radius - len(d));
        }
        int best = 0;
        double best_d2 = dot(pv - t.v[0], pv - t.v[0]);
        for (int j = 1; j < 3; j++) {
            double d2 = dot(pv - t.v[j], pv - t.v[j]);
            if (d2 < best_d2) best = j, best_d2 = d2;
        }
        V d = pv - t.v[best];
        V nv = unit_or(d, face);
        store(normal, nv);
        store(point, pv - nv * radius);
        return (float)(radius - len(d));
    }
    double depth = radius - dot(face, pv - t.v[0]);
    if (depth > 2.0 * radius) {
        // The centre lies more than r below the plane: a contact only while
        // it is under the triangle, reported with the face normal.
        for (int i = 0; i < 3; i++)
            if (outside_vertical_edge(t, i, pv)) return 0;
    }
    store(normal, face);
    store(point, pv - face * radius);
    return (float)depth;
}
