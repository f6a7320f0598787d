// The gate, statue, billboard and gradient tools: what a press picks, what
// the held button does to it each tick, the statue and billboard keys, and
// the refusals on a locked terrain.
#include <math.h>

#include "tests/editor/editor_track.h"
#include "tests/editor/object_bench.h"

using namespace editor_fixture;

namespace {

constexpr float TWO_PI = 6.28318530717959f;

Statue& statue(int i) { return *grow_array_item<Statue>(&track_statues, i); }
Billboard& billboard(int i) { return *grow_array_item<Billboard>(&track_billboards, i); }

class ObjectTools : public ObjectBench {};

TEST_F(ObjectTrack, AGatePressPicksCentreBeforeHandleAndLowerIndexFirst) {
    // Gate 0 at (200, 200) faces +x, radius 20: its handle (220, 200) is
    // gate 1's centre; gate 1 faces +z; gates 2 (+z) and 3 (+x) share the
    // centre (300, 300); gate 4 has no direction.
    ASSERT_EQ(checkpoint_count, 5);
    editor_state.mode = MODE_TIMING_GATE;
    struct Case { float x, z; int gate, kind; } cases[] = {
        {200, 200, 0, 1},       // centre
        {220, 200, 0, 2},       // gate 0's handle over gate 1's centre: the lower index
        {220, 220, 1, 2},       // gate 1's handle
        {210, 205, 0, 0},       // inside gate 0 on its direction's side
        {185, 195, -1, 0},      // behind gate 0, outside gate 1's front
        {300, 300, 2, 1},       // a shared centre: the lower index
        {305, 305, 2, 0},       // in front of both
        {310, 295, 3, 0},       // behind gate 2, in front of gate 3
        {350, 250, 4, 1},       // a gate without a direction still moves
        {370, 250, -1, 0},      // ... but has no handle
    };
    for (const Case& c : cases) {
        point_at(c.x, c.z);
        key(KEY_CURSOR_LEFT);
        EXPECT_EQ(editor_state.selected_gate, c.gate) << c.x << "," << c.z;
        EXPECT_EQ(editor_state.drag_kind, c.kind) << c.x << "," << c.z;
    }
}

TEST_F(ObjectTools, GateDragsMoveToTheGroundTurnByTheHandleAndRefuseWhenLocked) {
    gates[0] = {200, 5, 200, 1, 0, 0, 20, 0};
    checkpoint_count = 1;
    editor_state.mode = MODE_TIMING_GATE;
    float p[2];
    point_at(200, 200);
    press(KEY_CURSOR_LEFT);
    cursor(230, 240, p);
    ticks(2);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(gates[0].x, p[0]);
    EXPECT_EQ(gates[0].y, 0);
    EXPECT_EQ(gates[0].z, p[1]);
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED | TERRAIN_UNSAVED);

    // Turn by the handle to a point 10 ft below the centre.
    point_at(gates[0].x + 20, gates[0].z);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.drag_kind, 2);
    cursor(gates[0].x, gates[0].z + 10, p);
    ticks(1);
    EXPECT_NEAR(gates[0].radius, hypotf(p[0] - gates[0].x, p[1] - gates[0].z), 1e-4);
    EXPECT_EQ(gates[0].nx, p[0] - gates[0].x);
    EXPECT_EQ(gates[0].nz, p[1] - gates[0].z);
    // Onto the centre: the gate keeps a side and a handle.
    TimingGate before = gates[0];
    mouse_world(p);
    gates[0].x = p[0], gates[0].z = p[1];
    before.x = p[0], before.z = p[1];
    ticks(1);
    EXPECT_EQ(gates[0].nx, before.nx);
    EXPECT_EQ(gates[0].radius, before.radius);
    release(KEY_CURSOR_LEFT);

    terrain_store.locked = 1;
    before = gates[0];
    point_at(gates[0].x, gates[0].z);
    press(KEY_CURSOR_LEFT);
    point_at(100, 100);
    ticks(3);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(gates[0].x, before.x);
    EXPECT_EQ(gates[0].z, before.z);
}

TEST_F(ObjectTools, InterpolationSpreadsLikeStatuesToThirdsOnTheGround) {
    editor_state.mode = MODE_STATUES;
    float offsets[5] = {0, 1, 2, 3, 0.5f};
    for (int i = 0; i < 5; i++) add_statue(100 + 7 * i * i, offsets[i], 150 + i, 0.3f * i, nullptr, nullptr, nullptr);
    statue(0).texture = 7;                  // statue 0 differs: it is before the selection
    editor_state.selected_statue = 1;
    Statue a = statue(1), b = statue(4);
    key('i');
    for (int i = 2; i <= 3; i++) {
        float f = (i - 1) / 3.0f;
        EXPECT_FLOAT_EQ(statue(i).x, a.x + (b.x - a.x) * f) << i;
        EXPECT_FLOAT_EQ(statue(i).z, a.z + (b.z - a.z) * f) << i;
        EXPECT_FLOAT_EQ(statue(i).y, 10 + offsets[i]) << i;
        EXPECT_FLOAT_EQ(statue(i).angle, 0.3f * i) << i;
    }
    EXPECT_EQ(statue(4).x, b.x);

    // At count - 2 nothing moves; a different statue after the selection refuses.
    Statue three = statue(3);
    editor_state.selected_statue = 3;
    statue(3).x = 1;
    key('i');
    EXPECT_EQ(statue(3).x, 1);
    statue(3) = three;
    statue(3).texture = 9;
    editor_state.selected_statue = 1;
    statue(2).x = 1;
    key('i');
    EXPECT_EQ(statue(2).x, 1);
    EXPECT_STREQ(editor_state.status_text, "Bad match for interpolate!");
}

TEST_F(ObjectTools, StatueKeysDeleteFileStatuesOnlyCopyAndRefuseWhenLocked) {
    editor_state.mode = MODE_STATUES;
    add_statue(200, 0, 200, 0, nullptr, nullptr, nullptr);     // a starting-gate statue
    add_statue(300, 0, 300, 0, nullptr, nullptr, nullptr);
    first_file_statue = 1;
    point_at(200, 200);
    key('x');
    EXPECT_EQ(track_statues.count, 2);
    point_at(300, 300);
    key(127);
    ASSERT_EQ(track_statues.count, 1);
    EXPECT_EQ(statue(0).x, 200);

    editor_state.selected_statue = 0;
    statue(0).angle = -7;
    statue(0).y_offset = 2;
    float p[2];
    cursor(250, 260, p);
    key('d');
    ASSERT_EQ(track_statues.count, 2);
    EXPECT_EQ(statue(1).x, p[0]);
    EXPECT_EQ(statue(1).angle, -7);
    EXPECT_FLOAT_EQ(statue(1).y, 12);
    EXPECT_EQ(editor_state.selected_statue, 0);

    terrain_store.locked = 1;
    key('d');
    point_at(250, 260);
    key('x');
    EXPECT_EQ(track_statues.count, 2);
}

TEST_F(ObjectTrack, StatueTurnsKeepTheirAngleClass) {
    // The last three statues: fixed (4), turning (1) and upright (-7).
    editor_state.mode = MODE_STATUES;
    for (int k = 0; k < 3; k++) {
        int i = track_statues.count - 3 + k;
        const Statue s = statue(i);
        ASSERT_EQ(s.angle, ANGLE_CLASSES[k]) << i;
        bool turns = k > 0, upright = k == 2;
        float reach = 4 * symbol_unit();
        point_at(s.x - sinf(s.angle) * reach, s.z - cosf(s.angle) * reach);
        press(KEY_CURSOR_LEFT);
        ASSERT_EQ(editor_state.selected_statue, i);
        ASSERT_EQ(editor_state.drag_kind, 2) << s.angle;
        point_at(s.x + 30, s.z);     // the statue then faces -x
        float p[2];
        mouse_world(p);
        ticks(1);
        release(KEY_CURSOR_LEFT);
        float a = statue(i).angle;
        if (!turns) {
            EXPECT_EQ(a, s.angle);
            continue;
        }
        float want = atan2f(s.x - p[0], s.z - p[1]);
        EXPECT_NEAR(upright ? a + 2 * TWO_PI : a, want, 1e-5) << s.angle;
        EXPECT_EQ(upright, a <= -TWO_PI) << s.angle;
        EXPECT_GE(a + (upright ? 2 * TWO_PI : 0), -3.1416f);
    }
}

TEST_F(ObjectTools, BillboardsCopyTheSelectionAndLayARowWithoutStacking) {
    editor_state.mode = MODE_BILLBOARDS;
    // Billboard 0 is the particle pool's; the file's begin at 1.
    add_billboard(50, 1, 50, 2, 1, nullptr);
    billboard(0).r = 10, billboard(0).g = 20, billboard(0).b = 30;
    first_file_billboard = 1;
    add_billboard(300, 0, 300, 4, 1, nullptr);    // 4 ft wide

    // A press on empty ground right after loading copies billboard 0.
    float p[2];
    cursor(100, 100, p);
    press(KEY_CURSOR_LEFT);
    release(KEY_CURSOR_LEFT);
    ASSERT_EQ(track_billboards.count, 3);
    EXPECT_EQ(billboard(2).x, p[0]);
    EXPECT_EQ(billboard(2).r, 10);
    EXPECT_EQ(billboard(2).b, 30);
    EXPECT_EQ(editor_state.placed_billboard, 2);

    // Select billboard 1 and drag a row through it: copies 4 ft apart,
    // none within a width of billboard 1.
    point_at(300, 300);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.selected_billboard, 1);
    point_at(280, 300);
    release(KEY_CURSOR_LEFT);
    press(KEY_CURSOR_LEFT);
    for (float x = 280; x <= 320; x += 0.5f) {
        point_at(x, 300);
        ticks(1);
    }
    release(KEY_CURSOR_LEFT);
    int row = track_billboards.count - 3;
    EXPECT_GE(row, 8);
    for (int i = 3; i < track_billboards.count; i++) {
        EXPECT_GE(fabsf(billboard(i).x - 300), 4 - 0.4f) << i;
        for (int j = 3; j < i; j++) EXPECT_GE(fabsf(billboard(i).x - billboard(j).x), 4 - 0.4f) << i << "," << j;
    }
    EXPECT_EQ(billboard_order.count, 2 * track_billboards.count);

    // Deleting: the pool's billboard stays, a file billboard goes with
    // its two order entries.
    int count = track_billboards.count;
    point_at(50, 50);
    key('x');
    EXPECT_EQ(track_billboards.count, count);
    point_at(300, 300);
    key(127);
    EXPECT_EQ(track_billboards.count, count - 1);
    EXPECT_EQ(billboard_order.count, 2 * track_billboards.count);
}

TEST_F(ObjectTrack, StackedBillboardsAreSteppedThroughByRepeatedPresses) {
    // The last three billboards stand on one spot.
    editor_state.mode = MODE_BILLBOARDS;
    int n = track_billboards.count;
    point_at(billboard(n - 1).x, billboard(n - 1).z);
    int seen[4];
    for (int& s : seen) {
        key(KEY_CURSOR_LEFT);
        s = editor_state.selected_billboard;
    }
    EXPECT_EQ(seen[0], n - 3);
    EXPECT_EQ(seen[1], n - 2);
    EXPECT_EQ(seen[2], n - 1);
    EXPECT_EQ(seen[3], n - 3);
    EXPECT_EQ(track_billboards.count, n);
}

// A gradient from (100, 200) to (150, 200) with a flat or a shaped profile.
Gradient* add_test_gradient(bool shaped) {
    EditorState& e = editor_state;
    Gradient g = {100, 200, 150, 200, {}, {}};
    grow_array_init(&g.points, sizeof(ProfilePoint));
    grow_array_init(&g.types, sizeof(uint8_t));
    e.selected_gradient = grow_array_append(&e.gradients, &g);
    Gradient* r = selected_gradient_record();
    append_profile_point(r, 0, 0, SEGMENT_LINE);
    if (shaped) append_profile_point(r, 25, 4, SEGMENT_CURVE);
    append_profile_point(r, 50, 0, SEGMENT_LINE);
    return r;
}

TEST_F(ObjectTools, GradientPlacementDragsEndsAndReLaysAFlatProfile) {
    editor_state.mode = MODE_GRADIENT_PLACEMENT;
    Gradient* g = add_test_gradient(false);
    point_at(150, 200);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.drag_kind, 2);
    float p[2];
    cursor(180, 200, p);
    ticks(2);
    release(KEY_CURSOR_LEFT);
    g = selected_gradient_record();
    EXPECT_EQ(g->x1, p[0]);
    ASSERT_EQ(g->points.count, 2);
    const ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
    EXPECT_EQ(pts[0].distance, 0);
    EXPECT_NEAR(pts[1].distance, p[0] - 100, 1e-3);
    EXPECT_EQ(pts[1].height, 0);
}

TEST_F(ObjectTools, AShapedGradientTurnsWithItsProfileLengthAndMovesWhole) {
    editor_state.mode = MODE_GRADIENT_PLACEMENT;
    add_test_gradient(true);
    point_at(150, 200);
    press(KEY_CURSOR_LEFT);
    float p[2];
    cursor(100, 300, p);
    ticks(1);
    Gradient* g = selected_gradient_record();
    EXPECT_NEAR(hypotf(g->x1 - 100, g->z1 - 200), 50, 1e-3);
    EXPECT_NEAR(atan2f(g->x1 - 100, g->z1 - 200), atan2f(p[0] - 100, p[1] - 200), 1e-5);
    // Onto the start point the end point stays where it was.
    float x1 = g->x1, z1 = g->z1;
    g->x0 = p[0], g->z0 = p[1];
    ticks(1);
    EXPECT_EQ(g->x1, x1);
    EXPECT_EQ(g->z1, z1);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(g->points.count, 3);

    // The start point carries the whole gradient.
    g->x0 = 100, g->z0 = 200, g->x1 = 150, g->z1 = 200;
    point_at(100, 200);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.drag_kind, 1);
    cursor(120, 210, p);
    ticks(1);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(g->x0, p[0]);
    EXPECT_FLOAT_EQ(g->x1, p[0] + 50);
    EXPECT_FLOAT_EQ(g->z1, p[1]);
}

TEST_F(ObjectTools, AProfilePointDraggedOntoItsNeighbourIsDeleted) {
    editor_state.mode = MODE_GRADIENT_EDIT;
    add_test_gradient(true);
    granularity_option.value = 5;
    // The middle point is drawn at (x0 + 25, z0 - 4).
    point_at(125, 196);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.selected_point, 1);
    point_at(131, 190);             // snapped to (30, 10)
    ticks(1);
    Gradient* g = selected_gradient_record();
    const ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
    EXPECT_EQ(pts[1].distance, 30);
    EXPECT_EQ(pts[1].height, 10);
    point_at(149, 200);             // snapped onto the last point's distance 50
    ticks(1);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(g->points.count, 2);
    EXPECT_EQ(g->types.count, 2);
    EXPECT_EQ(editor_state.selected_point, -1);
}

}  // namespace

namespace {

// Every object the tools may touch, and every index they keep, stays sane.
void expect_objects_sane() {
    const EditorState& e = editor_state;
    for (int i = 0; i < track_statues.count; i++) {
        const Statue& s = statue(i);
        ASSERT_TRUE(isfinite(s.x) && isfinite(s.y) && isfinite(s.z) && isfinite(s.angle)) << i;
    }
    for (int i = 0; i < track_billboards.count; i++) ASSERT_TRUE(isfinite(billboard(i).x) && isfinite(billboard(i).z));
    for (int i = 0; i < checkpoint_count; i++) {
        const TimingGate& g = track_checkpoints[i];
        ASSERT_TRUE(isfinite(g.x) && isfinite(g.z) && isfinite(g.nx) && isfinite(g.nz) && isfinite(g.radius)) << i;
    }
    const Terrain& t = terrain_store;
    for (int i = 0; i < t.decal_list.count; i++) {
        const Decal* d = grow_array_item<Decal>(&t.decal_list, i);
        ASSERT_TRUE(isfinite(d->x) && isfinite(d->z) && isfinite(d->angle)) << i;
    }
    ASSERT_GE(e.current_decal, -1);
    ASSERT_LT(e.current_decal, t.decal_list.count > 0 ? t.decal_list.count : 1);
    ASSERT_EQ(billboard_order.count, 2 * track_billboards.count);
}

TEST_F(ObjectTools, FarMiceStrayKeysAndUnpairedReleasesLeaveEverythingSane) {
    gates[0] = {200, 0, 200, 0, 0, 0, 20, 0};
    checkpoint_count = 1;
    add_statue(200, 0, 200, 0, nullptr, nullptr, nullptr);
    add_billboard(200, 0, 200, 2, 1, nullptr);
    Decal d = ground_fixture::make_decal(200, 200, 0, 8, 0.5f);
    insert_decal(&terrain_store, 0, &d);
    editor_state.current_decal = 0;
    const int mice[][2] = {{360, 360}, {-100000, 5}, {5, 2000000}, {2000000000, -2000000000}, {0, 0}};
    const int modes[] = {MODE_GRADIENT_PLACEMENT, MODE_GRADIENT_EDIT, MODE_TIMING_GATE, MODE_BILLBOARDS,
                         MODE_STATUES, MODE_DECALS};
    for (int mode : modes)
        for (const auto& m : mice) {
            editor_state.mode = mode;
            mouse_pos[0] = m[0], mouse_pos[1] = m[1];
            release(KEY_CURSOR_LEFT);           // a release without a press
            press(KEY_CURSOR_LEFT);
            ticks(3);
            for (int code : {(int)'d', (int)'i', (int)'x', (int)'X', (int)'m', (int)'M', (int)'{', (int)'}', 127, 255})
                key(code);
            mouse_pos[0] = 360 - m[1] % 500, mouse_pos[1] = 360;
            ticks(2);
            release(KEY_CURSOR_LEFT);
            expect_objects_sane();
            if (HasFatalFailure()) FAIL() << "mode " << mode << " mouse " << m[0] << "," << m[1];
        }
}

TEST_F(ObjectTools, OnALockedTerrainBillboardsAndDecalsStillChange) {
    terrain_store.locked = 1;
    add_billboard(50, 0, 50, 2, 1, nullptr);
    Decal d = ground_fixture::make_decal(200, 200, 0, 8, 0.5f);
    insert_decal(&terrain_store, 0, &d);
    editor_state.current_decal = 0;
    editor_state.mode = MODE_BILLBOARDS;
    stroke(100, 100, 0);
    EXPECT_EQ(track_billboards.count, 2);
    editor_state.mode = MODE_DECALS;
    stroke(300, 300, 0);
    EXPECT_EQ(terrain_store.decal_list.count, 2);
}

}  // namespace
