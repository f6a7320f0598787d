// A race server of our own for the client's tests: the server side of the
// wire protocol exactly as the client's side fixes it, and nothing more.
// One UDP socket bound to 127.0.0.1; it answers one client (the address of
// the first hello) and never sends anywhere but 127.0.0.1.  Its clock,
// peer_tick, moves only when the test calls advance().
//
// Lockstep: deliver_to_client() and pump() wait (bounded) until every
// datagram sent has reached the other socket's queue, read from the
// sender's write-memory count, so what a step sees never depends on timing.
#pragma once
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/sockets.h"

struct PeerScript {
    std::string track = "sample";
    std::string password;               // empty: none expected
    uint32_t version = 6;
    uint32_t session = 0x12345678;
    uint32_t slot = 3;                  // the client's slot
    uint32_t entry = 3;                 // the slot it races in, 160 spectating
    uint32_t race_id = 1;
    uint32_t time_limit = 0;
    uint32_t laps = 3;
    uint32_t gate_drop = 1500;
    uint32_t start_tick = 1000;
    std::vector<int> remote_slots;      // remote riders' slots, rising
    bool full = false;
    bool dead = false;                  // never answers a disconnect
    bool ignore_first_hello = false;
    bool wrong_digest = false;
    bool echo_own_slot = false;         // the client's own slot among the states
    std::string sendfile_answer = "sendready";
};

// Seeded faults of one direction.
struct PeerFaults {
    int loss_percent = 0;
    int duplicate_percent = 0;
    int reorder_percent = 0;            // held back behind the next reorder_depth
    int reorder_depth = 1;
};

struct PeerDatagram {
    uint32_t tick;
    int to_client;                      // 1 sent by the peer, 0 received
    std::vector<uint8_t> bytes;
};

struct RiderStateSeen {
    uint32_t server_tick, own_tick;
    std::vector<uint8_t> snapshot;
};

struct RaceServerPeer {
    PeerScript script;
    PeerFaults to_client, from_client;
    uint32_t seed = 1;
    int socket = -1, stranger = -1, port = 0;
    uint32_t peer_tick = 0;
    uint8_t track_digest[20] = {};
    PeerAddress client{};
    bool known = false;                 // a client said hello
    bool racing = false;                // it sent ready
    int hellos = 0;
    uint32_t race_id = 0;
    std::vector<PeerDatagram> transcript;
    // What arrived, in order, exactly once.
    std::vector<std::string> descriptions, chat, commands;
    std::vector<uint32_t> command_ticks;    // peer_tick of each command's arrival
    std::vector<std::vector<uint32_t>> gate_reports;
    std::vector<RiderStateSeen> states;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<uint8_t> file_parts;
    int disconnects = 0, duplicates_acked = 0, restarts = 0;
    // The peer's own reliable channel.
    struct Outgoing {
        uint32_t sequence;
        std::vector<uint8_t> packet;
    };
    std::vector<Outgoing> queue;
    uint32_t seq_out = 0, seq_in = 0, next_resend = 0;
    std::map<uint32_t, std::vector<uint8_t>> held_in;
    // The Snapshot a remote slot sends at a tick (default: zero bytes).
    std::function<void(int slot, uint32_t tick, uint8_t out[39])> pose;
    // Datagrams held back by the reorder fault, per direction.
    std::vector<std::vector<uint8_t>> held_out;
    std::vector<std::pair<int, std::vector<uint8_t>>> held_back_in;

    // Opens the socket on a free port; the digest is the one given
    // (the track's as the game's loader computes it).
    void open(const uint8_t digest[20]);
    void close();
    ~RaceServerPeer() { close(); }
    PeerAddress address() const;
    // The clock moves n ticks: states every 4 ticks while racing, the
    // reliable resend every 64.
    void advance(int n = 1);
    // Waits until the peer's datagrams are in the client's queue.
    void deliver_to_client();
    // Waits until the client's datagrams are here, then handles them all.
    int pump(int client_socket);
    void send_raw(const std::vector<uint8_t>& bytes);
    void send_from_stranger(const std::vector<uint8_t>& bytes);
    void send_text(const std::string& text);            // MSG_SERVER_TEXT
    void send_disconnect();
    void send_restart();
    // A reliable message to the client: 19 texts, 21 tables, 24 commands.
    void queue_reliable(int inner, const std::vector<uint8_t>& payload);
    void queue_crossings(const std::vector<std::vector<uint32_t>>& records);
    size_t sent_count() const;

    // internal
    uint32_t random_percent();
    void send(const std::vector<uint8_t>& bytes);
    void send_now(const std::vector<uint8_t>& bytes);
    void handle(const uint8_t* d, int n);
    void send_race_info();
    void send_description(uint32_t after);
    void send_states();
    void send_reliable_head();
    void deliver_reliable(const std::vector<uint8_t>& m);
};

// The join digest of a password and a session as the server computes it.
uint32_t peer_join_digest(const std::string& password, uint32_t session);
// Waits (bounded) until the socket's sent datagrams have left its
// write memory; 0 when that did not happen.
int wait_sent(int socket);
