// The held height tools and the undo ring: what one stroke of each brush
// does to the samples, pacing, the write test, SubMode, Snap, and undoing
// strokes through a full ring.
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "tests/editor/editor_fixture.h"

using namespace editor_fixture;

namespace {

// Drives the height brushes as a user would, through key presses, mouse positions and ticks, and
// then reads the shared terrain_store and editor_state. Brushes adds small helpers to the terrain
// fixture, and UndoRing swaps in a terrain with a normal map to compare whole states. A stroke
// works from the heights held at its start, so a test that writes samples directly sets
// snapshot_pending before the next press. Expected values are worked out by hand from a 10 ft
// field with 2 ft between samples.
constexpr float CX = 256, CZ = 256;   // the view's centre: sample (128, 128)
constexpr int CI = 128;

class Brushes : public MemoryTerrain {
protected:
    void mode(int m) { editor_state.mode = m; }
    // Applications k = 1, 2, ... of a held button come on ticks 1, 33, 65, ...
    static int ticks_for(int applications) { return (applications - 1) * BRUSH_PACE_TICKS + 1; }
    // Gives the selected gradient the same height at both ends of its 120 ft line, so the expected
    // result does not depend on where along the profile a sample falls.
    void flat_gradient(float height) {
        new_gradient();
        Gradient* g = selected_gradient_record();
        g->x0 = 200, g->z0 = CZ, g->x1 = 320, g->z1 = CZ;
        clear_profile(g);
        append_profile_point(g, 0, height, SEGMENT_LINE);
        append_profile_point(g, 120, height, SEGMENT_LINE);
    }
    std::vector<float> heights() const {
        const Terrain* t = &terrain_store;
        return std::vector<float>(t->heights, t->heights + (size_t)t->grid_size * t->grid_size);
    }
};

TEST_F(Brushes, RaiseHeldStillAddsOneStrengthPerStroke) {
    strength_option.value = 0;
    mode(MODE_RAISE);
    // With a pace of 32 ticks the applications fall on ticks 1, 33, 65 and 97. Strength 0 is worth
    // 1 ft, and the centre still ends at 11, not 14.
    stroke(CX, CZ, 128);   // one second: four applications
    EXPECT_EQ(height_at(CI, CI), 11) << "later dabs of a stroke cannot exceed the first";
    EXPECT_EQ(height_at(CI + 3, CI), 11) << "inside the inner radius (11.4 ft)";
    // Nine samples are 18 ft, between the inner radius of 11.4 ft and the outer one of 22.8 ft, so
    // the rise is a fraction of a foot.
    EXPECT_LT(height_at(CI + 9, CI), 11);
    EXPECT_GT(height_at(CI + 9, CI), 10);
    EXPECT_EQ(height_at(CI + 12, CI), 10) << "outside the radius (22.8 ft)";
    stroke(CX, CZ, 1);
    EXPECT_EQ(height_at(CI, CI), 12) << "the press snapshot refreshes the stroke start";
    EXPECT_EQ(editor_state.status_text, std::string("OK"));
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED | TERRAIN_UNSAVED);
    EXPECT_FLOAT_EQ(terrain_store.max_height, 12);
    // A weaker dab later in the stroke keeps what the first raised: samples
    // only move away from their stroke-start height.
    point_at(CX, CZ);
    press(KEY_CURSOR_LEFT);
    ticks(1);
    // Focus 0 removes the flat inner part, so the second dab would give the sample 6 ft out less
    // than the full foot. It must still stand at 13 afterwards.
    focus_option.value = 0;
    ticks(BRUSH_PACE_TICKS);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(height_at(CI, CI), 13);
    EXPECT_EQ(height_at(CI + 3, CI), 13);
}

// Each application moves a sample by 2^strength of the gap measured at the stroke start, and stops
// at the profile. At strength -1 the height goes 10, 15, 20; taking half of the remaining gap each
// time would only reach 17.5. At -5 it takes 32 steps of 1/32, and at 2 the fraction of 4 is held
// to the full gap.
TEST_F(Brushes, GradientPaintApproachesTheProfileByTheStrengthFraction) {
    flat_gradient(20);
    struct Case {
        double strength;
        int applications;
    } cases[] = {{0, 1}, {2, 1}, {-1, 2}, {-5, 32}};
    for (const Case& c : cases) {
        for (size_t k = 0; k < (size_t)terrain_store.grid_size * terrain_store.grid_size; k++)
            terrain_store.heights[k] = 10;
        strength_option.value = c.strength;
        mode(MODE_GRADIENT_LINEAR_PAINT);
        point_at(CX, CZ);
        press(KEY_CURSOR_LEFT);
        // Stops one application short of the target. For 32 applications this runs ticks_for(31) =
        // 961 ticks; a single-application case runs its one tick here.
        ticks(ticks_for(c.applications - 1 > 0 ? c.applications - 1 : 1));
        if (c.applications > 1) {
            EXPECT_LT(height_at(CI, CI), 20) << c.strength;
        }
        // Runs only the ticks still owed: 993 - 961 = 32 for the last case. A single-application
        // case gets one extra tick, too early for a second application.
        ticks(ticks_for(c.applications) - (c.applications > 1 ? ticks_for(c.applications - 1) : 0));
        EXPECT_FLOAT_EQ(height_at(CI, CI), 20) << c.strength;
        EXPECT_EQ(editor_state.status_text, std::string("Update needed!"));
        release(KEY_CURSOR_LEFT);
    }
}

TEST_F(Brushes, ModesSubModesAndFocus) {
    struct Case {
        int mode, submode;
        double focus;
        bool gradient;
        float centre, inside, rim;   // at sample offsets 0, 5 and 10; inside -1: falling off
        const char* what;
    } cases[] = {
        {MODE_RAISE, SUBMODE_ASSIGN, 1, false, 18, 18, 18, "a hard disc"},
        {MODE_RAISE, SUBMODE_ASSIGN, 0, false, 18, -1, -1, "a smooth bump"},
        {MODE_RAISE, SUBMODE_LOWER_ONLY, 0.5, false, 10, 10, 10, "Raise with Lower Only"},
        {MODE_LOWER, SUBMODE_RAISE_ONLY, 0.5, false, 10, 10, 10, "Lower with Raise Only"},
        {MODE_LOWER, SUBMODE_ASSIGN, 1, false, 2, 2, 2, "Lower"},
        {MODE_GRADIENT_LINEAR_PAINT, SUBMODE_ASSIGN, 1, false, 0, 0, 0, "paint without a gradient pulls to 0"},
        {MODE_GRADIENT_RADIAL_PAINT, SUBMODE_ASSIGN, 1, false, 0, 0, 0, "radial paint without a gradient"},
        {MODE_GRADIENT_LINEAR_ADD, SUBMODE_ASSIGN, 1, false, 10, 10, 10, "add without a gradient"},
        {MODE_GRADIENT_RADIAL_ADD, SUBMODE_ASSIGN, 1, true, 15, 15, 15, "radial add of a 5 ft profile"},
    };
    for (const Case& c : cases) {
        // Rebuilds the fixture for each row, so heights, options and gradients from one row cannot
        // leak into the next. The calls stay paired, because the framework's own SetUp comes
        // before the first and its TearDown after the last.
        TearDown();
        SetUp();
        if (c.gradient) flat_gradient(5);
        mode(c.mode);
        submode_option.selected = c.submode;
        focus_option.value = c.focus;
        stroke(CX, CZ, 1);
        // The rows leave the strength at its default, which moves a sample by 8 ft: 10 becomes 18
        // or 2. The radial add stops at 15 because the profile is only 5 ft high.
        EXPECT_FLOAT_EQ(height_at(CI, CI), c.centre) << c.what;
        if (c.inside >= 0) {
            EXPECT_FLOAT_EQ(height_at(CI + 5, CI), c.inside) << c.what;
            // The rim is read along z and the inner point along x, so a brush that is wrong on one
            // axis shows up.
            EXPECT_FLOAT_EQ(height_at(CI, CI + 10), c.rim) << c.what;
        } else {
            EXPECT_GT(height_at(CI + 5, CI), 10) << c.what;
            EXPECT_LT(height_at(CI + 5, CI), height_at(CI + 2, CI)) << c.what;
        }
        // Twelve samples are 24 ft, just outside the 22.8 ft radius, so every row must leave this
        // one at 10.
        EXPECT_FLOAT_EQ(height_at(CI + 12, CI), 10) << c.what;
    }
}

TEST_F(Brushes, SmoothTakesTheDiscMeanAndSmudgeNeedsMotion) {
    // Smooth at Strength 0: the disc is the sample and its two neighbours.
    strength_option.value = 0;
    // A hard disc replaces each sample by the whole mean, with no blending towards the edge, so
    // the expected numbers are plain averages.
    focus_option.value = 1;
    int s = terrain_store.grid_size;
    terrain_store.heights[CI * s + CI] = 40;
    // The 40 was written without a brush, so the stroke-start copy is marked stale; the press then
    // takes it again with the spike included.
    editor_state.snapshot_pending = 1;
    mode(MODE_SMOOTH);
    stroke(CX, CZ, 1);
    // The mean of 10, 40 and 10 is 20. The neighbour along x has the spike in its own three
    // samples too, while the one along z does not and stays at 10.
    EXPECT_FLOAT_EQ(height_at(CI, CI), 20);
    EXPECT_FLOAT_EQ(height_at(CI + 1, CI), 20);
    EXPECT_FLOAT_EQ(height_at(CI, CI + 1), 10);
    // Strength 1: r = 2, 5 + 3 + 3 samples.
    strength_option.value = 1;
    for (int k = 0; k < s * s; k++) terrain_store.heights[k] = 10;
    terrain_store.heights[CI * s + CI] = 120;
    editor_state.snapshot_pending = 1;
    stroke(CX, CZ, 1);
    // Eleven samples, ten of 10 and one of 120, average 220 / 11 = 20. The discs are five wide in
    // their own row and three wide in the rows beside it, so the sample two across and one down
    // misses the spike.
    EXPECT_FLOAT_EQ(height_at(CI, CI), 10 + 110 / 11.0f);
    EXPECT_FLOAT_EQ(height_at(CI, CI + 1), 10 + 110 / 11.0f);
    EXPECT_FLOAT_EQ(height_at(CI + 2, CI + 1), 10);

    // Smudge: a motion under one unit leaves everything.
    for (int k = 0; k < s * s; k++) terrain_store.heights[k] = (float)(k % s);
    editor_state.snapshot_pending = 1;
    mode(MODE_SMUDGE);
    std::vector<float> before = heights();
    point_at(CX, CZ);
    press(KEY_CURSOR_LEFT);
    mouse_pos[0] += 1;   // 0.36 ft at Zoom 1
    ticks(ticks_for(3));
    EXPECT_EQ(heights(), before);
    // The cursor is now 31 pixels, about 11 ft, from the press, well over one unit. The ramp rises
    // along x, so a horizontal drag has to change heights.
    mouse_pos[0] += 30;
    // The three earlier applications ended on tick 65, so 32 more ticks bring exactly the fourth,
    // on tick 97.
    ticks(BRUSH_PACE_TICKS);
    release(KEY_CURSOR_LEFT);
    EXPECT_NE(heights(), before) << "dragging drags material along";
}

// Recomputes the smudge independently: each sample becomes the mean of stroke-start heights read
// at half-cell steps from it back along the trail. The uneven, sloping field makes a wrong
// direction or length give a different mean.
TEST_F(Brushes, SmudgeTakesTheMeanAlongTheTrail) {
    int s = terrain_store.grid_size, n = terrain_store.level;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) terrain_store.heights[j * s + i] = (float)((i * 7 + j * 13) % 11) + 0.1f * i;
    editor_state.snapshot_pending = 1;
    mode(MODE_SMUDGE);
    focus_option.value = 1;
    strength_option.value = 1.5;   // ceil(2 x 2.83) = 6 readings
    point_at(CX + 7, CZ - 4);
    press(KEY_CURSOR_LEFT);
    // The cursor moves after the press but before the first tick, so the first application already
    // sees a motion of about 8 ft.
    point_at(CX, CZ);
    ticks(1);
    // (The stroke-start heights stay until the release.)
    float p[2];
    mouse_world(p);
    float ux = editor_state.smudge_x - p[0], uz = editor_state.smudge_z - p[1];
    float c = terrain_store.cell_size, d = hypotf(ux, uz);
    // After the application the smudge point trails the cursor by one unit, on the side the cursor
    // came from. That leftover offset gives the test its direction.
    ASSERT_NEAR(d, 1, 1e-5);
    for (int di = -5; di <= 5; di += 5)
        for (int dj = -5; dj <= 5; dj += 5) {
            float qx = (CI + di) * c, qz = (CI + dj) * c, sum = 0;
            int count = 0;
            // The trail is 2^1.5 = 2.83 cells, or 5.66 ft. Steps of 1 ft read at 0, 1, 2, 3, 4 and
            // 5.
            for (float a = 0; a < 2.828427f * c; a += c / 2, count++)
                sum += stroke_height_coarse_at(&terrain_store, n, qx + ux / d * a, qz + uz / d * a);
            EXPECT_EQ(count, 6);
            EXPECT_NEAR(height_at(CI + di, CI + dj), sum / count, 1e-4) << di << " " << dj;
        }
    release(KEY_CURSOR_LEFT);
}

TEST_F(Brushes, SnapReplacesACellByTheCoarseSurface) {
    int s = terrain_store.grid_size;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) terrain_store.heights[j * s + i] = (float)((i * 7 + j * 3) % 5);
    editor_state.snapshot_pending = 1;
    mode(MODE_SNAP);
    struct Case {
        double strength;
        // Width of the replaced cell in samples: 2^strength ft over the 2 ft spacing, at least 1.
        // Strength 3 gives 8 / 2 = 4 and strength 5 gives 32 / 2 = 16; strengths 0 and 1 both give
        // 1.
        int block;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {5, 16}};
    for (const Case& c : cases) {
        strength_option.value = c.strength;
        // Taken anew for each case, because the larger blocks change the field that the next case
        // starts from.
        std::vector<float> before = heights();
        stroke(CX + 3, CZ + 3, 1);
        // The cursor at 259 ft lies in the cell that starts at sample 129. Rounding down to a
        // multiple of the block gives 129 for block 1 and 128 for blocks 4 and 16.
        int i0 = (CI + 1) / c.block * c.block, j0 = i0;
        for (int j = j0; j <= j0 + c.block; j++)
            for (int i = i0; i <= i0 + c.block; i++) {
                float a = before[j0 * s + i0], b = before[j0 * s + i0 + c.block];
                float d = before[(j0 + c.block) * s + i0], e = before[(j0 + c.block) * s + i0 + c.block];
                bool corner = (i == i0 || i == i0 + c.block) && (j == j0 || j == j0 + c.block);
                if (corner) {
                    EXPECT_EQ(height_at(i, j), before[j * s + i]);
                }
                // Checks only that a sample lies between the lowest and highest corner, which
                // holds however the coarse cell is interpolated. The 1e-5 allows for rounding.
                float lo = fminf(fminf(a, b), fminf(d, e)), hi = fmaxf(fmaxf(a, b), fmaxf(d, e));
                EXPECT_GE(height_at(i, j), lo - 1e-5) << c.strength;
                EXPECT_LE(height_at(i, j), hi + 1e-5) << c.strength;
            }
        if (c.block == 1) {
            EXPECT_EQ(heights(), before) << "at full resolution nothing changes";
        }
        EXPECT_EQ(height_at(i0 - 1, j0), before[j0 * s + i0 - 1]) << "outside the cell";
    }
    // Snap paces every 16th tick.
    int version = terrain_store.version;
    point_at(CX, CZ);
    press(KEY_CURSOR_LEFT);
    // Applications come on ticks 1, 17 and 33, and each raises the version once. At the 32-tick
    // pace of the other brushes there would be two.
    ticks(33);
    release(KEY_CURSOR_LEFT);
    EXPECT_EQ(terrain_store.version - version, 3);
}

TEST_F(Brushes, LockedTerrainAndMinimisedWindowWriteNothing) {
    mode(MODE_RAISE);
    terrain_store.locked = 1;
    int version = terrain_store.version;
    stroke(CX, CZ, 1);
    EXPECT_EQ(height_at(CI, CI), 10);
    // The version still goes up for a stroke on locked terrain, although no sample changes, so a
    // new version does not prove that heights differ.
    EXPECT_EQ(terrain_store.version, version + 1);
    EXPECT_EQ(editor_state.status_text, std::string("OK"));
    // Unlocked again, so that the window without height is the only thing holding back the next
    // stroke; its 40 ticks would otherwise give two applications.
    terrain_store.locked = 0;
    viewport_size[1] = 0;
    stroke(CX, CZ, 40);
    EXPECT_EQ(terrain_store.version, version + 1) << "no tool runs in a window without height";
    viewport_size[1] = VIEW_PIXELS;
    // Far outside the field the box clamps to its edge.
    radius_option.value = 128;
    zoom_option.value = -3;
    // Coordinates near the limits of a 32-bit int put the brush box far off the field. The check
    // below asks only that all heights stay finite.
    mouse_pos[0] = -2000000000;
    mouse_pos[1] = 2000000000;
    press(KEY_CURSOR_LEFT);
    ticks(1);
    release(KEY_CURSOR_LEFT);
    for (float h : heights()) ASSERT_TRUE(isfinite(h));
}

class UndoRing : public Brushes {
protected:
    // Replaces the inherited setup completely. The normal map has to be in place before
    // editor_init, and it comes from malloc because a later test releases it with free.
    void SetUp() override {
        resolve_menu_keys();
        reset_panel();
        viewport_size[0] = viewport_size[1] = VIEW_PIXELS;
        ASSERT_TRUE(make_terrain(&terrain_store, 7, 2.0f, 10.0f));
        size_t n = (size_t)terrain_store.grid_size * terrain_store.grid_size * 3;
        terrain_store.normal_map = (uint8_t*)malloc(n);
        for (size_t k = 0; k < n; k++) terrain_store.normal_map[k] = (uint8_t)(k * 7);
        terrain_store.per_pixel_lighting = 1;
        editor_init(nullptr, &terrain_store);
        strength_option.value = 2;
    }
    // A copy of all that undo must restore: heights, and three bytes per sample of shading and of
    // normals. Without a normal map the last vector is empty, so states with and without one
    // differ.
    struct State {
        std::vector<float> heights;
        std::vector<uint8_t> shading, normals;
        bool operator==(const State& o) const {
            return heights == o.heights && shading == o.shading && normals == o.normals;
        }
    };
    State state() const {
        const Terrain* t = &terrain_store;
        size_t n = (size_t)t->grid_size * t->grid_size;
        return State{std::vector<float>(t->heights, t->heights + n),
                     std::vector<uint8_t>(t->shading, t->shading + 3 * n),
                     t->normal_map ? std::vector<uint8_t>(t->normal_map, t->normal_map + 3 * n)
                                   : std::vector<uint8_t>()};
    }
};

TEST_F(UndoRing, BackspaceStepsBackThroughTheRing) {
    // Key 8 is Backspace. Before any stroke there is nothing to step back to.
    press(8);
    EXPECT_EQ(editor_state.status_text, std::string("No more undo levels!"));
    std::vector<State> states = {state()};
    // 20 strokes at different places, each in Raise or Smooth.
    for (int k = 0; k < 20; k++) {
        mode(k % 3 ? MODE_RAISE : MODE_SMOOTH);
        stroke(60 + 19.0f * k, 80 + 17.0f * (k % 7), 1);
        states.push_back(state());
    }
    EXPECT_NE(states[19].normals, states[20].normals) << "relighting writes the normal map";
    int version = terrain_store.version;
    // After 20 strokes only the last seven can be undone: the ring has overwritten the older ones,
    // so the walk ends at states[13] and an eighth press changes nothing.
    for (int k = 1; k <= 7; k++) {
        press(8);
        EXPECT_EQ(editor_state.status_text, std::string("Undo!")) << k;
        EXPECT_TRUE(state() == states[20 - k]) << "undo " << k;
        // Undo must also bring the stroke-start copy back, or the next stroke would work from the
        // heights just undone.
        EXPECT_EQ(memcmp(editor_state.stroke_heights, terrain_store.heights,
                         sizeof(float) * terrain_store.grid_size * terrain_store.grid_size), 0);
    }
    EXPECT_EQ(terrain_store.version, version + 7);
    press(8);
    EXPECT_EQ(editor_state.status_text, std::string("No more undo levels!"));
    EXPECT_TRUE(state() == states[13]);
    EXPECT_EQ(terrain_store.dirty & TERRAIN_CHANGED, TERRAIN_CHANGED) << "undo leaves the edit flags";
    // A new stroke after undos replaces the undone states: one undo back.
    mode(MODE_RAISE);
    stroke(300, 300, 1);
    press(8);
    EXPECT_TRUE(state() == states[13]);
}

TEST_F(UndoRing, GradientStrokesAndTilesInTheRing) {
    State loaded = state();
    flat_gradient(30);
    mode(MODE_GRADIENT_LINEAR_PAINT);
    stroke(CX, CZ, 1);
    EXPECT_EQ(editor_state.snapshot_pending, 1) << "gradient strokes stay pending";
    State painted = state();
    terrain_store.tile_map[5] = 1;
    // Undo has to work while the painted state is still only pending, not yet recorded by a later
    // stroke.
    press(8);
    EXPECT_TRUE(state() == loaded);
    EXPECT_FALSE(state() == painted);
    EXPECT_EQ(terrain_store.tile_map[5], 1) << "tiles are not undone";
    // The one entry left is the loaded state itself. It counts as stored but offers no step back,
    // so undoing the two strokes below ends here again.
    EXPECT_EQ(editor_state.undo_count, 1);
    // Two Raise strokes, two undos, then no more.
    mode(MODE_RAISE);
    stroke(100, 100, 1);
    State between = state();
    stroke(300, 300, 1);
    press(8);
    EXPECT_TRUE(state() == between);
    press(8);
    EXPECT_TRUE(state() == loaded);
    press(8);
    EXPECT_EQ(editor_state.status_text, std::string("No more undo levels!"));
}

// Changes written straight into boxes of every shape, down to one sample and
// out to the field's last row and column, each undone bit for bit; with the
// normal map and without it.
TEST_F(UndoRing, EveryBoxComesBackBitForBit) {
    const int last = terrain_store.grid_size - 1;
    // Inclusive sample ranges. There are seven, as many as the ring can undo, so each pass can
    // walk all the way back to its starting state.
    struct Box {
        int i0, j0, i1, j1;
    } boxes[] = {
        {0, 0, 0, 0},          {last, last, last, last}, {0, last, last, last}, {last, 0, last, last},
        {5, 0, 40, 2},         {0, 0, last, last},       {60, 70, 61, 90},
    };
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            // The editor is shut down before the map is freed and started again afterwards, so it
            // is set up for a terrain without normals and the ring starts empty.
            editor_free();
            free(terrain_store.normal_map);
            terrain_store.normal_map = nullptr;
            terrain_store.per_pixel_lighting = 0;
            editor_init(nullptr, &terrain_store);
        }
        std::vector<State> states = {state()};
        uint32_t seed = 1;
        for (const Box& b : boxes) {
            Terrain* t = &terrain_store;
            for (int j = b.j0; j <= b.j1; j++)
                for (int i = b.i0; i <= b.i1; i++) {
                    size_t at = (size_t)j * t->grid_size + i;
                    // A fixed generator, restarted at 1 in each pass, makes failures repeatable;
                    // the unsigned product wraps by definition. Heights run from -30 to about
                    // 35.5.
                    seed = seed * 1103515245u + 12345u;
                    t->heights[at] = (seed >> 16) * 0.001f - 30;
                    for (int c = 0; c < 3; c++) {
                        t->shading[at * 3 + c] = (uint8_t)(seed >> (8 * c));
                        if (t->normal_map) t->normal_map[at * 3 + c] = (uint8_t)(seed >> (8 * c + 4));
                    }
                }
            // The box was written without a brush, so the change is marked pending and recorded by
            // hand, after the write. Each box thus becomes one undo step.
            editor_state.snapshot_pending = 1;
            take_undo_snapshot();
            states.push_back(state());
        }
        for (size_t k = 1; k < states.size(); k++) {
            press(8);
            // With eight states the first undo must give states[6] and the seventh states[0]. A
            // mismatch ends the test, since later steps build on this one.
            ASSERT_TRUE(state() == states[states.size() - 1 - k]) << "pass " << pass << ", undo " << k;
        }
    }
}

}  // namespace
