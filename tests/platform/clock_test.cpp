/*
 * Feeds the platform clock a settable microsecond count to check its split into seconds and
 * microseconds, then checks stamp ordering and, on the running clock, that a sleep is not cut
 * short.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }
}  // namespace

TEST(Clock, SplitsMicrosecondsAndCompareWraps) {
    velk_set_clock_source(fake_clock);
    fake_now = int64_t(125) * 1000000 + 500000;
    int s, u;
    EXPECT_EQ(velk_get_time(&s, &u), 1);
    EXPECT_EQ(s, 125);
    EXPECT_EQ(u, 500000);
    // Drops the frozen source; the sleep test needs a clock that moves.
    velk_set_clock_source(nullptr);

    struct Case { int as, au, bs, bu, at_or_before; } cases[] = {
        {1, 0, 1, 0, 1},          // equal stamps
        {1, 1, 1, 0, 0},          // a microsecond later
        {1, 999999, 2, 0, 1},
        {0x7fffffff, 0, int(0x80000000u), 0, 1},  // seconds wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(velk_time_at_or_before(c.as, c.au, c.bs, c.bu), c.at_or_before) << c.as << "," << c.au;
}

TEST(Clock, SleepReachesItsEndTime) {
    int64_t t0 = velk_time_us();
    velk_sleep(0, 1500);
    EXPECT_GE(velk_time_us() - t0, 1500);
    velk_sleep(0, 0);
}
