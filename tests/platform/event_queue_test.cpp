#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "platform/velk.h"

namespace {

struct Ev {
    int code, pressed;
};

std::vector<Ev> drain(EventQueue* q) {
    std::vector<Ev> out;
    int c, p, s, u;
    while (velk_pop_event(q, &c, &p, &s, &u)) out.push_back({c, p});
    return out;
}

TEST(EventQueue, KeepsTimeOrderAndArrivalOrderOfEqualStamps) {
    EventQueue q{};
    velk_push_event(&q, 0x1010, 1, 5, 100);  // key press
    velk_push_event(&q, 0x1010, 0, 5, 300);  // its release
    velk_push_event(&q, 0x10000, 1, 5, 200);  // a device button stamped between them
    velk_push_event(&q, 'q', 1, 5, 300);      // equal stamp: after the release
    velk_push_event(&q, 0x2000, 1, 4, 999999);  // older than everything
    std::vector<Ev> got = drain(&q);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].code, 0x2000);
    EXPECT_EQ(got[1].code, 0x1010);
    EXPECT_EQ(got[1].pressed, 1);
    EXPECT_EQ(got[2].code, 0x10000);
    EXPECT_EQ(got[3].code, 0x1010);
    EXPECT_EQ(got[3].pressed, 0);
    EXPECT_EQ(got[4].code, 'q');
}

TEST(EventQueue, UntilTakesStampsAtOrBeforeTheLimitOnly) {
    EventQueue q{};
    velk_push_event(&q, 0x1001, 1, 7, 500000);
    velk_push_event(&q, 0x1002, 1, 7, 500001);
    int code = -1, pressed = -1;
    EXPECT_EQ(velk_pop_event_until(&q, &code, &pressed, 7, 499999), 0);
    EXPECT_EQ(code, -1);  // untouched
    EXPECT_EQ(velk_pop_event_until(&q, &code, &pressed, 7, 500000), 1);
    EXPECT_EQ(code, 0x1001);
    EXPECT_EQ(velk_pop_event_until(&q, &code, &pressed, 7, 500000), 0);
    EXPECT_EQ(velk_pop_event_until(&q, &code, &pressed, 8, 0), 1);
    EXPECT_EQ(code, 0x1002);
}

TEST(EventQueue, FullQueueDropsPressesButNeverLosesARelease) {
    EventQueue q{};
    // Throttle key pressed and already read by the game; then 256 events.
    for (int i = 0; i < VELK_QUEUE_SIZE; i++) EXPECT_EQ(velk_push_event(&q, 'a' + i % 26, 1, 1, i), 1);
    EXPECT_EQ(velk_push_event(&q, 0x1048, 1, 2, 0), 0);  // the 257th press is dropped
    EXPECT_EQ(q.count, VELK_QUEUE_SIZE);
    EXPECT_EQ(velk_push_event(&q, 0x1011, 0, 2, 1), 1);  // release of a held key gets in
    EXPECT_EQ(q.count, VELK_QUEUE_SIZE);
    std::vector<Ev> got = drain(&q);
    ASSERT_EQ(got.size(), size_t(VELK_QUEUE_SIZE));
    EXPECT_EQ(got.back().code, 0x1011);
    EXPECT_EQ(got.back().pressed, 0);

    // A press still waiting is dropped with its release, keeping the pair whole.
    EventQueue r{};
    velk_push_event(&r, 0x1020, 1, 0, 0);
    for (int i = 1; i < VELK_QUEUE_SIZE; i++) velk_push_event(&r, 0x1030, 0, 0, i);
    EXPECT_EQ(velk_push_event(&r, 0x1020, 0, 1, 0), 0);
    for (const Ev& e : drain(&r)) EXPECT_NE(e.code, 0x1020);

    // After one event is taken the next push succeeds.
    EventQueue s{};
    for (int i = 0; i < VELK_QUEUE_SIZE; i++) velk_push_event(&s, 'x', 1, 0, i);
    int c, p, sec, us;
    velk_pop_event(&s, &c, &p, &sec, &us);
    EXPECT_EQ(velk_push_event(&s, 'y', 1, 1, 0), 1);
}

TEST(EventQueue, WindowFetchTakesQueuedEventsAndSignalsBecomeCloseRequests) {
    VelkWindow* w = new VelkWindow();
    velk_queue_event(w, 0x1039, 1, 3, 0);
    velk_queue_event(w, 0x1039, 0, 3, 10);
    int code = 0, pressed = -1;
    EXPECT_EQ(velk_next_event_until(w, &code, &pressed, 3, 5), 1);
    EXPECT_EQ(code, 0x1039);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(velk_next_event_until(w, &code, &pressed, 3, 5), 0);
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(pressed, 0);

    // Ctrl-C and a kill end the game through its normal close path.
    velk_install_signal_handlers();
    raise(SIGINT);
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(code, VELK_CODE_CLOSE);
    velk_install_signal_handlers();
    raise(SIGTERM);
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(code, VELK_CODE_CLOSE);
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    delete w;
}

}  // namespace
