// The generated sample track "sample": it loads through load_track with its
// pinned digest, every file it names is there and reads, its riding surface
// has no cliffs, its timing gates run in course order around a lap of a
// sensible length, and its starting gate arms hold the riders until they drop.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>
#include <string>

#include "engine/core_utils.h"
#include "engine/digest.h"
#include "engine/file_system.h"
#include "engine/png_files.h"
#include "engine/streams.h"
#include "physics/bike_definitions.h"
#include "physics/collision_shapes.h"
#include "physics/roost.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace {

// The digest of this build's sample track.  The generator makes the same
// bytes every time; a change of the course or its files changes it.
const char SAMPLE_DIGEST[] = "475eccdda47f779f73e21fce4743d3262935e2f0";

enum { GRASS = 0, DIRT, HARDPACK, MUD, SAND };

std::string hex(const uint8_t* bytes, int count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

class SampleTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        use_game_data(DV_TEST_DATA_DIR, std::string(DV_TEST_TMP_DIR) + "user");
    }
    void SetUp() override {
        install_fake_art_services();
        clear_message_ring();
        track_count = 0;
        track_folder = "sample";
        ASSERT_EQ(load_track(), 1);
    }
    void TearDown() override {
        free_track();
        track_folder = nullptr;
    }
    static const Terrain* T() { return current_terrain; }
    // The material under a point: a transition tile behaves as the plain
    // material its blend code names first.
    static int material_at(float x, float z) {
        return (current_terrain->blend_codes[terrain_tile_type(current_terrain, x, z)] >> 16) & 255;
    }
    static float ground(float x, float z) { return height_grid_sample(current_terrain, x, z); }
};

TEST_F(SampleTrack, LoadsWithItsPinnedDigestAndNoComplaints) {
    EXPECT_EQ(hex(track_digest, DIGEST_BYTES), SAMPLE_DIGEST);
    std::string first = hex(track_digest, DIGEST_BYTES);
    free_track();
    track_folder = "sample";
    ASSERT_EQ(load_track(), 1);
    EXPECT_EQ(hex(track_digest, DIGEST_BYTES), first);

    // Every reader took its file without a warning or error line.
    for (int i = 0; i < MESSAGE_RING_LINES; i++) {
        const char* line = message_ring[i];
        for (const char* bad : {"arning", "rror", "Can't", "refused", "missing", "Bad"})
            EXPECT_EQ(strstr(line, bad), nullptr) << line;
    }
    EXPECT_EQ(T()->level, 9);
    EXPECT_EQ(T()->grid_size, 1025);
    // Five materials, two alternative artworks of each, and 14 blend tiles
    // for each of the ten pairs of materials.
    EXPECT_EQ(T()->tile_count, 5 + 5 * 2 + 10 * 14);
}

TEST_F(SampleTrack, EveryFileReadsIntoTheTrack) {
    // Tile materials: each its own feel.
    const Terrain* t = T();
    EXPECT_LT(t->friction_value[MUD][0], t->friction_value[DIRT][0]);
    EXPECT_GT(t->friction_value[HARDPACK][0], t->friction_value[DIRT][0]);
    EXPECT_GT(t->roll_coeffs[SAND][0][0], t->roll_coeffs[DIRT][0][0]);
    EXPECT_EQ(t->roost_types[MUD][0].kind, ROOST_SPLASH);
    EXPECT_EQ(t->roost_types[DIRT][0].kind, ROOST_ROOST);
    EXPECT_GT(t->erode[MUD][ERODE_DEPTH], t->erode[HARDPACK][ERODE_DEPTH]);
    std::set<int> materials;
    std::set<int> types;
    for (int k = 0; k < (1 << 18); k++) {
        types.insert(t->tile_map[k]);
        materials.insert((t->blend_codes[t->tile_map[k]] >> 16) & 255);
    }
    EXPECT_EQ(materials.size(), 5u);
    EXPECT_GT(types.size(), 40u);   // the borders are painted with transitions
    // Decals: start paint, lanes, the finish band, tyre tracks, wet patches,
    // the wordmark, tread, skids, roost and arrows, each image with its
    // normal and specular companions.  The first is a tread segment (a
    // first stamp copies it), and the tread's copies meet head to tail.
    // (Headless, method 1 loads no decal images; the file is read here.)
    FILE* decals = fopen((std::string(DV_TEST_DATA_DIR) + "sample/decals").c_str(), "r");
    ASSERT_NE(decals, nullptr);
    int decal_count = 0;
    float x, z, angle, size, aspect;
    char name[256];
    std::vector<std::array<float, 4>> tread;    // tail and head of each tread segment
    std::set<std::string> images;
    while (fscanf(decals, " [ %f %f ] %f %f %f %255s", &x, &z, &angle, &size, &aspect, name) == 6) {
        if (decal_count++ == 0) {
            EXPECT_STREQ(name, "@sample/decal-tread.png");
        }
        images.insert(name);
        float hx = sinf(angle) * size / 2, hz = cosf(angle) * size / 2;
        if (!strcmp(name, "@sample/decal-tread.png")) tread.push_back({x - hx, z - hz, x + hx, z + hz});
        EXPECT_TRUE(x >= 0 && z >= 0 && x <= t->world_size && z <= t->world_size) << name;
        std::string stem = std::string(DV_TEST_DATA_DIR) + (name + 1);
        stem = stem.substr(0, stem.size() - 4);
        for (const char* ending : {".png", "_tnorm.png", "_tspec.png"}) {
            FILE* f = fopen((stem + ending).c_str(), "rb");
            EXPECT_NE(f, nullptr) << stem << ending;
            if (f) fclose(f);
        }
    }
    fclose(decals);
    EXPECT_GE(decal_count, 80);
    EXPECT_LE(decal_count, 160);
    EXPECT_EQ(images.size(), 10u);
    ASSERT_GE(tread.size(), 20u);
    for (size_t k = 1; k < tread.size(); k++)
        EXPECT_LT(hypotf(tread[k][0] - tread[k - 1][2], tread[k][1] - tread[k - 1][3]), 0.02f) << k;
    // The tread image and its normal map run on from the last row into the
    // first: the join differs no more than neighbouring rows inside, and
    // neither end fades out.
    for (const char* image : {"@sample/decal-tread.png", "@sample/decal-tread_tnorm.png"}) {
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(read_rgba_image(image, &px, &w, &h), 1) << image;
        auto rows_apart = [&](int a, int b) {
            long sum = 0;
            for (int i = 0; i < w * 4; i++) sum += abs(px[a * w * 4 + i] - px[b * w * 4 + i]);
            return sum / (double)(w * 4);
        };
        auto alpha = [&](int y) {
            long sum = 0;
            for (int i = 0; i < w; i++) sum += px[(y * w + i) * 4 + 3];
            return sum / (double)w;
        };
        double inside = 0, mean_alpha = 0;
        for (int y = 1; y < h; y++) inside = std::max(inside, rows_apart(y - 1, y));
        for (int y = 0; y < h; y++) mean_alpha += alpha(y) / h;
        EXPECT_LE(rows_apart(h - 1, 0), inside) << image;
        EXPECT_GT(std::min(alpha(0), alpha(h - 1)), 0.8 * mean_alpha) << image;
        free(px);
    }
    // A transition tile rides exactly as its own material.
    for (int type = 5; type < t->tile_count; type++) {
        int m = (t->blend_codes[type] >> 16) & 255;
        EXPECT_EQ(memcmp(t->friction_value[type], t->friction_value[m], sizeof t->friction_value[m]), 0);
        EXPECT_EQ(memcmp(t->roll_coeffs[type], t->roll_coeffs[m], sizeof t->roll_coeffs[m]), 0);
        EXPECT_EQ(memcmp(t->erode[type], t->erode[m], sizeof t->erode[m]), 0);
        EXPECT_EQ(t->roost_types[type][0].kind, t->roost_types[m][0].kind);
    }

    // Shading from a late afternoon sun: ground facing it is brighter than
    // ground facing away, and the steepest faces away (the gaps of the
    // doubles) cast shadows.
    int shadowed = 0, toward = 0, away = 0;
    long bright_toward = 0, bright_away = 0;
    int s = t->grid_size;
    for (int j = 1; j + 1 < s; j++)
        for (int i = 1; i + 1 < s; i++) {
            size_t k = (size_t)j * s + i;
            if (t->shadows[k] > 0) shadowed++;
            float gx = (t->heights[k + 1] - t->heights[k - 1]) / (2 * t->cell_size);
            float gz = (t->heights[k + s] - t->heights[k - s]) / (2 * t->cell_size);
            float facing = -(gx * scene_lighting.sun_vector[0] + gz * scene_lighting.sun_vector[2]);
            if (facing > 0.2f) toward++, bright_toward += t->shading[k * 3];
            if (facing < -0.2f) away++, bright_away += t->shading[k * 3];
        }
    ASSERT_GT(toward, 100);
    ASSERT_GT(away, 100);
    EXPECT_GT(bright_toward / toward, bright_away / away + 20);
    EXPECT_GT(shadowed, 4);

    EXPECT_EQ(start_gate_count, 20);
    EXPECT_GE(checkpoint_count, 20);
    EXPECT_GT(first_file_statue, 0);
    EXPECT_GT(track_statues.count - first_file_statue, 30);
    // Like marker posts, which have no shape, stake the inside of the tight
    // turns and stand in a row as the last statues.
    const Statue* all = grow_array_items<Statue>(&track_statues);
    const Statue& row = all[track_statues.count - 1];
    auto post = [&](int i) { return all[i].model == row.model && all[i].texture == row.texture; };
    int posts = 0, stakes = 0;
    while (posts < track_statues.count && post(track_statues.count - 1 - posts)) posts++;
    for (int i = 0; i < track_statues.count; i++) {
        EXPECT_NE(all[i].model, nullptr);
        EXPECT_NE(all[i].texture, 0);
        stakes += post(i) && i < track_statues.count - posts;
        EXPECT_EQ(all[i].shape == nullptr, post(i)) << i;   // the fake shapes load only when the file opens
    }
    EXPECT_GE(posts, 8);
    EXPECT_GT(stakes, 20);
    EXPECT_GT(track_billboards.count - first_file_billboard, 200);
    EXPECT_GE(track_flaggers.start.billboard, 0);
    EXPECT_GE(track_flaggers.lap.billboard, 0);
    for (int k = 0; k < START_FLAGGER_TEXTURES; k++) EXPECT_NE(track_flaggers.start.textures[k], 0);
    for (int k = 0; k < LAP_FLAGGER_TEXTURES; k++) EXPECT_NE(track_flaggers.lap.textures[k], 0);
    EXPECT_GE(checkpoint_flaggers.count, 5);
    EXPECT_NE(map_texture, 0);
    for (int k = 0; k < SKY_TEXTURES; k++) EXPECT_NE(sky_textures[k], 0);
    EXPECT_GT(fog_density, 0.0f);
    EXPECT_GT(scene_lighting.sun_vector[1], 0.3f);
    EXPECT_EQ(track_cameras.count, 8);
    for (int g = 0; g < checkpoint_count; g++) EXPECT_GE(gate_cameras[g], 0) << g;

    // Every texture the files name is a PNG of this folder that decodes,
    // or an animation of such PNG frames.
    ASSERT_FALSE(fake_art.textures_loaded.empty());
    std::set<std::string> names(fake_art.textures_loaded.begin(),
                                fake_art.textures_loaded.end());
    names.erase("@roost.png");   // the tile reader's default, before each "roost" line
    for (const std::string& seq : std::set<std::string>(names)) {
        if (seq.size() < 4 || seq.compare(seq.size() - 4, 4, ".seq") != 0) continue;
        names.erase(seq);
        Stream* s = open_stream(seq.c_str(), "rb");
        ASSERT_NE(s, nullptr) << seq;
        char line[256];
        ASSERT_NE(read_line(s, line, sizeof line), nullptr);
        EXPECT_EQ(strncmp(line, "ANIM1 ", 6), 0) << seq;
        int frames = 0;
        while (read_line(s, line, sizeof line)) {
            if (strncmp(line, "PNG ", 4) != 0) continue;
            line[strcspn(line, "\n")] = 0;
            names.insert(line + 4);
            frames++;
        }
        close_stream(s);
        EXPECT_GE(frames, 4) << seq;
    }
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("@sample/", 0), 0u) << name;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0, channels = 0;
        char* text = nullptr;
        EXPECT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &text), 1) << name;
        EXPECT_GE(w, 8);
        free(pixels);
        free(text);
    }
}

// The tile set the editor paints with: the plain materials lead, each with
// two alternatives sharing its blend code, then one blend tile for every
// pair of materials and mixed corner mask.  The blends meet without a seam:
// an edge whose two corners show one material is that material's plain
// tile there, pixel for pixel, and a mixed edge looks alike in every tile
// of the pair that has it.
TEST_F(SampleTrack, BlendTilesCoverEveryPairAndMeetWithoutSeams) {
    const Terrain* t = T();
    auto code = [](int a, int b, int mask) { return a << 16 | b << 8 | mask; };
    for (int m = 0; m < 5; m++) {
        EXPECT_EQ(t->blend_codes[m], code(m, m, 0)) << m;
        EXPECT_EQ(t->blend_codes[5 + 2 * m], code(m, m, 0)) << m;
        EXPECT_EQ(t->blend_codes[6 + 2 * m], code(m, m, 0)) << m;
    }
    std::set<int> blends(t->blend_codes + 15, t->blend_codes + t->tile_count);
    EXPECT_EQ(blends.size(), 140u);
    for (int a = 0; a < 5; a++)
        for (int b = a + 1; b < 5; b++)
            for (int mask = 1; mask <= 14; mask++) EXPECT_EQ(blends.count(code(a, b, mask)), 1u) << a << b << mask;

    static const char* const NAMES[] = {"grass", "dirt", "hardpack", "mud", "sand"};
    const int SIDE = 256;
    auto image = [&](const std::string& stem) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0, channels = 0;
        char* text = nullptr;
        std::string name = "@sample/" + stem + ".png";
        EXPECT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &text), 1) << name;
        std::vector<uint8_t> rgb;
        if (pixels && w == SIDE && h == SIDE && channels == 3) rgb.assign(pixels, pixels + SIDE * SIDE * 3);
        EXPECT_EQ(rgb.size(), (size_t)SIDE * SIDE * 3) << name;
        if (rgb.empty()) rgb.assign(SIDE * SIDE * 3, 0);
        free(pixels);
        free(text);
        return rgb;
    };
    // The four edges (x = 0, x = last, y = 0, y = last) with the mask bits
    // of their two corners.
    struct Edge {
        int x0, y0, dx, dy, bit1, bit2;
    };
    const Edge EDGES[4] = {{0, 0, 0, 1, 8, 2}, {SIDE - 1, 0, 0, 1, 4, 1}, {0, 0, 1, 0, 8, 4}, {0, SIDE - 1, 1, 0, 2, 1}};
    auto worst_difference = [&](const std::vector<uint8_t>& p, const std::vector<uint8_t>& q, const Edge& e) {
        int worst = 0;
        for (int k = 0; k < SIDE; k++) {
            size_t at = ((size_t)(e.y0 + k * e.dy) * SIDE + e.x0 + k * e.dx) * 3;
            for (int c = 0; c < 3; c++) worst = std::max(worst, abs(p[at + c] - q[at + c]));
        }
        return worst;
    };
    std::vector<std::vector<uint8_t>> plain;
    for (const char* name : NAMES) plain.push_back(image(name));
    for (int m = 0; m < 5; m++)
        for (const char* alt : {"-alt1", "-alt2"}) {
            std::vector<uint8_t> other = image(std::string(NAMES[m]) + alt);
            EXPECT_NE(other, plain[m]);
            for (const Edge& e : EDGES) EXPECT_EQ(worst_difference(other, plain[m], e), 0) << NAMES[m] << alt;
        }
    for (int a = 0; a < 5; a++)
        for (int b = a + 1; b < 5; b++) {
            std::vector<std::vector<uint8_t>> tiles(15);
            for (int mask = 1; mask <= 14; mask++) {
                std::string stem = std::string(NAMES[a]) + "-" + NAMES[b] + "-";
                for (int bit = 8; bit >= 1; bit /= 2) stem += mask & bit ? '1' : '0';
                tiles[mask] = image(stem);
            }
            for (int mask = 1; mask <= 14; mask++)
                for (const Edge& e : EDGES) {
                    bool first = mask & e.bit1, second = mask & e.bit2;
                    if (first == second) {
                        EXPECT_EQ(worst_difference(tiles[mask], plain[first ? b : a], e), 0)
                            << NAMES[a] << "-" << NAMES[b] << " mask " << mask;
                    } else {
                        int alike = first ? e.bit1 : e.bit2;   // the tile with only that corner
                        EXPECT_LE(worst_difference(tiles[mask], tiles[alike], e), 40)
                            << NAMES[a] << "-" << NAMES[b] << " mask " << mask;
                    }
                }
        }
}

// The text models the statues name are well formed (the counts, then the
// numbers; unit normals; triangles index existing vertices; the object
// stands on the ground), and their collision shapes load.
TEST_F(SampleTrack, ModelsAndShapesAreWellFormed) {
    for (const char* stem : {"haybale", "tuffblock", "startgate"}) {
        std::string model = std::string("@sample/") + stem + ".zm";
        Stream* s = open_stream(model.c_str(), "rb");
        ASSERT_NE(s, nullptr) << model;
        int version = 0, vertices = 0, triangles = 0;
        float head[5];
        ASSERT_EQ(scan_formatted(s, "ZM%d", &version), 1);
        EXPECT_EQ(version, 1);
        ASSERT_EQ(scan_formatted(s, "%f %f %f %f %f %d %d", &head[0], &head[1], &head[2],
                                 &head[3], &head[4], &vertices, &triangles),
                  7);
        EXPECT_GT(vertices, 0);
        EXPECT_GT(triangles, 0);
        float lowest = 1e9f;
        std::vector<std::array<float, 8>> vertex(vertices);
        for (auto& f : vertex) {
            ASSERT_EQ(scan_formatted(s, "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3],
                                     &f[4], &f[5], &f[6], &f[7]),
                      8);
            EXPECT_NEAR(f[3] * f[3] + f[4] * f[4] + f[5] * f[5], 1.0f, 1e-4f);
            lowest = fminf(lowest, f[1]);
        }
        EXPECT_EQ(lowest, 0.0f) << model << " stands on the ground";
        for (int k = 0; k < triangles; k++) {
            int v[3] = {-1, -1, -1};
            ASSERT_EQ(scan_formatted(s, "%d %d %d", &v[0], &v[1], &v[2]), 3);
            for (int i : v) ASSERT_TRUE(i >= 0 && i < vertices);
            // Counter-clockwise seen from outside: the face turns toward its normals.
            const auto &a = vertex[v[0]], &b = vertex[v[1]], &c = vertex[v[2]];
            float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            EXPECT_GT(n[0] * a[3] + n[1] * a[4] + n[2] * a[5], 0.0f) << model << " triangle " << k;
        }
        close_stream(s);

        // The shape through the game's own shape reader: spheres above the
        // ground, no bigger than the object.
        std::string shape = std::string("@sample/") + stem + ".shp";
        const CollisionShape* cs = load_shape(shape.c_str());
        ASSERT_NE(cs, nullptr) << shape;
        EXPECT_GT(cs->sphere_count, 0);
        EXPECT_GT(cs->bound_radius, 1.0f);
        EXPECT_LT(cs->bound_radius, 4.0f);
        for (int k = 0; k < cs->sphere_count; k++) {
            const ShapeSphere& sp = cs->spheres[k];
            EXPECT_GT(sp.centre[1], 0.0f) << shape;
            EXPECT_GT(sp.k, 0.0f);
            EXPECT_GT(sp.c, 0.0f);
        }
    }
}

// No cliffs: between neighbouring samples on the riding surface the ground
// changes at most as steeply as a jump face, and nowhere on the field more
// than 45 degrees.
TEST_F(SampleTrack, GroundIsSmoothEnoughToRide) {
    const Terrain* t = T();
    int s = t->grid_size;
    float worst_course = 0, worst_field = 0;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            float h = t->heights[j * s + i];
            ASSERT_TRUE(isfinite(h));
            bool course = material_at(i * t->cell_size, j * t->cell_size) != GRASS;
            for (int d = 0; d < 2; d++) {
                int ni = i + (d == 0), nj = j + (d == 1);
                if (ni >= s || nj >= s) continue;
                float step = fabsf(t->heights[nj * s + ni] - h);
                worst_field = fmaxf(worst_field, step);
                if (course) worst_course = fmaxf(worst_course, step);
            }
        }
    EXPECT_LT(worst_course, 1.6f) << "feet between samples 2 ft apart on the course";
    EXPECT_LT(worst_field, 2.0f);
    EXPECT_GT(worst_course, 0.6f) << "the jumps are still there";
}

// The gates go round the course in order: each next gate lies ahead of the
// one before along its direction, on the course, a few hundred feet on; a
// lap is one to two minutes at racing speed; the first lap starts from the
// gates and ends at the finish line like every lap.
TEST_F(SampleTrack, GatesRunInCourseOrder) {
    ASSERT_GT(normal_lap_length, 10);
    ASSERT_EQ(normal_lap_length, checkpoint_count);
    double lap = 0;
    for (int k = 0; k < normal_lap_length; k++) {
        const TimingGate& a = track_checkpoints[lap_sequence[first_lap_length + k]];
        const TimingGate& b =
            track_checkpoints[lap_sequence[first_lap_length + (k + 1) % normal_lap_length]];
        EXPECT_NEAR(a.nx * a.nx + a.nz * a.nz, 1.0f, 1e-4f);
        EXPECT_EQ(a.ny, 0.0f);
        EXPECT_NE(material_at(a.x, a.z), GRASS) << "gate " << k << " on the course";
        EXPECT_NEAR(a.y, ground(a.x, a.z), 0.01f);
        EXPECT_GT(a.radius, 13.0f) << "covers the track's width";
        double dx = b.x - a.x, dz = b.z - a.z, d = sqrt(dx * dx + dz * dz);
        EXPECT_GT(d, 100.0) << k;
        EXPECT_LT(d, 350.0) << k;
        EXPECT_GT((dx * a.nx + dz * a.nz) / d, 0.2) << "gate " << k << " points to the next";
        lap += d;
    }
    // At 35 to 45 mph on average (51 to 66 ft/s): 60 to 120 s a lap.
    EXPECT_GT(lap / 66.0, 60.0);
    EXPECT_LT(lap / 51.0, 120.0);

    // The first lap is the end of a normal lap: the same gates up to the finish.
    ASSERT_GT(first_lap_length, normal_lap_length / 2);
    ASSERT_LE(first_lap_length, normal_lap_length);
    for (int k = 0; k < first_lap_length; k++)
        EXPECT_EQ(lap_sequence[k],
                  lap_sequence[first_lap_length + normal_lap_length - first_lap_length + k]);

    // The starting gates stand in a row on the start straight, facing the
    // first gate of the first lap.
    const TimingGate& first = track_checkpoints[lap_sequence[0]];
    for (int g = 0; g < start_gate_count; g++) {
        const float* p = start_gates.position[g];
        EXPECT_NE(material_at(p[0], p[2]), GRASS);
        float fx = -sinf(start_gates.angle[g]), fz = -cosf(start_gates.angle[g]);
        double dx = first.x - p[0], dz = first.z - p[2];
        EXPECT_GT(fx * dx + fz * dz, 0.0);
        if (g > 0) {
            const float* q = start_gates.position[g - 1];
            EXPECT_NEAR(hypotf(p[0] - q[0], p[2] - q[2]), 3.25f, 0.01f);
        }
    }
}

// Nothing stands in the riders' way: trees, people, flags and flaggers are
// off the course, and the only statues on it are the bales behind the
// starting gates.
TEST_F(SampleTrack, NothingStandsOnTheCourse) {
    for (int i = ROOST_POOL_SIZE; i < track_billboards.count; i++) {
        const Billboard* b = grow_array_item<Billboard>(&track_billboards, i);
        EXPECT_EQ(material_at(b->x, b->z), GRASS) << "billboard " << i;
    }
    float fx = -sinf(start_gates.angle[0]), fz = -cosf(start_gates.angle[0]);
    const float* gate = start_gates.position[0];
    for (int i = first_file_statue; i < track_statues.count; i++) {
        const Statue* st = grow_array_item<Statue>(&track_statues, i);
        if (material_at(st->x, st->z) == GRASS) continue;
        EXPECT_LT((st->x - gate[0]) * fx + (st->z - gate[2]) * fz, -5.0f) << "statue " << i;
    }
}

// The starting gate's arms, turned as the race turns them: the gate's
// heading on the ground, then about the hinge (the arm's x axis) by the arm
// value x 3pi/16.  Up (1.0, before the start) each arm stands across its
// rider's front wheel at axle height, clear of the waiting tyre and close
// enough to stop it before the bike has crept the 3 ft of a false start;
// dropped (0) it lies flat on the ground in front of the gate, a low bump
// the riders roll over.
TEST_F(SampleTrack, GateArmsHoldTheFrontWheelUntilTheyDrop) {
    const BikeDefinition* bike = bike_definitions[0];
    const float* axle = bike->front_axle;   // build pose: forward is -z
    const float ring = bike->front_tyre_radius, section = bike->front_tyre_section_radius;
    ASSERT_GT(start_gate_count, 0);
    for (int g = 0; g < start_gate_count; g++) {
        const Statue* st = grow_array_item<Statue>(&track_statues, start_gates.statue[g]);
        ASSERT_NE(st, nullptr);
        CollisionShape* arm = shape_instance(shape_name(st->shape));
        ASSERT_NE(arm, nullptr);
        float a = start_gates.angle[g];
        float fx = -sinf(a), fz = -cosf(a);   // the riders' way
        const float* gate = start_gates.position[g];
        // The waiting front axle: the bike stands 0.625 ft behind the gate
        // line, its axle about as high above the ground as in its build pose.
        float back = 0.625f + axle[2];
        float wx = gate[0] - fx * back, wz = gate[2] - fz * back;
        float wy = ground(wx, wz) + axle[1];

        for (float value : {1.0f, 0.0f}) {
            float ground_frame[3][3], m[3][3];
            ground_orientation(ground_frame, st->x, st->z, st->angle);
            float t = value * 0.5890486225480862f, c = cosf(t), s = sinf(t);
            const float tilt[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    m[i][j] = ground_frame[i][0] * tilt[0][j] + ground_frame[i][1] * tilt[1][j] +
                              ground_frame[i][2] * tilt[2][j];
            const float position[3] = {st->x, st->y, st->z};
            pose_shape(arm, position, m);

            bool stops_wheel = false;
            for (int k = 0; k < arm->sphere_count; k++) {
                const ShapeSphere& sp = arm->spheres[k];
                const float* p = sp.centre;
                float ahead = (p[0] - wx) * fx + (p[2] - wz) * fz;     // of the axle
                float side = (p[0] - wx) * -fz + (p[2] - wz) * fx;
                float up = p[1] - wy;
                // Gap between the sphere and the tyre (a ring of spheres of
                // the section radius around the axle).
                float in_plane = hypotf(ahead, up) - ring;
                float gap = hypotf(in_plane, side) - section - sp.radius;
                EXPECT_GT(gap, 0.0f) << "gate " << g << " arm " << value << " touches the waiting tyre";
                EXPECT_GT((p[0] - gate[0]) * fx + (p[2] - gate[2]) * fz, 0.0f)
                    << "gate " << g << " arm " << value << " in front of the gate line";
                if (value == 0.0f) {
                    EXPECT_LT(p[1] + sp.radius - ground(p[0], p[2]), 0.5f)
                        << "gate " << g << " dropped arm lies flat";
                } else if (fabsf(side) < section + sp.radius && fabsf(up) < sp.radius && ahead > 0 &&
                           ahead - ring - section - sp.radius < 3.0f) {
                    stops_wheel = true;
                }
            }
            if (value == 1.0f) {
                EXPECT_TRUE(stops_wheel) << "gate " << g << " arm up stands before the wheel";
            }
        }
        free_shape_copy(arm);
    }
}

}  // namespace
