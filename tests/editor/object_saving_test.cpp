// Objects edited with the tools on a loaded track: saved and read again
// they are what was edited, a second save changes no byte, and through a
// random run of statue edits the object grid is always what a fresh
// rebuild gives.
#include <math.h>

#include <random>
#include <vector>

#include "editor/object_tools.h"
#include "tests/editor/editor_track.h"
#include "track/object_grid.h"
#include "track/timing_gates.h"

using namespace editor_fixture;

namespace {

// Works the object tools on a track loaded from files, through cursor positions, keys and ticks,
// and checks what saving and loading make of the result. The objects live in global arrays that a
// load replaces, so tests copy them into a Snapshot first and compare afterwards. The fixture
// writes its track to the game folder, while saves are read from the home folder. The last test
// saves nothing: after each random step it compares the object grid with a rebuilt one.
class ObjectSaving : public EditorTrack {
protected:
    // The cursor is placed before the press, as the tool picks what lies under it there. Two ticks
    // then pass with the button down, so the tool sees the new position before the release.
    static void drag(float x0, float z0, float x1, float z1) {
        point_at(x0, z0);
        press(KEY_CURSOR_LEFT);
        point_at(x1, z1);
        ticks(2);
        release(KEY_CURSOR_LEFT);
    }
    std::vector<std::string> object_files() const {
        return {saved("timing_gates"), saved("billboards"), saved("statues")};
    }
};

// Holds copies, so it outlives the arrays it was taken from. Comparing textures and models after a
// reload relies on the same name giving the same handle again.
struct Snapshot {
    std::vector<TimingGate> gates;
    std::vector<Billboard> billboards;
    std::vector<Statue> statues;
};

Snapshot snapshot() {
    Snapshot s;
    s.gates.assign(track_checkpoints, track_checkpoints + checkpoint_count);
    // A billboard whose texture is missing is not written.
    const Billboard* b = grow_array_items<Billboard>(&track_billboards);
    for (int i = first_file_billboard; i < track_billboards.count; i++)
        if (b[i].texture) s.billboards.push_back(b[i]);
    const Statue* st = grow_array_items<Statue>(&track_statues);
    s.statues.assign(st + first_file_statue, st + track_statues.count);
    return s;
}

TEST_F(ObjectSaving, EditedObjectsSaveAndLoadAsEdited) {
    ASSERT_GE(checkpoint_count, 2);
    Snapshot loaded = snapshot();
    editor_state.mode = MODE_TIMING_GATE;
    drag(128, 100, 140.3f, 110.7f);                         // gate 0 moved
    drag(206, 128, 200, 140);                               // gate 1 turned by its handle
    editor_state.mode = MODE_BILLBOARDS;
    int file_billboard = first_file_billboard;
    point_at(120, 80);
    key(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.selected_billboard, file_billboard);
    // The fixture's row gives no colour, so 77 shows that the colour passes to the copy, into the
    // file and back.
    grow_array_item<Billboard>(&track_billboards, file_billboard)->r = 77;
    point_at(220, 60);
    key(KEY_CURSOR_LEFT);                                    // a copy with its colour
    editor_state.mode = MODE_STATUES;
    drag(150, 150, 180, 180);                               // moved
    editor_state.selected_statue = first_file_statue + 2;   // angle -1: turned
    point_at(230, 230);
    press('d');                                             // and copied
    Snapshot edited = snapshot();
    // These checks prove that the edits took hold; without them a round trip of unchanged objects
    // would pass too.
    EXPECT_EQ(edited.statues.size(), loaded.statues.size() + 1);
    EXPECT_EQ(edited.billboards.size(), loaded.billboards.size() + 1);
    EXPECT_NE(edited.gates[0].x, loaded.gates[0].x);
    EXPECT_NE(edited.gates[1].nz, loaded.gates[1].nz);
    press('s');
    ASSERT_STREQ(editor_state.status_text, "Saved!");
    std::vector<std::string> first = object_files();

    // The game folder still holds the unedited rows, so getting the edits back also shows that the
    // load takes the saved copies.
    ASSERT_TRUE(load_editor_track(EDITOR_TRACK));
    Snapshot read = snapshot();
    ASSERT_EQ(read.gates.size(), edited.gates.size());
    for (size_t i = 0; i < read.gates.size(); i++) {
        const TimingGate &a = read.gates[i], &b = edited.gates[i];
        // The first pair is spelled out to give the list its type; the braced ones are converted
        // to it.
        for (auto pair : {std::make_pair(a.x, b.x), {a.z, b.z}, {a.nx, b.nx}, {a.nz, b.nz}, {a.radius, b.radius}})
            EXPECT_NEAR(pair.first, pair.second, 1e-5) << "gate " << i;
    }
    ASSERT_EQ(read.billboards.size(), edited.billboards.size());
    for (size_t i = 0; i < read.billboards.size(); i++) {
        const Billboard &a = read.billboards[i], &b = edited.billboards[i];
        EXPECT_NEAR(a.x, b.x, 1e-5) << "billboard " << i;
        EXPECT_NEAR(a.z, b.z, 1e-5) << "billboard " << i;
        EXPECT_NEAR(a.y_offset, b.y_offset, 1e-5) << "billboard " << i;
        EXPECT_EQ(a.texture, b.texture) << "billboard " << i;
        EXPECT_EQ(a.r, b.r) << "billboard " << i;
    }
    ASSERT_EQ(read.statues.size(), edited.statues.size());
    for (size_t i = 0; i < read.statues.size(); i++) {
        const Statue &a = read.statues[i], &b = edited.statues[i];
        EXPECT_NEAR(a.x, b.x, 1e-5) << "statue " << i;
        EXPECT_NEAR(a.z, b.z, 1e-5) << "statue " << i;
        EXPECT_NEAR(a.angle, b.angle, 1e-5) << "statue " << i;
        EXPECT_EQ(a.model, b.model) << "statue " << i;
    }
    // Numbers pass through text, so a value that changed a little on each trip would creep from
    // save to save; equal bytes rule that out.
    press('s');
    EXPECT_EQ(object_files(), first) << "saving the reloaded track changes no byte";
}

// A locked terrain (as an online race has it) keeps its heights, tiles,
// gates and statues through the tools, while billboards and decals still
// change, and the save writes them.
TEST_F(ObjectSaving, ALockedTerrainSavesTheBillboardsAndDecalsThatStillChange) {
    ASSERT_TRUE(write_fixture_file(roots.game + EDITOR_TRACK + "/decals", "[ 60 60 ] 0 4 0.5 @fixture/dirt.png\n"));
    // The decal's picture as the ground drawing keeps it, by its name: one
    // grey texel.
    static unsigned char texel[4] = {128, 128, 128, 255};
    // Static storage lets both lambdas use texel without a capture and keeps its address valid, by
    // which the name is found again.
    fake_art_services.load_image = [](const char*, unsigned char** image, int* width, int* height) {
        *image = texel;
        *width = *height = 1;
        return 1;
    };
    fake_art_services.image_name = [](const unsigned char* image) {
        return image == texel ? "@fixture/dirt.png" : nullptr;
    };
    ASSERT_TRUE(load_editor_track(EDITOR_TRACK));
    Terrain* t = editor_state.terrain;
    ASSERT_TRUE(t && t->decal_list.data);
    ASSERT_EQ(t->decal_list.count, 1);
    const size_t samples = (size_t)t->grid_size * t->grid_size;
    const std::vector<float> heights(t->heights, t->heights + samples);
    // The tile map has 2^level cells a side: at level 7 that is 1 << 14 = 16384 in all.
    const size_t cells = (size_t)1 << (2 * t->level);
    const std::vector<uint8_t> tiles(t->tile_map, t->tile_map + cells);
    Snapshot loaded = snapshot();
    t->locked = 1;
    for (int mode : {MODE_RAISE, MODE_SNAP, MODE_TILEMAP_EDIT}) {
        editor_state.mode = mode;
        drag(150, 150, 170, 160);
    }
    editor_state.mode = MODE_TIMING_GATE;
    // The same grabs move gate 0 and the first statue in the test above, so staying put here is
    // down to the lock.
    drag(128, 100, 140, 110);
    editor_state.mode = MODE_STATUES;
    drag(150, 150, 180, 180);
    editor_state.mode = MODE_BILLBOARDS;
    point_at(120, 80);
    key(KEY_CURSOR_LEFT);                                    // selected
    point_at(220, 60);
    key(KEY_CURSOR_LEFT);                                    // and copied
    editor_state.mode = MODE_DECALS;
    point_at(100, 100);
    key(KEY_CURSOR_LEFT);
    ASSERT_EQ(t->decal_list.count, 2);
    press('s');
    ASSERT_STREQ(editor_state.status_text, "Saved!");

    ASSERT_TRUE(load_editor_track(EDITOR_TRACK));
    t = editor_state.terrain;
    float change = 0;   // beyond the saved file's rounding
    for (size_t k = 0; k < samples; k++) change = fmaxf(change, fabsf(t->heights[k] - heights[k]));
    EXPECT_LT(change, 0.01f);
    EXPECT_EQ(std::vector<uint8_t>(t->tile_map, t->tile_map + cells), tiles);
    Snapshot read = snapshot();
    ASSERT_EQ(read.gates.size(), loaded.gates.size());
    EXPECT_EQ(read.gates[0].x, loaded.gates[0].x);
    EXPECT_EQ(read.gates[0].z, loaded.gates[0].z);
    ASSERT_EQ(read.statues.size(), loaded.statues.size());
    for (size_t i = 0; i < read.statues.size(); i++) EXPECT_EQ(read.statues[i].x, loaded.statues[i].x) << i;
    ASSERT_EQ(read.billboards.size(), loaded.billboards.size() + 1);
    // The copy was appended, so it is the last; its position came through the screen cursor, which
    // puts x near 220 rather than on it.
    EXPECT_NEAR(read.billboards.back().x, 220, 0.5);
    ASSERT_EQ(t->decal_list.count, 2);
}

// The grid's buckets as they stand.
std::vector<std::vector<int>> grid_contents() {
    // Buckets come out row by row, empty ones included, so equal results mean the same entries in
    // the same order in each bucket.
    std::vector<std::vector<int>> g;
    for (auto& row : object_grid)
        for (GrowArray& b : row) {
            const int* e = grow_array_items<int>(&b);
            g.emplace_back(e, e + b.count);
        }
    return g;
}

TEST_F(ObjectSaving, StatueEditsKeepTheObjectGridAsAFreshRebuild) {
    for (int i = 0; i < 6; i++) add_statue(200 + 10 * i, 0, 220, 0.3f * i, nullptr, nullptr, "@fixture/cone.shp");
    rebuild_object_grid();
    // Makes sure that the grid holds something here, or empty buckets could be compared with empty
    // buckets. The row comes from z, the column from x.
    ASSERT_FALSE(object_grid[object_grid_cell(220, terrain_store.world_size)][object_grid_cell(200, terrain_store.world_size)].count == 0);
    editor_state.mode = MODE_STATUES;
    std::mt19937 rng(13);
    for (int step = 0; step < 2000; step++) {
        float x = 150 + (float)(rng() % 1500) / 10, z = 150 + (float)(rng() % 1500) / 10;
        switch (rng() % 6) {
        case 0:
            // Onto a statue or its handle.
            if (track_statues.count > 0) {
                const Statue* s = grow_array_item<Statue>(&track_statues, (int)(rng() % track_statues.count));
                // Random points would seldom hit a handle, so it is aimed at: 4 symbol units from
                // the statue along (-sin, -cos) of its angle, straight up the view at angle 0.
                float reach = rng() % 2 ? 4 * symbol_unit() : 0;
                x = s->x - sinf(s->angle) * reach, z = s->z - cosf(s->angle) * reach;
            }
            point_at(x, z);
            // Nothing releases the button in this step, so a drag can stay open while later steps
            // press other keys or change the selection.
            press(KEY_CURSOR_LEFT);
            break;
        case 1: point_at(x, z), ticks(1 + rng() % 3); break;
        case 2: release(KEY_CURSOR_LEFT); break;
        case 3: point_at(x, z), press(rng() % 2 ? 'x' : 127); break;
        case 4: point_at(x, z), press(rng() % 4 ? 'd' : 'i'); break;
        // With no statues left, the remainder by a zero count would be undefined, hence the -1 for
        // no selection.
        default: editor_state.selected_statue = track_statues.count ? (int)(rng() % track_statues.count) : -1; break;
        }
        // Taken before the rebuild, which overwrites the grid in place. The next step starts from
        // the fresh grid, so a mismatch belongs to the step just made.
        std::vector<std::vector<int>> now = grid_contents();
        rebuild_object_grid();
        ASSERT_EQ(now, grid_contents()) << "step " << step;
        for (int i = 0; i < track_statues.count; i++) {
            const Statue* s = grow_array_item<Statue>(&track_statues, i);
            ASSERT_TRUE(isfinite(s->x) && isfinite(s->y) && isfinite(s->z) && isfinite(s->angle)) << step;
        }
    }
}

}  // namespace
