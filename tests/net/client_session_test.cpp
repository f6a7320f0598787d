// The client against the loopback race server, in lockstep: the join to
// racing with its messages in order, the rider states both ways, the
// restart, every way a session ends, strangers, and the same transcript
// from the same script twice.
#include <math.h>

#include "physics/bike_instance.h"
#include "tests/net/net_session.h"
#include "track/timing_gates.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of `wanted` appear in this order among the messages.
bool in_order(const Lines& all, const Lines& wanted) {
    // k is both the number of wanted lines found so far and the index of the next one. Other
    // messages may lie between them, so A, X, B satisfies A, B, while B, A stops at k = 1 and
    // fails. An empty wanted list is always in order.
    size_t k = 0;
    for (const std::string& m : all)
        if (k < wanted.size() && m == wanted[k]) k++;
    return k == wanted.size();
}

// Compares squared distances over x and z only, so the height of the bike above its gate does not
// count. A tie goes to the lower gate number, and -1 comes back when the track has no start gates.
int nearest_start_gate(const BikeInstance* bike) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    int best = -1;
    double best_d = 1e30;
    for (int g = 0; g < start_gate_count; g++) {
        double dx = p[0] - start_gates.position[g][0], dz = p[2] - start_gates.position[g][2];
        if (dx * dx + dz * dz < best_d) best_d = dx * dx + dz * dz, best = g;
    }
    return best;
}

}  // namespace

TEST_F(NetSession, JoinsTheServersRaceAndRides) {
    // The own slot is 3, so this leaves slot 2 empty between used ones, and the check below that
    // riders[2] is null shows that gaps are not filled.
    peer.script.remote_slots = {0, 1, 5};
    peer.script.gate_drop = 1700;
    const int handshake = join();
    ASSERT_GE(handshake, 0);
    EXPECT_LE(handshake, 3 + 8);        // one step per description, no 1 s wait
    EXPECT_TRUE(in_order(messages(), {"Sending client info\n", "Sending track acknowledgment\n",
                                      "Sending bike acknowledgment 0\n", "Sending bike acknowledgment 1\n",
                                      "Sending bike acknowledgment 5\n", "3 laps"}))
        << ::testing::PrintToString(messages());
    EXPECT_FALSE(said("Contacting server\n"));
    EXPECT_STREQ(track_folder, "sample");
    EXPECT_EQ(race_start_tick, 1700);
    EXPECT_EQ(client_slot, 3);
    EXPECT_EQ(race_entry_slot, 3);
    ASSERT_NE(riders[3], nullptr);
    EXPECT_EQ(rider_kinds[3], SLOT_LOCAL);
    EXPECT_EQ(nearest_start_gate(riders[3]), 3);
    for (int s : {0, 1, 5}) {
        ASSERT_NE(riders[s], nullptr) << s;
        EXPECT_EQ(rider_kinds[s], SLOT_HISTORY);
        EXPECT_STREQ(remote_riders[s].name, ("Peer Rider " + std::to_string(s)).c_str());
    }
    EXPECT_EQ(riders[2], nullptr);
    // The first sync put the race clock on the server's.
    EXPECT_NEAR(race_tick, int(peer.peer_tick), 2);

    // Racing: one rider state every 4 ticks, each the local bike's pose
    // when it was sent, with rising ticks; the others' states reach their
    // histories.
    peer.states.clear();
    // The pose is packed before step(), because within a step the client sends its state before
    // step_race moves the bike. Packing afterwards would compare against a pose one tick too new.
    // 256 steps at one state every 4 ticks give the 64 expected below.
    std::vector<std::vector<uint8_t>> poses;
    for (int i = 0; i < 256; i++) {
        uint8_t s[SNAPSHOT_BYTES];
        pack_snapshot(riders[3], s);
        if (race_tick % 4 == 0) poses.emplace_back(s, s + SNAPSHOT_BYTES);
        step();
    }
    ASSERT_EQ(peer.states.size(), 64u);
    ASSERT_EQ(poses.size(), 64u);
    for (size_t i = 0; i < peer.states.size(); i++) {
        EXPECT_EQ(peer.states[i].snapshot, poses[i]) << i;
        EXPECT_EQ(peer.states[i].own_tick % 4, 0u);
        if (i) {
            EXPECT_EQ(peer.states[i].own_tick, peer.states[i - 1].own_tick + 4);
        }
    }
    for (int s : {0, 1, 5}) {
        EXPECT_GT(last_update_tick[s], int(peer.peer_tick) - 8) << s;
        EXPECT_EQ(slot_ping[s], 12);
        EXPECT_EQ(history[s].ticks[history[s].newest], last_update_tick[s]);
    }
    EXPECT_EQ(history[3].ticks[0], -1);         // never the own slot
    EXPECT_GE(slot_ping[3], 0);
    EXPECT_LE(slot_ping[3], 8);
}

TEST_F(NetSession, ContactingServerOnlyWhenTheFirstHelloGoesUnanswered) {
    peer.script.ignore_first_hello = true;
    connect();
    // At 128 steps a second this is about 0.8 s, short of the 1 s after which the hello is
    // repeated, so the message must not have appeared yet.
    steps(100);
    EXPECT_EQ(net_state, NET_HELLO);
    EXPECT_FALSE(said("Contacting server\n"));
    EXPECT_GE(step_until([] { return net_state == NET_RACING; }, 300), 0);
    EXPECT_TRUE(in_order(messages(), {"Contacting server\n", "Sending client info\n"}));
}

TEST_F(NetSession, TheHandshakeOfManyRidersTakesAStepEach) {
    // Slot 3 is the client's own, so it is left out and 39 remote riders remain. The handshake
    // bound below is therefore 39 steps for their descriptions plus 8 for everything else.
    for (int s = 0; s < 40; s++)
        if (s != 3) peer.script.remote_slots.push_back(s);
    const int handshake = join();
    ASSERT_GE(handshake, 0);
    EXPECT_LE(handshake, 39 + 8);
    steps(8);
    int history_riders = 0;
    for (int s = 0; s < MAX_RIDERS; s++) history_riders += riders[s] && rider_kinds[s] == SLOT_HISTORY;
    EXPECT_EQ(history_riders, 39);
}

TEST_F(NetSession, ThePasswordGoesAsItsDigestAndIsNeverShown) {
    peer.script.password = "secret";
    connect_password = "secret";
    EXPECT_GE(join(), 0);
    for (const std::string& m : messages()) EXPECT_EQ(m.find("secret"), std::string::npos) << m;
    // The transcript holds both directions. Each datagram is searched as a std::string built from
    // its full length, so a zero byte does not end the search early.
    for (const PeerDatagram& d : peer.transcript) {
        std::string bytes(d.bytes.begin(), d.bytes.end());
        EXPECT_EQ(bytes.find("secret"), std::string::npos);
    }
}

TEST_F(NetSession, RestartStartsTheNewRaceWithFreshTables) {
    peer.script.remote_slots = {0, 1};
    ASSERT_GE(join(), 0);
    steps(64);
    EXPECT_GT(last_update_tick[0], 0);
    peer.send_restart();
    std::vector<int> states_seen;
    // The client is still racing when the loop begins, so NET_RACING alone cannot end it; a second
    // recorded state is needed first. A state is recorded only when it differs from the last one.
    // The loop stops before recording the final NET_RACING, which is why the expected list ends at
    // NET_READY and the state is checked separately.
    for (int i = 0; i < 400 && !(net_state == NET_RACING && states_seen.size() > 1); i++) {
        if (states_seen.empty() || states_seen.back() != net_state) states_seen.push_back(net_state);
        step();
    }
    EXPECT_EQ(states_seen, (std::vector<int>{NET_RACING, NET_RESTART_ACK, NET_TRACK_ACK, NET_BIKE_ACK, NET_READY}));
    EXPECT_EQ(net_state, NET_RACING);
    EXPECT_EQ(race_id, 2u);
    EXPECT_TRUE(said("Sending restart\n"));
    ASSERT_NE(riders[0], nullptr);
    EXPECT_EQ(rider_kinds[0], SLOT_HISTORY);
    // The old race's states were cleared with its tables.
    EXPECT_GE(last_update_tick[0], 0);
    EXPECT_LT(last_update_tick[0], int(peer.peer_tick) + 1);
    EXPECT_EQ(race_start_tick, int(peer.script.gate_drop));
}

TEST_F(NetSession, RestartWithAnOlderIdIsIgnored) {
    ASSERT_GE(join(), 0);
    // A restart carrying id 1 as a little-endian word. The first race has id 1 and the next one 2,
    // so this one is not newer than the race being ridden.
    peer.send_raw({14, 1, 0, 0, 0});
    steps(4);
    EXPECT_EQ(net_state, NET_RACING);
}

// How each refusal or end of a session ends, as a table.
TEST_F(NetSession, EveryEndOfASession) {
    // One row per ending. Either function may be null, and is then skipped. The message must be
    // among those posted during the row, and online_after is compared with whether the client's
    // socket is still open.
    struct Case {
        const char* what;
        std::function<void(NetSession&)> script;   // before the join
        std::function<void(NetSession&)> act;      // after the join (or its attempt)
        const char* message;
        bool online_after;                          // still online after 8 s
    } cases[] = {
        {"wrong version", [](NetSession& t) { t.peer.script.version = 5; }, nullptr,
         "Server version does not match client version\n", false},
        {"server full", [](NetSession& t) { t.peer.script.full = true; }, nullptr, "Server is full\n", true},
        {"unknown track", [](NetSession& t) { t.peer.script.track = "nowhere"; }, nullptr,
         "Can't find track 'nowhere'\n", false},
        {"digest mismatch", [](NetSession& t) { t.peer.script.wrong_digest = true; }, nullptr,
         "Client track modified - does not match server's track (sample)\n", false},
        {"server text", nullptr, [](NetSession& t) { t.peer.send_text("Kicked for testing"); }, "Kicked for testing",
         false},
        {"server disconnect", nullptr, [](NetSession& t) { t.peer.send_disconnect(); }, "Disconnected\n", false},
        {"dead server", [](NetSession& t) { t.peer.script.dead = true; },
         [](NetSession&) { net_state = NET_LEAVING; }, "Disconnected\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old peer is closed before it is overwritten, since the fresh one has no socket and
        // connect() then opens it on a new port.
        peer.close();
        peer = RaceServerPeer{};
        peer.pose = nullptr;
        if (c.script) c.script(*this);
        connect();
        // step_until checks its condition before stepping, and net_socket is still -1 here.
        // Without this first step it would return at once, before the client had tried to connect.
        step();
        step_until([] { return net_state == NET_RACING || net_state == NET_LEAVING || net_socket == -1; }, 300);
        if (c.act) c.act(*this);
        // Eight seconds at 128 steps each, enough for the leaving client to use up its disconnect
        // attempts against a server that does not answer.
        steps(8 * 128);
        EXPECT_TRUE(said(c.message)) << ::testing::PrintToString(messages());
        EXPECT_EQ(net_socket != -1, c.online_after);
        if (!c.online_after) {
            EXPECT_EQ(connect_host, nullptr);
            EXPECT_EQ(client_slot, NO_SLOT);
        }
        // Nothing answers here, so the client sends its disconnect the full number of times before
        // it gives up.
        if (std::string(c.what) == "dead server") {
            EXPECT_EQ(peer.disconnects, DISCONNECT_ATTEMPTS);
        }
        if (std::string(c.what) == "wrong version") {
            EXPECT_GE(peer.disconnects, 1);
        }

        // The "server full" row is still online at this point, so the client is reset. Moving
        // first_message on keeps this row's messages from satisfying the next row's check.
        reset_network_client();
        first_message = message_head;
    }
}

TEST_F(NetSession, AStrangerChangesNothing) {
    ASSERT_GE(join(), 0);
    const uint32_t id = race_id;
    peer.send_from_stranger({15});
    peer.send_from_stranger({16, 'b', 'y', 'e'});
    // A restart for race 9, newer than the current one. From the server it would be obeyed, so an
    // unchanged race_id shows that the sender was what counted.
    peer.send_from_stranger({14, 9, 0, 0, 0});
    steps(4);
    EXPECT_EQ(net_state, NET_RACING);
    EXPECT_EQ(race_id, id);
    EXPECT_FALSE(said("bye"));
}

TEST_F(NetSession, SpectatingKeepsTheLocalRiderOffTheWire) {
    peer.script.entry = NO_SLOT;
    peer.script.remote_slots = {0};
    ASSERT_GE(join(), 0);
    peer.states.clear();
    // A rider in the race would send 16 states in these 64 steps, so an empty list is a real
    // result.
    steps(64);
    EXPECT_TRUE(peer.states.empty());
    EXPECT_TRUE(spectating_online());
}

TEST_F(NetSession, TheSameScriptGivesTheSameTranscript) {
    std::vector<PeerDatagram> first;
    for (int run = 0; run < 2; run++) {
        // Everything that could differ between the runs is set again: a fresh peer and seed, the
        // client's state, its random seed and the clock. Leaving one out would let the second run
        // start from where the first ended.
        peer.close();
        peer = RaceServerPeer{};
        peer.script.remote_slots = {0, 1};
        peer.to_client = {10, 10, 10, 2};
        peer.from_client = {10, 10, 0, 1};
        peer.seed = 77;
        reset_network_client();
        net_random_seed = 1;
        game_time = 100;
        ASSERT_GE(join(), 0);
        steps(256);
        // Ticks are counted from the script's start, so the comparison is of times within the run.
        for (PeerDatagram& d : peer.transcript) d.tick -= peer.script.start_tick;
        if (run == 0) {
            first = peer.transcript;
            continue;
        }
        // The sizes must match before the loop, which indexes the second transcript by the length
        // of the first.
        ASSERT_EQ(first.size(), peer.transcript.size());
        for (size_t i = 0; i < first.size(); i++) {
            EXPECT_EQ(first[i].tick, peer.transcript[i].tick) << i;
            EXPECT_EQ(first[i].bytes, peer.transcript[i].bytes) << i;
        }
    }
}
