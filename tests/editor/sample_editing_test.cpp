// A track maker's session on the sample track in a fresh home folder:
// about forty actions through the keys and the panel (every brush, Snap,
// a jump of the sample's edinfo painted, gradients made, copied, set from
// the terrain, painted and flattened, dirt painted into grass, two undos),
// then 's'.  The saved track loads
// again as it was saved, saves again byte for byte, the same session gives
// the same files, and a bike comes to rest on the hill it raised.
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <vector>

#include "editor/editor_hooks.h"
#include "physics/bike_instance.h"
#include "tests/editor/editor_track.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"
#include "tests/support/sample_race.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

using namespace editor_fixture;

namespace {

constexpr float HILL_X = 300, HILL_Z = 1700;        // grass, away from the course
constexpr float UNDONE_X = 1500, UNDONE_Z = 300;

const char* const SAVED_FILES[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap", "statues", "edinfo", "decals"};

class SampleEditing : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override {
        if (!sample_track_present()) GTEST_SKIP() << "no sample track in the data folder";
        resolve_menu_keys();
        reset_panel();
        viewport_size[0] = 1280;
        viewport_size[1] = VIEW_PIXELS;
    }
    void TearDown() override {
        free_track();
        editor_enabled = 0;
        track_folder = nullptr;
    }
    void load_sample(const std::string& user, bool fresh) {
        if (fresh) remove_fixture_tree(user);
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
        reset_file_system_for_tests();
        install_editor_art();
        set_track_events(&editor_track_events);
        free_track();
        editor_enabled = 1;
        track_folder = "sample";
        ASSERT_TRUE(load_track());
        home = user + "/Dirtvale/sample/";
    }
    std::map<std::string, std::string> saved_files() const {
        std::map<std::string, std::string> files;
        for (const char* f : SAVED_FILES) files[f] = read_fixture_file(home + f);
        return files;
    }
    // A click on a panel widget at the panel's top left.
    static void click(WidgetRect* rect) {
        static int row;
        row = (row + 1) % 10;
        *rect = {0, 10 + 30 * row, 200, 30 + 30 * row};
        mouse_pos[0] = 100;
        mouse_pos[1] = 20 + 30 * row;
        press(KEY_CURSOR_LEFT);
        release(KEY_CURSOR_LEFT);
        *rect = {-1, -1, -1, -1};
    }
    static void drag(float x0, float z0, float x1, float z1, int steps) {
        point_at(x0, z0);
        press(KEY_CURSOR_LEFT);
        for (int k = 1; k <= steps; k++) {
            editor_update();
            point_at(x0 + (x1 - x0) * k / steps, z0 + (z1 - z0) * k / steps);
            ticks(BRUSH_PACE_TICKS - 1);
        }
        release(KEY_CURSOR_LEFT);
    }
    static void look_at(float x, float z) {
        editor_state.view_x = x;
        editor_state.view_z = z;
    }
    // The session; the heights before the undone strokes in *before_undone.
    void run_session(std::vector<float>* before_undone) {
        srand(7);
        mouse_pos[0] = 640;
        mouse_pos[1] = 360;
        for (int k = 0; k < 4; k++) press('=');        // Zoom 3: 256 ft tall
        look_at(HILL_X, HILL_Z);
        press(KEY_RIGHT);
        press(KEY_LEFT);
        // A hill with a flat top, three strokes high.
        click(&editor_mode_buttons[MODE_RAISE].rect);
        focus_option.value = 1;
        for (int k = 0; k < 3; k++) stroke(HILL_X, HILL_Z, 1);
        focus_option.value = 0.5;
        click(&editor_mode_buttons[MODE_LOWER].rect);
        drag(HILL_X + 60, HILL_Z + 40, HILL_X + 90, HILL_Z + 60, 3);
        press('1');                                     // Smooth
        drag(HILL_X - 40, HILL_Z + 30, HILL_X + 40, HILL_Z + 30, 2);
        click(&editor_mode_buttons[MODE_SMUDGE].rect);
        drag(HILL_X - 60, HILL_Z - 50, HILL_X - 20, HILL_Z - 50, 4);
        press('2');                                     // Snap
        stroke(HILL_X + 50, HILL_Z - 60, 20);
        // The first of the sample's jumps (selected as a click on it
        // would), painted along its line and around its start.
        const Gradient* jump = grow_array_item<Gradient>(&editor_state.gradients, 0);
        float jump_x = (jump->x0 + jump->x1) / 2, jump_z = (jump->z0 + jump->z1) / 2;
        editor_state.selected_gradient = 0;
        look_at(jump_x, jump_z);
        press('3');
        stroke(jump_x, jump_z, 1);
        press('5');
        stroke(jump->x0 + 20, jump->z0 + 20, 1);
        // Gradients: a new one, a copy beside it, its profile from the
        // ground, painted along and around.
        press('7');
        look_at(HILL_X + 40, HILL_Z - 100);
        click(&new_gradient_button.rect);
        click(&copy_gradient_button.rect);
        press('8');
        click(&set_from_terrain_button.rect);
        press('3');
        drag(HILL_X + 40, HILL_Z - 110, HILL_X + 90, HILL_Z - 110, 2);
        press('4');
        stroke(HILL_X + 60, HILL_Z - 90, 1);
        press('5');
        stroke(HILL_X + 40, HILL_Z - 80, 1);
        press('6');
        stroke(HILL_X + 30, HILL_Z - 120, 1);
        press('7');
        click(&flatten_button.rect);
        press('u');
        // Dirt into the grass around the hill, over the border of the course.
        click(&editor_mode_buttons[MODE_TILEMAP_EDIT].rect);
        tile_option.value = 1;
        drag(HILL_X - 80, HILL_Z, HILL_X + 80, HILL_Z, 5);
        drag(1000, 1000, 1060, 1030, 3);
        // Two strokes taken back again.
        look_at(UNDONE_X, UNDONE_Z);
        click(&editor_mode_buttons[MODE_LOWER].rect);
        const Terrain* t = &terrain_store;
        before_undone->assign(t->heights, t->heights + (size_t)t->grid_size * t->grid_size);
        stroke(UNDONE_X, UNDONE_Z, 1);
        stroke(UNDONE_X + 10, UNDONE_Z, 1);
        press(8);
        press(8);
        press('s');
    }
};

// The sample's edinfo holds a ramp over each of its six jumps: a profile of
// a few points that follows the ground along the gradient and rises well
// above the line between its ends.
TEST_F(SampleEditing, TheJumpsAreGradientsReadyToReshape) {
    load_sample(std::string(DV_TEST_TMP_DIR) + "jumps", true);
    const Terrain* t = &terrain_store;
    ASSERT_EQ(editor_state.gradients.count, 6);
    for (int k = 0; k < editor_state.gradients.count; k++) {
        Gradient* g = grow_array_item<Gradient>(&editor_state.gradients, k);
        float length = gradient_length(g);
        const ProfilePoint* p = grow_array_items<ProfilePoint>(&g->points);
        int n = g->points.count;
        ASSERT_GE(n, 3) << k;
        EXPECT_LT(n, length / t->cell_size / 2) << k << ": thinned";
        EXPECT_EQ(p[0].distance, 0) << k;
        EXPECT_NEAR(p[n - 1].distance, length, 0.01f) << k;
        float rise = 0;     // above the chord of the ends
        for (int i = 0; i < n; i++) {
            float f = p[i].distance / length;
            float ground = height_grid_sample(t, g->x0 + (g->x1 - g->x0) * f, g->z0 + (g->z1 - g->z0) * f);
            EXPECT_NEAR(p[i].height, ground, 0.5f) << k << " point " << i;
            rise = std::max(rise, p[i].height - (p[0].height + (p[n - 1].height - p[0].height) * f));
        }
        EXPECT_GT(rise, 2.0f) << k;
    }
}

TEST_F(SampleEditing, ASessionSavesLoadsAndSavesAgain) {
    std::string user = std::string(DV_TEST_TMP_DIR) + "session";
    load_sample(user, true);
    for (int k = 0; k < track_statues.count; k++) {
        const Statue* s = grow_array_item<Statue>(&track_statues, k);
        ASSERT_GT(hypotf(s->x - HILL_X, s->z - HILL_Z), 150) << "the hill's place is free";
    }
    float ground = height_grid_sample(&terrain_store, HILL_X, HILL_Z);
    const int jumps = editor_state.gradients.count;
    std::vector<float> before_undone;
    run_session(&before_undone);
    ASSERT_EQ(editor_state.status_text, std::string("Saved!"));
    EXPECT_EQ(editor_state.gradients.count, jumps + 2);
    const Terrain* t = &terrain_store;
    size_t samples = (size_t)t->grid_size * t->grid_size;
    std::vector<float> heights(t->heights, t->heights + samples);
    std::vector<uint8_t> shading(t->shading, t->shading + samples * 3);
    std::vector<uint8_t> tiles(t->tile_map, t->tile_map + (1 << (2 * t->level)));
    float step = (t->max_height - t->min_height) / 65535;
    auto first = saved_files();
    // (Decals need their images, which a headless load has not.)
    for (auto& f : first) EXPECT_TRUE(!f.second.empty() || f.first == "decals") << f.first;
    press('s');
    EXPECT_EQ(saved_files(), first) << "two saves without a reload";
    size_t painted = 0;
    for (size_t k = 0; k < tiles.size(); k++) painted += tiles[k] == 1;
    EXPECT_GT(painted, 50u);

    load_sample(user, false);
    ASSERT_EQ((size_t)t->grid_size * t->grid_size, samples);
    for (size_t k = 0; k < samples; k++) ASSERT_NEAR(t->heights[k], heights[k], step * 1.01f) << k;
    EXPECT_EQ(std::vector<uint8_t>(t->shading, t->shading + samples * 3), shading);
    EXPECT_EQ(std::vector<uint8_t>(t->tile_map, t->tile_map + tiles.size()), tiles);
    EXPECT_EQ(editor_state.gradients.count, jumps + 2);
    int ui = (int)(UNDONE_X / t->cell_size), uj = (int)(UNDONE_Z / t->cell_size);
    EXPECT_NEAR(height_at(ui, uj), before_undone[uj * t->grid_size + ui], step * 1.01f) << "undone strokes are absent";
    EXPECT_GT(height_grid_sample(t, HILL_X, HILL_Z), ground + 23);
    press('s');
    EXPECT_EQ(editor_state.status_text, std::string("Saved!"));
    EXPECT_EQ(saved_files(), first) << "the reloaded track saves byte for byte";

    // The same session in another fresh home gives the same files.
    load_sample(user + "-again", true);
    reset_panel();
    run_session(&before_undone);
    EXPECT_EQ(saved_files(), first);

    // The physics rides the saved heights: a bike set on the hill top
    // comes to rest up there.
    load_sample(user, false);
    ride_open_world();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", HILL_X, HILL_Z);
    ride_ticks(bike, ControlInputs{}, 384);
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    EXPECT_GT(p[1], ground + 24) << "on the hill";
    EXPECT_LT(hypotf((float)p[0] - HILL_X, (float)p[2] - HILL_Z), 10);
    EXPECT_LT(ride_speed(bike), 1.0f) << "at rest";
    free_bike(bike);
}

// The sample's last statues are a row of like marker posts: 'i' from the
// first puts every post between evenly on the line to the last, and a 'd'
// copy of a post joins the row's end, so that 'i' then reaches it.
TEST_F(SampleEditing, TheMarkerPostRowEvensOutAndACopyJoinsIt) {
    load_sample(std::string(DV_TEST_TMP_DIR) + "row", true);
    auto st = [](int i) -> Statue& { return *grow_array_item<Statue>(&track_statues, i); };
    int last = track_statues.count - 1, first = last;
    while (first > first_file_statue && st(first - 1).model == st(last).model && st(first - 1).texture == st(last).texture)
        first--;
    ASSERT_GE(last - first, 8);
    editor_state.mode = MODE_STATUES;
    for (int round = 0; round < 2; round++) {
        for (int i = first + 1; i < last; i++) st(i).x += (float)(i % 3) - 1, st(i).z -= (float)(i % 2);
        editor_state.selected_statue = first;
        key('i');
        EXPECT_STRNE(editor_state.status_text, "Bad match for interpolate!");
        const Statue a = st(first), b = st(last);
        for (int i = first + 1; i < last; i++) {
            float f = (float)(i - first) / (last - first);
            EXPECT_NEAR(st(i).x, a.x + (b.x - a.x) * f, 1e-3) << round << " " << i;
            EXPECT_NEAR(st(i).z, a.z + (b.z - a.z) * f, 1e-3) << round << " " << i;
        }
        // A copy of the selected post, one spacing beyond the last.
        float dx = b.x - st(last - 1).x, dz = b.z - st(last - 1).z;
        point_at(b.x + dx, b.z + dz);
        key('d');
        ASSERT_EQ(track_statues.count, last + 2);
        last++;
    }
}

}  // namespace
