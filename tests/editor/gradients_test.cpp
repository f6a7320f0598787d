// The view mathematics every tool reads the mouse through, and gradients:
// profile values, slopes, the linear and radial heights, the coarse
// stroke-start surface and the presses of Gradient Edit.
#include <math.h>

#include <array>
#include <initializer_list>

#include "tests/editor/editor_fixture.h"

using namespace editor_fixture;

namespace {

class Gradients : public MemoryTerrain {
protected:
    // A selected gradient from (x0, z0) to (x1, z1) with the profile given
    // as {distance, height, type} rows.
    Gradient* make(float x0, float z0, float x1, float z1, std::initializer_list<std::array<float, 3>> points) {
        new_gradient();
        Gradient* g = selected_gradient_record();
        g->x0 = x0, g->z0 = z0, g->x1 = x1, g->z1 = z1;
        clear_profile(g);
        for (auto& p : points) append_profile_point(g, p[0], p[1], (int)p[2]);
        return g;
    }
};

TEST_F(Gradients, ViewSpanPixelSizeAndScreenToWorld) {
    struct Case {
        double zoom;
        float span, unit;
    } cases[] = {{0, 512, 5.12f}, {1, 256, 2.56f}, {3, 64, 1}, {-3, 4096, 40.96f}};
    for (const Case& c : cases) {
        zoom_option.value = c.zoom;
        EXPECT_FLOAT_EQ(view_span(), c.span) << c.zoom;
        EXPECT_FLOAT_EQ(pixel_size(), c.span / VIEW_PIXELS) << c.zoom;
        EXPECT_FLOAT_EQ(symbol_unit(), c.unit) << c.zoom;
        EXPECT_FLOAT_EQ(pick_radius(), c.unit / 2) << c.zoom;
        EXPECT_FLOAT_EQ(brush_radius(), 64 * c.span / VIEW_PIXELS) << c.zoom;
        float centre[2] = {VIEW_PIXELS / 2, VIEW_PIXELS / 2};
        screen_to_world(centre);
        EXPECT_FLOAT_EQ(centre[0], editor_state.view_x);
        EXPECT_FLOAT_EQ(centre[1], editor_state.view_z);
        float lower[2] = {VIEW_PIXELS / 2, VIEW_PIXELS / 2 + 72};
        screen_to_world(lower);
        EXPECT_NEAR(lower[1] - editor_state.view_z, c.span / 10, 1e-4 * c.span) << "down the screen is +z";
    }
    // A wider window shows more to the sides at the same scale.
    viewport_size[0] = 1280;
    zoom_option.value = 0;
    float left[2] = {0, 0};
    screen_to_world(left);
    EXPECT_FLOAT_EQ(left[0], 256 - 640 * 512.0f / 720);
    EXPECT_FLOAT_EQ(left[1], 0);
    // A minimised window maps everything to the view's centre.
    viewport_size[1] = 0;
    float p[2] = {5, 5};
    screen_to_world(p);
    EXPECT_EQ(pixel_size(), 0);
    EXPECT_FLOAT_EQ(p[0], editor_state.view_x);
}

TEST_F(Gradients, AFreshGradientIsFlatFiftyFeetLong) {
    zoom_option.value = 0;
    new_gradient();
    Gradient* g = selected_gradient_record();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(editor_state.selected_gradient, 0);
    EXPECT_FLOAT_EQ(g->x0, 256);
    EXPECT_FLOAT_EQ(g->x1 - g->x0, 50);
    ASSERT_EQ(g->points.count, 2);
    ASSERT_EQ(g->types.count, 2);
    auto* p = grow_array_items<ProfilePoint>(&g->points);
    EXPECT_FLOAT_EQ(p[1].distance, 50);
    for (float x : {-100.f, 0.f, 256.f, 300.f, 900.f}) {
        EXPECT_EQ(linear_gradient_height(x, 40), 0);
        EXPECT_EQ(radial_gradient_height(x, 300), 0);
    }
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED | TERRAIN_UNSAVED);
}

TEST_F(Gradients, ProfileValuesSlopesAndCurves) {
    make(0, 0, 100, 0, {{0, 0, SEGMENT_LINE}, {10, 5, SEGMENT_LINE}, {20, 5, SEGMENT_LINE}});
    struct { float t, h; } line[] = {{-3, 0}, {0, 0}, {5, 2.5f}, {10, 5}, {15, 5}, {20, 5}, {40, 5}};
    for (auto& c : line) EXPECT_FLOAT_EQ(profile_value(c.t), c.h) << c.t;
    EXPECT_FLOAT_EQ(profile_slope(0), 0.5f);
    EXPECT_FLOAT_EQ(profile_slope(2), 0);

    make(0, 0, 100, 0, {{0, 0, SEGMENT_CURVE}, {10, 10, SEGMENT_CURVE}, {20, 0, SEGMENT_CURVE}});
    EXPECT_FLOAT_EQ(profile_slope(0), 1);
    EXPECT_FLOAT_EQ(profile_slope(1), 0);
    EXPECT_FLOAT_EQ(profile_slope(2), -1);
    EXPECT_FLOAT_EQ(profile_value(5), 6.25f);
    EXPECT_FLOAT_EQ(profile_segment_value(0, 0.5f), 6.25f);
    EXPECT_FLOAT_EQ(profile_segment_value(2, 0.5f), 0) << "past the last segment: the last height";

    // A Curve next to a Line takes the Line's slope.
    make(0, 0, 100, 0, {{0, 0, SEGMENT_LINE}, {10, 10, SEGMENT_CURVE}, {20, 0, SEGMENT_LINE}});
    EXPECT_FLOAT_EQ(profile_slope(1), 1);
    // Two points at one distance divide by nothing.
    make(0, 0, 100, 0, {{0, 0, SEGMENT_CURVE}, {0, 4, SEGMENT_CURVE}, {10, 4, SEGMENT_LINE}});
    for (int k = 0; k < 3; k++) EXPECT_TRUE(isfinite(profile_slope(k)));
    for (float t : {-1.f, 0.f, 0.5f, 5.f, 11.f}) EXPECT_TRUE(isfinite(profile_value(t))) << t;
}

TEST_F(Gradients, LinearAndRadialHeights) {
    make(100, 100, 200, 100, {{0, 0, SEGMENT_LINE}, {100, 10, SEGMENT_LINE}});
    for (float z : {0.f, 80.f, 100.f, 400.f}) EXPECT_FLOAT_EQ(linear_gradient_height(150, z), 5) << z;
    EXPECT_FLOAT_EQ(linear_gradient_height(50, 100), 0);
    EXPECT_FLOAT_EQ(linear_gradient_height(250, 130), 10);
    // Radial: distance from the start ahead of it, from the line behind it.
    EXPECT_FLOAT_EQ(radial_gradient_height(95, 103), profile_value(3));
    EXPECT_FLOAT_EQ(radial_gradient_height(130, 140), profile_value(50));
    // A gradient of no length: no linear height, the radial one all round.
    make(100, 100, 100, 100, {{0, 0, SEGMENT_LINE}, {100, 10, SEGMENT_LINE}});
    EXPECT_EQ(linear_gradient_height(150, 100), 0);
    EXPECT_FLOAT_EQ(radial_gradient_height(100, 50), 5);
    EXPECT_FLOAT_EQ(radial_gradient_height(70, 140), 5);
    // Without a selection every height is 0.
    editor_state.selected_gradient = -1;
    EXPECT_EQ(linear_gradient_height(150, 100), 0);
    EXPECT_EQ(radial_gradient_height(150, 100), 0);
    EXPECT_EQ(profile_value(10), 0);
}

TEST_F(Gradients, CoarseStrokeHeights) {
    Terrain* t = &terrain_store;
    int s = t->grid_size, n = t->level;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) editor_state.stroke_heights[j * s + i] = (float)(i * 3 + j * 7 % 5 + (i * j) % 11);
    // At the finest level each sample reads itself.
    for (int k = 0; k < 200; k++) {
        int i = (k * 37) % s, j = (k * 101) % s;
        EXPECT_EQ(stroke_height_coarse(t, n, i, j), editor_state.stroke_heights[j * s + i]);
        EXPECT_EQ(stroke_height_coarse_at(t, n, i * t->cell_size, j * t->cell_size),
                  editor_state.stroke_heights[j * s + i]);
    }
    // Coarser levels pass through the coarse grid's own samples and
    // interpolate a plane exactly.
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) editor_state.stroke_heights[j * s + i] = 2.0f * i - 0.5f * j;
    for (int k = n - 3; k <= n; k++)
        for (int q = 0; q < 50; q++) {
            int i = (q * 29) % (s - 8), j = (q * 53) % (s - 8);
            EXPECT_NEAR(stroke_height_coarse(t, k, i, j), 2.0f * i - 0.5f * j, 1e-3) << k;
        }
    // Outside the field the edge samples read on.
    EXPECT_TRUE(isfinite(stroke_height_coarse_at(t, n, -1e30f, 1e30f)));
    EXPECT_EQ(stroke_height_coarse_at(t, n, -50, 0), editor_state.stroke_heights[0]);
}

TEST_F(Gradients, PressesInTheProfileGraph) {
    zoom_option.value = 3;   // V = 64: pick radius 0.5
    Gradient* g = make(240, 260, 300, 260, {{0, 0, SEGMENT_CURVE}, {20, 4, SEGMENT_LINE}, {40, 0, SEGMENT_LINE}});
    editor_state.selected_point = -1;
    struct Case {
        float x, z;
        int points, selected, type;
        const char* what;
    } cases[] = {
        {260, 256, 3, 1, SEGMENT_LINE, "on point 1 at (x0 + 20, z0 - 4)"},
        {250, 250, 4, 1, SEGMENT_CURVE, "between points 0 and 1: inserted with the first point's type"},
        {260, 200, 4, -1, 0, "exactly at point distance 20 but far above: no insert, not picked"},
        {230, 260, 4, -1, 0, "before the graph: nothing"},
    };
    for (const Case& c : cases) {
        editor_state.selected_point = -1;
        point_at(c.x, c.z);
        press_gradient_point();
        EXPECT_EQ(g->points.count, c.points) << c.what;
        EXPECT_EQ(g->types.count, c.points) << c.what;
        EXPECT_EQ(editor_state.selected_point, c.selected) << c.what;
        if (c.selected >= 0) {
            EXPECT_EQ(segment_type_option.selected, c.type) << c.what;
        }
    }
    auto* p = grow_array_items<ProfilePoint>(&g->points);
    EXPECT_NEAR(p[1].distance, 10, 0.1);
    EXPECT_NEAR(p[1].height, 10, 0.1);
    for (int k = 1; k < g->points.count; k++) EXPECT_LT(p[k - 1].distance, p[k].distance);
}

}  // namespace
