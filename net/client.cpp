/*
 * Keeps one client connected to a race server over UDP, from the first hello through the exchange
 * of track and rider data to the race and the goodbye. update_network_client is the step function:
 * it opens the socket when a host is set, handles waiting datagrams, then sends. net_state drives
 * both sides, deciding which server messages are accepted and which message is repeated until an
 * answer moves the state on. Once racing, the repeated message gives way to rider states and
 * reliably queued gate crossings. reset_network_client ends each session and puts the shared state
 * back for the next.
 */
#include "net/client.h"

#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "net/reliable.h"
#include "net/upload.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/collision_shapes.h"
#include "physics/server_flags.h"
#include "physics/snapshot.h"
#include "race/history.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/timing.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

PeerAddress server_address;
int net_state = NET_HELLO;
// Game time of the last state message. Zero marks the next one as overdue, so it does not wait out
// the interval.
double last_state_send = 0;
const double state_resend_interval = 1.0;
uint32_t session_id = 0;
// Zero means no race is known yet, and handle_race_info then takes whatever id arrives.
uint32_t race_id = 0;
int server_race_ticks = 0;
int server_race_laps = 0;
uint8_t server_track_digest[TRACK_DIGEST_BYTES];
int disconnect_sends = 0;
float fake_lag = 0;
int fake_loss = 0;
uint32_t net_random_seed = 1;

namespace {

int no_screen_edits() { return 0; }
int no_recording() { return 0; }
void start_the_race(const int* lineup, int record, int limit, int laps) { start_race(lineup, 0, record, limit, laps, 0); }

enum {
    STATE_TICKS = 4,                // rider states go every 4th tick
    // net_random yields 0 to 32767, so 10 percent drops the values below 3270. At 100 percent the
    // bound is 32700 and the top 68 values still get through.
    LOSS_SCALE = 327,               // fake_loss percent to the random range
};

// The line that holds incoming datagrams back by fake_lag seconds and drops
// fake_loss percent of them: the slots, and the order of their use.
struct LagSlot {
    double arrival;
    uint8_t data[LAG_SLOT_BYTES];
    int length;
    PeerAddress sender;
};
LagSlot lag_slots[LAG_SLOTS];
// A permutation of pointers into lag_slots: the first lag_count entries hold datagrams, oldest
// first, and the rest are free. Reordering pointers avoids copying the datagrams themselves.
LagSlot* lag_order[LAG_SLOTS];
int lag_count = 0;
int lag_ready = 0;

// One datagram with room for the NUL that ends its text.
uint8_t datagram[DATAGRAM_LIMIT + 1];

// Reads the waiting datagrams into the line; 1 when the oldest is due, with
// it copied to datagram.
int take_from_lag_line(int* length, PeerAddress* from) {
    if (!lag_ready) {
        for (int i = 0; i < LAG_SLOTS; i++) lag_order[i] = &lag_slots[i];
        lag_ready = 1;
    }
    // When every slot is in use reading stops, and further datagrams wait in the socket.
    while (lag_count < LAG_SLOTS) {
        LagSlot* s = lag_order[lag_count];
        int n = receive_datagram(net_socket, s->data, DATAGRAM_LIMIT, &s->sender);
        if (n < 0) break;
        s->arrival = game_time;
        s->length = n;
        // A dropped datagram simply does not advance the count, so the next one read overwrites
        // its slot.
        if (net_random() >= fake_loss * LOSS_SCALE) lag_count++;
    }
    // Arrivals are stored in order, so testing the oldest is enough. With a lag of 0.1, a datagram
    // from time 5.0 comes out at the first step later than 5.1.
    if (lag_count == 0 || !(lag_order[0]->arrival + fake_lag < game_time)) return 0;
    LagSlot* s = lag_order[0];
    *length = s->length;
    *from = s->sender;
    memcpy(datagram, s->data, size_t(s->length));
    // The used slot moves behind those still waiting: A B C becomes B C A with a count of 2, which
    // leaves A as the next free slot.
    memmove(lag_order, lag_order + 1, sizeof(LagSlot*) * size_t(lag_count - 1));
    lag_order[lag_count - 1] = s;
    lag_count--;
    return 1;
}

void show_formatted(const char* format, const char* text) {
    char line[256];
    snprintf(line, sizeof line, format, text);
    show_message(line);
}

int send_header_message(int type) {
    uint8_t out[HEADER_BYTES];
    build_header(out, type, uint32_t(client_slot), session_id);
    return send_to_server(out, HEADER_BYTES);
}

int send_short(int type, uint32_t value) {
    uint8_t out[SHORT_MESSAGE_BYTES];
    build_short_message(out, type, uint32_t(client_slot), session_id, value);
    return send_to_server(out, SHORT_MESSAGE_BYTES);
}

// Clearing the send time lets the new state's message go out in the same update, as
// update_network_client receives before it sends.
void leave_with(int state) {
    net_state = state;
    last_state_send = 0;
}

// The server's tick moves forward only, so a datagram overtaken on the way cannot turn the clock
// back. race_tick is taken over just while no server tick is known; after that the local race
// clock runs on its own.
void clock_update(uint32_t t) {
    if (server_tick == 0) race_tick = int(t);
    if (uint32_t(server_tick) < t) {
        server_tick = int(t);
        server_tick_estimate = int(t);
    }
}

void show_race_length() {
    char line[64];
    if (race_time_limit > 0) {
        // Rounds to the nearest minute: a limit of 599.6 seconds shows as 10 minutes, where plain
        // truncation would show 9.
        int minutes = int(race_time_limit * tick_dt / 60 + 0.5);
        if (race_extra_laps > 0)
            snprintf(line, sizeof line, "%d minutes + %d laps", minutes, race_extra_laps);
        else
            snprintf(line, sizeof line, "%d minutes", minutes);
    } else {
        snprintf(line, sizeof line, "%d laps", race_extra_laps);
    }
    show_message(line);
}

// The echo is treated as an earlier race_tick of this client, so the ping is in ticks: echo 1188
// at tick 1200 gives 12. Zero counts as no echo and leaves the last ping standing.
void set_own_ping(uint32_t echo) {
    if (echo != 0 && echo < uint32_t(SERVER_TICK_LIMIT)) slot_ping[client_slot] = race_tick - int(echo);
}

void synced(uint32_t tick) {
    clock_update(tick);
    // Tested before the state changes, so the race length appears once, on the first sync or state
    // message after the start.
    if (net_state == NET_READY) show_race_length();
    net_state = NET_RACING;
}

const char* find_track_folder(const char* name) {
    for (int i = 0; i < track_count && track_folders; i++) {
        if (track_folders[i] && strcmp(track_folders[i], name) == 0) return track_folders[i];
    }
    return nullptr;
}

void handle_welcome(WireReader* r) {
    uint32_t slot = take_u32(r), session = take_u32(r), version = take_u32(r);
    if (r->failed || net_state != NET_HELLO || slot > NO_SLOT) return;
    // Slot and session are stored even when the version is refused, because the disconnect message
    // that follows carries both.
    client_slot = int(slot);
    session_id = session;
    if (version == SERVER_PROTOCOL) {
        net_state = NET_CLIENT_INFO;
    } else {
        show_message("Server version does not match client version\n");
        net_state = NET_LEAVING;
    }
    last_state_send = 0;
}

void handle_race_info(uint8_t* d, int n) {
    // Race info is taken only while it is awaited. A repeated copy arriving after the track
    // acknowledgment therefore cannot clear the tables again.
    if (n < RACE_INFO_HEAD_BYTES || (net_state != NET_CLIENT_INFO && net_state != NET_RESTART_ACK)) return;
    WireReader r = wire_reader(d, n, 1);
    uint32_t id = take_u32(&r), ticks = take_u32(&r), laps = take_u32(&r), drop = take_u32(&r);
    const uint8_t* digest = take_bytes(&r, TRACK_DIGEST_BYTES);
    // After a restart race_id already names the new race, so late info about the old one stops
    // here.
    if (race_id != 0 && id != race_id) return;
    if (ticks >= uint32_t(SERVER_TICK_LIMIT) || laps >= uint32_t(SERVER_TICK_LIMIT) ||
        drop >= uint32_t(SERVER_TICK_LIMIT))
        return;
    race_id = id;
    server_race_ticks = int(ticks);
    server_race_laps = int(laps);
    server_gate_drop = int(drop);
    memcpy(server_track_digest, digest, TRACK_DIGEST_BYTES);
    // The name runs to the end of the datagram without a terminator. Writing one at d[n] requires
    // a buffer with a byte to spare after the data.
    d[n] = 0;
    const char* name = (const char*)d + RACE_INFO_HEAD_BYTES;
    const char* folder = find_track_folder(name);
    if (!folder) {
        show_formatted("Can't find track '%.150s'\n", name);
        leave_with(NET_LEAVING);
        return;
    }
    server_track_name = intern_string(folder);
    leave_with(NET_TRACK_ACK);
    clear_online_tables();
    clear_all_history();
}

void handle_bike_info(uint8_t* d, int n) {
    WireReader r = wire_reader(d, n, 1);
    take_u32(&r);
    uint32_t slot = take_u32(&r);
    if (r.failed || slot >= MAX_RIDERS) return;
    // Descriptions must arrive in rising slot order, gaps allowed: after slot 3, another 3 or a 1
    // is ignored and a 5 is taken. A repeat gets no immediate answer, but the acknowledgment is
    // resent on the timer anyway.
    if (last_bike_info_slot != NO_SLOT && !(uint32_t(last_bike_info_slot) < slot)) return;
    d[n] = 0;
    parse_rider_description(int(slot), (char*)d + RIDER_INFO_HEAD_BYTES);
    last_bike_info_slot = int(slot);
    remote_kinds[slot] = LINEUP_REMOTE;
    leave_with(NET_BIKE_ACK);
}

void handle_own_info(uint8_t* d, int n) {
    WireReader r = wire_reader(d, n, 1);
    take_u32(&r);
    uint32_t entry = take_u32(&r);
    if (r.failed || entry > NO_SLOT) return;
    // The own slot's kind and description are filled in before start_race, which receives the
    // lineup. This message ends the descriptions: the state moves past those in which more of them
    // are accepted.
    remote_kinds[client_slot] = LINEUP_HUMAN;
    d[n] = 0;
    parse_rider_description(client_slot, (char*)d + RIDER_INFO_HEAD_BYTES);
    race_entry_slot = int(entry);
    net_seams->start_race(remote_kinds, net_seams->record_demo_wanted(), server_race_ticks, server_race_laps);
    leave_with(NET_READY);
    // A mismatch replaces the NET_READY set just above before anything is sent, so the server
    // hears a disconnect instead of a ready message.
    if (memcmp(track_digest, server_track_digest, TRACK_DIGEST_BYTES) != 0) {
        show_formatted("Client track modified - does not match server's track (%.100s)\n",
                       server_track_name ? server_track_name : "");
        leave_with(NET_LEAVING);
    }
}

void handle_sync(const uint8_t* d, int n) {
    WireReader r = wire_reader(d, n, 5);
    uint32_t tick = take_u32(&r), echo = take_u32(&r);
    if (r.failed || tick >= uint32_t(SERVER_TICK_LIMIT)) return;
    // The ping is measured first because synced may set race_tick to the server's tick, which
    // would spoil the difference.
    set_own_ping(echo);
    synced(tick);
}

void handle_states(const uint8_t* d, int n) {
    WireReader r = wire_reader(d, n, 5);
    uint32_t tick = take_u32(&r), echo = take_u32(&r), count = take_u32(&r);
    if (r.failed || tick >= uint32_t(SERVER_TICK_LIMIT)) return;
    // The echo measures the own ping once a datagram carries a record.
    if (count > 0 && wire_left(&r) >= STATE_RECORD_BYTES) set_own_ping(echo);
    for (uint32_t i = 0; i < count; i++) {
        // The space is checked per record, so a count larger than the datagram cannot cause a read
        // past its end. Records handled before that point stay applied.
        if (wire_left(&r) < STATE_RECORD_BYTES) {
            show_message("State packet too small");
            return;
        }
        uint16_t slot = take_u16(&r), ping = take_u16(&r);
        uint32_t at = take_u32(&r);
        const uint8_t* snapshot = take_bytes(&r, SNAPSHOT_BYTES);
        // The own rider is simulated here and is skipped. For the others only newer states count:
        // after tick 400, a late or repeated record for 396 is dropped, which keeps each history
        // in time order.
        if (slot < MAX_RIDERS && slot != client_slot && rider_kinds[slot] == SLOT_HISTORY && riders[slot] &&
            at < uint32_t(SERVER_TICK_LIMIT) && int(at) > last_update_tick[slot]) {
            last_update_tick[slot] = int(at);
            slot_ping[slot] = ping;
            add_state_to_history(slot, snapshot, int(at));
        }
    }
    synced(tick);
}

void handle_restart(const uint8_t* d) {
    uint32_t id = read_u32(d + 1);
    // Only a higher id restarts, so repeats of the message have no effect. In NET_RESTART_ACK the
    // old race's sync and state messages are no longer accepted, and new race info is.
    if (id > race_id) {
        race_id = id;
        net_state = NET_RESTART_ACK;
    }
}

// The race id of bytes [1-4] is the current one.
int this_race(const uint8_t* d, int n) { return n >= 5 && read_u32(d + 1) == race_id; }

int during_race() { return net_state == NET_READY || net_state == NET_RACING; }

int during_descriptions() { return net_state == NET_TRACK_ACK || net_state == NET_BIKE_ACK; }

void racing_step() {
    // Without an entry in the race there is no rider to report, so a client that only watches
    // sends nothing from here.
    if (client_slot == NO_SLOT || race_entry_slot == NO_SLOT || !riders[client_slot]) return;
    BikeInstance* rider = riders[client_slot];
    const int n = gates_passed(rider);
    if (n != gates_reported) {
        gates_reported = n;
        uint8_t payload[12];
        write_u32(payload, race_id);
        // The crossing is sent as a zero-based index with its time: 5 gates passed reports index
        // 4. A count back at 0 sends all bits set in both fields.
        write_u32(payload + 4, uint32_t(n - 1));
        write_u32(payload + 8, uint32_t(n > 0 ? gate_time_at(rider, n - 1) : -1));
        queue_reliable(INNER_GATE_CROSSINGS, payload, sizeof payload);
    }
    // States go unqueued, since a lost one is made good by the next four ticks later. Gate
    // crossings happen once and so take the reliable channel above.
    if (race_tick % STATE_TICKS == 0) {
        uint8_t snapshot[SNAPSHOT_BYTES], out[RIDER_STATE_BYTES];
        pack_snapshot(rider, snapshot);
        build_rider_state(out, uint32_t(client_slot), session_id, race_id, uint32_t(server_tick),
                          uint32_t(race_tick), snapshot);
        send_to_server(out, RIDER_STATE_BYTES);
    }
    // The flag stays set while the description is being edited, so the finished text goes out once
    // instead of every intermediate version.
    if (player_info_changed && !net_seams->description_being_edited()) {
        char text[PLAYER_INFO_ROOM];
        format_player_info(text, PLAYER_INFO_ROOM);
        queue_reliable(INNER_PLAYER_INFO, text, int(strlen(text)));
        player_info_changed = 0;
    }
}

void send_state_message() {
    uint8_t out[DATAGRAM_LIMIT + 1];
    char text[CLIENT_INFO_TEXT_ROOM];
    char line[64];
    switch (net_state) {
    case NET_HELLO:
        if (send_to_server(out, build_hello(out, connect_password != nullptr)) >= 0)
            show_message("Contacting server\n");
        break;
    case NET_CLIENT_INFO:
        format_player_info(text, CLIENT_INFO_TEXT_ROOM);
        if (send_to_server(out, build_client_info(out, uint32_t(client_slot), session_id,
                                                  join_digest(connect_password, session_id), text)) >= 0)
            show_message("Sending client info\n");
        // The client info just built already contains the current description, so a change noted
        // earlier needs no message of its own.
        player_info_changed = 0;
        break;
    case NET_TRACK_ACK:
        if (send_short(MSG_TRACK_ACK, race_id) >= 0) show_message("Sending track acknowledgment\n");
        break;
    case NET_BIKE_ACK:
        if (send_to_server(out, build_bike_ack(out, uint32_t(client_slot), session_id, race_id,
                                               uint32_t(last_bike_info_slot))) >= 0) {
            snprintf(line, sizeof line, "Sending bike acknowledgment %d\n", last_bike_info_slot);
            show_message(line);
        }
        break;
    case NET_READY:
        send_short(MSG_READY, race_id);
        break;
    case NET_RESTART_ACK:
        if (send_short(MSG_RESTART_ACK, race_id) >= 0) show_message("Sending restart\n");
        break;
    case NET_LEAVING:
        // A server that never answers must not keep the client online.
        if (disconnect_sends >= DISCONNECT_ATTEMPTS) {
            show_message("Disconnected\n");
            reset_network_client();
            break;
        }
        disconnect_sends++;
        if (send_header_message(MSG_DISCONNECT) >= 0) show_message("Disconnecting\n");
        break;
    default:
        break;
    }
}

int connect_to_server() {
    if (!fixed_files_ok) {
        show_message("Fixed file mismatch\n");
        // Clearing the host on failure stops update_network_client from trying again, and showing
        // the same message, at every step.
        connect_host = nullptr;
        return 0;
    }
    if (!resolve_server_address(&server_address, connect_host, DEFAULT_SERVER_PORT)) {
        show_message("Can't resolve address\n");
        connect_host = nullptr;
        return 0;
    }
    net_socket = open_udp_socket();
    if (net_socket == -1) {
        show_message("Can't create socket\n");
        connect_host = nullptr;
        return 0;
    }
    net_state = NET_HELLO;
    disconnect_sends = 0;
    // The hello goes out right below, so the timer starts now and the first repeat comes a full
    // interval later.
    last_state_send = game_time;
    uint8_t out[HELLO_BYTES];
    send_to_server(out, build_hello(out, connect_password != nullptr));
    return 1;
}

}  // namespace

const NetSeams headless_net_seams = {no_screen_edits, no_recording, start_the_race};
// Called without a null check when the race starts and while racing, so it must always point at a
// complete set.
const NetSeams* net_seams = &headless_net_seams;

// A linear congruential generator whose result is bits 16 to 30 of the new seed. Starting from
// seed 1 the seed becomes 2745024 and the first value is 41; equal seeds repeat the same pattern
// of losses.
int net_random() {
    net_random_seed = net_random_seed * 214013u + 2531011u;
    return int((net_random_seed >> 16) & 0x7fff);
}

int send_to_server(const uint8_t* bytes, int length) {
    int n = send_datagram(net_socket, bytes, length, &server_address);
    if (n < 0 && wsa_error_text) show_formatted("sendto error (%.100s)", wsa_error_text);
    return n;
}

void handle_server_message(uint8_t* d, int n) {
    if (n < 1) return;
    // Several handlers write a terminator at d[n]. With this cap it lands at the latest in the
    // extra byte of datagram, and another caller's buffer needs the same spare byte.
    if (n > DATAGRAM_LIMIT) n = DATAGRAM_LIMIT;
    const int has_slot = client_slot != NO_SLOT;
    // The type byte is compared as a signed number, so 255 on the wire stands for -1.
    switch (int8_t(d[0])) {
    case MSG_SERVER_FULL:
        show_message("Server is full\n");
        break;
    case MSG_WELCOME: {
        WireReader r = wire_reader(d, n, 1);
        handle_welcome(&r);
        break;
    }
    case MSG_RACE_INFO:
        if (has_slot) handle_race_info(d, n);
        break;
    case MSG_BIKE_INFO:
        if (has_slot && during_descriptions() && this_race(d, n)) handle_bike_info(d, n);
        break;
    case MSG_OWN_INFO:
        if (has_slot && during_descriptions() && this_race(d, n)) handle_own_info(d, n);
        break;
    case MSG_SYNC:
        if (has_slot && during_race() && this_race(d, n)) handle_sync(d, n);
        break;
    case MSG_STATES:
        if (has_slot && during_race() && this_race(d, n)) handle_states(d, n);
        break;
    case MSG_SERVER_VALUE:
        break;      // accepted while racing; nothing uses it
    case MSG_RESTART:
        if (has_slot && during_race() && n >= 5) handle_restart(d);
        break;
    case MSG_DISCONNECT:
        show_message("Disconnected\n");
        reset_network_client();
        break;
    case MSG_SERVER_TEXT:
        d[n] = 0;
        show_message((const char*)d + 1);
        leave_with(NET_LEAVING);
        break;
    case MSG_RELIABLE:
        if (n >= SERVER_RELIABLE_HEAD_BYTES) reliable_received(d, n);
        break;
    case MSG_ACK:
        if (n >= 5) reliable_acknowledged(read_u32(d + 1));
        break;
    default:
        break;
    }
}

void receive_server_messages() {
    // The socket is tested on every pass because a message may have reset the client and closed
    // it. The count bounds the work of one step when datagrams keep pouring in.
    for (int handled = 0; handled < DATAGRAMS_PER_STEP && net_socket != -1; handled++) {
        int n = 0;
        PeerAddress from;
        if (fake_lag == 0 && fake_loss == 0) {
            n = receive_datagram(net_socket, datagram, DATAGRAM_LIMIT, &from);
            if (n < 0) {
                if (wsa_error_text) show_message(wsa_error_text);
                return;
            }
        } else if (!take_from_lag_line(&n, &from)) {
            return;
        }
        // Datagrams from other senders are skipped, though they still use up part of the step's
        // allowance.
        if (!same_peer(&from, &server_address)) continue;
        handle_server_message(datagram, n);
    }
}

void update_network_client() {
    if (!connect_host) return;
    if (net_socket == -1 && !connect_to_server()) return;
    // Between server messages the estimate advances one tick per step; clock_update replaces it
    // when a newer server tick arrives.
    if (server_tick_estimate > 0) server_tick_estimate++;
    receive_server_messages();
    // Handling the messages may have ended the session, and nothing may be sent through a closed
    // socket.
    if (net_socket == -1) return;
    pace_file_upload();
    send_reliable_head();
    if (net_state != NET_RACING) {
        // Outside the race one message per interval is repeated until a reply changes the state,
        // which covers losses in either direction.
        if (game_time < last_state_send + state_resend_interval) return;
        last_state_send = game_time;
        send_state_message();
        return;
    }
    last_state_send = game_time;
    racing_step();
}

void reset_network_client() {
    // The socket is closed while its handle is still known. Clearing connect_host below keeps the
    // client offline until a new host is set, and the zeroed ticks and race id let the next
    // server's first values be accepted.
    if (net_socket != -1) close_socket(net_socket);
    client_slot = NO_SLOT;
    server_gate_drop = 0;
    connect_host = nullptr;
    net_socket = -1;
    server_tick_estimate = 0;
    server_tick = 0;
    gates_reported = 0;
    net_state = NET_HELLO;
    session_id = 0;
    race_id = 0;
    server_race_ticks = 0;
    last_state_send = 0;
    server_race_laps = 0;
    race_entry_slot = NO_SLOT;
    player_info_changed = 0;
    no_arcade_forced = 0;
    off_course_bias = DEFAULT_OFF_COURSE_BIAS;
    off_course_scale = DEFAULT_OFF_COURSE_SCALE;
    disconnect_sends = 0;
    // Datagrams still held by the lag line came through the closed socket.
    lag_count = 0;
    reset_reliable_channel();
    // The rest of a file must not go to the next server, which never asked.
    drop_file_upload();
    upload_ready = 0;
}

void format_player_info(char* buffer, int room) {
    if (room <= 0) return;
    const int b = bike_option.selected;
    const char* bike = b >= 0 && b < BIKE_DEFINITION_COUNT ? bike_names[b] : "";
    const char* skins[4] = {chosen_skin(SKIN_RIDER), chosen_skin(SKIN_BIKE), chosen_skin(SKIN_WHEEL),
                            chosen_skin(SKIN_HEAD)};
    // The 6 counts the separators of the long form, four bars and two newlines. Parts of 3, 2 and
    // 4 characters with four skins of 5 make 35, which needs a room of 36 for the terminator.
    size_t total = strlen(bike) + strlen(player_number) + strlen(player_name) + 6;
    for (const char*& s : skins) {
        // A skin that is not chosen becomes an empty field, so the number of bars stays the same
        // for the reader.
        if (!s) s = "";
        total += strlen(s);
    }
    if (total < size_t(room))
        snprintf(buffer, size_t(room), "%s|%s|%s|%s|%s\n%s\n%s", bike, skins[0], skins[1], skins[2], skins[3],
                 player_number, player_name);
    else
        snprintf(buffer, size_t(room), "%s\n%s\n%s", bike, player_number, player_name);
}

void leave_server() {
    if (net_socket != -1) {
        // Sent before the reset, which wipes the slot and session the header needs. This path
        // sends one disconnect and does not wait, unlike the repeated attempts of NET_LEAVING.
        if (send_header_message(MSG_DISCONNECT) >= 0) show_message("Disconnecting\n");
    }
    reset_network_client();
}
