// The decal tools: where a stamp goes in the drawing order, the
// orientation rules, the keys that copy, scale, select and delete, the
// drags, and a long random session after whose every step the buckets are
// those a fresh index of the list gives.
#include <math.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "tests/editor/editor_track.h"
#include "tests/editor/object_bench.h"
#include "tests/support/track_fakes.h"

using namespace editor_fixture;
using ground_fixture::make_decal;

namespace {

// Drives the editor's decal tools with simulated mouse and key events and checks the decal list
// they leave behind. The tests share the global terrain_store, editor_state and option widgets:
// decals are put in the list, the options and the current decal set where they matter, the mouse
// placed, and then presses and ticks sent. The mouse has to be placed before the press, because
// the tools act on what lies under it. The buckets hold indexes into the list, so both must change
// together, and the long random test compares them with a rebuilt index after every step.
enum { GROUP_A = 1, GROUP_B = 2 };

// Empties the terrain's decal list and its buckets, keeping their storage.
void empty_decals(Terrain* t) {
    t->decal_list.count = 0;
    // Buckets left filled would go on naming list places that no longer hold a decal.
    for (GrowArray& b : t->decal_buckets) b.count = 0;
}

class DecalTools : public ObjectBench {
protected:
    void SetUp() override {
        ObjectBench::SetUp();
        // Set after the base SetUp, so nothing reset there can undo it. The mode decides which
        // tool receives the strokes and keys.
        editor_state.mode = MODE_DECALS;
    }
    // Appends a decal of texture group g heading `angle`, 8 ft long, 4 wide.
    static int add(float x, float z, int group, float angle = 0) {
        Decal d = make_decal(x, z, angle, 8, 0.5f);
        d.texture = group;
        // Inserting at the present count appends, so the new decal is the last one and its index
        // is count - 1 afterwards. The insert also files it in the buckets.
        insert_decal(&terrain_store, terrain_store.decal_list.count, &d);
        return terrain_store.decal_list.count - 1;
    }
    // Looks the decal up in the live list on each call, so after an insert or a delete the same i
    // may name a different decal.
    static Decal& decal(int i) { return *grow_array_item<Decal>(&terrain_store.decal_list, i); }
    static int count() { return terrain_store.decal_list.count; }
    static std::vector<int> groups() {
        std::vector<int> g;
        for (int i = 0; i < count(); i++) g.push_back(decal(i).texture);
        return g;
    }
};

// The stamp takes the texture of the current decal. Levels 1 and 2 look at the run of neighbours
// sharing that texture: in A A B with decal 0 current, the run is 0 to 1, so level 2 inserts at 2
// and level 1 would insert at 0. Levels 0 and 3 ignore the run and use the end and the start of
// the list.
TEST_F(DecalTools, AStampGoesWhereItsLevelSaysAndBecomesCurrent) {
    struct Case { int level; std::vector<int> list; int current; int want; } cases[] = {
        {2, {GROUP_A, GROUP_A, GROUP_B}, 0, 2},     // Over Current: after the run, before b
        {1, {GROUP_B, GROUP_A, GROUP_A}, 2, 1},     // Under Current: the run's start
        {1, {GROUP_A, GROUP_A, GROUP_B}, 1, 0},     // ... reaching the list's start
        {0, {GROUP_A, GROUP_B, GROUP_A}, 0, 3},     // Top
        {3, {GROUP_A, GROUP_B, GROUP_A}, 2, 0},     // Bottom
    };
    for (const Case& c : cases) {
        empty_decals(&terrain_store);
        for (size_t i = 0; i < c.list.size(); i++) add(50 + 30 * i, 50, c.list[i]);
        decal_level_option.selected = c.level;
        editor_state.current_decal = c.current;
        // Read from the case's list and not from the terrain, since the stroke may shift the
        // decals.
        int group = c.list[c.current];
        // Held for no ticks, so the press alone has to make the stamp.
        stroke(300, 300, 0);
        std::vector<int> want = c.list;
        want.insert(want.begin() + c.want, group);
        EXPECT_EQ(groups(), want) << c.level;
        EXPECT_EQ(editor_state.current_decal, c.want) << c.level;
        // The mouse sits on whole pixels, so the stamp can miss 300 by a fraction of a foot.
        EXPECT_NEAR(decal(c.want).x, 300, 0.2) << c.level;
    }
}

TEST_F(DecalTools, Flow2PaintingChainsDecalsHeadToTail) {
    orientation_option.selected = 3;
    decal_spacing_option.value = 1;
    add(200, 200, GROUP_A, 1.5707963f);
    point_at(180, 200);
    press(KEY_CURSOR_LEFT);
    // Small steps of a quarter foot, each with its own tick, make the tool place decals as the
    // distance builds up and not in one jump.
    for (float x = 180; x > 110; x -= 0.25f) {
        point_at(x, 200);
        ticks(1);
    }
    release(KEY_CURSOR_LEFT);
    // The drag covers 70 ft and the decals are 8 ft long, which leaves room for at least eight
    // with the first included.
    ASSERT_GE(count(), 8);
    // Starts at 2, so the join between the decal added by hand and the first painted one is not
    // checked.
    for (int i = 2; i < count(); i++) {
        const Decal &d = decal(i), &before = decal(i - 1);
        // Half of the 8 ft length is 4. With both decals heading along +x, one at 172 has its head
        // at 176, which is the tail of the one before it at 180.
        float head_x = d.x + d.sin * 4, head_z = d.z + d.cos * 4;
        float tail_x = before.x - before.sin * 4, tail_z = before.z - before.cos * 4;
        EXPECT_NEAR(head_x, tail_x, 0.5) << i;
        EXPECT_NEAR(head_z, tail_z, 0.5) << i;
    }
}

TEST_F(DecalTools, KeyDStepsThreeQuartersOfALengthAndNothingOnTheDecal) {
    add(200, 200, GROUP_A);
    // The copy lands 6 ft away, three quarters of 8, however far the cursor is. With the cursor at
    // 201 it therefore goes past the cursor to about 206.
    for (float far : {300.0f, 201.0f}) {
        // Drops the copy made in the previous pass. The buckets are emptied too and decal 0 filed
        // again, as they would otherwise still name decal 1.
        terrain_store.decal_list.count = 1;
        for (GrowArray& b : terrain_store.decal_buckets) b.count = 0;
        index_decal(&terrain_store, 0);
        editor_state.current_decal = 0;
        float p[2];
        cursor(far, 200, p);
        key('d');
        ASSERT_EQ(count(), 2) << far;
        // The direction is worked out from p, the world point the mouse really stands on after
        // rounding to pixels, and not from the point asked for.
        float reach = hypotf(p[0] - 200, p[1] - 200);
        EXPECT_NEAR(decal(1).x, 200 + (p[0] - 200) / reach * 6, 1e-4) << far;
        EXPECT_NEAR(decal(1).z, 200 + (p[1] - 200) / reach * 6, 1e-4) << far;
        EXPECT_EQ(decal(1).angle, 0) << far;
    }
    float p[2];
    cursor(decal(1).x, decal(1).z, p);
    // Puts the current decal exactly on the cursor's world point. The step then has no direction
    // to go in, so the key must add nothing.
    move_decal(&terrain_store, 1, p[0], p[1], 0, 8, 0.5f);
    key('d');
    EXPECT_EQ(count(), 2);
}

TEST_F(DecalTools, BracesScaleTheSelectionAboutTheCurrentDecalKeepingSizes) {
    add(200, 200, GROUP_A);
    add(210, 200, GROUP_A);
    add(200, 190, GROUP_B);
    editor_state.current_decal = 0;
    point_at(210, 200);
    key('m');
    point_at(200, 190);
    key('m');
    ASSERT_EQ(editor_state.selected_decals.count, 2);
    key('{');
    // One press of the key multiplies the distance from the current decal by 15/16: 10 ft becomes
    // 9.375 ft. Decal 1 lies along x and decal 2 along z, so both axes are covered.
    EXPECT_NEAR(hypotf(decal(1).x - 200, decal(1).z - 200), 9.375f, 1e-4);
    EXPECT_NEAR(hypotf(decal(2).x - 200, decal(2).z - 200), 9.375f, 1e-4);
    EXPECT_EQ(decal(1).size, 8);
    // 'm' again at one of them takes it out of the selection.
    point_at(decal(2).x, decal(2).z);
    key('m');
    EXPECT_EQ(editor_state.selected_decals.count, 1);
}

// The object track's decals: 0 a tread apart, 1 to 3 stacked (tread,
// arrow, tread), 4 a tread and 5 an arrow apart.
TEST_F(ObjectTrack, DeletingRemovesEveryStackedDecalAndPassesTheCurrentOn) {
    // With hide set to 0 the key takes the whole stack 1 to 3; with 1 it takes those with the
    // current decal's texture, here 1 and 3. The current then passes to old decal 4, which has
    // moved to index 1 in the first case and to index 2 in the second.
    const std::string A = "@fixture/tread.png", B = "@fixture/arrow.png";
    struct Case { int hide; int current; std::vector<std::string> left; int new_current; } cases[] = {
        {0, 1, {A, A, B}, 1},               // all three stacked go
        {1, 1, {A, B, A, B}, 2},            // only the alike ones
        {1, -1, {A, A, B, A, A, B}, -1},    // none is alike
    };
    for (const Case& c : cases) {
        // Loaded afresh for each case, since the deletion before it changed the list.
        ASSERT_TRUE(load_editor_track(folder));
        const GrowArray& list = editor_state.terrain->decal_list;
        ASSERT_EQ(list.count, 6);
        editor_state.mode = MODE_DECALS;
        hide_different_option.selected = c.hide;
        editor_state.current_decal = c.current;
        // Decal 5 lies apart from the stack, so it survives. Its index drops with each deletion
        // below it, to 2 in the first case and 3 in the second, and the selection has to follow.
        // The check by z tells whether it still names the same decal.
        int sel = 5;
        grow_array_append(&editor_state.selected_decals, &sel);
        point_at(STACK_X, STACK_Z);
        key('x');
        std::vector<std::string> left;
        for (int i = 0; i < list.count; i++) left.push_back(fake_texture_name(grow_array_item<Decal>(&list, i)->texture));
        EXPECT_EQ(left, c.left) << c.hide << "," << c.current;
        EXPECT_EQ(editor_state.current_decal, c.new_current) << c.hide << "," << c.current;
        for (int j = 0; j < editor_state.selected_decals.count; j++)
            EXPECT_EQ(grow_array_item<Decal>(&list, grow_array_items<int>(&editor_state.selected_decals)[j])->z, 460);
        editor_state.selected_decals.count = 0;
    }
}

TEST_F(DecalTools, DragsMoveAndTurnTheCurrentDecalWithItsSelection) {
    add(200, 200, GROUP_A);
    add(210, 200, GROUP_B);
    editor_state.current_decal = 0;
    point_at(210, 200);
    key('m');
    point_at(200, 200);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.drag_kind, 1);
    float p[2];
    mouse_world(p);
    // Less than 0.001 off the cursor: ignored.
    move_decal(&terrain_store, 0, p[0] + 0.0005f, p[1], 0, 8, 0.5f);
    ticks(1);
    // Compared exactly: the tick must leave the small offset in place and not snap the decal to
    // the cursor.
    EXPECT_EQ(decal(0).x, p[0] + 0.0005f);
    float dx = decal(1).x - decal(0).x, dz = decal(1).z - decal(0).z;
    cursor(250, 220, p);
    ticks(1);
    EXPECT_EQ(decal(0).x, p[0]);
    EXPECT_NEAR(decal(1).x - decal(0).x, dx, 1e-4);
    EXPECT_NEAR(decal(1).z - decal(0).z, dz, 1e-4);
    release(KEY_CURSOR_LEFT);

    // The handle, 4 symbol units behind the decal, turns it; the selected
    // decal keeps its place relative to it.
    float reach = 4 * symbol_unit();
    // The decal has heading 0 and faces +z, so the handle behind it lies at a smaller z.
    point_at(decal(0).x, decal(0).z - reach);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.drag_kind, 2);
    cursor(decal(0).x - 20, decal(0).z, p);
    ticks(1);
    release(KEY_CURSOR_LEFT);
    // The heading points from the cursor to the decal because the handle trails behind. With the
    // cursor 20 ft to the -x side this is atan2(20, 0), about 1.57, so the decal faces +x.
    float a = atan2f(decal(0).x - p[0], decal(0).z - p[1]);
    EXPECT_FLOAT_EQ(decal(0).angle, a);
    EXPECT_NEAR(hypotf(decal(1).x - decal(0).x, decal(1).z - decal(0).z), hypotf(dx, dz), 1e-3);
    EXPECT_NEAR(decal(1).angle, a, 1e-5);
}

TEST_F(DecalTools, ATerrainWithoutADecalListIsLeftAlone) {
    grow_array_free(&terrain_store.decal_list);
    for (GrowArray& a : terrain_store.decal_buckets) grow_array_free(&a);
    for (GrowArray& a : terrain_store.decal_scratch) grow_array_free(&a);
    // Cleared last, so that any bit set below comes from the stroke or the keys.
    terrain_store.dirty = 0;
    stroke(200, 200, 3);
    for (int code : {(int)'d', (int)'x', (int)'X', (int)'m', (int)'M', (int)'{', (int)'}', 127}) key(code);
    EXPECT_EQ(terrain_store.dirty, 0);
    EXPECT_EQ(terrain_store.decal_list.count, 0);
}

// The buckets a fresh index of the same list gives.
void expect_fresh_index(Terrain* fresh) {
    const GrowArray& list = terrain_store.decal_list;
    empty_decals(fresh);
    for (int i = 0; i < list.count; i++) grow_array_append(&fresh->decal_list, grow_array_at(&list, i));
    // Indexed in list order, so the comparison covers the order within each bucket as well as its
    // contents.
    for (int i = 0; i < list.count; i++) index_decal(fresh, i);
    for (int b = 0; b < DECAL_BUCKETS_PER_SIDE * DECAL_BUCKETS_PER_SIDE; b++) {
        const GrowArray &got = terrain_store.decal_buckets[b], &want = fresh->decal_buckets[b];
        ASSERT_EQ(got.count, want.count) << b;
        for (int k = 0; k < got.count; k++)
            ASSERT_EQ(grow_array_items<int>(&got)[k], grow_array_items<int>(&want)[k]) << b;
    }
}

TEST_F(DecalTools, ARandomSessionKeepsBucketsSelectionAndCurrentRight) {
    Terrain fresh = {};
    // Made to the same size as the bench's terrain, so that equal decals fall in equal buckets.
    ASSERT_TRUE(make_terrain(&fresh, 7, 2.0f, 10.0f));
    ground_fixture::give_decal_storage(&fresh);
    for (int i = 0; i < 6; i++) add(230 + 9 * i, 250, i % 2 ? GROUP_A : GROUP_B, 0.5f * i);
    std::mt19937 rng(25);
    // Both generators get a fixed seed, so a failing step number comes up again on the next run.
    srand(25);
    const int codes[] = {'d', 'x', 'X', 'm', 'M', '{', '}', 127};
    for (int step = 0; step < 10000; step++) {
        point_at(200 + (float)(rng() % 1000) / 10, 200 + (float)(rng() % 1000) / 10);
        switch (rng() % 6) {
        case 0: press(KEY_CURSOR_LEFT); break;
        case 1: release(KEY_CURSOR_LEFT); break;
        case 2: ticks(1 + rng() % 4); break;
        case 3: key(codes[rng() % 8]); break;
        case 4:
            decal_level_option.selected = rng() % 4;
            orientation_option.selected = rng() % 5;
            hide_different_option.selected = rng() % 2;
            break;
        default:
            // The radius is widened for one bulk delete and then put back to the panel's default
            // of 64, so later steps run with the usual setting.
            if (count() > 150) {        // keep the list from filling the field
                radius_option.value = 200;
                key('X');
                radius_option.value = 64;
            }
            break;
        }
        expect_fresh_index(&fresh);
        // An ASSERT in the helper leaves the helper alone, so the test has to stop here by itself.
        if (HasFatalFailure()) FAIL() << "step " << step;
        const EditorState& e = editor_state;
        ASSERT_TRUE(e.current_decal >= -1 && e.current_decal < count()) << step;
        const int* s = grow_array_items<int>(&e.selected_decals);
        for (int j = 0; j < e.selected_decals.count; j++) {
            // Selected indexes must be in range, differ from the current decal and not repeat; a
            // repeated index would apply a move or scale twice to one decal.
            ASSERT_TRUE(s[j] >= 0 && s[j] < count() && s[j] != e.current_decal) << step;
            for (int k = 0; k < j; k++) ASSERT_NE(s[j], s[k]) << step;
        }
        for (int i = 0; i < count(); i++)
            ASSERT_TRUE(isfinite(decal(i).x) && isfinite(decal(i).z) && isfinite(decal(i).angle)) << step;
        // Gives the following steps a decal to work on. The checks above have already shown that
        // an empty list comes with an empty selection and no current decal.
        if (count() == 0) add(250, 250, GROUP_A), editor_state.current_decal = 0;
    }
    free_terrain(&fresh);
}

}  // namespace
