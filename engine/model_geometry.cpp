// Work on a part's vertices on the processor: tangents at load, skinning
// and environment coordinates when no shader program does them.
#include <math.h>
#include <string.h>

#include "engine/models.h"
#include "engine/engine_settings.h"

namespace {

// Below this the uv gradient of a triangle is too flat to give a tangent.
const float TANGENT_DET_MIN = 9.5367431640625e-7f;   // 2^-20
const float INV_TWO_PI = 0.15915494309189535f;

void sub3(float out[3], const float* a, const float* b) {
    for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}
float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(float out[3], const float* a, const float* b) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
// Unit length in place; false (v untouched) when v has no length.
bool normalise3(float* v) {
    const float length = sqrtf(dot3(v, v));
    if (!(length > 0) || !isfinite(length)) return false;
    const float inverse = 1.0f / length;
    for (int i = 0; i < 3; i++) v[i] *= inverse;
    return true;
}

// The tangent one triangle adds to its corners.
void triangle_tangent(float t[3], const float* p0, const float* p1, const float* p2, const float* uv0,
                      const float* uv1, const float* uv2) {
    float e1[3], e2[3];
    sub3(e1, p1, p0);
    sub3(e2, p2, p0);
    const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
    const float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
    const float det = du1 * dv2 - du2 * dv1;
    if (fabsf(det) >= TANGENT_DET_MIN) {
        float b[3], tb[3], n[3];
        for (int i = 0; i < 3; i++) {
            t[i] = (e1[i] * dv2 - e2[i] * dv1) / det;
            b[i] = (e2[i] * du1 - e1[i] * du2) / det;
        }
        cross3(tb, t, b);
        cross3(n, e1, e2);
        if (!(dot3(tb, n) > 0))
            for (int i = 0; i < 3; i++) t[i] = -t[i];
        return;
    }
    // No usable uv gradient: along the longer edge, kept small so that a
    // proper neighbour outweighs it.
    const float l1 = dot3(e1, e1), l2 = dot3(e2, e2);
    const float* longer = l1 > l2 ? e1 : e2;
    const float length = sqrtf(longer == e1 ? l1 : l2);
    if (length > 0) {
        for (int i = 0; i < 3; i++) t[i] = longer[i] / length * TANGENT_DET_MIN;
    } else {
        t[0] = TANGENT_DET_MIN, t[1] = 0, t[2] = 0;
    }
}

// (r0 x + r3 y + r6 z, r1 x + r4 y + r7 z, r2 x + r5 y + r8 z): v taken
// through a row-major rotation from the right, as bones and views use it.
void rotate_by_columns(float out[3], const float* r, const float* v) {
    out[0] = r[0] * v[0] + r[3] * v[1] + r[6] * v[2];
    out[1] = r[1] * v[0] + r[4] * v[1] + r[7] * v[2];
    out[2] = r[2] * v[0] + r[5] * v[1] + r[8] * v[2];
}

// A skinned normal or tangent that sums to nothing keeps its bind vector.
void finish_direction(float* current, const float* bind) {
    if (!normalise3(current)) memcpy(current, bind, 3 * sizeof(float));
}

}  // namespace

void compute_tangents(Model* part) {
    const int n = part->vertex_count;
    float* tangents = part->tangents;
    memset(tangents, 0, 3 * sizeof(float) * (size_t)n);
    for (int k = 0; k < part->triangle_count; k++) {
        const int* tri = part->triangles + 3 * k;
        float t[3];
        triangle_tangent(t, part->positions + 3 * tri[0], part->positions + 3 * tri[1], part->positions + 3 * tri[2],
                         part->uvs + 2 * tri[0], part->uvs + 2 * tri[1], part->uvs + 2 * tri[2]);
        if (!isfinite(t[0]) || !isfinite(t[1]) || !isfinite(t[2])) continue;
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 3; i++) tangents[3 * tri[c] + i] += t[i];
    }
    for (int v = 0; v < n; v++) {
        float* t = tangents + 3 * v;
        if (!normalise3(t)) t[0] = 1, t[1] = 0, t[2] = 0;
    }
    if (part->bone_count > 0) memcpy(tangents + 3 * (size_t)n, tangents, 3 * sizeof(float) * (size_t)n);
}

void skin_part(Model* part, const float* centres, const float* translations, const float* rotations, int count) {
    if (shaders_active || count != part->bone_count || count <= 0 || count > MAX_BONE) return;
    // R (p - c) + T = R p + (T - R c): the offsets once per bone.
    float offsets[MAX_BONE][3];
    for (int b = 0; b < count; b++) {
        rotate_by_columns(offsets[b], rotations + 9 * b, centres + 3 * b);
        for (int i = 0; i < 3; i++) offsets[b][i] = translations[3 * b + i] - offsets[b][i];
    }
    const int n = part->vertex_count;
    for (int v = 0; v < n; v++) {
        const float* bp = part->positions + 3 * (n + v);
        const float* bn = part->normals + 3 * (n + v);
        const float* bt = part->tangents + 3 * (n + v);
        // The sums in locals, so they stay in registers.
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0, tx = 0, ty = 0, tz = 0;
        const float* w = part->bone_weights + MODEL_BONE_SLOTS * v;
        const int* k = part->bone_indices + MODEL_BONE_SLOTS * v;
        for (int j = 0; j < MODEL_BONE_SLOTS; j++) {
            const float wj = w[j];
            if (!(wj > 0)) continue;
            const float* r = rotations + 9 * k[j];
            const float* o = offsets[k[j]];
            px += wj * (r[0] * bp[0] + r[3] * bp[1] + r[6] * bp[2] + o[0]);
            py += wj * (r[1] * bp[0] + r[4] * bp[1] + r[7] * bp[2] + o[1]);
            pz += wj * (r[2] * bp[0] + r[5] * bp[1] + r[8] * bp[2] + o[2]);
            nx += wj * (r[0] * bn[0] + r[3] * bn[1] + r[6] * bn[2]);
            ny += wj * (r[1] * bn[0] + r[4] * bn[1] + r[7] * bn[2]);
            nz += wj * (r[2] * bn[0] + r[5] * bn[1] + r[8] * bn[2]);
            tx += wj * (r[0] * bt[0] + r[3] * bt[1] + r[6] * bt[2]);
            ty += wj * (r[1] * bt[0] + r[4] * bt[1] + r[7] * bt[2]);
            tz += wj * (r[2] * bt[0] + r[5] * bt[1] + r[8] * bt[2]);
        }
        float* sp = part->positions + 3 * v;
        float* sn = part->normals + 3 * v;
        float* st = part->tangents + 3 * v;
        sp[0] = px, sp[1] = py, sp[2] = pz;
        sn[0] = nx, sn[1] = ny, sn[2] = nz;
        st[0] = tx, st[1] = ty, st[2] = tz;
        finish_direction(sn, bn);
        finish_direction(st, bt);
    }
}

void compute_environment_uvs(Model* part, const float eye[3], const float position[3], const float rotation[9]) {
    const float* r = rotation;
    float d[3], m[3];
    sub3(d, position, eye);
    rotate_by_columns(m, r, d);   // the view offset in model axes
    for (int v = 0; v < part->vertex_count; v++) {
        const float* p = part->positions + 3 * v;
        const float* n = part->normals + 3 * v;
        const float view[3] = {m[0] + p[0], m[1] + p[1], m[2] + p[2]};
        const float k = -2.0f * dot3(view, n);
        const float q[3] = {view[0] + k * n[0], view[1] + k * n[1], view[2] + k * n[2]};
        float w[3] = {r[0] * q[0] + r[1] * q[1] + r[2] * q[2], r[3] * q[0] + r[4] * q[1] + r[5] * q[2],
                      r[6] * q[0] + r[7] * q[1] + r[8] * q[2]};
        float* uv = part->uvs + 2 * v;
        if (!normalise3(w)) {
            // Eye on the surface: no direction; the map's centre.
            uv[0] = uv[1] = 0.5f;
            continue;
        }
        const float up = w[1] > 1 ? 1 : (w[1] < -1 ? -1 : w[1]);
        const float s = acosf(up) * INV_TWO_PI;
        float hx = w[0], hz = w[2];
        const float h = sqrtf(hx * hx + hz * hz);
        if (h > 0) {
            hx /= h, hz /= h;
        } else {
            hx = 1, hz = 0;   // straight up or down
        }
        uv[0] = s * hx + 0.5f;
        uv[1] = s * hz + 0.5f;
    }
}
