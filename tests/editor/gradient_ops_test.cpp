// The gradient panel operations: Copy Gradient, Segment Type, Set From
// Terrain with its straight runs and thinning, and Snap to Gradient.
#include <math.h>

#include "tests/editor/editor_fixture.h"
#include "track/object_grid.h"
#include "track/track_objects.h"

using namespace editor_fixture;

namespace {

// Runs the panel's gradient operations over terrain held in memory and checks the gradient, statue
// and status text they leave. The operations take no arguments: they read the selected gradient,
// point or statue from shared editor state, so a test sets the selection before the call. Sampled
// ground is written straight into the stroke-start heights, and a profile is read back as parallel
// arrays of points and types.
class GradientOps : public MemoryTerrain {
protected:
    // Adds a gradient, which new_gradient leaves selected, and moves only its ends. The fresh
    // two-point profile stays, so a test that needs its own points clears it first.
    Gradient* make(float x0, float z0, float x1, float z1) {
        new_gradient();
        Gradient* g = selected_gradient_record();
        g->x0 = x0, g->z0 = z0, g->x1 = x1, g->z1 = z1;
        return g;
    }
    static const ProfilePoint* points(const Gradient* g) { return grow_array_items<ProfilePoint>(&g->points); }
    static const uint8_t* types(const Gradient* g) { return grow_array_items<uint8_t>(&g->types); }
    // Stroke-start heights h(i, j) over the whole grid.
    template <class F>
    void shape(F h) {
        int s = terrain_store.grid_size;
        for (int j = 0; j < s; j++)
            for (int i = 0; i < s; i++) editor_state.stroke_heights[j * s + i] = h(i, j);
    }
};

TEST_F(GradientOps, CopyGradient) {
    copy_gradient();
    EXPECT_EQ(editor_state.status_text, std::string("No gradient selected"));
    EXPECT_EQ(editor_state.gradients.count, 0);
    Gradient* g = make(0, 0, 100, 0);
    clear_profile(g);
    append_profile_point(g, 0, 1, SEGMENT_CURVE);
    append_profile_point(g, 60, 7, SEGMENT_LINE);
    copy_gradient();
    ASSERT_EQ(editor_state.gradients.count, 2);
    EXPECT_EQ(editor_state.selected_gradient, 1);
    const Gradient* c = selected_gradient_record();
    EXPECT_FLOAT_EQ(c->x0, 0);
    // The line runs along x, so the copy is shifted sideways by 10 towards -z and keeps its
    // length.
    EXPECT_FLOAT_EQ(c->z0, -10);
    EXPECT_FLOAT_EQ(c->x1, 100);
    EXPECT_FLOAT_EQ(c->z1, -10);
    ASSERT_EQ(c->points.count, 2);
    EXPECT_EQ(points(c)[1].height, 7);
    EXPECT_EQ(types(c)[0], SEGMENT_CURVE);
    // A gradient of no length moves up the view.
    make(50, 50, 50, 50);
    copy_gradient();
    c = selected_gradient_record();
    EXPECT_FLOAT_EQ(c->x0, 50);
    EXPECT_FLOAT_EQ(c->z1, 40);
}

TEST_F(GradientOps, SegmentType) {
    Gradient* g = make(0, 0, 100, 0);
    // Adding the gradient has itself marked the terrain changed, so the marks are cleared to show
    // what set_segment_type alone does.
    terrain_store.dirty = 0;
    segment_type_option.selected = SEGMENT_CURVE;
    set_segment_type();
    EXPECT_EQ(terrain_store.dirty, 0) << "no point selected";
    editor_state.selected_point = 0;
    set_segment_type();
    EXPECT_EQ(types(g)[0], SEGMENT_CURVE);
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED | TERRAIN_UNSAVED);
}

TEST_F(GradientOps, SetFromTerrain) {
    // The change from Curve to Line lies at 2.83 cells, 2.83 * 2 = 5.66 ft here, so lengths 5 and
    // 6 fall on either side of it.
    struct Case {
        float length;
        float slope;
        int points;
        int type0;
        const char* what;
    } cases[] = {
        {100, 0, 2, SEGMENT_LINE, "flat ground: one Line"},
        {100, 0.25f, 2, SEGMENT_LINE, "a uniform slope: one Line"},
        {6, 0, 2, SEGMENT_LINE, "just over 2.83 cells: one Line"},
        {5, 0, 2, SEGMENT_CURVE, "shorter: the end points joined by a Curve"},
        {0, 0, 1, SEGMENT_CURVE, "no length: the start alone"},
    };
    for (const Case& c : cases) {
        // Samples lie 2 ft apart, hence 2 * i: with slope 0.25 the start at x = 40 is sample 20,
        // of height 10 + 0.25 * 40 = 20.
        shape([&](int i, int) { return 10 + c.slope * 2 * i; });
        Gradient* g = make(40, 100, 40 + c.length, 100);
        editor_state.selected_point = 3;
        set_gradient_from_terrain();
        ASSERT_EQ(g->points.count, c.points) << c.what;
        EXPECT_EQ(g->types.count, c.points) << c.what;
        EXPECT_EQ(types(g)[0], c.type0) << c.what;
        EXPECT_FLOAT_EQ(points(g)[0].height, 10 + c.slope * 40) << c.what;
        EXPECT_FLOAT_EQ(points(g)[c.points - 1].distance, c.length) << c.what;
        EXPECT_EQ(editor_state.selected_point, -1);
    }
    // A bump over its chord: 0.2 goes in the last pass, 0.3 stays.
    for (float bump : {0.2f, 0.3f}) {
        shape([&](int i, int) { return i == 21 ? 10 + bump : 10.0f; });
        // Sample 21 is at x = 42, the middle of this gradient, so the bump stands over a level
        // chord at height 10.
        Gradient* g = make(40, 100, 44, 100);
        set_gradient_from_terrain();
        EXPECT_EQ(g->points.count, bump < 0.25f ? 2 : 3) << bump;
    }
    // A ramp between flats: Lines on the flats and the ramp, few points.
    shape([](int i, int) { return i < 40 ? 0.0f : i < 60 ? (i - 40) * 1.0f : 20.0f; });
    Gradient* g = make(40, 100, 160, 100);
    set_gradient_from_terrain();
    EXPECT_LE(g->points.count, 6);
    // Distance counts from x = 40 and the ramp begins at x = 80. At distance 60 the ground is
    // sample 50, height 10, and the formula gives (60 - 40) / 2 = 10.
    for (int k = 0; k < 61; k++) EXPECT_NEAR(profile_value(k * 2.0f), fminf(fmaxf(k * 2.0f - 40, 0), 40) / 2, 0.05f) << k;
    // Too long to sample: the profile stays and the status says why.
    g = make(0, 0, 3e6f, 0);
    int before = g->points.count;
    set_gradient_from_terrain();
    EXPECT_EQ(g->points.count, before);
    EXPECT_EQ(editor_state.status_text, std::string("Gradient too long"));
}

TEST_F(GradientOps, SnapToGradient) {
    clear_track_objects();
    add_statue(100 + sqrtf(51 * 51 - 9), 0, 103, 0.5f, nullptr, nullptr, nullptr);
    Gradient* g = make(100, 100, 200, 100);
    clear_profile(g);
    for (float d : {0.f, 50.f, 100.f}) append_profile_point(g, d, 0, SEGMENT_LINE);
    editor_state.selected_statue = 0;
    snap_statue_to_gradient();
    Statue* s = grow_array_item<Statue>(&track_statues, 0);
    EXPECT_NEAR(hypotf(s->x - 100, s->z - 100), 50, 1e-3) << "onto the circle of the profile point";
    EXPECT_NEAR((s->z - 100) / (s->x - 100), 3 / sqrtf(51 * 51 - 9), 1e-4) << "along its old direction";
    EXPECT_FLOAT_EQ(s->y, height_grid_sample(&terrain_store, s->x, s->z));
    // Nearer the line than any circle: onto the line.
    s->x = 125, s->z = 101;
    // Now the line is 1 away, while the distance of about 25.02 from the start is some 25 from the
    // nearest circle.
    snap_statue_to_gradient();
    EXPECT_FLOAT_EQ(s->x, 125);
    EXPECT_FLOAT_EQ(s->z, 100);
    // A gradient of no length and a statue on the start point: it stays.
    g->x1 = g->x0, g->z1 = g->z0;
    s->x = 100, s->z = 100;
    // The statue has no direction from the start here, and dividing by that zero distance would
    // give NaN.
    snap_statue_to_gradient();
    EXPECT_FLOAT_EQ(s->x, 100);
    EXPECT_FLOAT_EQ(s->z, 100);
    s->x = 120, s->z = 100;
    snap_statue_to_gradient();
    EXPECT_TRUE(isfinite(s->x) && isfinite(s->z) && isfinite(s->angle));
    // Locked: refused.
    terrain_store.locked = 1;
    s->x = 140;
    snap_statue_to_gradient();
    EXPECT_FLOAT_EQ(s->x, 140);
    clear_track_objects();
}

}  // namespace
