// A million mutated server datagrams over every connection state: no crash,
// no sanitizer report, and the client's invariants intact after each.
#include "tests/net/net_session.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
// Sanitizer builds are much slower, so they run a twentieth of the datagrams.
const int FUZZ_DATAGRAMS = 50000;
#else
const int FUZZ_DATAGRAMS = 1000000;
#endif

int races_started = 0;
int never_editing() { return 0; }
int never_recording() { return 0; }
void count_race(const int*, int, int, int) { races_started++; }
const NetSeams counting_seams = {never_editing, never_recording, count_race};

uint32_t fuzz_seed = 12345;
uint32_t fuzz_random() {
    // The fixed seed repeats the same sequence in each run of a build, so a failing datagram
    // number can be reproduced. The low 8 bits are dropped because they have short periods in a
    // generator modulo 2^32, and the callers take small remainders such as % 4 and % 8.
    fuzz_seed = fuzz_seed * 1103515245u + 12345u;
    return fuzz_seed >> 8;
}

bool known_state(int s) {
    // A new connection state has to be added here and to the states array in the test, or it is
    // reported as broken and never fuzzed.
    for (int v : {NET_HELLO, NET_CLIENT_INFO, NET_TRACK_ACK, NET_BIKE_ACK, NET_READY, NET_RACING, NET_RESTART_ACK,
                  NET_LEAVING})
        if (s == v) return true;
    return false;
}

}  // namespace

TEST_F(NetSession, MutatedDatagramsLeaveTheClientSound) {
    peer.script.remote_slots = {0, 1};
    ASSERT_GE(join(), 0);
    steps(16);
    // The corpus: what the peer sent, and a message of every other kind.
    std::vector<std::vector<uint8_t>> corpus;
    for (const PeerDatagram& d : peer.transcript)
        if (d.to_client) corpus.push_back(d.bytes);
    const uint32_t id = race_id;
    corpus.push_back(server_datagram(MSG_RESTART, {id + 1}));
    corpus.push_back(server_datagram(MSG_SERVER_VALUE, {5}));
    corpus.push_back(server_datagram(MSG_SERVER_TEXT, {}, "text %s %n"));
    corpus.push_back(server_datagram(MSG_DISCONNECT, {}));
    corpus.push_back(server_datagram(MSG_ACK, {0}));
    corpus.push_back(server_reliable(0, INNER_TEXT, "chat"));
    corpus.push_back(server_reliable(1, INNER_GATE_CROSSINGS, words({id, 2, 0, 3, 100, 1, 70000, 5})));
    corpus.push_back(server_reliable(2, INNER_COMMAND, "knockout 1 2 3"));
    corpus.push_back(server_reliable(3, INNER_COMMAND, "off_course_bias 3"));
    corpus.push_back(server_datagram(MSG_BIKE_INFO, {id, 4}, "|||||||\n\n"));
    corpus.push_back(server_datagram(MSG_OWN_INFO, {id, 160}, "x"));

    // Swapped in after the join, which needs the headless race start for its riders. From here a
    // start is only counted.
    net_seams = &counting_seams;
    races_started = 0;
    const int states[] = {NET_HELLO, NET_CLIENT_INFO, NET_TRACK_ACK, NET_BIKE_ACK,
                          NET_READY, NET_RACING, NET_RESTART_ACK, NET_LEAVING};
    const int slots[] = {0, 1, 3, 159, 160};
    int failures = 0;
    for (int i = 0; i < FUZZ_DATAGRAMS && failures < 10; i++) {
        // An earlier message may have ended the session and closed the socket, so the connection
        // is put back by hand before the next one.
        if (net_socket == -1) {
            net_socket = open_udp_socket();
            server_address = peer.address();
            connect_host = host.c_str();
            race_id = id;
        }
        net_state = states[fuzz_random() % 8];
        client_slot = slots[fuzz_random() % 5];
        std::vector<uint8_t> d = corpus[fuzz_random() % corpus.size()];
        // A quarter are cut to 0 up to their full length, a quarter are lengthened, and half keep
        // their size.
        switch (fuzz_random() % 4) {
        case 0:
            d.resize(fuzz_random() % (d.size() + 1));
            break;
        case 1:
            // Adds up to 599 copies of one random byte, capped at 1023 in all: 900 bytes plus 400
            // becomes 1023. The NUL that hand_to_client makes room for then brings the buffer to
            // 1024.
            d.resize(std::min<size_t>(d.size() + fuzz_random() % 600, 1023), uint8_t(fuzz_random()));
            break;
        default:
            break;
        }
        // An empty datagram is still handed over, but skips this loop, where % d.size() would
        // divide by zero.
        for (uint32_t flips = 1 + fuzz_random() % 4; flips && !d.empty(); flips--)
            d[fuzz_random() % d.size()] ^= uint8_t(1u << (fuzz_random() % 8));
        if (fuzz_random() % 8 == 0 && !d.empty()) d[0] = uint8_t(fuzz_random());
        hand_to_client(d);
        const bool sound = known_state(net_state) && client_slot >= 0 && client_slot <= NO_SLOT &&
                           race_entry_slot >= 0 && race_entry_slot <= NO_SLOT && last_bike_info_slot >= 0 &&
                           last_bike_info_slot <= NO_SLOT && reliable_pending_count() <= RELIABLE_AHEAD_LIMIT &&
                           server_tick >= 0 && server_tick < SERVER_TICK_LIMIT;
        if (!sound) {
            failures++;
            ADD_FAILURE() << "datagram " << i << " broke the client";
        }
    }
    EXPECT_EQ(failures, 0);
    // Own-info messages accepted in states 5 and 7 start races.
    EXPECT_GT(races_started, 0);
}
