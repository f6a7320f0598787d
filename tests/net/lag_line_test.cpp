// The simulated lag and loss of incoming datagrams: held back in order by
// the delay, dropped by the 15-bit random rule, and the own ping they give.
#include "tests/net/net_session.h"

namespace {

// The step's game_time at which each text first shows.
struct Lag : NetSession {
    std::vector<double> shown_at(const std::vector<std::string>& texts, int limit) {
        std::vector<double> at(texts.size(), -1);
        for (int i = 0; i < limit; i++) {
            int before = message_head;
            step();
            for (int m = before; m != message_head; m = (m + 1) % MESSAGE_RING_LINES)
                for (size_t k = 0; k < texts.size(); k++)
                    if (texts[k] == message_ring[m] && at[k] < 0) at[k] = game_time;
        }
        return at;
    }
};

}  // namespace

TEST_F(Lag, EachDatagramWaitsUntilTheFirstStepPastTheDelay) {
    ASSERT_GE(join(), 0);
    fake_lag = 0.2f;
    std::vector<std::string> texts;
    std::vector<double> read_at;
    for (int i = 0; i < 5; i++) {
        texts.push_back("lagged " + std::to_string(i));
        peer.send_raw(server_reliable(reliable_seq_in + uint32_t(i), INNER_TEXT, texts.back()));
        // Read by the client in its next step.
        read_at.push_back(game_time + tick_dt);
        steps(3);
    }
    std::vector<double> at = shown_at(texts, 128);
    for (size_t k = 0; k < texts.size(); k++) {
        EXPECT_GT(at[k], read_at[k] + 0.2) << k;
        EXPECT_LE(at[k], read_at[k] + 0.2 + tick_dt) << k;
        if (k) {
            EXPECT_GT(at[k], at[k - 1]);
        }
    }
}

TEST_F(Lag, FullLossKeepsOnlyTheTopRandomValues) {
    ASSERT_GE(join(), 0);
    const uint32_t seed = net_random_seed;
    int expected = 0;
    for (int i = 0; i < 2000; i++) expected += net_random() >= 100 * 327;
    net_random_seed = seed;
    fake_loss = 100;
    peer.to_client = {};
    peer.script.remote_slots.clear();
    peer.racing = false;            // nothing but the datagrams below
    first_message = message_head;
    for (int batch = 0; batch < 20; batch++) {
        for (int i = 0; i < 100; i++) peer.send_raw({MSG_SERVER_FULL});
        step();
    }
    steps(2);
    int kept = 0;
    for (const std::string& m : messages()) kept += m == "Server is full\n";
    EXPECT_EQ(kept, expected) << ::testing::PrintToString(messages());
    EXPECT_GT(expected, 0);
}

TEST_F(Lag, OwnPingWithATenthOfASecondOfLag) {
    fake_lag = 0.1f;
    ASSERT_GE(join(800), 0);
    int low = 1000, high = -1000;
    for (int i = 0; i < 512; i++) {
        step();
        if (i >= 128) {
            low = std::min(low, slot_ping[client_slot]);
            high = std::max(high, slot_ping[client_slot]);
        }
    }
    EXPECT_GE(low, 13);
    EXPECT_LE(high, 17);
}
