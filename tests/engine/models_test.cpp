// Text models without a window: the three file forms, the material and
// weight rules, what is refused, the cache with its levels of detail and
// purge, the level choice, tangents, skinning, environment coordinates and
// the POV-Ray export.
#include "engine/models.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/engine_settings.h"
#include "engine/streams.h"
#include "engine/game_clock.h"
#include "tests/support/file_fixtures.h"

namespace {

// Names the fixture directory after the running test, so tests don't overwrite each other's files.
// It needs a running test: current_test_info() is null outside one.
FixtureRoots fresh_roots() {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "models/" + test + "/");
}

// Every cached model freed, generation and settings back to start-up.
struct ModelsTest : ::testing::Test {
    // Directories of the current test. put() writes below roots.game, and the tests then read the
    // same files by names that start with "@".
    FixtureRoots roots;
    // The settings are globals shared by the whole program, so each one these tests depend on is
    // set here instead of trusting the previous test. Clearing the ring makes message_shown() and
    // messages_holding() see this test's messages only.
    void SetUp() override {
        roots = fresh_roots();
        clear_message_ring();
        shaders_active = 0;
        reflections_enabled = 0;
        lod_scale = 1.0f;
        lod_bias = 0.0f;
        debug_level = 0;
        memset(listener.position, 0, sizeof listener.position);
    }
    // Frees in two steps, because purge_models() alone leaves models stamped with generation 0.
    // The loop takes the survivors, and only then are the array, the generation counter and the
    // display list seam reset.
    void TearDown() override {
        // A generation far above any stamp the tests use makes every model loaded during a "race"
        // look stale to the purge.
        model_cache.model_generation = 1000000;
        purge_models();
        for (int i = 0; i < model_cache.models.count; i++) {
            Model* m = grow_array_items<Model*>(&model_cache.models)[i];
            // Levels of detail hang off next_lod and have no entry of their own in the array, so
            // they are freed separately, and before m, while m->next_lod can still be read.
            free_model_lods(m->next_lod);
            free_model_parts(m);
        }
        // The array still holds pointers to the models just freed. Clearing it keeps the next
        // test's load_model() from finding them.
        grow_array_clear(&model_cache.models);
        model_cache.model_generation = 0;
        model_display_lists = nullptr;
        shaders_active = 0;
        debug_level = 0;
        reset_file_system_for_tests();
    }
    // A failed ASSERT returns from this helper only. The calling test goes on and then fails at
    // its own check of the model.
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(write_fixture_file(roots.game + name, text));
    }
};

// Scans every slot of the ring in storage order, so it tells whether a message is still held, not
// when it came. A message that later ones have overwritten is not found.
bool message_shown(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}
// Counts ring lines, not occurrences: a line that holds the text twice counts once.
int messages_holding(const char* text) {
    int n = 0;
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) n++;
    return n;
}

// One triangle, one part, with the material given.
std::string triangle_part(const char* material) {
    // After the material come the vertex and triangle counts, then per vertex a position, a normal
    // and u v, then the indices. The material is five numbers: shininess, alpha, red, green, blue.
    // Alpha comes first in the file but is stored last, in specular[3].
    return std::string(material) + " 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
}

// Two vertices and no triangles. The header's 5 means that five weights, one per bone, follow the
// eight numbers of each vertex. The first vertex has one influence more than a model keeps, and
// the second has none.
const char* const SKINNED_FIVE =
    "ZM2 5 bones\n"
    "8 1 1 1 1 2 0\n"
    "0 0 0 0 1 0 0 0  0.5 0.2 0.1 0.1 0.1\n"
    "1 0 0 0 1 0 0.25 0.25  0 0 0 0 0\n";

// Shininess also selects the kind of material: -1 is reflective, while -2 and -3 are not. Only
// negative values keep the alpha from the file.
TEST_F(ModelsTest, ReadsEachFormWithItsMaterialRules) {
    // The first part, 16 0.5 0.2 0.3 0.4, is stored as specular (0.2, 0.3, 0.4, 1): its alpha of
    // 0.5 is replaced by 1. The second part has shininess -1 and keeps its 0.4.
    put("two.zm", "ZM1\n" + triangle_part("16 0.5 0.2 0.3 0.4") + triangle_part("-1 0.4 1 1 1"));
    put("legacy.zm", "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0.25 0.25\n0 1 0 0 0 1 0 1\n0 1 2\n");
    put("selflit.zm", "ZM1\n" + triangle_part("-2 0.7 1 0.5 0") + triangle_part("-3 0.6 1 1 1"));
    put("three.zm", "ZM3\n" + triangle_part("8 1 1 1 1"));

    // read_model_file() does not enter the model in the cache, so TearDown won't free it. Each
    // test frees the part chain it gets.
    Model* two = read_model_file("@two.zm");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(two->next_part, nullptr);
    EXPECT_EQ(two->next_part->next_part, nullptr);
    EXPECT_EQ(two->reflective, 1);                  // any part reflective
    EXPECT_EQ(two->next_part->reflective, 1);
    EXPECT_FLOAT_EQ(two->specular[3], 1.0f);        // shininess >= 0 forces alpha 1
    EXPECT_FLOAT_EQ(two->specular[1], 0.3f);
    EXPECT_FLOAT_EQ(two->next_part->specular[3], 0.4f);
    EXPECT_EQ(two->bone_weights, nullptr);
    EXPECT_STREQ(model_name(two), "@two.zm");
    free_model_parts(two);

    Model* legacy = read_model_file("@legacy.zm");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->vertex_count, 3);
    EXPECT_EQ(legacy->triangle_count, 1);
    // The legacy form has no material line, so the reader fills in shininess 32 and a white,
    // opaque specular colour.
    EXPECT_FLOAT_EQ(legacy->shininess, 32.0f);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(legacy->specular[i], 1.0f);
    EXPECT_FLOAT_EQ(legacy->uvs[2], 0.25f);         // v stored as 1 - v
    EXPECT_FLOAT_EQ(legacy->uvs[3], 0.75f);
    free_model_parts(legacy);

    Model* lit = read_model_file("@selflit.zm");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->reflective, 0);
    EXPECT_FLOAT_EQ(lit->specular[3], 0.7f);        // self-lit keeps its alpha
    EXPECT_FLOAT_EQ(lit->next_part->specular[3], 0.6f);   // other negatives too
    free_model_parts(lit);

    // model_has_reflections() looks at this switch when it is called, not when the model is read:
    // the same model answers 1 here and 0 once the switch is off again.
    reflections_enabled = 1;
    Model* plain = read_model_file("@selflit.zm");
    two = read_model_file("@two.zm");
    EXPECT_EQ(model_has_reflections(two), 1);
    EXPECT_EQ(model_has_reflections(plain), 0);
    reflections_enabled = 0;
    EXPECT_EQ(model_has_reflections(two), 0);
    free_model_parts(two);
    free_model_parts(plain);

    // An unknown version word and a file that does not exist both give null, so a caller can't
    // tell them apart by the result.
    EXPECT_EQ(read_model_file("@three.zm"), nullptr);
    EXPECT_EQ(read_model_file("@missing.zm"), nullptr);
}

// The first vertex has weights 0.5, 0.2, 0.1, 0.1, 0.1 on bones 0 to 4. The fifth only ties with
// the smallest one kept, yet it replaces it. The four kept sum to 0.9, and dividing by that brings
// them back to a total of 1.
TEST_F(ModelsTest, KeepsFourWeightsNormalisedAndWarnsOncePerPart) {
    put("five.zm", std::string(SKINNED_FIVE) + "0 1 1\n");
    Model* m = read_model_file("@five.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_count, 5);
    // The fifth weight replaced the first slot holding 0.1 (slot 2).
    const float expect_w[4] = {0.5f / 0.9f, 0.2f / 0.9f, 0.1f / 0.9f, 0.1f / 0.9f};
    // Bone 4 sits in slot 2 because it took over that slot. The slots are not sorted by bone or by
    // weight, so each index must stay paired with the weight in the same slot.
    const int expect_k[4] = {0, 1, 4, 3};
    for (int j = 0; j < 4; j++) {
        EXPECT_NEAR(m->bone_weights[j], expect_w[j], 1e-6f);
        EXPECT_EQ(m->bone_indices[j], expect_k[j]);
    }
    // All-zero weights: a quarter each on bone 0.
    for (int j = 0; j < 4; j++) {
        EXPECT_FLOAT_EQ(m->bone_weights[4 + j], 0.25f);
        EXPECT_EQ(m->bone_indices[4 + j], 0);
    }
    // The bind half holds the file's vertices, the tangents copied into it.
    EXPECT_FLOAT_EQ(m->positions[3 * 3], 1.0f);
    // Vertex 1 has v 0.25 in the file, stored as 1 - 0.25. With two vertices the bind half starts
    // at float 6 of positions and tangents, which is why 3 * 3 above is the x of bind vertex 1.
    EXPECT_FLOAT_EQ(m->uvs[3], 0.75f);
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(m->tangents[6 + i], m->tangents[i]);
    EXPECT_EQ(messages_holding("Warning: vertex with more than 4 bone influences in '@five.zm'"), 1);
    free_model_parts(m);
}

// Each file is refused before any block is sized from it: no exit, no
// read outside a block.
TEST_F(ModelsTest, RefusesCountsIndicesBonesAndNumbersThatCantBeRight) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Several cases sit just past a limit: with 3 vertices the highest valid index is 2, so 3 is
    // refused. 1e999 is too large for a float and reads as infinity, which shows that numbers are
    // checked for being finite and not only for parsing.
    const Case cases[] = {
        {"a billion vertices", "ZM1 8 1 1 1 1 1000000000 1\n0 0 0 0 0 1 0 0"},
        {"negative vertices", "ZM1 8 1 1 1 1 -3 1\n"},
        {"too many triangles", "ZM1 8 1 1 1 1 3 2000001\n"},
        {"an index past the vertices", "ZM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 3\n"},
        {"a negative index", "ZM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 -1 2\n"},
        {"an infinite position", "ZM1\n8 1 1 1 1 3 1\n1e999 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"},
        {"an infinite weight", "ZM2 2 x\n8 1 1 1 1 1 0\n0 0 0 0 1 0 0 0 1e999 0\n"},
        {"an infinite shininess", "ZM1\n1e999 1 1 1 1 0 0\n"},
        {"eleven bones", "ZM2 11 x\n8 1 1 1 1 1 0\n0 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n"},
        {"negative bones", "ZM2 -1 x\n8 1 1 1 1 0 0\n"},
        {"a ZM2 header without its word", "ZM2 4"},
        {"a legacy file of negative counts", "-3 1\n"},
        {"a legacy file of huge counts", "1000000000 1\n0 0 0"},
        {"a short vertex", "ZM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0\n"},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file. That works because read_model_file() parses the
        // file anew on each call.
        put("bad.zm", c.text);
        EXPECT_EQ(read_model_file("@bad.zm"), nullptr) << c.what;
    }
    // A later part that does not read ends the model at the parts before it.
    put("later.zm", "ZM1\n" + triangle_part("8 1 1 1 1") + "8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
                                                        "0 1 0 0 0 1 0 1\n0 1 7\n");
    Model* m = read_model_file("@later.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next_part, nullptr);
    free_model_parts(m);
}

// Counters behind the fake display list calls. They outlive a single test, so a test that uses
// them sets them to 0 first.
unsigned int lists_made = 0, lists_deleted = 0;
// The count doubles as the list's id. Incrementing before returning makes the first id 1, since 0
// in display_list means that a part has no list.
unsigned int fake_compile(Model*) { return ++lists_made; }
// Ignores the id, so the tests can compare how many lists were made and deleted but not which
// ones.
void fake_delete(unsigned int) { lists_deleted++; }
const ModelDisplayLists fake_lists = {fake_compile, fake_delete};

TEST_F(ModelsTest, DisplayListsGoThroughTheSeamByTheDrawingRules) {
    put("mixed.zm", "ZM1\n" + triangle_part("8 1 1 1 1") + triangle_part("-1 0.5 1 1 1") + triangle_part("-2 1 1 1 1"));
    put("legacy.zm", "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    put("five.zm", std::string(SKINNED_FIVE) + "0 1 1\n");

    // Headless: no lists at all.
    Model* m = read_model_file("@mixed.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->display_list, 0u);
    free_model_parts(m);

    // The seam stays null up to this point, and that is what makes the read above headless.
    model_display_lists = &fake_lists;
    lists_made = lists_deleted = 0;
    // Without shaders: unskinned parts of shininess >= 0, and the legacy form.
    m = read_model_file("@mixed.zm");
    EXPECT_NE(m->display_list, 0u);
    EXPECT_EQ(m->next_part->display_list, 0u);
    EXPECT_EQ(m->next_part->next_part->display_list, 0u);
    Model* legacy = read_model_file("@legacy.zm");
    EXPECT_NE(legacy->display_list, 0u);
    Model* skinned = read_model_file("@five.zm");
    EXPECT_EQ(skinned->display_list, 0u);
    // One list for the first part of mixed.zm and one for legacy.zm, whose default shininess of 32
    // passes the same rule.
    EXPECT_EQ(lists_made, 2u);
    free_model_parts(m);
    free_model_parts(legacy);
    free_model_parts(skinned);
    // Five parts were freed but only two had lists, so freeing a part whose display_list is 0
    // makes no delete call.
    EXPECT_EQ(lists_deleted, 2u);
    // With shaders every part gets one.
    shaders_active = 1;
    m = read_model_file("@mixed.zm");
    skinned = read_model_file("@five.zm");
    EXPECT_NE(m->next_part->display_list, 0u);
    EXPECT_NE(m->next_part->next_part->display_list, 0u);
    EXPECT_NE(skinned->display_list, 0u);
    free_model_parts(m);
    free_model_parts(skinned);
    // The second round makes four lists, three for mixed.zm and one for the skinned model, so both
    // counters end at 6.
    EXPECT_EQ(lists_made, lists_deleted);
}

// A hit returns the same pointer and stamps the model with the current generation. That stamp is
// what keeps a model in use alive through the next purge_models().
TEST_F(ModelsTest, CacheHitsIgnoreCaseWithAWarningAndRestamp) {
    put("bike.zm", "ZM1\n" + triangle_part("8 1 1 1 1"));
    model_cache.model_generation = 3;
    Model* m = load_model("@bike.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->generation, 3);
    model_cache.model_generation = 4;
    EXPECT_EQ(load_model("@Bike.zm"), m);
    EXPECT_TRUE(message_shown("Warning: case mismatch on '@Bike.zm'"));
    EXPECT_EQ(m->generation, 4);
    EXPECT_EQ(load_model("@bike.zm"), m);
    EXPECT_EQ(model_cache.models.count, 1);
    // A failed load must leave no entry behind, so the count below stays at 1.
    EXPECT_EQ(load_model("@nothing.zm"), nullptr);
    EXPECT_EQ(model_cache.models.count, 1);
}

TEST_F(ModelsTest, FindsLevelsInTheIndexAndChoosesThemByDistance) {
    const std::string part = "ZM1\n" + triangle_part("8 1 1 1 1");
    put("bike.zm", part);
    put("bike_lod1.zm", part);
    put("bike_lod3.zm.gz", make_gzip(part));
    put("bike_lodx.zm", part);
    put("bike_lod2.zm", "not a model");     // doesn't read: skipped
    put("bike_lodnan.zm", part);            // never chosen
    put("bike_lod1e30.zm", part);           // never chosen
    Model* bike = load_model("@bike.zm");
    ASSERT_NE(bike, nullptr);
    std::vector<float> factors;
    std::vector<std::string> names;
    for (Model* l = bike->next_lod; l; l = l->next_lod) factors.push_back(l->lod_factor), names.push_back(l->name);
    // The factor is 2 to the power of the number after "_lod": 1 gives 2, 3 gives 8, and 1e30
    // overflows to infinity. The "x" file and the unreadable one are missing from the chain. The
    // order goes by factor, with NaN last, and not by name.
    ASSERT_EQ(factors.size(), 4u);
    EXPECT_EQ(factors[0], 2.0f);
    EXPECT_EQ(factors[1], 8.0f);
    EXPECT_EQ(names[0], "@bike_lod1.zm");
    EXPECT_EQ(names[1], "@bike_lod3.zm");   // ".gz" cut
    EXPECT_TRUE(isinf(factors[2]));
    EXPECT_TRUE(isnan(factors[3]));
    // Borrowed pointers into the chain that the cached model owns. They are valid until that model
    // is purged.
    const Model* lod2 = bike->next_lod;
    const Model* lod8 = lod2->next_lod;

    // A level is chosen once the adjusted distance reaches its factor, the boundary included: 1.9
    // stays on the full model and 2.0 takes the first level. Bias adds to the distance (6 + 2
    // reaches 8) and scale multiplies it (1 * 2 reaches 2).
    struct Choice {
        float distance, bias, scale;
        const Model* expect;
    };
    const Choice choices[] = {
        {1.9f, 0, 1, bike}, {2.0f, 0, 1, lod2}, {7.9f, 0, 1, lod2}, {8.0f, 0, 1, lod8},
        {1e6f, 0, 1, lod8}, {0.0f, 2, 1, lod2}, {6.0f, 2, 1, lod8}, {1.0f, 0, 2, lod2},
    };
    for (const Choice& c : choices) {
        lod_bias = c.bias;
        lod_scale = c.scale;
        // The listener is moved off the origin so that the choice has to use the distance between
        // listener and model. Measured from the origin, the model would be more than 10 away in
        // every case.
        listener.position[0] = 10;
        listener.position[2] = 5;
        const float at[3] = {10, 0, 5 + c.distance};
        EXPECT_EQ(choose_model_level(bike, at), c.expect) << c.distance << " bias " << c.bias;
    }

    // Without "@" no levels are looked for.
    Model* plain = load_model((roots.game + "bike.zm").c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->next_lod, nullptr);
}

// Stamps decide what goes. After the second race start the generation is 2: both.zm is stamped 2
// again, first.zm still holds 1 and is freed, and startup.zm holds 0, which the purge never frees.
TEST_F(ModelsTest, PurgeFreesWhatTheLastRaceDidNotAskFor) {
    const std::string part = "ZM1\n" + triangle_part("8 1 1 1 1");
    put("startup.zm", part);
    put("first.zm", part);
    put("first_lod1.zm", part);
    put("both.zm", part);
    debug_level = 1;
    ASSERT_NE(load_model("@startup.zm"), nullptr);      // before any race: generation 0
    model_cache.model_generation++;                      // first race start
    ASSERT_NE(load_model("@first.zm"), nullptr);
    ASSERT_NE(load_model("@both.zm"), nullptr);
    purge_models();
    // Three models, although four files were written: first_lod1.zm hangs off first.zm and is not
    // counted.
    EXPECT_EQ(model_cache.models.count, 3);
    model_cache.model_generation++;                      // second race start
    ASSERT_NE(load_model("@both.zm"), nullptr);
    purge_models();
    // Must be an ASSERT, because the next lines index the array. They also show that the purge
    // closes the gap and keeps the remaining models in order.
    ASSERT_EQ(model_cache.models.count, 2);
    EXPECT_STREQ(grow_array_items<Model*>(&model_cache.models)[0]->name, "@startup.zm");
    EXPECT_STREQ(grow_array_items<Model*>(&model_cache.models)[1]->name, "@both.zm");
    EXPECT_TRUE(message_shown("deleting model @first.zm"));
    EXPECT_FALSE(message_shown("deleting model @startup.zm"));
}

// A hand-built part of n vertices and the given triangles.
struct PartBuilder {
    // The complete file text, ready for put().
    std::string text;
    // Each vertex is position, normal, u, v. With bones above 0, weights needs one entry per
    // vertex, each holding one weight per bone; a shorter list would be read past its end.
    explicit PartBuilder(const std::vector<std::array<float, 8>>& vertices, const std::vector<std::array<int, 3>>& tris,
                         int bones = 0, const std::vector<std::vector<float>>& weights = {}) {
        // The word after the bone count is required: the reader refuses a ZM2 header without it.
        text = bones ? "ZM2 " + std::to_string(bones) + " rig\n" : "ZM1\n";
        text += "8 1 1 1 1 " + std::to_string(vertices.size()) + " " + std::to_string(tris.size()) + "\n";
        char line[256];
        for (size_t i = 0; i < vertices.size(); i++) {
            const auto& v = vertices[i];
            // Nine significant digits bring a float back exactly, so vertices built with equal uvs
            // or positions are still equal after the text is read.
            snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", v[0], v[1], v[2], v[3], v[4], v[5],
                     v[6], v[7]);
            text += line;
            if (bones)
                for (float w : weights[i]) text += " " + std::to_string(w);
            text += "\n";
        }
        for (const auto& t : tris) text += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    }
};

float length3(const float* v) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST_F(ModelsTest, TangentsFollowTheUvsAndStayUnitAndFinite) {
    // Equal uvs: the direction of the longer edge.  The handedness sign
    // turns the tangent of a triangle whose uv winding (v stored flipped)
    // agrees with its face winding, and keeps it for a mirrored one.  A
    // vertex of no triangle: (1, 0, 0).
    PartBuilder flat({{0, 0, 0, 0, 0, 1, 0.5f, 0.5f}, {0, 1, 0, 0, 0, 1, 0.5f, 0.5f}, {0, 0, 3, 0, 0, 1, 0.5f, 0.5f},
                      {0, 0, 0, 0, 0, 1, 0, 0}, {2, 0, 0, 0, 0, 1, 1, 0}, {0, 2, 0, 0, 0, 1, 0, 1},
                      {0, 0, 0, 0, 0, -1, 0, 0}, {2, 0, 0, 0, 0, -1, 1, 0}, {0, 2, 0, 0, 0, -1, 0, 1},
                      {9, 9, 9, 0, 1, 0, 0, 0}},
                     {{0, 1, 2}, {3, 4, 5}, {6, 8, 7}});
    put("t.zm", flat.text);
    Model* m = read_model_file("@t.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->tangents[2], 1.0f, 1e-6f);           // vertex 0: along z, the longer edge
    // Vertex 3 lies on a triangle whose u grows along +x, and the sign turns its tangent to -x.
    // Vertex 6 has the same positions and uvs, but the opposite normal and index order, and keeps
    // +x.
    EXPECT_NEAR(m->tangents[3 * 3 + 0], -1.0f, 1e-6f);
    EXPECT_NEAR(m->tangents[3 * 6 + 0], 1.0f, 1e-6f);
    EXPECT_EQ(m->tangents[3 * 9 + 0], 1.0f);
    free_model_parts(m);

    // A fixed seed, so that a failing round can be repeated.
    std::mt19937 rng(14);
    std::uniform_real_distribution<float> any(-2, 2);
    std::uniform_int_distribution<int> pick(0, 29);
    for (int round = 0; round < 20; round++) {
        std::vector<std::array<float, 8>> v;
        for (int i = 0; i < 30; i++) {
            // Some vertices share uvs exactly, some positions too.
            float u = i % 5 == 0 ? 0.5f : any(rng), w = i % 5 == 0 ? 0.5f : any(rng);
            v.push_back({i % 7 == 0 ? 1.0f : any(rng), any(rng), any(rng), 0, 1, 0, u, w});
        }
        std::vector<std::array<int, 3>> t;
        // Indices are drawn independently, so a triangle may name one vertex twice and some
        // vertices may be in no triangle. Both must still end up with a unit tangent.
        for (int i = 0; i < 40; i++) t.push_back({pick(rng), pick(rng), pick(rng)});
        put("r.zm", PartBuilder(v, t).text);
        Model* r = read_model_file("@r.zm");
        ASSERT_NE(r, nullptr);
        for (int i = 0; i < r->vertex_count; i++) {
            const float* tv = r->tangents + 3 * i;
            ASSERT_TRUE(isfinite(tv[0]) && isfinite(tv[1]) && isfinite(tv[2]));
            ASSERT_NEAR(length3(tv), 1.0f, 1e-5f);
        }
        free_model_parts(r);
    }
}

TEST_F(ModelsTest, SkinningPlacesBindVerticesThroughTheirBones) {
    // Vertex 0 wholly on bone 1, vertex 1 half and half, vertex 2 on two
    // bones whose rotations cancel its normal.
    PartBuilder rig({{1, 2, 3, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 1}},
                    {{0, 1, 2}}, 2, {{0, 1}, {0.5f, 0.5f}, {0.5f, 0.5f}});
    put("rig.zm", rig.text);
    Model* m = read_model_file("@rig.zm");
    ASSERT_NE(m, nullptr);
    // Three floats per bone for centres and moves, and nine per bone for the turns, with bone 0
    // first.
    const float centres[6] = {0, 0, 0, 1, 1, 1};
    const float moves[6] = {0, 0, 0, 10, 20, 30};
    // Bone 0: turned half a turn about z; bone 1: the identity.
    const float turns[18] = {-1, 0, 0, 0, -1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    skin_part(m, centres, moves, turns, 2);
    // Identity bone: p - c + T.
    EXPECT_FLOAT_EQ(m->positions[0], 1 - 1 + 10.0f);
    EXPECT_FLOAT_EQ(m->positions[1], 2 - 1 + 20.0f);
    EXPECT_FLOAT_EQ(m->positions[2], 3 - 1 + 30.0f);
    // Half and half: (0 + (0 - 1 + 10)) / 2 ...
    EXPECT_FLOAT_EQ(m->positions[3], 4.5f);
    // The same sum for y: bone 0 gives 0 and bone 1 gives 0 - 1 + 20 = 19, and half of each makes
    // 9.5.
    EXPECT_FLOAT_EQ(m->positions[4], 9.5f);
    // The normal that sums to zero keeps its bind vector; nothing is NaN.
    EXPECT_FLOAT_EQ(m->normals[3], 1.0f);
    for (int i = 0; i < 9; i++) EXPECT_TRUE(isfinite(m->normals[i]) && isfinite(m->tangents[i]));
    EXPECT_NEAR(length3(m->normals), 1.0f, 1e-6f);

    // Another count, or shaders on: the last pose stays.
    const float moved = m->positions[0];
    // With zero centres and moves, vertex 0 would land on its bind x of 1 instead of 10, so an
    // unchanged value proves that the call did nothing.
    const float zero[6] = {0, 0, 0, 0, 0, 0};
    // The arrays hold two bones only, so this call depends on the count being compared before any
    // bone is read.
    skin_part(m, zero, zero, turns, 3);
    EXPECT_EQ(m->positions[0], moved);
    shaders_active = 1;
    skin_part(m, zero, zero, turns, 2);
    EXPECT_EQ(m->positions[0], moved);
    free_model_parts(m);
}

TEST_F(ModelsTest, EnvironmentCoordinatesFollowThePolarMap) {
    // One vertex per case at the origin of an unrotated model; the eye sees
    // it along the view direction and the normal reflects it.
    struct Case {
        // The map puts straight up at its centre, and the distance from the centre is the angle
        // from straight up divided by a full turn. A horizontal direction is 90 degrees away,
        // giving 0.25, so +x lands at u 0.75. u follows x and v follows z. The 45 degree cases
        // give radii 0.125 and 0.375.
        float view[3], normal[3], u, v;
    };
    const float h = sqrtf(0.5f);
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0.75f, 0.5f},     // horizontal, along +x
        {{0, 0, 1}, {0, 1, 0}, 0.5f, 0.75f},     // horizontal, along +z
        {{-1, 0, 0}, {0, 1, 0}, 0.25f, 0.5f},
        {{-h, -h, 0}, {0, 1, 0}, 0.375f, 0.5f},  // reflected 45 degrees up along -x
        {{-h, h, 0}, {0, 1, 0}, 0.125f, 0.5f},   // reflected 45 degrees below the horizon along -x
        {{0, -1, 0}, {0, 1, 0}, 0.5f, 0.5f},     // straight up: the centre
        {{0, 1, 0}, {0, 1, 0}, 1.0f, 0.5f},      // straight down: the outer circle
    };
    std::vector<std::array<float, 8>> v;
    for (const Case& c : cases) v.push_back({0, 0, 0, c.normal[0], c.normal[1], c.normal[2], 0, 0});
    // No triangles: the coordinates are worked out per vertex, so vertices and normals are enough.
    put("env.zm", PartBuilder(v, {}).text);
    Model* m = read_model_file("@env.zm");
    ASSERT_NE(m, nullptr);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        // Put the eye behind the view direction of this case.
        const float position[3] = {0, 0, 0};
        // The vertex is at the origin, so looking from -5 * view towards it gives back the view
        // direction.
        const float eye[3] = {-cases[i].view[0] * 5, -cases[i].view[1] * 5, -cases[i].view[2] * 5};
        // Every call rewrites the uvs of all vertices, but the eye suits only case i, so only that
        // vertex is checked.
        compute_environment_uvs(m, eye, position, identity);
        EXPECT_NEAR(m->uvs[2 * i], cases[i].u, 1e-5f) << i;
        EXPECT_NEAR(m->uvs[2 * i + 1], cases[i].v, 1e-5f) << i;
    }
    // A turned model: a view along the model's x is the world's -z.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // The eye looks along the world's -z, and v comes out as 0.5 - 0.25. A lookup by the model's
    // own axes would give (0.75, 0.5) instead. The turn is about y, so the upward normal of vertex
    // 0 is unaffected.
    const float eye[3] = {0, 0, 5};
    const float at[3] = {0, 0, 0};
    compute_environment_uvs(m, eye, at, turned);
    EXPECT_NEAR(m->uvs[0], 0.5f, 1e-5f);
    EXPECT_NEAR(m->uvs[1], 0.25f, 1e-5f);
    free_model_parts(m);
}

TEST_F(ModelsTest, PovExportMatchesItsGoldenText) {
    put("one.zm", "ZM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1.5 0 0 0 1 0 0.25\n0 1 2\n");
    Model* m = read_model_file("@one.zm");
    ASSERT_NE(m, nullptr);
    const std::string path = roots.base + "one.pov";
    Stream* out = open_stream(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    write_model_pov(m, out);
    // The stream has to be closed before the file is read back, so that all buffered output is in
    // it. A result of 1 means success.
    ASSERT_EQ(close_stream(out), 1);
    // The uvs are written as stored, already flipped: v 0 appears as 1.000000 and 0.25 as
    // 0.750000. The last item of each list has no comma.
    EXPECT_EQ(read_fixture_file(path),
              "mesh2 {\n"
              "\tvertex_vectors {\n\t\t3\n"
              "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
              "\t\t<0.000000,1.500000,0.000000>\n\t}\n"
              "\tnormal_vectors {\n\t\t3\n"
              "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n"
              "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
              "\tuv_vectors {\n\t\t3\n"
              "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.750000>\n\t}\n"
              "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
              "}\n");
    free_model_parts(m);
}

}  // namespace
