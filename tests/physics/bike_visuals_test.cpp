// The drawing side of a new bike against a fake texture manager and model
// cache: skin variants, fallbacks to the definition's skins with their
// warnings, number colours and surface maps.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "physics/bike_instance.h"
#include "physics/bike_visuals.h"
#include "physics/physics_world.h"
#include "track/art_services.h"
#include "track/track_settings.h"

namespace {

// The files the fake caches hold; ids are 1 + position in the list.
std::vector<std::string> textures, models;
// Filled by fake_model with each name it is asked for, hits and misses alike, and cleared again in
// SetUp.
std::vector<std::string> model_requests;
// The fake texture_text hands out this string's own buffer for every texture id, so a test must
// set it before it creates the bike.
std::string plate_text;
// Copies of the colours last passed to make_number_texture, three bytes each, kept so that a test
// can look at them after create_bike has returned.
uint8_t plate_bg[3], plate_fg[3];

// The id is the position plus one, which leaves 0 free to mean "not found". Tests may append names
// without disturbing the ids already handed out.
int index_of(const std::vector<std::string>& list, const char* name) {
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == name) return (int)i + 1;
    return 0;
}

// The id travels inside the pointer: a missing model becomes null, the first in the list becomes
// (Model*)1. Such a pointer must never be dereferenced, only turned back into a name by
// model_name.
Model* fake_model(const char* name) {
    model_requests.push_back(name);
    return (Model*)(intptr_t)index_of(models, name);
}
// Null gives an empty string, so a comparison with an expected name fails as an ordinary mismatch.
const char* model_name(Model* m) { return m ? models[(intptr_t)m - 1].c_str() : ""; }

class BikeVisualsTest : public ::testing::Test {
protected:
    // set_art_services is given this member's address, so it has to stay alive until TearDown
    // passes null.
    ArtServices art;
    void SetUp() override {
        init_physics_world();
        // The "works" skin is listed here while the model list has no "-works" entries; the
        // fallback test depends on that gap.
        textures = {"@yz250fv2014.png", "@wheels.png", "@rider_body.png", "@rider_head.png",
                    "@yz250fv2014-team-blue.png", "skins/yz250fv2014-works-red.png"};
        models = {"@yz250fv2014_frame.zm", "@yz250fv2014_side_plates.zm", "@yz250fv2014_fork_upper.zm",
                  "@yz250fv2014_front_plate.zm", "@yz250fv2014_fork_lower.zm", "@yz250fv2014_swingarm.zm",
                  "@front_wheel.zm", "@rear_wheel.zm", "@rider_head.zm", "@rider_body.zm",
                  "@rider_body_fp.zm", "@rider_plate.zm",
                  // the "team" variant of every bike model
                  "@yz250fv2014_frame-team.zm", "@yz250fv2014_side_plates-team.zm",
                  "@yz250fv2014_fork_upper-team.zm", "@yz250fv2014_front_plate-team.zm",
                  "@yz250fv2014_fork_lower-team.zm", "@yz250fv2014_swingarm-team.zm"};
        model_requests.clear();
        plate_text = "";
        art = ArtServices();
        // The lambdas capture nothing and reach the fake data through the variables at namespace
        // level.
        art.load_texture = [](const char* name) { return index_of(textures, name); };
        art.texture_text = [](int) { return plate_text.c_str(); };
        art.load_model = fake_model;
        art.make_number_texture = [](const char*, int w, int h, const uint8_t* bg, const uint8_t* fg) {
            memcpy(plate_bg, bg, 3);
            memcpy(plate_fg, fg, 3);
            // 5 comes back only for a 128 x 128 request, so a test that finds number_texture equal
            // to 5 has checked the size as well.
            return (unsigned)(w == 128 && h == 128 ? 5 : 0);
        };
        // These two are the real functions under test; the loads they make end in the fakes set
        // above.
        art.load_bike_visuals = load_bike_visuals_from_caches;
        art.release_bike_visuals = release_bike_visuals_from_caches;
        set_art_services(&art);
        shaders_active = 0;
    }
    // Each test frees its bikes before this runs, while the release function is still installed.
    void TearDown() override {
        set_art_services(nullptr);
        shaders_active = 0;
        close_physics_world();
    }
    BikeInstance* make(const char* bike_skin) {
        return create_bike("yz250f(2016)", 0, "7", nullptr, nullptr, bike_skin, nullptr);
    }
    // Adding the ring size keeps the difference from going negative once the head has wrapped: in
    // a ring of N lines, going from N - 1 to 2 gives (2 - (N - 1) + N) % N = 3. Exactly N new
    // messages would count as 0.
    int messages_since(int head) { return (message_head - head + MESSAGE_RING_LINES) % MESSAGE_RING_LINES; }
    // k counts back from the head, 1 being the newest message; after six warnings, message_back(6)
    // is the first of them.
    std::string message_back(int k) {
        return message_ring[(message_head + MESSAGE_RING_LINES - k) % MESSAGE_RING_LINES];
    }
};

}  // namespace

TEST_F(BikeVisualsTest, NoSkinsGiveTheDefinitionsSkinsWithoutWarnings) {
    int head = message_head;
    BikeInstance* bike = make(nullptr);
    EXPECT_EQ(messages_since(head), 0);
    EXPECT_EQ(bike->bike_texture, index_of(textures, "@yz250fv2014.png"));
    EXPECT_EQ(bike->wheels_texture, index_of(textures, "@wheels.png"));
    EXPECT_EQ(bike->head_texture, index_of(textures, "@rider_head.png"));
    EXPECT_STREQ(model_name(bike->frame_model), "@yz250fv2014_frame.zm");
    EXPECT_STREQ(model_name(bike->swingarm_model), "@yz250fv2014_swingarm.zm");
    EXPECT_STREQ(model_name(bike->rider_fp_model), "@rider_body_fp.zm");
    EXPECT_EQ(bike->number_texture, 5u);
    free_bike(bike);
}

// The variant is the text between the two dashes, "team" here, and goes in front of the model's
// extension: "_frame.zm" becomes "_frame-team.zm".
TEST_F(BikeVisualsTest, SkinVariantsPickTheirModels) {
    BikeInstance* bike = make("@yz250fv2014-team-blue.png");
    EXPECT_EQ(bike->bike_texture, index_of(textures, "@yz250fv2014-team-blue.png"));
    EXPECT_STREQ(model_name(bike->frame_model), "@yz250fv2014_frame-team.zm");
    EXPECT_STREQ(model_name(bike->front_plate_model), "@yz250fv2014_front_plate-team.zm");
    free_bike(bike);

    textures.push_back("@yz250fv2014-plain.png");   // one '-': no variant part
    bike = make("@yz250fv2014-plain.png");
    EXPECT_EQ(bike->bike_texture, index_of(textures, "@yz250fv2014-plain.png"));
    EXPECT_STREQ(model_name(bike->frame_model), "@yz250fv2014_frame.zm");
    free_bike(bike);
}

TEST_F(BikeVisualsTest, MissingVariantFallsBackToTheDefaultSkinAndSaysWhatItTried) {
    int head = message_head;
    BikeInstance* bike = make("skins/yz250fv2014-works-red.png");
    // Every bike model's "works" variant was missing; each names both tries.
    ASSERT_EQ(messages_since(head), 6);
    // The frame is tried first, so its warning is the oldest of the six. The second name in it
    // comes from the folder of the skin, "skins/".
    EXPECT_EQ(message_back(6).rfind("Warning: Can't load @yz250fv2014_frame-works.zm or "
                                    "skins/yz250fv2014_frame-works.zm", 0), 0u) << message_back(6);
    // The skin's texture does exist, but without its models it is dropped too, so skin and models
    // stay a matching pair.
    EXPECT_EQ(bike->bike_texture, index_of(textures, "@yz250fv2014.png"));
    EXPECT_STREQ(model_name(bike->frame_model), "@yz250fv2014_frame.zm");
    free_bike(bike);

    head = message_head;
    textures.push_back("@yz250fv2014-red-x.png");
    bike = make("@yz250fv2014-red-x.png");   // no folder: one name per warning
    ASSERT_EQ(messages_since(head), 6);
    EXPECT_EQ(message_back(6).rfind("Warning: Can't load @yz250fv2014_frame-red.zm", 0), 0u) << message_back(6);
    EXPECT_EQ(message_back(6).find(" or "), std::string::npos);
    EXPECT_EQ(bike->bike_texture, index_of(textures, "@yz250fv2014.png"));
    free_bike(bike);
}

TEST_F(BikeVisualsTest, NumberColoursComeFromTheSkinsText) {
    // Values are clamped to 0..1, scaled by 255 and cut off, not rounded: 1.5 gives 255, 0.5 gives
    // 127 (from 127.5), -1 gives 0, 0.1 gives 25 and 0.3 gives 76.
    plate_text = "[numberbackground:1.5,0.5,-1] [numberforeground:0.1,0.2,0.3]";
    BikeInstance* bike = make("@yz250fv2014-team-blue.png");
    EXPECT_EQ(plate_bg[0], 255);
    EXPECT_EQ(plate_bg[1], 127);
    EXPECT_EQ(plate_bg[2], 0);
    EXPECT_EQ(plate_fg[0], 25);
    EXPECT_EQ(plate_fg[2], 76);
    free_bike(bike);
}

TEST_F(BikeVisualsTest, SurfaceMapsOnlyWithShadersAndFromTheVariantStem) {
    textures.push_back("@yz250fv2014-team_norm.png");        // variant stem's normal map
    textures.push_back("@yz250fv2014_spec.ppm");             // default skin's specular map
    BikeInstance* bike = make("@yz250fv2014-team-blue.png");
    EXPECT_EQ(bike->bike_normal_map, 0);   // shaders off: no maps
    free_bike(bike);
    shaders_active = 1;
    bike = make("@yz250fv2014-team-blue.png");
    // The colour part "-blue" is dropped from the stem, so skins that differ only in colour share
    // the variant's maps.
    EXPECT_EQ(bike->bike_normal_map, index_of(textures, "@yz250fv2014-team_norm.png"));
    EXPECT_EQ(bike->bike_specular_map, 0);   // the default skin with the variant: "@yz250fv2014-team_spec"
    EXPECT_EQ(bike->wheels_normal_map, 0);
    free_bike(bike);

    // Starting from -1 shows that both results are written even when no map is found.
    int normal = -1, specular = -1;
    load_surface_maps(&normal, &specular, "@yz250fv2014.png", "@yz250fv2014.png");
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(specular, index_of(textures, "@yz250fv2014_spec.ppm"));
    // A name without an extension and a null default skin are both accepted and give no maps.
    load_surface_maps(&normal, &specular, "@noext", nullptr);
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(specular, 0);
}
