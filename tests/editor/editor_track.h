// A small track for the editor's file tests, loaded headless with the
// editor enabled: the level-7 test terrain, three statues of one model, one
// of another (of two parts), one without a model, model names that begin
// with a digit and hold a '-', a statue texture "t/x.ppm" in the home
// folder, billboards with and without a texture name and a short edinfo.
// Models load through the model cache (POV-Ray needs their meshes);
// textures through the fake texture manager, which keeps their names.
#pragma once
#include <string>

#include "editor/editor_hooks.h"
#include "engine/models.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "tests/support/track_fixture.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace editor_fixture {

constexpr const char* EDITOR_TRACK = "edfix";

inline std::string triangle_part(float x) {
    char text[256];
    snprintf(text, sizeof text,
             "8 1 1 1 1 3 1\n%g 0 0 0 0 1 0 0\n%g 0 0 0 0 1 1 0\n%g 1 0 0 0 1 0 1\n0 1 2\n", x, x + 1, x);
    return text;
}

inline bool write_editor_track(const FixtureRoots& roots, const char* track = EDITOR_TRACK) {
    std::string folder = roots.game + track + "/";
    bool ok = true;
    for (auto& f : track_fixture::terrain_files(7)) ok &= write_fixture_file(folder + f.first, f.second);
    for (auto& f : track_fixture::object_files())
        if (f.first == "lighting" || f.first == "timing_gates")
            ok &= write_fixture_file(folder + f.first, f.second);
    for (auto& f : track_fixture::shape_files()) ok &= write_fixture_file(roots.game + f.first, f.second);
    ok &= write_fixture_file(folder + "statues",
                             "[150 0 150] 0.5 @props/9post-a.zm @t/x.ppm null\n"
                             "[160 1 150] 4 @props/9post-a.zm null null\n"
                             "[170 0 150] -1 @props/9post-a.zm @fixture/cone.png null\n"
                             "[300 0 300] 0 @rock-1.zm @fixture/rock.png null\n"
                             "[200 0 200] 0 null @fixture/rock.png null\n");
    ok &= write_fixture_file(folder + "billboards",
                             "[120 2 80] 3 4 @fixture/tree.png\n"
                             "[140 2 80] 3 4 @fixture/missing.png\n"
                             "[130 0 90] 5 1 @fixture/9bush-b.png\n");
    ok &= write_fixture_file(folder + "edinfo",
                             "add_gradient 100.000000 100.000000 200.000000 100.000000\n"
                             "add_point 0 0.000000 0.000000\n"
                             "add_point 1 50.000000 6.000000\n"
                             "add_point 0 100.000000 0.000000\n");
    ok &= write_fixture_file(roots.game + "props/9post-a.zm", "ZM1\n" + triangle_part(0));
    ok &= write_fixture_file(roots.game + "rock-1.zm", "ZM1\n" + triangle_part(0) + triangle_part(5));
    // A plain PPM texture in the home folder.
    ok &= write_fixture_file(roots.user + "t/x.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x80'));
    return ok;
}

// The object tools' track: the editor track with objects that lie on top
// of one another.  Gate 1's centre is gate 0's handle, gates 2 and 3
// share a centre and gate 4 has no direction; the last three statues are alike, one of each angle class
// (fixed 4, turning 1, upright -7); decals 1 to 3 are stacked at STACK, two
// of one image under and over one of another, with one more of each image
// apart; the last three billboards stand on one spot.
constexpr const char* OBJECT_TRACK = "edobj";
constexpr float STACK_X = 400, STACK_Z = 400;
const float ANGLE_CLASSES[3] = {4, 1, -7};

inline bool write_object_track(const FixtureRoots& roots) {
    bool ok = write_editor_track(roots, OBJECT_TRACK);
    std::string folder = roots.game + OBJECT_TRACK + "/";
    ok &= write_fixture_file(folder + "timing_gates",
                             "startinggate:\n"
                             "[100.000000 0.000000 60.000000] 0.000000\n"
                             "[104.000000 0.000000 60.000000] 0.000000\n"
                             "checkpoints:\n"
                             "20.000000 [200.000000 0.000000 200.000000] [1.000000 0.000000 0.000000]\n"
                             "20.000000 [220.000000 0.000000 200.000000] [0.000000 0.000000 1.000000]\n"
                             "20.000000 [300.000000 0.000000 300.000000] [0.000000 0.000000 1.000000]\n"
                             "20.000000 [300.000000 0.000000 300.000000] [1.000000 0.000000 0.000000]\n"
                             "20.000000 [350.000000 0.000000 250.000000] [0.000000 0.000000 0.000000]\n"
                             "firstlap:\n0 1 2 3 4 \nnormallap:\n0 1 2 3 4 \n");
    ok &= write_fixture_file(folder + "statues", read_fixture_file(folder + "statues") +
                                                   "[100 0 420] 4 @props/9post-a.zm @fixture/cone.png null\n"
                                                   "[130 0 420] 1 @props/9post-a.zm @fixture/cone.png null\n"
                                                   "[160 0 420] -7 @props/9post-a.zm @fixture/cone.png null\n");
    ok &= write_fixture_file(folder + "billboards", read_fixture_file(folder + "billboards") +
                                                      "[250 0 120] 3 4 @fixture/tree.png\n"
                                                      "[250 0 120] 3 4 @fixture/tree.png\n"
                                                      "[250 0 120] 3 4 @fixture/tree.png\n");
    ok &= write_fixture_file(folder + "decals",
                             "[ 100 400 ] 0 8 0.5 @fixture/tread.png\n"
                             "[ 400 400 ] 0 8 0.5 @fixture/tread.png\n"
                             "[ 400 400 ] 0 8 0.5 @fixture/arrow.png\n"
                             "[ 400 400 ] 0.5 8 0.5 @fixture/tread.png\n"
                             "[ 460 400 ] 0 8 0.5 @fixture/tread.png\n"
                             "[ 460 460 ] 0 8 0.5 @fixture/arrow.png\n");
    return ok;
}

// Fake textures, real models.
inline void install_editor_art() {
    install_fake_art_services();
    fake_art_services.load_model = load_model;
    fake_art_services.model_name = model_name;
}

// Loads a track folder with the editor enabled; 1 when loaded.
inline int load_editor_track(const char* folder) {
    free_track();
    set_track_events(&editor_track_events);
    editor_enabled = 1;
    track_folder = folder;
    return load_track();
}

class EditorTrack : public ::testing::Test {
protected:
    FixtureRoots roots;
    const char* folder = EDITOR_TRACK;
    virtual bool write_track() { return write_editor_track(roots); }
    void SetUp() override {
        resolve_menu_keys();
        reset_panel();
        viewport_size[0] = viewport_size[1] = VIEW_PIXELS;
        mouse_pos[0] = mouse_pos[1] = VIEW_PIXELS / 2;
        roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "track/");
        install_editor_art();
        ASSERT_TRUE(write_track());
        ASSERT_TRUE(load_editor_track(folder));
    }
    void TearDown() override {
        free_track();
        editor_enabled = 0;
        track_folder = nullptr;
    }
    std::string saved(const char* file) const {
        return read_fixture_file(roots.user + folder + "/" + file);
    }
};

// The object track loads its decals as textures (the fakes name them), so
// that decals of one image are alike.
class ObjectTrack : public EditorTrack {
protected:
    ObjectTrack() { folder = OBJECT_TRACK; }
    bool write_track() override { return write_object_track(roots); }
    int method = 0;
    void SetUp() override {
        method = render_texture_option.selected;
        render_texture_option.selected = 1;
        EditorTrack::SetUp();
    }
    void TearDown() override {
        EditorTrack::TearDown();
        render_texture_option.selected = method;
    }
};

}  // namespace editor_fixture
