// The lighting and cameras files of a track folder.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"

namespace {

// Holds the last density given to the set_fog hook. It lives outside the fixture because the
// hook's lambda captures nothing. -1 stands for no call, since the loader itself may pass 0.
float fog_set_density = -1;

class LightingCameras : public ::testing::Test {
protected:
    FixtureRoots roots;
    // The set_fog hook goes in after install_fake_art_services, so it replaces whatever that call
    // put there.
    void SetUp() override {
        roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "lighting/");
        install_fake_art_services();
        fog_set_density = -1;
        fake_art_services.set_fog = [](float density, const float*) { fog_set_density = density; };
    }
    // Clearing runs while the fakes are still installed; the services pointer is dropped last.
    void TearDown() override {
        clear_lighting_and_cameras();
        set_art_services(nullptr);
    }
    // Replaces the lighting file in the user folder, then loads it through its '@' name. The
    // result is the loader's: 1 when the track can be used, even if reading stopped early, and 0
    // when it is refused.
    int lighting(const std::string& text) {
        write_fixture_file(roots.user + "t/lighting", text);
        return load_lighting("@t/lighting");
    }
    int cameras(const std::string& text) {
        write_fixture_file(roots.user + "t/cameras", text);
        return load_cameras("@t/cameras");
    }
    // Makes no range check of its own, so assert track_cameras.count before asking for an index.
    const TrackCamera* camera(int i) { return grow_array_item<TrackCamera>(&track_cameras, i); }
};

// Matches part of a line anywhere in the ring, so a message from an earlier load in the same test
// still counts.
bool message_logged(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}

TEST_F(LightingCameras, LightingKeysAndClamps) {
    // Blank lines, tabs, a bracket right after the tab and trailing spaces are mixed in to show
    // that the reader accepts them.
    ASSERT_EQ(lighting("sun_vector [ 0 3 4 ]\n"
                       "\n"
                       "  \t\n"
                       "sun_color\t[0.9 0.8 0.7]  \n"
                       "ambient [ 0.1 0.2 0.3 ]\n"
                       "global_ambient [ 0.05 0.05 0.05 ]\n"
                       "sky_n @sky/north.png\n"
                       "sky_env @sky/env.png\n"
                       "sky_w ../../../etc/passwd\n"
                       "fog [ 0.5 0.6 0.7 ] 0.002\n"
                       "dynamic_lighting 3\n"
                       "near_plane 0\n"
                       "far_plane 2e9\n"),
              1);
    const SceneLighting& l = scene_lighting;
    // The sun vector is stored at unit length: [0 3 4] has length 5, giving 0, 3/5 and 4/5.
    EXPECT_FLOAT_EQ(l.sun_vector[0], 0.0f);
    EXPECT_FLOAT_EQ(l.sun_vector[1], 0.6f);
    EXPECT_FLOAT_EQ(l.sun_vector[2], 0.8f);
    EXPECT_FLOAT_EQ(l.sun_color[2], 0.7f);
    EXPECT_FLOAT_EQ(l.ambient[1], 0.2f);
    EXPECT_FLOAT_EQ(l.global_ambient[0], 0.05f);
    EXPECT_EQ(l.dynamic_lighting, 1);
    // near_plane 0 is raised to 1/1024 and far_plane 2e9 is lowered to 2^20, so finite values out
    // of range are clamped and the load still succeeds.
    EXPECT_EQ(l.near_plane, 0.0009765625f);
    EXPECT_EQ(l.far_plane, 1048576.0f);
    EXPECT_FLOAT_EQ(fog_color[2], 0.7f);
    EXPECT_FLOAT_EQ(fog_density, 0.002f);
    EXPECT_FLOAT_EQ(fog_set_density, 0.002f);
    EXPECT_EQ(fake_texture_name(sky_textures[SKY_N]), "@sky/north.png");
    EXPECT_EQ(fake_texture_name(sky_textures[SKY_ENV]), "@sky/env.png");
    EXPECT_EQ(fake_texture_name(sky_textures[SKY_E]), "@sky-e.ppm");
    // A refused name leaves the face to its default.
    EXPECT_EQ(fake_texture_name(sky_textures[SKY_W]), "@sky-w.ppm");
    EXPECT_TRUE(message_logged("refused file name '../../../etc/passwd'"));

    // near_plane 2 is cut to 0.875, and far_plane 0.1 is then raised to that same near plane.
    ASSERT_EQ(lighting("near_plane 2\nfar_plane 0.1\ndynamic_lighting 0\n"), 1);
    EXPECT_EQ(scene_lighting.near_plane, 0.875f);
    EXPECT_EQ(scene_lighting.far_plane, 0.875f);
    // With no near_plane line the far plane stops at 0.25. Had the 0.875 of the previous load been
    // kept, it would have come out as 0.875.
    ASSERT_EQ(lighting("far_plane 0.1\n"), 1);
    EXPECT_EQ(scene_lighting.far_plane, 0.25f);
}

TEST_F(LightingCameras, UnknownKeyEndsTheReading) {
    // The ambient line after the unknown key is never reached, so ambient keeps its default 0.5
    // instead of becoming 0.
    ASSERT_EQ(lighting("colour [1 1 1]\nambient [0 0 0]\n"), 1);
    EXPECT_TRUE(message_logged("Error reading lighting: Unknown identifier 'colour'"));
    EXPECT_FLOAT_EQ(scene_lighting.ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(scene_lighting.sun_vector[0], 1.0f / sqrtf(3.0f));
    // Defaults, but the default sky and the fog are still set.
    EXPECT_EQ(fake_texture_name(sky_textures[SKY_U]), "@sky-u.ppm");
    EXPECT_EQ(fog_set_density, 0.0f);

    // A key with nothing after it keeps its line end and matches no key.
    ASSERT_EQ(lighting("ambient [0.1 0.1 0.1]\nfog\nambient [0.9 0.9 0.9]\n"), 1);
    EXPECT_TRUE(message_logged("Unknown identifier 'fog\n'"));
    EXPECT_FLOAT_EQ(scene_lighting.ambient[0], 0.1f);

    // A value that does not read leaves the previous value.
    ASSERT_EQ(lighting("ambient [0.3 0.3 0.3]\nambient [0.7 x 0.7]\n"), 1);
    EXPECT_FLOAT_EQ(scene_lighting.ambient[0], 0.3f);

    // No file: the defaults, nothing loaded, no fog set.
    fog_set_density = -1;
    EXPECT_EQ(load_lighting("@t/none"), 1);
    EXPECT_EQ(sky_textures[SKY_N], 0);
    EXPECT_EQ(fog_set_density, -1.0f);
}

TEST_F(LightingCameras, LensFlares) {
    // Elements collect until a flare_point or flare_vector line closes them into one flare. The
    // third element has only two colour numbers and is dropped, so the point flare gets two and
    // the vector flare after it starts with none.
    ASSERT_EQ(lighting("flare_element [ 0.1 0.2 ] [ 1 0.5 0.25 ] 3 @fl/a.png\n"
                       "flare_element [ 0.3 0.4 ] [ 1 1 1 ] 2 @fl/b.png\n"
                       "flare_element [ 0.3 0.4 ] [ 1 1 ] 2 @fl/c.png\n"
                       "flare_point [ 10 20 30 ]\n"
                       "flare_vector [ 0 1 0 ]\n"),
              1);
    ASSERT_EQ(track_flares.count, 2);
    const LensFlare* a = grow_array_item<LensFlare>(&track_flares, 0);
    EXPECT_EQ(a->kind, FLARE_POINT);
    EXPECT_EQ(a->point[2], 30.0f);
    ASSERT_EQ(a->element_count, 2);
    EXPECT_FLOAT_EQ(a->offsets[0][1], 0.2f);
    EXPECT_FLOAT_EQ(a->colors[0][2], 0.25f);
    EXPECT_EQ(a->sizes[1], 2.0f);
    EXPECT_EQ(a->sizes[2], 1.0f);
    EXPECT_EQ(fake_texture_name(a->textures[1]), "@fl/b.png");
    const LensFlare* b = grow_array_item<LensFlare>(&track_flares, 1);
    EXPECT_EQ(b->kind, FLARE_VECTOR);
    EXPECT_EQ(b->element_count, 0);
    EXPECT_EQ(b->colors[0][0], 1.0f);

    // A flare holds eight elements; the ninth is dropped without failing the load.
    std::string nine;
    for (int i = 0; i < 9; i++) nine += "flare_element [ 0 0 ] [ 1 1 1 ] 1 @f.png\n";
    ASSERT_EQ(lighting(nine + "flare_point [0 0 0]\n"), 1);
    EXPECT_EQ(grow_array_item<LensFlare>(&track_flares, 0)->element_count, 8);
}

TEST_F(LightingCameras, UnusableLightingRefusesTheTrack) {
    // Each text gives a vector without direction or a number that isn't finite; 1e999 becomes
    // infinity when read. Unlike the clamped planes above, these fail the whole load.
    for (const char* text : {"sun_vector [ 0 0 0 ]\n", "sun_vector [ nan 1 1 ]\n",
                             "fog [ 1 1 1 ] inf\n", "near_plane nan\n", "far_plane 1e999\n",
                             "flare_vector [ inf 0 0 ]\n",
                             "flare_element [ 0 0 ] [ 1 1 1 ] nan @f.png\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lighting(text), 0);
    }
    EXPECT_TRUE(message_logged("Error reading lighting: sun_vector has no direction"));
}

TEST_F(LightingCameras, Cameras) {
    ASSERT_EQ(cameras("fov -60\n"
                      "autofovsize -12\n"
                      "gate 3 7 x 9\n"
                      "addcamera 10 5 20\n"
                      "something else\n"
                      "gate\t0 255 256 4\n"
                      "addcamera 30 6 40\n"
                      "gates 5\n"
                      "gate 5 -1 6\n"),
              1);
    ASSERT_EQ(track_cameras.count, 2);
    // The signs of fov and autofovsize are dropped. Both apply to the next addcamera only, so the
    // second camera is back at 90 and 0.
    EXPECT_EQ(camera(0)->fov, 60.0f);
    EXPECT_EQ(camera(0)->autofovsize, 12.0f);
    EXPECT_EQ(camera(0)->x, 10.0f);
    EXPECT_EQ(camera(0)->y, 5.0f);   // no terrain: ground at 0
    EXPECT_EQ(camera(0)->z, 20.0f);
    EXPECT_EQ(camera(1)->fov, 90.0f);
    EXPECT_EQ(camera(1)->autofovsize, 0.0f);
    // A gate line is read up to the first entry that isn't a gate number from 0 to 255: 'x' hides
    // the 9, 256 hides the 4 and -1 hides the 6.
    EXPECT_EQ(gate_cameras[3], 0);
    EXPECT_EQ(gate_cameras[7], 0);
    EXPECT_EQ(gate_cameras[9], -1);
    EXPECT_EQ(gate_cameras[0], 1);
    EXPECT_EQ(gate_cameras[255], 1);
    EXPECT_EQ(gate_cameras[4], -1);
    // A gate gets the index the next addcamera would take. No camera follows this line, so the
    // entry equals track_cameras.count.
    EXPECT_EQ(gate_cameras[5], 2);
    EXPECT_EQ(gate_cameras[6], -1);

    // Loading again starts over; a missing file leaves no cameras.
    ASSERT_EQ(load_cameras("@t/none"), 1);
    EXPECT_EQ(track_cameras.count, 0);
    EXPECT_EQ(gate_cameras[3], -1);

    EXPECT_EQ(cameras("addcamera 1e999 0 0\n"), 0);
    EXPECT_EQ(cameras("fov nan\n"), 0);
}

}  // namespace
