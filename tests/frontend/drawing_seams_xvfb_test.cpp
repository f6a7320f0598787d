// With the GL start-up done, the track, the terrain and the bikes draw
// their art from the texture manager: the sample track loads with real
// textures under every ground method, the marshals' flag waves, and a new
// bike gets its number plate.  Skips without a display.
#include <GL/gl.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/texture_manager.h"
#include "frontend/gl_startup.h"
#include "frontend/settings.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "tests/platform/window_xvfb_support.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace {

// The constructor of this global object runs during static initialization, before main starts any
// test, so the variables are already set when the game's code first reads the environment. The
// final 1 makes setenv replace values inherited from the shell.
struct Environment {
    Environment() {
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
        setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "seams.log", 1);
        setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
        setenv("XDG_DATA_HOME", DV_TEST_TMP_DIR "home", 1);
    }
} environment;

// The tests of this fixture share one window. The first test to find none creates it and runs
// start_gl, and later tests just begin a new frame in it, so GL state and cached textures carry
// over from test to test.
struct Seams : ::testing::Test {
    // Google Test builds a new fixture object for each test, so the window lives in a function
    // static instead of a member.
    static VelkWindow*& window() {
        static VelkWindow* w = nullptr;
        return w;
    }
    void SetUp() override {
        if (!window()) {
            // A skip leaves window() null and in_frame false, so TearDown has no frame to end.
            if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
            reset_file_system_for_tests();
            window() = velk_gl_window_create(xvfb::unique_title("seams").c_str(), 640, 480, 32, 0, 24, 8, 0);
            ASSERT_NE(window(), nullptr);
            xvfb::keep_gl_driver_loaded();   // for the leak check at exit
            ASSERT_TRUE(begin());
            ASSERT_EQ(start_gl(window()), 1);
        } else {
            ASSERT_TRUE(begin());
        }
    }
    void TearDown() override {
        if (in_frame) velk_end_frame(window());
    }
    // Stores the result as well as returning it, so TearDown knows whether there is a frame to
    // end.
    bool begin() { return in_frame = xvfb::begin_frame_soon(window()); }
    // A hash of the texture's base level as shown.
    static uint32_t shown_image(int texture, int w, int h) {
        // Four bytes a texel, in line with OpenGL's default pack alignment of 4, so rows have no
        // padding. The cast makes the product size_t from the start.
        std::vector<unsigned char> px((size_t)w * h * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // This is 32-bit FNV-1a: xor the byte in, then multiply, wrapping modulo 2^32. The order
        // of the bytes counts, so moved pixels change the hash too.
        uint32_t hash = 2166136261u;
        for (unsigned char b : px) hash = (hash ^ b) * 16777619u;
        return hash;
    }
    bool in_frame = false;
};

// Models come from the model cache, which is not connected here; a stand-in
// lets the statues ask for their textures.
Model* stand_in_model(const char*) {
    // One static byte supplies a non-null address that lasts the whole run. It is not a real
    // Model, so nothing may read through the pointer.
    static char model;
    return reinterpret_cast<Model*>(&model);
}
const char* stand_in_model_name(const Model*) { return "stand-in"; }

TEST_F(Seams, SampleTrackLoadsItsArtUnderEveryGroundMethod) {
    EXPECT_EQ(art_services, &game_art_services);
    // A copy with two entries replaced: textures still go through the game's own services, and the
    // global table stays as it was.
    ArtServices with_models = game_art_services;
    with_models.load_model = stand_in_model;
    with_models.model_name = stand_in_model_name;
    set_art_services(&with_models);
    track_folder = "sample";
    for (int option : {0, 1, 2}) {  // ground methods 1, 2 and 3
        SCOPED_TRACE(option);
        // The option counts from 0 and the ground method from 1, so selected = 2 must give
        // texture_method 3. The track is loaded afresh in each pass because the method shows in
        // what the load builds.
        render_texture_option.selected = option;
        ASSERT_EQ(load_track(), 1);
        const Terrain* t = current_terrain;
        EXPECT_EQ(t->texture_method, option + 1);
        ASSERT_GT(t->tile_count, 0);
        for (int k = 0; k < t->tile_count; k++) {
            // Method 1 is checked by its tile images in memory, the other two by their tile
            // textures.
            if (option == 0) {
                EXPECT_NE(t->tile_images[k], nullptr) << k;
                EXPECT_GT(t->tile_image_width[k], 0) << k;
            } else {
                EXPECT_NE(t->tile_textures[k], 0) << k;
            }
        }
        if (option == 2) {
            EXPECT_NE(t->framebuffer, 0u);
        }
        for (int i = first_file_billboard; i < track_billboards.count; i++)
            ASSERT_NE(grow_array_item<Billboard>(&track_billboards, i)->texture, 0) << i;
        for (int i = 0; i < track_statues.count; i++)
            ASSERT_NE(grow_array_item<Statue>(&track_statues, i)->texture, 0) << i;
        for (int k = 0; k < SKY_TEXTURES; k++) EXPECT_NE(sky_textures[k], 0) << k;
        EXPECT_NE(map_texture, 0);
        // Without this check an empty array would let the loop below pass having tested nothing.
        ASSERT_GT(checkpoint_flaggers.count, 0);
        for (int i = 0; i < checkpoint_flaggers.count; i++)
            EXPECT_NE(grow_array_item<CheckpointFlagger>(&checkpoint_flaggers, i)->alert_texture, 0);
        // The track's fog reached OpenGL.
        GLfloat density = -1;
        // The query starts from -1, a density glFog refuses, so a call that wrote nothing would
        // not look like a valid answer.
        glGetFloatv(GL_FOG_DENSITY, &density);
        EXPECT_FLOAT_EQ(density, fog_density);
        GLint mode = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        EXPECT_EQ(mode, GL_EXP);
        free_track();
    }
    track_folder = nullptr;
    render_texture_option.selected = 0;
    // The table set above is a local of this test, so the game's own goes back before it leaves
    // scope.
    set_art_services(&game_art_services);
}

TEST_F(Seams, MarshalsWaveTheirFlag) {
    track_folder = "sample";
    ASSERT_EQ(load_track(), 1);
    int alert = grow_array_item<CheckpointFlagger>(&checkpoint_flaggers, 0)->alert_texture;
    ASSERT_NE(alert, 0);
    EXPECT_EQ(std::string(texture_name(alert)), "@sample/marshal-alert.seq");
    GLint w = 0, h = 0;
    // The size comes from OpenGL itself, so the buffer in shown_image fits the level it reads.
    glBindTexture(GL_TEXTURE_2D, alert);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    start_texture_animation(alert, 100);
    std::vector<uint32_t> frames;
    // Samples at ticks 100, 106, 112, 118 and 124, one in each frame of the animation.
    for (int tick = 100; tick < 130; tick += 6) {
        animate_textures(tick);
        frames.push_back(shown_image(alert, w, h));
    }
    int changes = 0;
    // Five samples make four neighbouring pairs. At least three must differ, so one pair may look
    // alike.
    for (size_t i = 1; i < frames.size(); i++) changes += frames[i] != frames[i - 1];
    EXPECT_GE(changes, 3);
    animate_textures(130);  // five frames of 6 ticks: round again
    EXPECT_EQ(shown_image(alert, w, h), frames[0]);
    free_track();
    track_folder = nullptr;
}

TEST_F(Seams, NewBikesGetTheirNumberPlate) {
    init_physics_world();
    int before = texture_memory;
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "42", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    EXPECT_NE(bike->number_texture, 0u);
    // glIsTexture is true only for a name that has become a texture object, so this proves more
    // than a nonzero number does.
    EXPECT_TRUE(glIsTexture(bike->number_texture));
    // The skins stay cached for the next bike; the plate is the bike's own.
    EXPECT_GE(texture_memory - before, NUMBER_TEXTURE_BYTES);
    int with_bike = texture_memory;
    // The name is copied out because the bike is gone after free_bike.
    unsigned int plate = bike->number_texture;
    free_bike(bike);
    EXPECT_FALSE(glIsTexture(plate));
    // An exact match here, unlike the lower bound above: freeing the bike gives back the plate and
    // nothing else that is counted.
    EXPECT_EQ(with_bike - texture_memory, NUMBER_TEXTURE_BYTES);
    close_physics_world();
}

}  // namespace
