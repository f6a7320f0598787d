// Rates of the tyre and sphere contact kernels over a patch of gently
// rolling ground, with wheels at heights that hit every case (in the air,
// resting on a face, sunk, over edges).
#include <stdio.h>
#include <math.h>

#include "physics/contact_kernels.h"
#include "platform/clock.h"

namespace {

// The patch is 32 by 32 cells of unit size with two triangles to a cell, 2048 in all, each kept as
// nine floats: x, y, z of its three corners.
const int GRID = 32;
float tris[GRID * GRID * 2][9];

void build_ground() {
    // Heights stay within 0.3 of zero and depend only on the grid corner, so neighbouring cells
    // share their edges without gaps.
    auto h = [](int i, int j) { return 0.3f * sinf(i * 0.7f) * cosf(j * 0.5f); };
    int n = 0;
    for (int j = 0; j < GRID; j++)
        for (int i = 0; i < GRID; i++) {
            float x0 = (float)i, z0 = (float)j;
            float a[3] = {x0, h(i, j), z0}, b[3] = {x0 + 1, h(i + 1, j), z0};
            float c[3] = {x0, h(i, j + 1), z0 + 1}, d[3] = {x0 + 1, h(i + 1, j + 1), z0 + 1};
            // Both corner orders wind the same way, giving the two triangles of a cell normals
            // that point up.
            const float* first[3] = {a, c, b};
            const float* second[3] = {b, c, d};
            for (int k = 0; k < 3; k++)
                for (int m = 0; m < 3; m++) tris[n][3 * k + m] = first[k][m], tris[n + 1][3 * k + m] = second[k][m];
            n += 2;
        }
}

double seconds() { return velk_time_us() * 1e-6; }

}  // namespace

int main() {
    build_ground();
    const int total = GRID * GRID * 2;
    const float axle[3] = {1, 0, 0};
    // Adding each result to a volatile keeps the compiler from dropping the calls being timed.
    volatile float sink = 0;
    const int rounds = 200;
    double t0 = seconds();
    long calls = 0;
    for (int r = 0; r < rounds; r++)
        for (int k = 0; k < total; k++) {
            const float* t = tris[k];
            // The wheel sits over the triangle's centroid, shifted by -0.6 to 0.6 in x, at heights
            // from 0.6 to 1.4. The periods 5 and 9 share no factor, so 45 rounds go through every
            // pairing.
            float w[3] = {(t[0] + t[3] + t[6]) / 3 + 0.3f * (r % 5 - 2), 0.6f + 0.1f * (r % 9), (t[2] + t[5] + t[8]) / 3};
            float p[3], n[3];
            sink = sink + torus_triangle_contact(p, n, w, axle, 0.8333333f, 0.3333333f, t);
            calls++;
        }
    double t1 = seconds();
    for (int r = 0; r < rounds; r++)
        for (int k = 0; k < total; k++) {
            const float* t = tris[k];
            float c[3] = {t[0] + 0.2f * (r % 7), 0.1f * (r % 11) - 0.3f, t[2] + 0.15f * (r % 5)};
            float p[3], n[3];
            sink = sink + sphere_triangle_contact(p, n, c, 0.5f, t);
        }
    double t2 = seconds();
    printf("torus_triangle_contact: %.0f calls/s\n", calls / (t1 - t0));
    // The sphere loop makes the same 200 x 2048 = 409,600 calls as the torus loop, so one count
    // serves both rates.
    printf("sphere_triangle_contact: %.0f calls/s\n", calls / (t2 - t1));
    return sink == 12345.678f;
}
