/*
 * Plays the server's side of the race protocol over loopback UDP, following a script and keeping
 * what the client sent. pump() reads the client's datagrams and passes them to handle(), which
 * answers through send(); advance() moves the peer's own tick, which paces the state messages and
 * the resends. Losses, duplicates and reordering are drawn from one seeded generator. Reliable
 * messages go out one at a time, each waiting for its acknowledgement. open() must come first, as
 * it makes the sockets and copies the starting values from the script.
 */
#include "tests/support/race_server_peer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <linux/sock_diag.h>

#include "engine/digest.h"

namespace {

const int SOCKET_WAIT_MS = 20000;    // only a broken loopback takes this long

// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

int bound_socket(int* port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, which getsockname then reads back.
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (bind(s, (sockaddr*)&a, sizeof a) != 0 || getsockname(s, (sockaddr*)&a, &n) != 0) {
        ::close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void send_to(int s, const std::vector<uint8_t>& bytes, const PeerAddress& to) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(to.port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);    // never anywhere else
    sendto(s, bytes.data(), bytes.size(), 0, (sockaddr*)&a, sizeof a);
}

}  // namespace

// Polls until the kernel charges no send memory to the socket. Gives 0 when the query fails or the
// wait runs out.
int wait_sent(int s) {
    const long end = now_ms() + SOCKET_WAIT_MS;
    for (;;) {
        uint32_t info[SK_MEMINFO_VARS] = {};
        socklen_t n = sizeof info;
        if (getsockopt(s, SOL_SOCKET, SO_MEMINFO, info, &n) != 0) return 0;
        if (info[SK_MEMINFO_WMEM_ALLOC] == 0) return 1;
        if (now_ms() > end) return 0;
        usleep(100);
    }
}

// Hashes the password followed by the session's four bytes, so the same password gives another
// value in another session. The first four digest bytes are read most significant first, unlike
// get32: 12 34 56 78 becomes 0x12345678.
uint32_t peer_join_digest(const std::string& password, uint32_t session) {
    if (password.empty()) return 0;
    std::vector<uint8_t> m(password.begin(), password.end());
    put32(m, session);
    uint8_t d[DIGEST_BYTES];
    digest_bytes(m.data(), m.size(), d);
    return uint32_t(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
}

void RaceServerPeer::open(const uint8_t digest[20]) {
    memcpy(track_digest, digest, 20);
    if (script.wrong_digest) track_digest[0] ^= 0xff;
    socket = bound_socket(&port);
    int other = 0;
    stranger = bound_socket(&other);
    // Copied once, so changing the script's tick or race id after this has no effect.
    peer_tick = script.start_tick;
    race_id = script.race_id;
}

void RaceServerPeer::close() {
    if (socket >= 0) ::close(socket);
    if (stranger >= 0) ::close(stranger);
    socket = stranger = -1;
}

PeerAddress RaceServerPeer::address() const {
    PeerAddress a{};
    a.length = PEER_ADDRESS_LENGTH;
    a.family = 2;
    a.port = uint16_t(port);
    a.ip[0] = 127;
    a.ip[3] = 1;
    return a;
}

// The same seed and the same order of calls repeat the same faults, so an added draw shifts all
// later ones. The low bits of such a generator repeat quickly, hence the shift. The result is 0 to
// 99: a setting of 0 never fires and 100 always does.
uint32_t RaceServerPeer::random_percent() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % 100;
}

size_t RaceServerPeer::sent_count() const {
    size_t n = 0;
    for (const PeerDatagram& d : transcript) n += d.to_client;
    return n;
}

void RaceServerPeer::send_now(const std::vector<uint8_t>& bytes) {
    transcript.push_back({peer_tick, 1, bytes});
    send_to(socket, bytes, client);
}

// Sends through the simulated bad line; before a hello is accepted it sends nothing. A datagram
// held out for reordering is kept once, whatever the duplicate draw said, and with 64 already held
// it goes out in its turn.
void RaceServerPeer::send(const std::vector<uint8_t>& bytes) {
    if (!known) return;
    if (int(random_percent()) < to_client.loss_percent) return;
    int copies = int(random_percent()) < to_client.duplicate_percent ? 2 : 1;
    if (int(random_percent()) < to_client.reorder_percent && int(held_out.size()) < 64) {
        held_out.push_back(bytes);
        return;
    }
    for (int i = 0; i < copies; i++) send_now(bytes);
    // A held datagram leaves only behind a later one that went out, oldest first. Depth 3 gives
    // 100 / 4 + 1 = 26, so about one chance in four each time.
    if (!held_out.empty() && int(random_percent()) < 100 / (to_client.reorder_depth + 1) + 1) {
        send_now(held_out.front());
        held_out.erase(held_out.begin());
    }
}

// Skips the loss draws and the check for a known client, so the client's port must already have
// been learnt.
void RaceServerPeer::send_raw(const std::vector<uint8_t>& bytes) { send_now(bytes); }

// Comes from the second socket's port, and is not put in the transcript.
void RaceServerPeer::send_from_stranger(const std::vector<uint8_t>& bytes) { send_to(stranger, bytes, client); }

void RaceServerPeer::send_text(const std::string& text) {
    std::vector<uint8_t> m{16};
    m.insert(m.end(), text.begin(), text.end());
    send(m);
}

void RaceServerPeer::send_disconnect() { send({15}); }

void RaceServerPeer::send_restart() {
    restarts++;
    // With the new id, requests and states that still carry the old one are ignored; states stop
    // until the client sends message 9 again.
    race_id++;
    racing = false;
    std::vector<uint8_t> m{14};
    put32(m, race_id);
    send(m);
}

void RaceServerPeer::send_race_info() {
    std::vector<uint8_t> m{4};
    put32(m, race_id);
    put32(m, script.time_limit);
    put32(m, script.laps);
    put32(m, script.gate_drop);
    m.insert(m.end(), track_digest, track_digest + 20);
    m.insert(m.end(), script.track.begin(), script.track.end());
    send(m);
}

static std::string description_of(int slot) {
    return "450sxf(2016)||||\n" + std::to_string(100 + slot) + "\nPeer Rider " + std::to_string(slot);
}

// Answers with the first remote slot above `after`, where 160 means from the start, so
// remote_slots must be in ascending order. With slots 2, 5 and 9, 160 gives 2, 2 gives 5, and 9
// finds none left, so message 8 ends the list with the client's own latest description.
void RaceServerPeer::send_description(uint32_t after) {
    for (int s : script.remote_slots) {
        if (after != 160 && uint32_t(s) <= after) continue;
        std::vector<uint8_t> m{6};
        put32(m, race_id);
        put32(m, uint32_t(s));
        std::string d = description_of(s);
        m.insert(m.end(), d.begin(), d.end());
        send(m);
        return;
    }
    std::vector<uint8_t> m{8};
    put32(m, race_id);
    put32(m, script.entry);
    if (!descriptions.empty()) m.insert(m.end(), descriptions.back().begin(), descriptions.back().end());
    send(m);
}

void RaceServerPeer::send_states() {
    // Returns the tick of the client's latest state, or 0 before the first.
    uint32_t echo = states.empty() ? 0 : states.back().own_tick;
    std::vector<int> slots = script.remote_slots;
    if (script.echo_own_slot) slots.push_back(int(script.slot));
    if (slots.empty()) {
        std::vector<uint8_t> m{10};
        put32(m, race_id);
        put32(m, peer_tick);
        put32(m, echo);
        send(m);
        return;
    }
    // Each record takes 2 + 2 + 4 + 39 = 47 bytes, so 21 of them and the 17-byte head make 1004.
    // 25 slots go out as 21 and 4.
    for (size_t first = 0; first < slots.size(); first += 21) {
        size_t k = std::min<size_t>(21, slots.size() - first);
        std::vector<uint8_t> m{11};
        put32(m, race_id);
        put32(m, peer_tick);
        put32(m, echo);
        put32(m, uint32_t(k));
        for (size_t i = 0; i < k; i++) {
            int s = slots[first + i];
            put16(m, uint32_t(s));
            put16(m, 12);
            put32(m, peer_tick);
            uint8_t snap[39] = {};
            if (pose) pose(s, peer_tick, snap);
            m.insert(m.end(), snap, snap + 39);
        }
        send(m);
    }
}

void RaceServerPeer::queue_reliable(int inner, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> m{17};
    put32(m, seq_out);
    m.push_back(uint8_t(inner));
    m.insert(m.end(), payload.begin(), payload.end());
    queue.push_back({seq_out++, m});
    // Only a message that finds the queue empty goes at once; the others wait for those ahead to
    // be acknowledged.
    if (queue.size() == 1) send_reliable_head();
}

void RaceServerPeer::queue_crossings(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint8_t> p;
    put32(p, race_id);
    put32(p, uint32_t(records.size()));
    for (const auto& r : records)
        for (uint32_t v : r) put32(p, v);
    queue_reliable(21, p);
}

void RaceServerPeer::send_reliable_head() {
    if (queue.empty()) return;
    // Set whether or not send() drops the packet, so a lost one is tried again: sent at tick 1000,
    // it is repeated at 1064.
    next_resend = peer_tick + 64;
    send(queue.front().packet);
}

void RaceServerPeer::advance(int n) {
    for (int i = 0; i < n; i++) {
        // Steps one tick at a time so that no fourth tick or due resend is jumped over when n is
        // large.
        peer_tick++;
        if (racing && peer_tick % 4 == 0) send_states();
        if (!queue.empty() && peer_tick >= next_resend) send_reliable_head();
    }
}

void RaceServerPeer::deliver_to_client() { wait_sent(socket); }

// Reads without blocking until the socket is empty. The count leaves out lost datagrams and those
// from other ports, and takes a duplicated one once.
int RaceServerPeer::pump(int client_socket) {
    if (client_socket >= 0) wait_sent(client_socket);
    int handled = 0;
    for (;;) {
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got = recvfrom(socket, buffer, sizeof buffer, MSG_DONTWAIT, (sockaddr*)&from, &n);
        if (got < 0) break;
        if (!known) {
            // Until a hello is accepted, and again after an answered disconnect, whoever sends
            // becomes the client; only the port is taken from the sender.
            client = address();
            client.port = ntohs(from.sin_port);
        } else if (ntohs(from.sin_port) != client.port) {
            continue;
        }
        // Logged before the loss is drawn, so incoming losses appear in the transcript, while
        // outgoing ones do not.
        transcript.push_back({peer_tick, 0, std::vector<uint8_t>(buffer, buffer + got)});
        if (int(random_percent()) < from_client.loss_percent) continue;
        int copies = int(random_percent()) < from_client.duplicate_percent ? 2 : 1;
        for (int c = 0; c < copies; c++) handle(buffer, int(got));
        handled++;
    }
    return handled;
}

// Takes messages in sequence order, each at least 14 bytes long: type, slot, session and sequence
// fill bytes 0 to 12, the inner type is byte 13 and the payload follows. A file arrives as
// sendfile, which empties the parts, then sendpart messages, then namefile, which stores them
// under its name.
void RaceServerPeer::deliver_reliable(const std::vector<uint8_t>& m) {
    const int inner = m[13];
    std::string text(m.begin() + 14, m.end());
    if (inner == 3) descriptions.push_back(text);
    if (inner == 19) chat.push_back(text);
    if (inner == 21 && m.size() >= 26)
        gate_reports.push_back({get32(&m[14]), get32(&m[18]), get32(&m[22])});
    if (inner == 24) {
        command_ticks.push_back(peer_tick);
        if (text == "sendfile") {
            file_parts.clear();
            commands.push_back(text);
            std::vector<uint8_t> a(script.sendfile_answer.begin(), script.sendfile_answer.end());
            queue_reliable(24, a);
        } else if (text.compare(0, 10, "sendpart -") == 0) {
            // Only the size is logged: 300 bytes of data give "sendpart 300". The data starts at
            // 14 + 10 = 24, past the ten characters of the prefix.
            commands.push_back("sendpart " + std::to_string(text.size() - 10));
            file_parts.insert(file_parts.end(), m.begin() + 24, m.end());
        } else if (text.compare(0, 9, "namefile ") == 0) {
            commands.push_back(text);
            files[text.substr(9)] = file_parts;
            file_parts.clear();
        } else {
            commands.push_back(text);
        }
    }
}

void RaceServerPeer::handle(const uint8_t* d, int n) {
    if (n < 1) return;
    const int type = d[0];
    if (type == 0) {
        if (n != 13) return;
        hellos++;
        if (script.ignore_first_hello && hellos == 1) return;
        // Must be set before the answers below, or send() would drop them.
        known = true;
        if (script.full) {
            send({1});
            return;
        }
        std::vector<uint8_t> m{2};
        put32(m, script.slot);
        put32(m, script.session);
        put32(m, script.version);
        send(m);
        return;
    }
    // Past the hello, a message counts only with the slot and session that the welcome gave out.
    if (!known || n < 9 || get32(d + 1) != script.slot || get32(d + 5) != script.session) return;
    switch (type) {
    case 3:
        if (n < 41 || get32(d + 9) != peer_join_digest(script.password, script.session)) return;
        descriptions.push_back(std::string((const char*)d + 41, size_t(n - 41)));
        send_race_info();
        break;
    case 5:
        if (n == 13 && get32(d + 9) == race_id) send_description(160);
        break;
    case 7:
        if (n == 17 && get32(d + 9) == race_id) send_description(get32(d + 13));
        break;
    case 9:
        if (n == 13 && get32(d + 9) == race_id) {
            // Lets advance() send states from now on; the answer carries echo 0.
            racing = true;
            std::vector<uint8_t> m{10};
            put32(m, race_id);
            put32(m, peer_tick);
            put32(m, 0);
            send(m);
        }
        break;
    case 11:
        if (n == 60 && get32(d + 9) == race_id)
            states.push_back({get32(d + 13), get32(d + 17), std::vector<uint8_t>(d + 21, d + 60)});
        break;
    case 13:
        if (n == 13) send_restart();
        break;
    case 14:
        if (n == 13 && get32(d + 9) == race_id) send_race_info();
        break;
    case 15:
        disconnects++;
        if (!script.dead) {
            // The answer goes out before known is cleared, since send() needs it.
            send({15});
            known = false;
            racing = false;
        }
        break;
    case 17: {
        if (n < 14) return;
        uint32_t s = get32(d + 9);
        std::vector<uint8_t> ack{18};
        put32(ack, s);
        // Acknowledged before the check for repeats: if the first acknowledgement was lost, the
        // repeat must still get one.
        send(ack);
        std::vector<uint8_t> m(d, d + n);
        if (s < seq_in || held_in.count(s)) {
            duplicates_acked++;
            return;
        }
        held_in[s] = m;
        // Early messages wait in held_in until the gap closes: expecting 5, arrivals 7, 6, 5 are
        // delivered as 5, 6, 7.
        while (held_in.count(seq_in)) {
            deliver_reliable(held_in[seq_in]);
            held_in.erase(seq_in);
            seq_in++;
        }
        break;
    }
    case 18:
        // Only the head's acknowledgement counts, so a late repeat of an earlier one cannot remove
        // a message still unconfirmed.
        if (n == 13 && !queue.empty() && get32(d + 9) == queue.front().sequence) {
            queue.erase(queue.begin());
            send_reliable_head();
        }
        break;
    default:
        break;
    }
}
