// The client racing 60 simulated seconds against the loopback race server
// (in this process) with 1, 20 and 159 remote riders: the bytes it sends
// and receives per second (payload, and on the wire with 28 bytes of IPv4
// and UDP header per datagram), the time of its step, and the steps its
// handshake takes.
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "net/client.h"
#include "physics/collision_shapes.h"
#include "platform/clock.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "track/track_loader.h"
#include "bench/bench_sample.h"
#include "tests/support/race_server_peer.h"

namespace {

const int RACE_STEPS = 60 * 128;
const int WIRE_HEADER = 28;

struct Traffic {
    double up_payload = 0, up_wire = 0, down_payload = 0, down_wire = 0;
};

}  // namespace

int main() {
    open_bench_sample("net_session");
    fixed_files_ok = 1;
    track_folder = intern_string("sample");
    if (!load_track()) {
        printf("net_session: no sample track\n");
        return 1;
    }
    uint8_t digest[DIGEST_BYTES];
    memcpy(digest, track_digest, DIGEST_BYTES);
    for (int remote : {1, 20, 159}) {
        RaceServerPeer peer;
        peer.script.slot = 0;
        peer.script.entry = 0;
        for (int s = 1; s <= remote; s++) peer.script.remote_slots.push_back(s);
        peer.open(digest);
        std::string host = "127.0.0.1:" + std::to_string(peer.port);
        reset_network_client();
        connect_host = host.c_str();
        game_time = 100;
        // The race stands still: only the client and the server run, the
        // race clock moved by hand as the race step would.
        auto step = [&]() -> double {
            peer.deliver_to_client();
            game_time += tick_dt;
            int64_t t0 = velk_time_us();
            update_network_client();
            double us = double(velk_time_us() - t0);
            if (server_tick_estimate > 0) race_tick++;
            peer.pump(net_socket);
            peer.advance(1);
            return us;
        };
        int handshake = 0;
        while (net_state != NET_RACING && handshake < 2000) {
            step();
            handshake++;
        }
        for (int i = 0; i < 8; i++) step();
        const size_t first = peer.transcript.size();
        double step_us = 0;
        for (int i = 0; i < RACE_STEPS; i++) step_us += step();
        Traffic t;
        for (size_t i = first; i < peer.transcript.size(); i++) {
            const PeerDatagram& d = peer.transcript[i];
            double n = double(d.bytes.size());
            if (d.to_client) {
                t.down_payload += n;
                t.down_wire += n + WIRE_HEADER;
            } else {
                t.up_payload += n;
                t.up_wire += n + WIRE_HEADER;
            }
        }
        const double seconds = RACE_STEPS * tick_dt;
        printf("upload_payload_%d: %.0f B/s\n", remote, t.up_payload / seconds);
        printf("upload_wire_%d: %.0f B/s\n", remote, t.up_wire / seconds);
        printf("download_per_rider_payload_%d: %.1f B/s\n", remote, t.down_payload / seconds / remote);
        printf("download_per_rider_wire_%d: %.1f B/s\n", remote, t.down_wire / seconds / remote);
        if (remote == 159) {
            printf("client_step_159: %.2f us/step\n", step_us / RACE_STEPS);
            printf("handshake_steps_159: %d steps\n", handshake);
        }
        reset_network_client();
    }
    return 0;
}
