// The Snapshot rings: samples kept in tick order whatever order they come
// in, the two samples a pose is made from, and interpolation field by field.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "race/history.h"

namespace {

struct History : ::testing::Test {
    void SetUp() override { clear_all_history(); }
};

// The ticks of a ring from the oldest to the newest.
std::vector<int> ring_ticks(const HistoryRing& ring) {
    std::vector<int> out;
    for (int k = 1; k <= HISTORY_SAMPLES; k++) {
        int t = ring.ticks[(ring.newest + k) % HISTORY_SAMPLES];
        if (t != -1) out.push_back(t);
    }
    return out;
}

void record_of(uint8_t* r, uint8_t fill) { memset(r, fill, SNAPSHOT_BYTES); }

void put16(uint8_t* p, int v) {
    p[0] = (uint8_t)(v & 255);
    p[1] = (uint8_t)(v >> 8);
}
int get16(const uint8_t* p) { return p[0] | p[1] << 8; }
int get24(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
void put24(uint8_t* p, int v) {
    put16(p, v & 65535);
    p[2] = (uint8_t)(v >> 16);
}

}  // namespace

TEST_F(History, SamplesKeptInTickOrder) {
    uint8_t r[SNAPSHOT_BYTES];
    for (int t : {4, 8, 12, 10}) {
        record_of(r, (uint8_t)t);
        add_state_to_history(3, r, t);
    }
    EXPECT_EQ(ring_ticks(history[3]), (std::vector<int>{4, 8, 10, 12}));
    EXPECT_EQ(history[3].ticks[history[3].newest], 12);
    EXPECT_EQ(history[3].pending, 4);
    record_of(r, 99);
    add_state_to_history(3, r, 8);      // a second tick 8 keeps the first
    int m, g;
    ASSERT_TRUE(history_bracket(&history[3], 9, &m, &g));
    EXPECT_EQ(history[3].ticks[m], 8);
    EXPECT_EQ(history[3].records[m][0], 8);
    EXPECT_EQ(history[3].ticks[g], 10);
    add_state_to_history(160, r, 1);    // refused with a message
    add_state_to_history(-1, r, 1);
}

TEST_F(History, FullRingDropsWhatIsOlderThanAll) {
    uint8_t r[SNAPSHOT_BYTES] = {0};
    for (int t = 100; t < 100 + 4 * HISTORY_SAMPLES; t += 4) add_state_to_history(0, r, t);
    std::vector<int> before = ring_ticks(history[0]);
    ASSERT_EQ(before.size(), (size_t)HISTORY_SAMPLES);
    int newest = before.back(), pending = history[0].pending;
    add_state_to_history(0, r, before.front() - 1);
    EXPECT_EQ(ring_ticks(history[0]), before);
    EXPECT_EQ(history[0].ticks[history[0].newest], newest);
    EXPECT_EQ(history[0].pending, pending);
    // Inside the span, the oldest gives way.
    add_state_to_history(0, r, before.front() + 1);
    std::vector<int> after = ring_ticks(history[0]);
    EXPECT_EQ(after.front(), before.front() + 1);
    EXPECT_EQ(after.back(), newest);
}

TEST_F(History, BracketingCases) {
    HistoryRing& ring = history[5];
    int m, g;
    EXPECT_FALSE(history_bracket(&ring, 10, &m, &g));
    uint8_t r[SNAPSHOT_BYTES] = {0};
    add_state_to_history(5, r, 100);
    add_state_to_history(5, r, 104);
    struct Case {
        int t, older, newer;
    } cases[] = {
        {102, 100, 104},    // between
        {104, 100, 104},    // on the newer
        {200, 100, 104},    // past the newest: the last two
        {50, 100, 104},     // before the oldest
        {100, 100, 104},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(history_bracket(&ring, c.t, &m, &g));
        EXPECT_EQ(ring.ticks[m], c.older) << c.t;
        EXPECT_EQ(ring.ticks[g], c.newer) << c.t;
    }
    clear_history_ring(&ring);
    add_state_to_history(5, r, 100);
    ASSERT_TRUE(history_bracket(&ring, 300, &m, &g));
    EXPECT_EQ(m, g);
}

TEST_F(History, InterpolationFieldByField) {
    uint8_t a[SNAPSHOT_BYTES] = {0}, b[SNAPSHOT_BYTES] = {0}, out[SNAPSHOT_BYTES];
    put24(a, 1000);
    put24(b, 1400);
    // Unit quaternions (1, 0, 0, 0) encoded (q + 1) / 2.
    for (uint8_t* r : {a, b}) {
        put16(r + 9, 65535);
        put16(r + 11, 32767);
        put16(r + 13, 32767);
        put16(r + 15, 32767);
        memcpy(r + 26, r + 9, 8);
    }
    a[17] = 0;
    b[17] = 200;
    a[18] = 11;
    b[18] = 21;
    a[36] = 7;
    b[36] = 9;
    put16(a + 37, 1000);
    put16(b + 37, 3000);
    interpolate_snapshot(out, a, b, 0.5f);
    EXPECT_EQ(get24(out), 1200);
    EXPECT_EQ(out[17], 100);
    EXPECT_EQ(out[18] & 1, 0);
    EXPECT_EQ(out[36], 7);
    EXPECT_EQ(get16(out + 37), 2000);
    // f = 17 (posing at 200 from samples at 100 and 104): positions run on,
    // the rest stops at the newer sample.
    interpolate_snapshot(out, a, b, 17.0f);
    EXPECT_EQ(get24(out), 1000 + 17 * 400);
    EXPECT_EQ(out[17], 200);
    EXPECT_EQ(get16(out + 37), 3000);
    interpolate_snapshot(out, a, b, 0.0f);
    EXPECT_EQ(memcmp(out, a, SNAPSHOT_BYTES), 0);
}

TEST_F(History, WheelAnglesTurnForwards) {
    // Forwards unless the step back is under 1/8 turn.
    struct Case {
        uint8_t from, to;
        float f;
        int angle;
    } cases[] = {
        {0, 128, 0.5f, 64},     // half a turn forwards
        {250, 5, 0.25f, 252},   // forwards, before the wrap (250 + 2.5)
        {250, 5, 0.75f, 2},     // past the wrap (250 + 7.5 - 255)
        {5, 250, 0.25f, 2},     // backwards through 0 (5 - 2.5)
        {5, 250, 0.75f, 252},
    };
    for (const Case& c : cases) {
        uint8_t a[SNAPSHOT_BYTES] = {0}, b[SNAPSHOT_BYTES] = {0}, out[SNAPSHOT_BYTES];
        a[34] = c.from;
        b[34] = c.to;
        interpolate_snapshot(out, a, b, c.f);
        EXPECT_EQ(out[34], c.angle) << (int)c.from << " " << (int)c.to << " " << c.f;
    }
}

TEST_F(History, OppositeQuaternionsAreOneOrientation) {
    uint8_t a[SNAPSHOT_BYTES] = {0}, b[SNAPSHOT_BYTES] = {0}, out[SNAPSHOT_BYTES];
    // q = (0.6, 0.8, 0, 0) and -q.
    auto code = [](float q) { return (int)((q + 1) * 0.5f * 65535); };
    put16(a + 9, code(0.6f));
    put16(a + 11, code(0.8f));
    put16(a + 13, code(0));
    put16(a + 15, code(0));
    put16(b + 9, code(-0.6f));
    put16(b + 11, code(-0.8f));
    put16(b + 13, code(0));
    put16(b + 15, code(0));
    interpolate_snapshot(out, a, b, 0.5f);
    float q0 = get16(out + 9) / 65535.0f * 2 - 1, q1 = get16(out + 11) / 65535.0f * 2 - 1;
    EXPECT_NEAR(fabsf(q0), 0.6f, 1e-3f);
    EXPECT_NEAR(fabsf(q1), 0.8f, 1e-3f);
    EXPECT_GT(q0 * q1, 0);
}
