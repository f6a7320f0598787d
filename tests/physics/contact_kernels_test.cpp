// Tyre and sphere contacts against single triangles: the cases a wheel meets
// on the ground (resting on a face, sunk into it, over an edge), the helper
// routines, and a fuzz over degenerate poses that must never give a
// non-finite answer (ODE aborts the whole game on one).
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include "physics/contact_kernels.h"

namespace {

// Level ground triangle, normal up.
const float LEVEL[9] = {0, 0, 0, 0, 0, 10, 10, 0, 0};
const float AXLE_X[3] = {1, 0, 0};

void expect_vec(const float got[3], float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

TEST(ContactHelpers, NearestPointLinePlaneAndAxisDistance) {
    const float w[3] = {1, 2, 3};
    float out[3];
    const float beside[3] = {1, 2, 10};
    nearest_point_on_circle(out, w, AXLE_X, 2, beside);
    expect_vec(out, 1, 2, 5);
    const float on_axis[3] = {7, 2, 3};
    nearest_point_on_circle(out, w, AXLE_X, 2, on_axis);
    expect_vec(out, 1, 4, 3);   // the first usable fixed direction is +y
    const float axle_y[3] = {0, 1, 0};
    nearest_point_on_circle(out, w, axle_y, 2, w);
    expect_vec(out, 3, 2, 3);   // ... and +x when the axle is y

    const float l[3] = {0, 5, 0}, down[3] = {0, -2, 0}, along[3] = {1, 0, 0}, q[3] = {0, 1, 0}, up[3] = {0, 1, 0};
    EXPECT_EQ(intersect_line_plane(out, l, down, q, up), 1);
    expect_vec(out, 0, 1, 0);
    EXPECT_EQ(intersect_line_plane(out, l, along, q, up), 0);
    expect_vec(out, 0, 5, 0);

    const float big_up[3] = {0, 4, 0}, p[3] = {3, -2, 1}, zero[3] = {0, 0, 0};
    EXPECT_FLOAT_EQ(axis_distance(q, big_up, p), 3);
    EXPECT_TRUE(std::isfinite(axis_distance(q, zero, p)));
}

TEST(TorusTriangle, WheelOnLevelGround) {
    struct Case {
        float height;   // wheel centre above the ground (R = 1, r = 0.2)
        float depth;
    } cases[] = {
        {1.1f, 0.1f},     // resting on the tyre: case above
        {0.9f, 0.3f},     // the centre circle cuts the ground
        {1.3f, -0.1f},    // in the air
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const float w[3] = {3, c.height, 3};
        float point[3], normal[3];
        float depth = torus_triangle_contact(point, normal, w, AXLE_X, 1, 0.2f, LEVEL);
        EXPECT_NEAR(depth, c.depth, 1e-5);
        expect_vec(normal, 0, 1, 0);
        expect_vec(point, 3, -c.depth, 3);
        float qp[3], qn[3];
        EXPECT_NEAR(torus_triangle_contact_quick(qp, qn, w, AXLE_X, 1, 0.2f, LEVEL), c.depth, 1e-5);
    }
    // Buried below the whole diameter: twice the tyre radius.
    const float sunk[3] = {3, -1.5f, 3};
    float point[3], normal[3];
    EXPECT_FLOAT_EQ(torus_triangle_contact(point, normal, sunk, AXLE_X, 1, 0.2f, LEVEL), 2);
    expect_vec(normal, 0, 1, 0);
}

TEST(TorusTriangle, EdgeThroughTheWheelDisc) {
    // The wheel stands in the plane x = 0 just outside the triangle; the
    // triangle's near edge (z = 0.6) passes through the wheel disc.
    const float tri[9] = {-1, 0, 0.6f, 0, 0, 3, 1, 0, 0.6f};
    const float w[3] = {0, 0.5f, 0};
    float point[3], normal[3];
    float depth = torus_triangle_contact(point, normal, w, AXLE_X, 1, 0.2f, tri);
    EXPECT_FLOAT_EQ(depth, 0.2f - 9.5367431640625e-7f);
    // Up and out across the edge, away from the triangle.
    float n = sqrtf(1 + 1.44f);
    expect_vec(normal, 0, 1 / n, -1.2f / n);
    float quick_point[3], quick_normal[3];
    EXPECT_FLOAT_EQ(torus_triangle_contact_quick(quick_point, quick_normal, w, AXLE_X, 1, 0.2f, tri), depth);
}

TEST(TorusTriangle, TyreOverAnEdgeUsesTheEdgeSearch) {
    // The tyre's lowest point hangs just past the edge z = 0 of the level
    // triangle; the edge point (5, 0, 0) is nearest to the centre circle.
    const float w[3] = {5, 1, -0.5f};
    float point[3], normal[3];
    float gap = sqrtf(1.25f) - 1;
    float depth = torus_triangle_contact(point, normal, w, AXLE_X, 1, 0.2f, LEVEL);
    EXPECT_NEAR(depth, 0.2f - gap, 1e-4);
    expect_vec(point, 5, 0, 0, 1e-3f);
    // Toward the wheel centre, the length of the gap.
    EXPECT_NEAR(normal[1], gap / sqrtf(1.25f), 1e-3);
    EXPECT_NEAR(normal[2], -0.5f * gap / sqrtf(1.25f), 1e-3);
    float untouched[3] = {7, 7, 7}, untouched_n[3] = {7, 7, 7};
    EXPECT_EQ(torus_triangle_contact_quick(untouched, untouched_n, w, AXLE_X, 1, 0.2f, LEVEL), 0);
    expect_vec(untouched, 7, 7, 7);   // the quick test leaves its outputs alone

    // Far beside the triangle: a corner of the disc case, no contact.
    const float far[3] = {-3, 0.5f, -3};
    EXPECT_LT(torus_triangle_contact(point, normal, far, AXLE_X, 1, 0.2f, LEVEL), 0);
}

TEST(SphereTriangle, FaceEdgeAndCorner) {
    float point[3], normal[3];
    const float above[3] = {3, 0.3f, 3};
    EXPECT_FLOAT_EQ(sphere_triangle_contact(point, normal, above, 0.5f, LEVEL), 0.2f);
    expect_vec(normal, 0, 1, 0);
    expect_vec(point, 3, -0.2f, 3);

    const float past_edge[3] = {-0.4f, 0.3f, 5};   // beside the edge x = 0
    EXPECT_NEAR(sphere_triangle_contact(point, normal, past_edge, 0.6f, LEVEL), 0.1f, 1e-6);
    expect_vec(normal, -0.8f, 0.6f, 0);

    // Outside every edge's span: the nearest corner.
    const float obtuse[9] = {0, 0, 0, 2, 0, 10, 4, 0, 10};
    const float by_corner[3] = {-0.3f, 0, 0};
    EXPECT_NEAR(sphere_triangle_contact(point, normal, by_corner, 0.5f, obtuse), 0.2f, 1e-6);
    expect_vec(normal, -1, 0, 0);

    // Deep below the face inside its prism: a contact with the face normal;
    // below but outside the prism: none.
    const float deep[3] = {3, -2, 3};
    EXPECT_FLOAT_EQ(sphere_triangle_contact(point, normal, deep, 0.5f, LEVEL), 2.5f);
    expect_vec(normal, 0, 1, 0);
    expect_vec(point, 3, -2.5f, 3);
}

TEST(ContactKernels, DegeneratePosesGiveFiniteAnswers) {
    // Values that make trouble: zeros, exact repeats, tiny and large
    // magnitudes.  Poses are built from them and from a fixed generator.
    const float picks[] = {0, 1, -1, 0.5f, -0.5f, 2, 1e-7f, -1e-7f, 1e-3f, 10, -10, 1000, 0.2f};
    const int npicks = sizeof picks / sizeof picks[0];
    uint32_t state = 12345;
    auto next = [&]() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffff;
    };
    auto value = [&]() {
        uint32_t r = next();
        if (r & 1) return picks[(r >> 1) % npicks];
        return ((float)(next()) / 65536.0f - 0.5f) * 8.0f;
    };
    int cases = 0;
    for (int iter = 0; iter < 20000; iter++) {
        float tri[9], w[3], a[3], n[3];
        for (float& v : tri) v = value();
        for (float& v : w) v = value();
        for (float& v : a) v = value();
        switch (next() % 8) {
        case 0:   // collinear corners
            for (int k = 0; k < 3; k++) tri[6 + k] = 2 * tri[3 + k] - tri[k];
            break;
        case 1:   // two corners equal
            for (int k = 0; k < 3; k++) tri[3 + k] = tri[k];
            break;
        case 2:   // axle along the face normal: a wheel lying flat
            tri[1] = tri[4] = tri[7] = 0;
            a[0] = 0, a[1] = 1, a[2] = 0;
            break;
        case 3:   // no axle at all
            a[0] = a[1] = a[2] = 0;
            break;
        case 4:   // centre on a corner
            for (int k = 0; k < 3; k++) w[k] = tri[k];
            break;
        case 5:   // centre in the face plane over a level triangle
            tri[1] = tri[4] = tri[7] = w[1];
            break;
        default:
            break;
        }
        for (int k = 0; k < 3; k++) n[k] = 0;
        float radius = fabsf(value()), section = fabsf(value());
        float point[3] = {0, 0, 0}, normal[3] = {0, 1, 0};
        float d = torus_triangle_contact(point, normal, w, a, radius, section, tri);
        ASSERT_TRUE(std::isfinite(d) && finite3(point) && finite3(normal)) << "torus, case " << iter;
        d = torus_triangle_contact_quick(point, normal, w, a, radius, section, tri);
        ASSERT_TRUE(std::isfinite(d) && finite3(point) && finite3(normal)) << "quick, case " << iter;
        // The edge search on its own, with the triangle's own normal.
        float e1[3] = {tri[3] - tri[0], tri[4] - tri[1], tri[5] - tri[2]};
        float e2[3] = {tri[6] - tri[0], tri[7] - tri[1], tri[8] - tri[2]};
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        d = torus_triangle_edges(point, normal, w, a, radius, section, tri, n);
        ASSERT_TRUE(std::isfinite(d) && finite3(point) && finite3(normal)) << "edges, case " << iter;
        d = sphere_triangle_contact(point, normal, w, section, tri);
        ASSERT_TRUE(std::isfinite(d) && finite3(point) && finite3(normal)) << "sphere, case " << iter;
        nearest_point_on_circle(point, w, a, radius, tri);
        ASSERT_TRUE(finite3(point)) << "circle, case " << iter;
        cases++;
    }
    EXPECT_EQ(cases, 20000);
}
