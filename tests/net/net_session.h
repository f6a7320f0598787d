// The network client's tests against the loopback race server: the sample
// track loaded headless, the peer on a free port, and one lockstep step of
// both sides (the peer's datagrams delivered, the client's update and race
// step, the client's datagrams handled by the peer, the peer's clock on).
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "net/client.h"
#include "net/reliable.h"
#include "net/upload.h"
#include "physics/collision_shapes.h"
#include "physics/snapshot.h"
#include "race/history.h"
#include "race/online_state.h"
#include "race/race_step.h"
#include "tests/support/race_server_peer.h"
#include "tests/support/sample_race.h"
#include "track/track_loader.h"

struct NetSession : SampleRaceTest {
    RaceServerPeer peer;
    std::string host;
    int first_message = 0;
    static uint8_t* sample_digest() {
        static uint8_t digest[DIGEST_BYTES];
        static bool known = false;
        if (!known) {
            track_folder = intern_string("sample");
            if (load_track()) memcpy(digest, track_digest, DIGEST_BYTES);
            known = true;
        }
        return digest;
    }
    void SetUp() override {
        SampleRaceTest::SetUp();
        if (IsSkipped()) return;
        fixed_files_ok = 1;
        net_seams = &headless_net_seams;
        fake_lag = 0;
        fake_loss = 0;
        connect_password = nullptr;
        reset_network_client();
        game_time = 100;
        sample_digest();
        first_message = message_head;
        // The remote riders stand where the race start put them.
        peer.pose = [](int slot, uint32_t, uint8_t out[SNAPSHOT_BYTES]) {
            if (riders[slot]) pack_snapshot(riders[slot], out);
        };
    }
    void TearDown() override {
        reset_network_client();
        net_seams = &headless_net_seams;
    }
    void connect() {
        if (peer.socket < 0) peer.open(sample_digest());
        host = "127.0.0.1:" + std::to_string(peer.port);
        connect_host = host.c_str();
    }
    void step() {
        peer.deliver_to_client();
        game_time += tick_dt;
        update_network_client();
        if (net_socket != -1 && server_tick_estimate > 0) step_race();
        peer.pump(net_socket);
        peer.advance(1);
    }
    // Steps until the condition holds (checked before each step); the
    // steps taken, or -1 when limit steps did not do it.
    int step_until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; i++) {
            if (done()) return i;
            step();
        }
        return done() ? limit : -1;
    }
    void steps(int n) {
        for (int i = 0; i < n; i++) step();
    }
    int join(int limit = 400) {
        connect();
        return step_until([] { return net_state == NET_RACING; }, limit);
    }
    // The message lines posted since the case began, line ends kept.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (int i = first_message; i != message_head; i = (i + 1) % MESSAGE_RING_LINES)
            out.push_back(message_ring[i]);
        return out;
    }
    bool said(const std::string& line) const {
        for (const std::string& m : messages())
            if (m == line) return true;
        return false;
    }
};

// The values as little-endian 32-bit words.
inline std::string words(const std::vector<uint32_t>& values) {
    std::string s;
    for (uint32_t w : values)
        for (int i = 0; i < 4; i++) s.push_back(char(w >> (8 * i)));
    return s;
}
// A server's datagram, built by hand for the handler.
inline std::vector<uint8_t> server_datagram(int type, const std::vector<uint32_t>& values,
                                            const std::string& tail = "") {
    const std::string all = std::string(1, char(type)) + words(values) + tail;
    return std::vector<uint8_t>(all.begin(), all.end());
}
inline std::vector<uint8_t> server_reliable(uint32_t sequence, int inner, const std::string& payload) {
    return server_datagram(MSG_RELIABLE, {sequence}, std::string(1, char(inner)) + payload);
}
// Hands one datagram to the client as if the server had sent it.
inline void hand_to_client(std::vector<uint8_t> d) {
    d.resize(d.size() + 1);     // the room for the NUL the handler puts
    handle_server_message(d.data(), int(d.size()) - 1);
}

// n bytes of seeded random data.
inline std::vector<uint8_t> seeded_bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}
// A file of the player's "outgoing" folder.
inline void write_outgoing(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string folder = DV_TEST_TMP_DIR "user/Dirtvale/outgoing/";
    make_fixture_folders(folder);
    ASSERT_TRUE(write_fixture_file(folder + name, std::string(bytes.begin(), bytes.end())));
}
