// Every server message against the state it arrives in, as a table of
// (state, datagram, what changes), and the bounded cases: short messages,
// slots and ticks out of range, a state record cut short, unknown types.
#include "tests/net/net_session.h"

namespace {

// The client joins for real, and then a case puts it in the situation it wants by overwriting
// net_state and client_slot, hands it one datagram and looks at what changed. Most rows of the
// first table expect nothing to change, so the race id and the server clock are compared as well
// as the state. The last case connects without joining, because it needs the client halfway
// through the handshake.
struct ServerMessages : NetSession {
    // The joined race's id, kept apart from race_id so that datagrams can name this race, an older
    // or a newer one, and so that a change of race_id is noticed.
    uint32_t id = 0;
    void SetUp() override {
        NetSession::SetUp();
        if (IsSkipped()) return;
        peer.script.remote_slots = {0, 1};
        ASSERT_GE(join(), 0);
        steps(8);
        id = race_id;
    }
    // A states datagram with records {slot, tick}.
    std::vector<uint8_t> states(uint32_t tick, const std::vector<std::pair<int, int>>& records, int cut = 0) {
        // The count is written from the full list before any cut, so a shortened datagram still
        // announces all its records.
        std::vector<uint8_t> d = server_datagram(MSG_STATES, {id, tick, 0, uint32_t(records.size())});
        for (auto r : records) {
            d.push_back(uint8_t(r.first));
            d.push_back(0);
            d.push_back(12);
            d.push_back(0);
            // The tick goes out low byte first: 0x1234 becomes 34 12 00 00.
            for (int i = 0; i < 4; i++) d.push_back(uint8_t(r.second >> (8 * i)));
            // Appends the snapshot as zero bytes; these cases look only at slots and ticks.
            d.resize(d.size() + SNAPSHOT_BYTES);
        }
        d.resize(d.size() - size_t(cut));
        return d;
    }
};

}  // namespace

TEST_F(ServerMessages, EachMessageInEachState) {
    const std::string digest(20, '\0');
    // The rows share one client, and just the state and the slot are set again before each. The
    // clock moved by "sync in state 9" therefore stays moved for the rows after it.
    struct Case {
        const char* what;
        int state;
        // A function and not a ready datagram, so that it is built when its row runs: the sync row
        // adds 4 to server_tick as it stands at that moment.
        std::function<std::vector<uint8_t>()> datagram;
        std::function<bool()> after;
    } cases[] = {
        {"a second welcome", NET_CLIENT_INFO, [&] { return server_datagram(MSG_WELCOME, {9, 9, 6}); },
         [] { return client_slot == 3 && net_state == NET_CLIENT_INFO; }},
        {"a welcome slot past 160", NET_HELLO, [&] { return server_datagram(MSG_WELCOME, {161, 9, 6}); },
         [] { return client_slot == 3 && net_state == NET_HELLO; }},
        {"a short welcome", NET_HELLO, [&] { return server_datagram(MSG_WELCOME, {4, 9}); },
         [] { return net_state == NET_HELLO; }},
        {"race info while racing", NET_RACING,
         [&] { return server_datagram(MSG_RACE_INFO, {id, 0, 3, 1500}, digest + "sample"); },
         [] { return net_state == NET_RACING; }},
        {"race info of another race", NET_RESTART_ACK,
         [&] { return server_datagram(MSG_RACE_INFO, {id + 5, 0, 3, 1500}, digest + "sample"); },
         [] { return net_state == NET_RESTART_ACK; }},
        {"race info with a gate drop past 2^30", NET_RESTART_ACK,
         [&] { return server_datagram(MSG_RACE_INFO, {id, 0, 3, 1u << 30}, digest + "sample"); },
         [] { return net_state == NET_RESTART_ACK; }},
        {"bike info for slot 160", NET_TRACK_ACK, [&] { return server_datagram(MSG_BIKE_INFO, {id, 160}, "x\n1\ny"); },
         [] { return net_state == NET_TRACK_ACK; }},
        {"own info for slot 161", NET_TRACK_ACK, [&] { return server_datagram(MSG_OWN_INFO, {id, 161}, "x\n1\ny"); },
         [] { return net_state == NET_TRACK_ACK; }},
        {"sync of another race", NET_READY, [&] { return server_datagram(MSG_SYNC, {id + 1, 5000, 0}); },
         [] { return net_state == NET_READY; }},
        {"sync past 2^30", NET_READY, [&] { return server_datagram(MSG_SYNC, {id, 1u << 30, 0}); },
         [] { return net_state == NET_READY && server_tick < (1 << 30); }},
        {"sync in state 9", NET_READY, [&] { return server_datagram(MSG_SYNC, {id, uint32_t(server_tick) + 4, 0}); },
         [] { return net_state == NET_RACING; }},
        {"restart of an older race", NET_RACING, [&] { return server_datagram(MSG_RESTART, {id}); },
         [] { return net_state == NET_RACING; }},
        {"a short restart", NET_RACING, [&] { return server_datagram(MSG_RESTART, {}, "\x09"); },
         [] { return net_state == NET_RACING; }},
        {"the unused value", NET_RACING, [&] { return server_datagram(MSG_SERVER_VALUE, {7}); },
         [] { return net_state == NET_RACING; }},
        {"an empty datagram", NET_RACING, [&] { return std::vector<uint8_t>{}; },
         [] { return net_state == NET_RACING; }},
    };
    for (const Case& c : cases) {
        net_state = c.state;
        // Set for each row, so that the two welcomes with other slots can be seen to leave it
        // alone.
        client_slot = 3;
        const int tick = server_tick;
        hand_to_client(c.datagram());
        EXPECT_TRUE(c.after()) << c.what << ": state " << net_state;
        EXPECT_EQ(race_id, id) << c.what;
        // This is the one row whose datagram may move the clock. Everywhere else a changed
        // server_tick means a refused message was partly obeyed.
        if (std::string(c.what) != "sync in state 9") {
            EXPECT_EQ(server_tick, tick) << c.what;
        }
    }
    // Types the server never sends, and every type while the client has no slot.
    net_state = NET_RACING;
    for (int type : {0, 3, 5, 7, 9, 12, 19, 200, 255}) {
        hand_to_client(server_datagram(type, {id, 1, 2, 3}));
        EXPECT_EQ(net_state, NET_RACING) << type;
    }
    // Without a slot the client must ignore even well-formed messages. Both below would otherwise
    // be acted on: a sync 100 ticks ahead for this race, and a restart naming a newer race.
    client_slot = NO_SLOT;
    const int tick = server_tick;
    hand_to_client(server_datagram(MSG_SYNC, {id, uint32_t(tick) + 100, 0}));
    hand_to_client(server_datagram(MSG_RESTART, {id + 1}));
    EXPECT_EQ(server_tick, tick);
    EXPECT_EQ(net_state, NET_RACING);
    client_slot = 3;
}

TEST_F(ServerMessages, AStateRecordCutShortEndsItsDatagram) {
    // Far enough ahead that neither remote rider can hold a state for this tick yet.
    const int t = server_tick + 100;
    const int tick = server_tick;
    first_message = message_head;
    // The last record lacks one byte. The two whole records before it are applied, while the
    // third, which would have raised slot 0 to t + 1, is dropped with a message.
    hand_to_client(states(uint32_t(t), {{0, t}, {1, t}, {0, t + 1}}, 1));
    EXPECT_EQ(messages(), std::vector<std::string>{"State packet too small"});
    EXPECT_EQ(last_update_tick[0], t);
    EXPECT_EQ(last_update_tick[1], t);
    // The datagram's own tick was t, so a cut datagram doesn't advance the clock even when some of
    // its records were used.
    EXPECT_EQ(server_tick, tick);       // neither the clock
    // A tick already held, the own slot, a slot no rider holds, one past
    // 159 and a tick past 2^30 all change nothing.
    hand_to_client(states(uint32_t(t + 4), {{0, t}, {3, t + 4}, {7, t + 4}, {200, t + 4}, {1, 1 << 30}}));
    EXPECT_EQ(last_update_tick[0], t);
    EXPECT_EQ(last_update_tick[1], t);
    EXPECT_EQ(last_update_tick[3], 0);
    EXPECT_EQ(last_update_tick[7], 0);
    // This datagram is whole, so its tick moves the clock although not one of its records was
    // accepted.
    EXPECT_EQ(server_tick, t + 4);
}

TEST_F(NetSession, BikeInfosComeInRisingSlotOrder) {
    peer.script.remote_slots = {0};
    // A plain connect, because join() would run on to racing and past the state in which bike
    // infos are taken.
    connect();
    ASSERT_GE(step_until([] { return net_state == NET_TRACK_ACK; }, 200), 0);
    // Slot 4 is taken, 2 is ignored because it lies below the 4 already seen, and 7 is taken. A
    // late or repeated info therefore can't alter a slot that has been passed.
    for (uint32_t slot : {4, 2, 7}) hand_to_client(server_datagram(MSG_BIKE_INFO, {race_id, slot}, "450sxf(2016)||||\n7\nR"));
    EXPECT_EQ(remote_kinds[4], LINEUP_REMOTE);
    EXPECT_EQ(remote_kinds[2], 0);
    EXPECT_EQ(remote_kinds[7], LINEUP_REMOTE);
    EXPECT_EQ(last_bike_info_slot, 7);
    // An accepted bike info also moves the client on from acknowledging the track to acknowledging
    // bikes.
    EXPECT_EQ(net_state, NET_BIKE_ACK);
}
