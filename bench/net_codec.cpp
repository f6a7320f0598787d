// The network client's work in memory: building rider-state messages,
// taking 21-record state datagrams into the history rings, a reliable
// message's whole cycle (queued, sent into a capture seam, acknowledged,
// freed), the player's description written and read back, and garbage
// datagrams refused by the handler.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/game_clock.h"
#include "net/client.h"
#include "net/reliable.h"
#include "physics/rider_slots.h"
#include "platform/clock.h"
#include "race/history.h"
#include "race/online_state.h"
#include "race/race_start.h"

namespace {

int captured = 0;
int capture(int, const void*, int length, const PeerAddress*) {
    captured += length;
    return length;
}
const DatagramSeams capture_seams = {capture};

double seconds_since(int64_t t0) { return (velk_time_us() - t0) * 1e-6; }

}  // namespace

int main() {
    datagram_seams = &capture_seams;
    net_socket = 1000;      // online; every send goes to the capture seam
    client_slot = 0;
    race_id = 1;
    net_state = NET_RACING;
    server_tick = 1;

    const int PACKS = 4000000;
    uint8_t snapshot[SNAPSHOT_BYTES] = {}, out[1024];
    int64_t t0 = velk_time_us();
    for (int i = 0; i < PACKS; i++) {
        snapshot[0] = uint8_t(i);
        build_rider_state(out, 0, 1, 1, uint32_t(i), uint32_t(i), snapshot);
    }
    printf("rider_state_pack: %.0f msgs/s\n", PACKS / seconds_since(t0));

    // 21 history riders in slots 1..21 (never touched, only tested for
    // being there).
    static char stand_in;
    for (int s = 1; s <= 21; s++) {
        riders[s] = reinterpret_cast<BikeInstance*>(&stand_in);
        rider_kinds[s] = SLOT_HISTORY;
    }
    std::vector<uint8_t> states(STATES_HEAD_BYTES + 21 * STATE_RECORD_BYTES + 1);
    states[0] = MSG_STATES;
    write_u32(&states[1], 1);
    write_u32(&states[13], 21);
    const int DATAGRAMS = 200000;
    t0 = velk_time_us();
    for (int i = 0; i < DATAGRAMS; i++) {
        const uint32_t tick = uint32_t(i) * 4 + 4;
        write_u32(&states[5], tick);
        for (int r = 0; r < 21; r++) {
            uint8_t* p = &states[STATES_HEAD_BYTES + r * STATE_RECORD_BYTES];
            p[0] = uint8_t(r + 1);
            p[1] = 0;
            write_u32(p + 4, tick);
        }
        handle_server_message(states.data(), int(states.size()) - 1);
    }
    printf("states_parse: %.0f records/s\n", DATAGRAMS * 21.0 / seconds_since(t0));
    for (int s = 1; s <= 21; s++) riders[s] = nullptr;

    const int CYCLES = 2000000;
    uint8_t ack[6] = {MSG_ACK};
    game_time = 1;
    t0 = velk_time_us();
    for (int i = 0; i < CYCLES; i++) {
        queue_reliable(INNER_TEXT, "a chat line of some length", 26);
        send_reliable_head();
        write_u32(ack + 1, reliable_queue->sequence);
        handle_server_message(ack, 5);
    }
    printf("reliable_cycle: %.0f msgs/s\n", CYCLES / seconds_since(t0));

    const int TEXTS = 500000;
    char text[CLIENT_INFO_TEXT_ROOM];
    t0 = velk_time_us();
    for (int i = 0; i < TEXTS; i++) {
        format_player_info(text, CLIENT_INFO_TEXT_ROOM);
        parse_rider_description(5, text);
    }
    printf("player_info_cycle: %.0f texts/s\n", TEXTS / seconds_since(t0));

    // Garbage of every kind in the hello state: nothing but the welcome is
    // taken there, and the welcome needs its 13 bytes.
    net_state = NET_HELLO;
    client_slot = NO_SLOT;
    uint8_t garbage[64 + 1];
    uint32_t seed = 1;
    const int REJECTS = 20000000;
    t0 = velk_time_us();
    for (int i = 0; i < REJECTS; i++) {
        seed = seed * 1103515245u + 12345u;
        garbage[0] = uint8_t(3 + (seed >> 16) % 14);    // types 3..16 but 15 and 16 below
        if (garbage[0] == MSG_DISCONNECT || garbage[0] == MSG_SERVER_TEXT || garbage[0] == MSG_SERVER_FULL)
            garbage[0] = MSG_SYNC;
        handle_server_message(garbage, 1 + int(seed >> 28));
    }
    printf("datagram_reject: %.0f datagrams/s\n", REJECTS / seconds_since(t0));
    reset_reliable_channel();
    net_socket = -1;
    return captured > 0 ? 0 : 1;
}
