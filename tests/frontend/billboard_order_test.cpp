// Which billboards the pass lists and in what order: keys along the
// camera's back axis with the camera plane as the cut, roost particles
// counted by their near side, a byte radix sort that matches a stable
// sort on the keys read as unsigned, and texture grouping that only jumps
// over billboards wholly to one side.
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <vector>

#include "frontend/billboards.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

Billboard at(float x, float z, int texture = 1, float width = 1, unsigned char alpha = 255) {
    Billboard b = {};
    b.x = x, b.z = z, b.height = 2, b.width_ratio = width / 2;
    b.texture = texture;
    b.r = b.g = b.b = 255, b.a = alpha;
    return b;
}

const float EYE[3] = {0, 0, 0};
const float BACK[3] = {0, 0, 1};   // looking along -z

std::vector<int> listed(std::vector<Billboard>& list) {
    std::vector<int> order(2 * list.size() + 1, -2);
    const int n = cull_billboards(list.data(), (int)list.size(), EYE, BACK, order.data());
    order.resize(n);
    return order;
}

TEST(BillboardKeys, TheCameraPlaneCutsAndOnlyDrawableOnesAreListed) {
    // Track billboards start after the roost-particle pool.
    std::vector<Billboard> list(ROOST_POOL_SIZE + 7);
    const int t = ROOST_POOL_SIZE;
    list[t + 0] = at(0, -10);                // ahead: listed
    list[t + 1] = at(0, 5);                  // behind
    list[t + 2] = at(3, 0);                  // on the camera plane: dropped
    list[t + 3] = at(0, -10, 0);             // no texture
    list[t + 4] = at(0, -10, 1, 1, 0);       // invisible
    list[t + 5] = at(0, -0.5f);              // just ahead: listed
    list[t + 6] = at(0, -1e12f);             // far beyond any track: listed, key clamped
    list[t + 3].sort_key = list[t + 4].sort_key = 12345;
    // Roost particles (2 x 1 ft) count while their near side is ahead.
    list[0] = at(0, -0.5f, 1, 1);
    list[1] = at(0, -2.5f, 1, 1);
    const std::vector<int> order = listed(list);
    EXPECT_EQ(order, (std::vector<int>{1, t + 0, t + 5, t + 6}));
    EXPECT_EQ(list[t + 0].sort_key, 16777216 - 10 * 1024);
    EXPECT_EQ(list[t + 2].sort_key, 16777216);   // the camera's own key
    EXPECT_EQ(list[1].sort_key, 16777216 - 1536);   // -2.5 ft plus its 1 ft size
    EXPECT_EQ(list[t + 3].sort_key, 12345);      // left alone
    EXPECT_EQ(list[t + 4].sort_key, 12345);
    EXPECT_EQ(list[t + 6].sort_key, INT_MIN);
}

TEST(BillboardKeys, FarPointsClampToTheIntRange) {
    const float far_behind[3] = {0, 0, 1e30f}, far_ahead[3] = {0, 0, -1e30f}, exact[3] = {0, 0, -16383.5f};
    EXPECT_EQ(billboard_depth_key(far_behind, 0, BACK), INT_MAX);
    EXPECT_EQ(billboard_depth_key(far_ahead, 0, BACK), INT_MIN);
    EXPECT_EQ(billboard_depth_key(exact, 0, BACK), 16777216 - 16383 * 1024 - 512);
}

// The radix order against a stable sort on the unsigned keys.
void expect_stable_order(const std::vector<int>& keys) {
    std::vector<Billboard> list(keys.size());
    std::vector<int> order(2 * keys.size() + 1);
    for (size_t i = 0; i < keys.size(); i++) list[i].sort_key = keys[i], order[i] = (int)i;
    radix_sort_billboards(order.data(), (int)keys.size(), list.data());
    std::vector<int> want(keys.size());
    for (size_t i = 0; i < keys.size(); i++) want[i] = (int)i;
    std::stable_sort(want.begin(), want.end(),
                     [&](int a, int b) { return (unsigned)keys[a] < (unsigned)keys[b]; });
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + keys.size()), want);
    EXPECT_EQ(order[keys.size()], -1);
}

TEST(BillboardSort, RadixOrderIsAStableSortOnUnsignedKeys) {
    expect_stable_order({});
    expect_stable_order({7});
    expect_stable_order({5, 3, 5, 3, 5});                                      // equal keys keep list order
    expect_stable_order({16777216, -5, 300, 0, INT_MIN, INT_MAX, -1, 256, 255});   // negatives after positives
    expect_stable_order({0x30000, 0x10000, 0x20000, 0x10000});                 // only one byte differs
    std::vector<int> keys;
    unsigned seed = 12345;
    for (int i = 0; i < 3000; i++) {
        seed = seed * 1103515245u + 12345u;
        keys.push_back((int)(seed >> 3) % 50000 + 16700000);   // many duplicates in every byte
    }
    expect_stable_order(keys);
}

// Billboards along the view (-z) at various x: the order is far to near,
// and texture 1 is sought across the ones in between.
std::vector<int> grouped(const std::vector<Billboard>& list, int lookahead) {
    std::vector<int> order;
    for (size_t i = 0; i < list.size(); i++) order.push_back((int)i);
    order.push_back(-1);
    const float right[3] = {1, 0, 0};
    group_billboards_by_texture(order.data(), lookahead, list.data(), EYE, right);
    order.pop_back();
    return order;
}

TEST(BillboardGrouping, AMatchMovesUpOnlyPastBillboardsWhollyToOneSide) {
    struct Case {
        const char* what;
        std::vector<Billboard> list;
        int lookahead;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"clear to the left: pulled forward",
         {at(0, -30, 1), at(-10, -20, 2), at(0, -10, 1)}, 8, {0, 2, 1}},
        {"overlapping in between: kept",
         {at(0, -30, 1), at(0, -20, 2), at(0, -10, 1)}, 8, {0, 1, 2}},
        {"lookahead 1: never",
         {at(0, -30, 1), at(-10, -20, 2), at(0, -10, 1)}, 1, {0, 1, 2}},
        {"beyond the window",
         {at(0, -40, 1), at(-10, -30, 2), at(-12, -25, 3), at(0, -10, 1)}, 3, {0, 1, 2, 3}},
        {"the in-between ones keep their order",
         {at(0, -40, 1), at(-10, -30, 2), at(12, -25, 3), at(0, -10, 1)}, 8, {0, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(grouped(c.list, c.lookahead), c.order);
    }
}

}  // namespace
