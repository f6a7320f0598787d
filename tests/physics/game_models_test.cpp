// The generated models and skins: every ".zm" of the data reads with the
// game's reader, with its levels found and ascending; skinned vertices and
// normals are sound; closed parts face outward and reflective parts come
// last; the bike models and wheels agree with the collision shapes of
// their bodies and only the tyres come near the ground; the rider's
// vertices follow the bone of their body segment; every definition's
// models and skins are there, with number colours matching the plate
// colour; and the generator makes the same bytes twice.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/file_system.h"
#include "engine/models.h"
#include "engine/png_files.h"
#include "engine/engine_settings.h"
#include "engine/streams.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/bike_visuals.h"
#include "physics/physics_world.h"
#include "track/art_services.h"
#include "physics/collision_shapes.h"
#include "tests/support/file_fixtures.h"
#include "tools/datagen/skin_atlas.h"

namespace {

class GameModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The data and temporary paths must end in a slash, since names are appended to them
        // directly here and in the generator test.
        use_game_data(DV_TEST_DATA_DIR, std::string(DV_TEST_TMP_DIR) + "user");
    }
};

// The length is checked first because the subtraction is unsigned: for a string shorter than the
// ending it would wrap to a huge offset, and compare would throw.
bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Every base model of the data ("@" names, ".gz" cut), levels left out.
std::vector<std::string> base_models() {
    std::vector<std::string> names;
    // The list ends with a null pointer. The ".gz" has to go before the ".zm" test, or a
    // compressed "x.zm.gz" would be passed over.
    for (const char* const* n = list_data_files(); *n; n++) {
        std::string name = *n;
        if (ends_with(name, ".gz")) name.resize(name.size() - 3);
        if (!ends_with(name, ".zm") || name.find("_lod") != std::string::npos) continue;
        names.push_back("@" + name);
    }
    return names;
}

// Names by exclusion: plates, start gates, hay bales and tuff blocks are spared the stricter
// checks on falling triangle counts, the three fixed levels and closed surfaces. A new model gets
// those checks unless its name holds one of these words.
bool is_generated_mesh(const std::string& name) {
    return name.find("_plate") == std::string::npos && name.find("startgate") == std::string::npos &&
           name.find("haybale") == std::string::npos && name.find("tuffblock") == std::string::npos;
}

// Adds up the parts of one level by following next_part; the coarser levels hang on next_lod and
// are not counted. A null model gives 0.
int triangles_of(const Model* m) {
    int n = 0;
    for (const Model* p = m; p; p = p->next_part) n += p->triangle_count;
    return n;
}

// The signed volume of a part whose surface is closed (every edge between
// distinct welded positions used once each way); 0 for an open part.
double closed_volume(const Model* p, bool* closed) {
    // Vertices are often doubled along seams, where normals or texture coordinates differ, so
    // edges must be compared by position and not by vertex number. Rounding to thousandths makes
    // 0.4996 and 0.5004 both 500, hence one point. Two positions on either side of a rounding step
    // stay apart.
    std::map<std::tuple<long, long, long>, int> weld;
    std::vector<int> id(p->vertex_count);
    for (int i = 0; i < p->vertex_count; i++) {
        const float* v = p->positions + 3 * i;
        auto key = std::make_tuple(lround(v[0] * 1000), lround(v[1] * 1000), lround(v[2] * 1000));
        auto it = weld.find(key);
        id[i] = it == weld.end() ? (weld[key] = (int)weld.size()) : it->second;
    }
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (int t = 0; t < p->triangle_count; t++) {
        const int* tri = p->triangles + 3 * t;
        for (int c = 0; c < 3; c++) {
            int a = id[tri[c]], b = id[tri[(c + 1) % 3]];
            // An edge whose ends weld to one point has no length, as at the tip of a cone, and
            // would have no partner; it is left out.
            if (a != b) edges[{a, b}]++;
        }
        const float *a = p->positions + 3 * tri[0], *b = p->positions + 3 * tri[1], *c = p->positions + 3 * tri[2];
        // Each triangle adds the signed volume of the tetrahedron it forms with the origin, a . (b
        // x c) / 6. For the corners (1,0,0), (0,1,0), (0,0,1) that is 1/6. Over a closed surface
        // the sum is the enclosed volume, positive when the triangles run counterclockwise seen
        // from outside, wherever the origin lies.
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    }
    *closed = !edges.empty();
    // Each directed edge must be matched by its reverse, used equally often. A hole leaves an edge
    // without a reverse, and a flipped triangle uses an edge twice in the same direction; both
    // make the part open. Counts above one are accepted as long as they balance.
    for (const auto& e : edges)
        if (edges.count({e.first.second, e.first.first}) == 0 ||
            edges.at({e.first.second, e.first.first}) != e.second)
            *closed = false;
    // The sum is returned for an open part as well, where it depends on the origin and says
    // nothing; a caller has to look at *closed first.
    return volume;
}

TEST_F(GameModels, EveryModelReadsSoundlyWithAscendingLevels) {
    const std::vector<std::string> names = base_models();
    // Keeps the loop from passing on an empty or much shortened list.
    ASSERT_GT(names.size(), 250u);
    int closed_parts = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Model* m = load_model(name.c_str());
        ASSERT_NE(m, nullptr);
        std::vector<float> factors;
        int previous = triangles_of(m);
        // Starts at the second level, because the factors expected below are those of the coarser
        // levels alone. Comparing with the level just before makes the triangle count fall at each
        // step, not merely against the full model.
        for (const Model* l = m->next_lod; l; l = l->next_lod) {
            factors.push_back(l->lod_factor);
            if (is_generated_mesh(name)) {
                EXPECT_LT(triangles_of(l), previous);
            }
            previous = triangles_of(l);
        }
        // The exact list checks the number of levels as well as their order. Models inside a
        // folder, with a slash in their name, may have other levels.
        if (name.find('/') == std::string::npos && is_generated_mesh(name)) {
            EXPECT_EQ(factors, (std::vector<float>{32, 64, 128}));
        }
        for (const Model* level = m; level; level = level->next_lod) {
            // Set anew for each level, as each has its own list of parts. Once a part with
            // shininess -1 has been met, the rest must be -1 too: 4, -1, -1 passes and 4, -1, 4
            // fails.
            bool reflective_seen = false;
            for (const Model* p = level; p; p = p->next_part) {
                if (p->shininess == -1) reflective_seen = true;
                EXPECT_FALSE(reflective_seen && p->shininess != -1) << "an ordinary part after a reflective one";
                // An index out of range ends the test here, before closed_volume uses the same
                // indices to read positions.
                for (int t = 0; t < 3 * p->triangle_count; t++)
                    ASSERT_TRUE(p->triangles[t] >= 0 && p->triangles[t] < p->vertex_count);
                for (int v = 0; v < p->vertex_count; v++) {
                    const float* n = p->normals + 3 * v;
                    ASSERT_NEAR(sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 2e-3f);
                    // Unskinned parts have no weights, so their vertices are finished once the
                    // normal is checked.
                    if (!p->bone_weights) continue;
                    float sum = 0;
                    for (int j = 0; j < MODEL_BONE_SLOTS; j++) sum += p->bone_weights[4 * v + j];
                    ASSERT_NEAR(sum, 1.0f, 1e-5f);
                }
                // Closedness and facing are checked on the full model alone, not on its coarser
                // levels.
                if (!is_generated_mesh(name) || level != m) continue;
                bool closed = false;
                const double volume = closed_volume(p, &closed);
                if (closed) {
                    EXPECT_GT(volume, 0.0) << "a closed part facing inward";
                    closed_parts++;
                }
            }
        }
    }
    // An open part is skipped without failing, so this floor makes sure that the facing check
    // really ran on many parts.
    EXPECT_GT(closed_parts, 250);
    // No vertex had more than four influences.
    for (int i = 0; i < MESSAGE_RING_LINES; i++) EXPECT_EQ(strstr(message_ring[i], "more than 4 bone"), nullptr);
}

// Picks the model, shape and position of one body out of any definition, so a single loop covers
// them all. position must return a pointer into the definition itself, because the test recognises
// the wheels by that address.
struct Body {
    const char* (*model)(const BikeDefinition&);
    const char* (*shape)(const BikeDefinition&);
    const float* (*position)(const BikeDefinition&);
};
const Body BODIES[] = {
    {[](const BikeDefinition& d) { return d.frame_model_file; }, [](const BikeDefinition& d) { return d.frame_shape_file; },
     [](const BikeDefinition& d) { return (const float*)d.frame_position; }},
    {[](const BikeDefinition& d) { return d.fork_upper_model_file; },
     [](const BikeDefinition& d) { return d.fork_upper_shape_file; },
     [](const BikeDefinition& d) { return (const float*)d.fork_upper_position; }},
    {[](const BikeDefinition& d) { return d.fork_lower_model_file; },
     [](const BikeDefinition& d) { return d.fork_lower_shape_file; },
     [](const BikeDefinition& d) { return (const float*)d.fork_lower_position; }},
    {[](const BikeDefinition& d) { return d.swingarm_model_file; }, [](const BikeDefinition& d) { return d.swingarm_shape_file; },
     [](const BikeDefinition& d) { return (const float*)d.swingarm_position; }},
    {[](const BikeDefinition& d) { return d.front_wheel_model_file; },
     [](const BikeDefinition& d) { return d.front_wheel_shape_file; },
     [](const BikeDefinition& d) { return (const float*)d.front_axle; }},
    {[](const BikeDefinition& d) { return d.rear_wheel_model_file; },
     [](const BikeDefinition& d) { return d.rear_wheel_shape_file; },
     [](const BikeDefinition& d) { return (const float*)d.rear_axle; }},
};

TEST_F(GameModels, BikeModelsAgreeWithTheirShapesAndOnlyTyresNearTheGround) {
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition& d = *bike_definitions[i];
        for (const Body& body : BODIES) {
            SCOPED_TRACE(body.model(d));
            const Model* m = load_model(body.model(d));
            const CollisionShape* s = load_shape(body.shape(d));
            ASSERT_NE(m, nullptr);
            ASSERT_NE(s, nullptr);
            // Starts inside out, so the first vertex sets both ends of the box.
            float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
            const float* at = body.position(d);
            for (const Model* p = m; p; p = p->next_part)
                for (int v = 0; v < p->vertex_count; v++) {
                    const float* q = p->positions + 3 * v;
                    for (int k = 0; k < 3; k++) lo[k] = fminf(lo[k], q[k]), hi[k] = fmaxf(hi[k], q[k]);
                    // Only a wheel's parts with shininess 4, the tyres, may come below 0.25. The
                    // axle tests compare addresses, not coordinates, so another body that happened
                    // to sit at the same place would still be checked.
                    if (p->shininess != 4 || (at != d.front_axle && at != d.rear_axle)) {
                        // Vertices are relative to the body, so the body's own height is added to
                        // get the height in the build pose.
                        ASSERT_GE(q[1] + at[1], 0.25f) << "only the tyres come near the ground";
                    }
                }
            float c[3], r;
            // Runs until shape_sphere finds no further sphere. A centre may lie outside the
            // model's box by up to its radius: with the box ending at 1.0 and a radius of 0.2, a
            // centre at 1.2 passes and one at 1.3 fails.
            for (int k = 0; shape_sphere(s, k, c, &r); k++)
                for (int j = 0; j < 3; j++) {
                    EXPECT_GE(c[j], lo[j] - r) << "sphere " << k;
                    EXPECT_LE(c[j], hi[j] + r) << "sphere " << k;
                }
        }
    }
    // The tyres' outer radius is the torus's.
    const BikeDefinition& d = *bike_definitions[0];
    const float outer[2] = {d.front_tyre_radius + d.front_tyre_section_radius,
                            d.rear_tyre_radius + d.rear_tyre_section_radius};
    const char* wheels[2] = {d.front_wheel_model_file, d.rear_wheel_model_file};
    for (int w = 0; w < 2; w++) {
        float most = 0;
        // The wheel turns about its x axis, so the distance from the axle is taken from y and z
        // alone, and x, the width, is ignored.
        for (const Model* p = load_model(wheels[w]); p; p = p->next_part)
            for (int v = 0; v < p->vertex_count; v++)
                most = fmaxf(most, hypotf(p->positions[3 * v + 1], p->positions[3 * v + 2]));
        EXPECT_NEAR(most, outer[w], 0.02f) << wheels[w];
    }
}

TEST_F(GameModels, StayWithinTheirTriangleBudgets) {
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition& d = *bike_definitions[i];
        // The budget is for one whole bike: eight models together, both wheels included, at full
        // detail. Rider and head have budgets of their own.
        int bike = 0;
        for (const char* file : {d.frame_model_file, d.side_plates_model_file, d.fork_upper_model_file,
                                 d.front_plate_model_file, d.fork_lower_model_file, d.swingarm_model_file,
                                 d.front_wheel_model_file, d.rear_wheel_model_file})
            bike += triangles_of(load_model(file));
        EXPECT_LE(bike, 15000) << d.name;
        EXPECT_LE(triangles_of(load_model(d.rider_model_file)), 6000);
        EXPECT_LE(triangles_of(load_model(d.head_model_file)), 1500);
    }
}

// Distance from p to the capsule a..b of the radius (negative inside).
float capsule_distance(const float* p, const float a[3], const float b[3], float radius) {
    float ab[3], ap[3];
    for (int k = 0; k < 3; k++) ab[k] = b[k] - a[k], ap[k] = p[k] - a[k];
    // t is how far along a..b the nearest point lies, clamped to the ends. With a = (0,0,0), b =
    // (2,0,0), radius 0.5 and p = (3,0,0), t is 6 / 4 = 1.5, cut to 1; the distance is 1 - 0.5 =
    // 0.5. The ends must differ, or this divides by zero.
    float t = (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
    t = fminf(1, fmaxf(0, t));
    float d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
    return sqrtf(d2) - radius;
}

TEST_F(GameModels, RiderVerticesFollowTheBoneOfTheirSegment) {
    const BikeDefinition& d = *bike_definitions[0];
    const float(*c)[3] = d.rider_bone_rest_points;
    // Each bone's segment, from its joint to the next joint (or the limb's
    // end), with a radius of the limb.
    float ends[RIDER_BONES][3];
    // Bones come in pairs, the -x side first: 0 and 1 forearms, 2 and 3 upper arms, 4 and 5 shins,
    // 6 and 7 thighs, with the torso last as 8. In the rest pose the arms stretch out along x and
    // the legs hang straight down, which is why one coordinate is enough to find a wrist or an
    // ankle.
    for (int side = 0; side < 2; side++) {
        const float x = side ? 1.0f : -1.0f;
        memcpy(ends[side], c[side], sizeof ends[0]);
        ends[side][0] += x * d.forearm_length;         // forearm to the wrist
        memcpy(ends[2 + side], c[side], sizeof ends[0]);   // upper arm to the elbow
        memcpy(ends[4 + side], c[4 + side], sizeof ends[0]);
        ends[4 + side][1] -= d.shin_length;            // shin to the ankle
        memcpy(ends[6 + side], c[4 + side], sizeof ends[0]);   // thigh to the knee
    }
    // The torso has no joint at its top, so its segment ends midway between the shoulders, at
    // their height and depth.
    const float shoulders[3] = {0, c[2][1], c[2][2]};
    memcpy(ends[8], shoulders, sizeof shoulders);
    const float radius[RIDER_BONES] = {0.12f, 0.12f, 0.14f, 0.14f, 0.16f, 0.16f, 0.2f, 0.2f, 0.35f};
    // The upper arms and shin lengths are the definition's.
    EXPECT_NEAR(c[2][0] - c[0][0], d.upper_arm_length, 1e-4f);
    // Thigh minus shin joint in y, hip above knee, is the whole thigh because the leg is vertical
    // in this pose.
    EXPECT_NEAR(c[6][1] - c[4][1], d.thigh_length, 1e-4f);

    for (const char* name : {"@rider_body.zm", "@rider_body_fp.zm"}) {
        SCOPED_TRACE(name);
        const Model* m = load_model(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->bone_count, RIDER_BONES);
        int checked = 0;
        for (const Model* p = m; p; p = p->next_part)
            for (int v = 0; v < p->vertex_count; v++) {
                const float* q = p->positions + 3 * v;
                bool near_joint = false;
                for (int b = 0; b < RIDER_BONES; b++) {
                    const float dx = q[0] - c[b][0], dy = q[1] - c[b][1], dz = q[2] - c[b][2];
                    // Near a joint the weights pass from one bone to the next and neither has to
                    // lead, so vertices within 0.35 of any joint are left out. Squares are
                    // compared to save the root.
                    near_joint |= dx * dx + dy * dy + dz * dz < 0.35f * 0.35f;
                }
                if (near_joint) continue;
                int nearest = 0, strongest = 0;
                float best = 1e9f;
                for (int b = 0; b < RIDER_BONES; b++) {
                    // Subtracting the radius lets thick and thin limbs compete fairly. A vertex
                    // 0.3 from the torso's axis scores 0.3 - 0.35 = -0.05 and beats an upper arm
                    // whose axis is 0.2 away, which scores 0.2 - 0.14 = 0.06.
                    const float dist = capsule_distance(q, c[b], ends[b], radius[b]);
                    if (dist < best) best = dist, nearest = b;
                }
                // Finds the slot with the largest weight, starting from slot 0. The slot number is
                // not the bone; bone_indices translates it in the check that follows.
                for (int j = 1; j < MODEL_BONE_SLOTS; j++)
                    if (p->bone_weights[4 * v + j] > p->bone_weights[4 * v + strongest]) strongest = j;
                ASSERT_EQ(p->bone_indices[4 * v + strongest], nearest)
                    << "vertex " << v << " at " << q[0] << ", " << q[1] << ", " << q[2];
                checked++;
            }
        // Guards against the joint test leaving out nearly the whole mesh and the comparison
        // passing on nothing.
        EXPECT_GT(checked, 500);
    }
}

// The centre pixel of an atlas rectangle.
const unsigned char* pixel_in(const unsigned char* pixels, int width, int channels, const mesh::Rect& r) {
    // The rectangle is in fractions of the atlas: 0.25 to 0.75 across 512 pixels gives column 256.
    // The row is scaled by the width too, so the image must be square, as the 512 by 512 checks in
    // the caller demand.
    const int x = (int)((r.x0 + r.x1) / 2 * width), y = (int)((r.y0 + r.y1) / 2 * width);
    return pixels + ((size_t)y * width + x) * channels;
}

TEST_F(GameModels, EveryDefinitionHasItsModelsAndSkinsWithMatchingPlateColours) {
    std::vector<std::string> skins;
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition& d = *bike_definitions[i];
        for (const char* file : {d.frame_model_file, d.side_plates_model_file, d.fork_upper_model_file,
                                 d.front_plate_model_file, d.fork_lower_model_file, d.swingarm_model_file,
                                 d.front_wheel_model_file, d.rear_wheel_model_file, d.head_model_file,
                                 d.rider_model_file, d.rider_fp_model_file, d.rider_plate_model_file})
            EXPECT_NE(load_model(file), nullptr) << file;
        for (const char* skin : {d.bike_skin_file, d.wheels_skin_file, d.rider_skin_file, d.head_skin_file})
            skins.push_back(skin);
    }
    // The skin choices and the works skins with their variant models.
    for (const char* const* n = list_data_files(); *n; n++) {
        std::string name = *n;
        // rfind with position 0 can match only at the start, so this asks for files inside the
        // three folders. The "_norm" and "_spec" maps are left out here because each is read later
        // through its skin.
        if (ends_with(name, ".png") && !ends_with(name, "_norm.png") && !ends_with(name, "_spec.png") &&
            (name.rfind("bikes/", 0) == 0 || name.rfind("riders/", 0) == 0 || name.rfind("wheels/", 0) == 0))
            skins.push_back("@" + name);
    }
    int works = 0;
    for (const std::string& skin : skins) {
        SCOPED_TRACE(skin);
        unsigned char* pixels = nullptr;
        char* text = nullptr;
        int w = 0, h = 0, ch = 0;
        ASSERT_TRUE(read_png(skin.c_str(), &pixels, &w, &h, &ch, &text));
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 512);
        // Cuts the four characters of ".png", so "@bikes/x.png" leads to "@bikes/x_norm.png" and
        // "@bikes/x_spec.png".
        const std::string stem = skin.substr(0, skin.size() - 4);
        for (const char* map : {"_norm.png", "_spec.png"}) {
            unsigned char* mp = nullptr;
            char* map_text = nullptr;
            int mw, mh, mc;
            // A missing map is recorded without ending the test, so mp can still be null below,
            // and the later checks ask for it first.
            EXPECT_TRUE(read_png((stem + map).c_str(), &mp, &mw, &mh, &mc, &map_text)) << map;
            free(map_text);
            if (mp && !strcmp(map, "_norm.png")) {
                // Unbumped areas are flat.
                bool flat = false;
                // The colour 128, 128, 255 encodes a normal pointing straight out of the surface.
                // One such pixel is enough to end the search.
                for (int i = 0; i < mw * mh && !flat; i++)
                    flat = mp[3 * i] == 128 && mp[3 * i + 1] == 128 && mp[3 * i + 2] == 255;
                EXPECT_TRUE(flat);
            }
            if (mp && !strcmp(map, "_spec.png")) {
                EXPECT_EQ(mc, 4);
            }
            free(mp);
        }
        // Sorted by name alone: a skin with neither "rider" nor "wheels" in its path counts as a
        // bike's and must carry the plate text.
        const bool bike = skin.find("rider") == std::string::npos && skin.find("wheels") == std::string::npos;
        if (bike) {
            // The number background is the painted plate colour.
            ASSERT_NE(text, nullptr);
            const char* at = strstr(text, "[numberbackground:");
            ASSERT_NE(at, nullptr);
            float r, g, b;
            // The text gives fractions from 0 to 1 and the pixels bytes, so they are scaled by 255
            // before comparing. A value of 0.5 becomes 127.5, and the tolerance of 1 accepts a
            // stored 127 or 128.
            ASSERT_EQ(sscanf(at, "[numberbackground:%f,%f,%f]", &r, &g, &b), 3);
            EXPECT_NE(strstr(text, "[numberforeground:"), nullptr);
            const unsigned char* plate = pixel_in(pixels, w, ch, atlas::BIKE_PLATE);
            EXPECT_NEAR(plate[0], r * 255, 1.0f);
            EXPECT_NEAR(plate[1], g * 255, 1.0f);
            EXPECT_NEAR(plate[2], b * 255, 1.0f);
        }
        // In "@bikes/cr125-works-red.png" the slash is at 6 and "-works-" at 12, so the prefix
        // starts at 7 and is 12 - 6 - 1 = 5 long: "cr125". That leads to "@cr125_frame-works.zm"
        // and its five companions.
        const size_t works_at = skin.find("-works-");
        if (works_at != std::string::npos) {
            // "bikes/<prefix>-works-<colour>.png" has its own six models.
            const std::string prefix = skin.substr(skin.rfind('/') + 1, works_at - skin.rfind('/') - 1);
            for (const char* part : {"_frame", "_side_plates", "_fork_upper", "_front_plate", "_fork_lower", "_swingarm"})
                EXPECT_NE(load_model(("@" + prefix + part + "-works.zm").c_str()), nullptr) << part;
            works++;
        }
        free(pixels);
        free(text);
    }
    // An exact count, so a works skin that disappears or is no longer recognised by its name fails
    // here even though the loop itself would pass.
    EXPECT_EQ(works, 4);
}

// A texture manager that knows only which skins exist and their text.
std::vector<std::string> skin_names;
// Runs parallel to skin_names: the skin with id n has its name and its text at index n - 1 of the
// two lists.
std::vector<std::string> skin_texts;
// Ids start at 1, so that 0 can mean a skin that could not be read. Opening a name again returns
// the id it already has, and the image itself is freed at once since just its text is needed.
int open_skin(const char* name) {
    for (size_t i = 0; i < skin_names.size(); i++)
        if (skin_names[i] == name) return (int)i + 1;
    unsigned char* pixels = nullptr;
    char* text = nullptr;
    int w, h, c;
    if (!read_png(name, &pixels, &w, &h, &c, &text)) return 0;
    skin_names.push_back(name);
    // A skin without text is stored as an empty string; building a std::string from null is not
    // allowed.
    skin_texts.push_back(text ? text : "");
    free(pixels);
    free(text);
    return (int)skin_names.size();
}
// Row 0 is the background and row 1 the foreground last passed for a number plate. It is global
// because the callback that fills it is a lambda without captures and cannot reach the test's
// locals.
uint8_t plate_colours[2][3];

TEST_F(GameModels, NewBikesFindEveryModelSkinAndVariantThroughTheCaches) {
    init_physics_world();
    // The parentheses zero whatever the test does not fill in, so unset services are null and not
    // garbage.
    ArtServices art = ArtServices();
    art.load_texture = open_skin;
    art.texture_text = [](int id) { return skin_texts[id - 1].c_str(); };
    art.load_model = load_model;
    art.model_name = model_name;
    art.make_number_texture = [](const char*, int, int, const uint8_t* bg, const uint8_t* fg) {
        memcpy(plate_colours[0], bg, 3);
        memcpy(plate_colours[1], fg, 3);
        return 1u;
    };
    art.load_bike_visuals = load_bike_visuals_from_caches;
    art.release_bike_visuals = release_bike_visuals_from_caches;
    // The address of a local is handed over, so the services have to be withdrawn again before the
    // test returns, as its last lines do.
    set_art_services(&art);
    shaders_active = 1;
    // Messages left by earlier tests would otherwise be found by the search for "Can't load" after
    // the loop.
    clear_message_ring();
    for (int i = 0; bike_definitions[i]; i++) {
        SCOPED_TRACE(bike_definitions[i]->name);
        BikeInstance* b = create_bike(bike_definitions[i]->name, 0, "7", "@rider_body.png", "@rider_head.png",
                                      bike_definitions[i]->bike_skin_file, "@wheels.png");
        const Model* models[12] = {b->frame_model,       b->side_plates_model, b->fork_upper_model,
                                   b->front_plate_model, b->fork_lower_model,  b->swingarm_model,
                                   b->front_wheel_model, b->rear_wheel_model,  b->head_model,
                                   b->rider_model,       b->rider_fp_model,    b->rider_plate_model};
        for (const Model* m : models) EXPECT_NE(m, nullptr);
        // open_skin returns 0 for a file it cannot read, so a nonzero id shows that the skin or
        // map was really found.
        for (int t : {b->bike_texture, b->wheels_texture, b->rider_texture, b->head_texture, b->bike_normal_map,
                      b->bike_specular_map, b->wheels_normal_map, b->rider_normal_map, b->head_specular_map})
            EXPECT_NE(t, 0);
        // The sum reaches 765 only for pure white, so any smaller sum means that the background
        // came from the skin's own text.
        EXPECT_NE(plate_colours[0][0] + plate_colours[0][1] + plate_colours[0][2], 255 * 3);   // not the default white
        free_bike(b);
    }
    // Has to come before the team skin below, which puts a "Can't load" message into the ring on
    // purpose.
    for (int i = 0; i < MESSAGE_RING_LINES; i++) EXPECT_EQ(strstr(message_ring[i], "Can't load"), nullptr);

    // A works skin brings its own frame; a variant without models falls
    // back to the definition's skin with both names in the message.
    BikeInstance* works = create_bike("cr125", 0, "7", nullptr, nullptr, "@bikes/cr125-works-red.png", nullptr);
    EXPECT_STREQ(model_name(works->frame_model), "@cr125_frame-works.zm");
    free_bike(works);
    BikeInstance* team = create_bike("cr125", 0, "7", nullptr, nullptr, "@bikes/cr125-team-blue.png", nullptr);
    EXPECT_STREQ(model_name(team->frame_model), "@cr125_frame.zm");
    // The message may be in any line of the ring, so the lines are searched and a single hit is
    // enough.
    bool both = false;
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        both |= strstr(message_ring[i], "Warning: Can't load @cr125_frame-team.zm or @bikes/cr125_frame-team.zm") !=
                nullptr;
    EXPECT_TRUE(both);
    free_bike(team);
    // Puts back the global state set at the top, in reverse: shaders off, services withdrawn while
    // art still exists, and the physics world closed last, after the bikes in it have been freed.
    shaders_active = 0;
    set_art_services(nullptr);
    close_physics_world();
}

TEST_F(GameModels, TheGeneratorWritesTheSameBytesTwice) {
    const std::string data = DV_TEST_DATA_DIR;   // <build>/data/
    // The generator lies in the same build tree as the data, so cutting the final "data/" from the
    // path gives the root for both.
    const std::string build = data.substr(0, data.size() - strlen("data/"));
    const std::string again = std::string(DV_TEST_TMP_DIR) + "again/";
    // Files of an earlier, interrupted run are removed first, so the comparison cannot read stale
    // output.
    remove_fixture_tree(again);
    const std::string command = build + "tools/datagen/dv_datagen " + again + " " + again + "digests.cpp";
    // The generator must exit with 0; otherwise the test ends before any bytes are compared.
    ASSERT_EQ(system(command.c_str()), 0);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full on a mismatch.
    EXPECT_TRUE(read_fixture_file(again + "zzzz.saf") == read_fixture_file(data + "zzzz.saf"));
    EXPECT_TRUE(read_fixture_file(again + "sample/sky-env.png") == read_fixture_file(data + "sample/sky-env.png"));
    remove_fixture_tree(again);
}

}  // namespace
