// The ground mesh as the capture seam sees it: for random cameras, before
// and after random ruts, the fans cover the field exactly with no cracks or
// T-junctions, culling drops only whole nodes behind the eye, and every
// finest fan takes the window texture a brute-force search picks.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "engine/digest.h"
#include "track/track_settings.h"
#include "tests/support/ground_fixture.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/terrain_mesh.h"

using namespace ground_fixture;

namespace {

struct Fan {
    std::vector<std::pair<int, int>> samples;   // centre first, as sample indices
    int texture;                                // colour texture bound for it
};
std::vector<Fan> fans;
int bound_texture;
const Terrain* drawn;

void capture() {
    install_ground_art();
    ground_art.bind_ground_textures = [](const Terrain*, int colour, int, int) { bound_texture = colour; };
    ground_art.draw_ground_fan = [](const Terrain* t, const float (*v)[3], const float (*)[2], int count) {
        Fan f;
        for (int k = 0; k < count; k++)
            f.samples.push_back({(int)lroundf(v[k][0] / t->cell_size), (int)lroundf(v[k][2] / t->cell_size)});
        f.texture = bound_texture;
        fans.push_back(f);
        drawn = t;
    };
}

long long cross2(std::pair<int, int> o, std::pair<int, int> a, std::pair<int, int> b) {
    return (long long)(a.first - o.first) * (b.second - o.second) - (long long)(a.second - o.second) * (b.first - o.first);
}

// Exact cover: areas sum to the field, every edge is shared by exactly two
// triangles of opposite orientation (one on the border), and no used
// vertex lies inside an edge.
void expect_exact_cover(const Terrain* t, bool junctions) {
    int cells = t->grid_size - 1;
    long long area = 0;
    std::vector<std::pair<long long, long long>> edges;   // directed, by sample index
    std::vector<uint8_t> used((size_t)t->grid_size * t->grid_size, 0);
    auto id = [&](std::pair<int, int> p) { return (long long)p.second * t->grid_size + p.first; };
    for (const Fan& f : fans) {
        for (auto p : f.samples) used[id(p)] = 1;
        for (size_t k = 1; k + 1 < f.samples.size(); k++) {
            long long a2 = cross2(f.samples[0], f.samples[k], f.samples[k + 1]);
            ASSERT_LT(a2, 0) << "every triangle wound the same way";
            area -= a2;
            auto tri = {f.samples[0], f.samples[k], f.samples[k + 1]};
            std::vector<std::pair<int, int>> v(tri);
            for (int e = 0; e < 3; e++) edges.push_back({id(v[e]), id(v[(e + 1) % 3])});
        }
    }
    ASSERT_EQ(area, 2LL * cells * cells);
    std::sort(edges.begin(), edges.end());
    for (size_t k = 0; k < edges.size(); k++) {
        auto e = edges[k];
        ASSERT_TRUE(k + 1 == edges.size() || edges[k + 1] != e) << "an edge drawn twice the same way";
        bool reverse = std::binary_search(edges.begin(), edges.end(), std::make_pair(e.second, e.first));
        int ax = (int)(e.first % t->grid_size), az = (int)(e.first / t->grid_size);
        int bx = (int)(e.second % t->grid_size), bz = (int)(e.second / t->grid_size);
        bool border = (ax == bx && (ax == 0 || ax == cells)) || (az == bz && (az == 0 || az == cells));
        ASSERT_EQ(reverse, !border) << ax << "," << az << " - " << bx << "," << bz;
        if (junctions) {
            int steps = std::max(abs(bx - ax), abs(bz - az));
            for (int k = 1; k < steps; k++) {
                int x = ax + (bx - ax) / steps * k, z = az + (bz - az) / steps * k;
                ASSERT_FALSE(used[(size_t)z * t->grid_size + x]) << "T-junction at " << x << "," << z;
            }
        }
    }
}

// The node a fan belongs to, from its centre sample.
struct Node {
    int d, a, b;
    bool operator<(const Node& o) const { return std::tie(d, a, b) < std::tie(o.d, o.a, o.b); }
    bool operator==(const Node& o) const { return d == o.d && a == o.a && b == o.b; }
};
Node node_of(const Terrain* t, std::pair<int, int> c) {
    int e = c.first & -c.first;
    int d = t->level - __builtin_ctz((unsigned)e);
    return {d, (c.first / e - 1) / 2, (c.second / e - 1) / 2};
}

bool behind(const Terrain* t, Node n) {
    for (int d = n.d; d >= 0; d--) {
        int a = n.a >> (n.d - d), b = n.b >> (n.d - d), e = 1 << (t->level - d);
        int o = t->view_octant;
        float corner[3] = {(float)((2 * a + 2 * (o & 1)) * e) * t->cell_size, o & 2 ? t->max_height : t->min_height,
                           (float)((2 * b + 2 * ((o >> 2) & 1)) * e) * t->cell_size};
        float dot = 0;
        for (int k = 0; k < 3; k++) dot += (corner[k] - t->camera_pos[k]) * t->view_dir[k];
        if (dot < 0) return true;
    }
    return false;
}

// The window level (or 6, the block) whose texture a finest node must show.
int brute_force_level(const Terrain* t, int a, int b) {
    for (int w = std::max(0, ground_texture_level); w < LEVEL_WINDOWS; w++) {
        int wx, wz;
        window_origin(t, w, &wx, &wz);
        int sx = (a >> w) - wx, sz = (b >> w) - wz;
        if (sx >= 0 && sx <= 3 && sz >= 0 && sz <= 3 && t->level_ready[w][4 * sz + sx]) return w;
    }
    return 6;
}

int texture_level(const Terrain* t, int texture) {
    for (int l = 0; l < LEVEL_WINDOWS; l++)
        for (int k = 0; k < 16; k++)
            if (t->level_textures[l][k] == texture) return l;
    return 6;
}

TEST(TerrainMesh, RandomCamerasGiveAnExactCoverBeforeAndAfterRuts) {
    TerrainPtr t(new Terrain());
    ASSERT_TRUE(make_rough_terrain(t.get()));
    prepare_ground_textures(t.get(), TEXTURE_METHOD_SUBIMAGE, 0);
    // A coarser detail than the game's, so that the rough field is drawn at
    // every depth rather than finest nearly everywhere.
    t->detail = 0.05f;
    raise_terrain_version(t.get());
    update_lod_radii(t.get(), LOD_UNLIMITED_BUDGET);
    capture();
    Rng rng(21);
    // 2,500 cameras before the ruts and 2,500 after (the activation alone is
    // checked for 10,000 in the level-of-detail tests); the sanitizer build,
    // ten times slower, walks the same paths with 500 of each.
#if defined(__SANITIZE_ADDRESS__)
    const int cameras = 500;
#else
    const int cameras = 2500;
#endif
    for (int round = 0; round < 2; round++) {
        if (round == 1) {
            for (int k = 0; k < 1000; k++)
                deform_terrain(t.get(), rng.uniform(0, 512), rng.uniform(0, 512), rng.uniform(1, 8), rng.uniform(-2, 2));
            update_lod_radii(t.get(), LOD_UNLIMITED_BUDGET);
        }
        for (int k = 0; k < cameras; k++) {
            random_camera(rng, t.get(), k % 4);
            for (int l = 0; l < LEVEL_WINDOWS; l++)
                for (int s = 0; s < 16; s++) t->level_ready[l][s] = rng.below(3) != 0;
            ground_texture_level = k % 7;
            float view[3];
            memcpy(view, t->view_dir, sizeof view);
            // Culling off: the whole field.
            t->view_dir[0] = t->view_dir[1] = t->view_dir[2] = 0;
            fans.clear();
            int frame = t->frame_counter;
            draw_terrain(t.get());
            EXPECT_EQ(t->frame_counter, frame + 1);
            expect_exact_cover(t.get(), k % 10 == 0);
            if (HasFatalFailure()) return;
            int polygons = 0;
            std::set<Node> all;
            for (const Fan& f : fans) {
                polygons += (int)f.samples.size() - 1;
                Node n = node_of(t.get(), f.samples[0]);
                all.insert(n);
                if (n.d == t->level) {
                    ASSERT_EQ(texture_level(t.get(), f.texture), brute_force_level(t.get(), n.a, n.b));
                }
            }
            EXPECT_EQ(t->ground_polygons, polygons);
            // Culling on: the same nodes less those wholly behind the eye.
            memcpy(t->view_dir, view, sizeof view);
            fans.clear();
            draw_terrain(t.get());
            std::set<Node> culled;
            for (const Fan& f : fans) culled.insert(node_of(t.get(), f.samples[0]));
            std::set<Node> want;
            for (Node n : all)
                if (!behind(t.get(), n)) want.insert(n);
            ASSERT_TRUE(culled == want) << "camera " << k;
        }
    }
    ground_texture_level = 0;
    set_art_services(nullptr);
}

// The fans of a fixed view, pinned: the same bytes in every build.
TEST(TerrainMesh, FansArePinned) {
    TerrainPtr t(new Terrain());
    ASSERT_TRUE(make_rough_terrain(t.get()));
    prepare_ground_textures(t.get(), TEXTURE_METHOD_SUBIMAGE, 0);
    static std::vector<float> bytes;
    bytes.clear();
    install_ground_art();
    ground_art.draw_ground_fan = [](const Terrain*, const float (*v)[3], const float (*tc)[2], int count) {
        for (int k = 0; k < count; k++) bytes.insert(bytes.end(), {v[k][0], v[k][1], v[k][2], tc[k][0], tc[k][1]});
    };
    t->camera_pos[0] = 130, t->camera_pos[1] = 12, t->camera_pos[2] = 300;
    t->view_dir[0] = 0.6f, t->view_dir[1] = -0.2f, t->view_dir[2] = -0.77f;
    draw_terrain(t.get());
    uint8_t d[DIGEST_BYTES];
    digest_bytes(bytes.data(), bytes.size() * sizeof(float), d);
    char hex[2 * DIGEST_BYTES + 1];
    for (int k = 0; k < DIGEST_BYTES; k++) snprintf(hex + 2 * k, 3, "%02x", d[k]);
    EXPECT_STREQ(hex, "a4cc26d7dfdb56a8837cf16c5c4cacc6a7fefc87");
    set_art_services(nullptr);
}

TEST(TerrainMesh, FrameCounterWrapsToOne) {
    TerrainPtr t(new Terrain());
    ASSERT_TRUE(make_rough_terrain(t.get()));
    prepare_ground_textures(t.get(), TEXTURE_METHOD_SUBIMAGE, 0);
    t->frame_counter = 2147483647;
    draw_terrain(t.get());
    EXPECT_EQ(t->frame_counter, 1);
    // An editor's view (direction 0) culls nothing: octant 7.
    EXPECT_EQ(t->view_octant, 7);
}

}  // namespace
