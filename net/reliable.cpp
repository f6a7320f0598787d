/*
 * Runs both directions of the reliable channel on two linked lists and two counters. Outgoing,
 * queue_reliable numbers and appends a message, send_reliable_head transmits the first node until
 * it is answered, and reliable_acknowledged removes it so that the next becomes the head.
 * Incoming, reliable_received acknowledges a message, then handles it, parks it in
 * reliable_pending or drops it as a repeat. handle_reliable_message turns a delivered message into
 * shown text, other riders' gate times or a server command.
 */
#include "net/reliable.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "net/client.h"
#include "net/upload.h"
#include "physics/bike_controls.h"
#include "physics/bike_setup_options.h"
#include "physics/server_flags.h"
#include "race/demo_files.h"
#include "race/online_state.h"
#include "race/timing.h"

ReliableNode* reliable_queue = nullptr;
ReliableNode* reliable_pending = nullptr;
uint32_t reliable_seq_out = 0;
uint32_t reliable_seq_in = 0;

namespace {

enum {
    CROSSINGS_HEAD_BYTES = 8,       // race id, count
    CROSSING_RECORD_BYTES = 12,     // slot, gate position, tick
    GATE_POSITION_LIMIT = 65535,
    KNOCKOUT_ENTRIES = 16,
    MISSED_GATE = -1,
};

// Clears the fields before packet, so next is null and next_send is 0, which makes a new head due
// at once. The packet bytes stay uninitialised until the caller writes them.
ReliableNode* new_node() {
    ReliableNode* n = (ReliableNode*)alloc_or_die(sizeof(ReliableNode));
    memset(n, 0, offsetof(ReliableNode, packet));
    return n;
}

void free_list(ReliableNode** list) {
    while (*list) {
        ReliableNode* n = *list;
        *list = n->next;
        free(n);
    }
}

int count_list(const ReliableNode* n) {
    int c = 0;
    for (; n; n = n->next) c++;
    return c;
}

// The word at the text's start after blanks, followed by a blank or the end.
int starts_with_word(const char* text, const char* word) {
    while (*text == ' ' || *text == '\t') text++;
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && (text[n] == 0 || text[n] == ' ' || text[n] == '\t');
}

// "off_course_bias %f" and the like: 1 with the number when the pattern
// matches one finite number.
int command_number(const char* text, const char* pattern, float* value) {
    float v = 0;
    // sscanf reads inf and nan for %f too, so the finite test keeps them out of the settings. Text
    // after the number is ignored.
    if (sscanf(text, pattern, &v) != 1 || !isfinite(v)) return 0;
    *value = v;
    return 1;
}

void read_knockout_ticks(const char* text) {
    while (*text == ' ' || *text == '\t') text++;
    const char* p = text + strlen("knockout");
    // Entries without a number repeat the last one read: "knockout 600 1200" stores 600, then 1200
    // in the other 15 entries, and a bare "knockout" stores 0 in all 16.
    int previous = 0, reading = 1;
    for (int i = 0; i < KNOCKOUT_ENTRIES; i++) {
        int value = previous;
        if (reading) {
            char* end = nullptr;
            errno = 0;
            long v = strtol(p, &end, 10);
            if (end == p) {
                reading = 0;
            } else {
                p = end;
                if (v > INT_MAX) v = INT_MAX;
                if (v < INT_MIN) v = INT_MIN;
                value = int(v);
            }
        }
        knockout_ticks[i] = value;
        previous = value;
    }
}

void forbid_arcade_physics() {
    no_arcade_forced = 1;
    if (arcade_option.selected == 1) show_message("Arcade physics disabled");
    for (int s = 0; s < MAX_RIDERS; s++) {
        if (rider_kinds[s] == SLOT_LOCAL && riders[s]) set_arcade_physics(riders[s], 0);
    }
}

void server_command(const char* text) {
    float v;
    if (strcmp(text, "no_arcade") == 0) {
        forbid_arcade_physics();
    } else if (command_number(text, "off_course_bias %f", &v)) {
        off_course_bias = v;
    } else if (command_number(text, "off_course_scale %f", &v)) {
        off_course_scale = v;
    } else if (starts_with_word(text, "knockout")) {
        read_knockout_ticks(text);
    } else if (strcmp(text, "sendready") == 0) {
        upload_ready = 1;
    } else if (starts_with_word(text, "senddenied")) {
        show_message("Send file denied");
        upload_ready = 0;
        drop_file_upload();
    }
}

// A crossing tick the race can hold: -1 (missed) or 0 .. 2^30 - 1.
int believable_crossing_tick(uint32_t tick) {
    // The wire carries the tick unsigned: 0xFFFFFFFF becomes -1, a missed gate, while 0x80000000
    // becomes another negative and is refused.
    int32_t t = int32_t(tick);
    return t == MISSED_GATE || (t >= 0 && t < SERVER_TICK_LIMIT);
}

void gate_crossings(const uint8_t* data, int length) {
    WireReader r = wire_reader(data, length, SERVER_RELIABLE_HEAD_BYTES);
    uint32_t race = take_u32(&r);
    uint32_t count = take_u32(&r);
    if (r.failed || race != race_id) return;
    // The count is just the sender's claim, so the bytes left bound the loop too: a count of 1000
    // with 30 bytes left reads two records and ignores the last 6 bytes.
    for (uint32_t i = 0; i < count && wire_left(&r) >= CROSSING_RECORD_BYTES; i++) {
        uint32_t slot = take_u32(&r), position = take_u32(&r), tick = take_u32(&r);
        // The range test has to come before riders[slot] is indexed. Skipping the client's own
        // slot leaves the local rider's gate times alone.
        if (int(slot) == client_slot || slot >= MAX_RIDERS || !riders[slot]) continue;
        if (position > GATE_POSITION_LIMIT || !believable_crossing_tick(tick)) continue;
        set_gate_time(riders[slot], int(position), int32_t(tick));
        truncate_gates(riders[slot], int(position) + 1);
    }
    update_standings();
}

void send_ack(uint32_t sequence) {
    uint8_t out[SHORT_MESSAGE_BYTES];
    build_short_message(out, MSG_ACK, uint32_t(client_slot), session_id, sequence);
    send_to_server(out, SHORT_MESSAGE_BYTES);
}

}  // namespace

void queue_reliable(int inner, const void* payload, int length) {
    if (!race_online()) {
        show_message("Not connected to server");
        return;
    }
    if (length < 0) length = 0;
    if (length > RELIABLE_PAYLOAD_LIMIT) length = RELIABLE_PAYLOAD_LIMIT;
    ReliableNode* n = new_node();
    // The number is fixed here and stays the same through every resend, so a repeat can be
    // recognised by it.
    n->sequence = reliable_seq_out++;
    n->length = RELIABLE_HEAD_BYTES + length;
    write_u32(n->packet + 9, n->sequence);
    n->packet[0] = MSG_RELIABLE;
    n->packet[13] = uint8_t(inner);
    if (length) memcpy(n->packet + RELIABLE_HEAD_BYTES, payload, size_t(length));
    ReliableNode** end = &reliable_queue;
    while (*end) end = &(*end)->next;
    *end = n;
}

void send_reliable_head() {
    ReliableNode* n = reliable_queue;
    if (!n || client_slot == NO_SLOT || !(n->next_send < game_time)) return;
    // Set whatever the send returns, so a failed send waits as long as an unanswered one: sent at
    // 10.0, the message is due again once game_time passes 10.5.
    n->next_send = game_time + RELIABLE_RESEND;
    write_u32(n->packet + 1, uint32_t(client_slot));
    write_u32(n->packet + 5, session_id);
    send_to_server(n->packet, n->length);
}

void reliable_acknowledged(uint32_t sequence) {
    ReliableNode* n = reliable_queue;
    // A resent message can be acknowledged twice. By then the head has another number or the queue
    // is empty, so the repeat removes nothing.
    if (!n || n->sequence != sequence) return;
    reliable_queue = n->next;
    free(n);
}

void reliable_received(uint8_t* data, int length) {
    // With 10 expected, numbers 11 to 265 can be held, while 266 and above are ignored.
    uint32_t s = read_u32(data + 1);
    // Too far ahead to hold: unacknowledged, so the server sends it again
    // once its turn is near.
    if (s > reliable_seq_in && s - reliable_seq_in >= RELIABLE_AHEAD_LIMIT) return;
    // Repeats are acknowledged as well: the earlier acknowledgement may have been lost, and the
    // server would keep resending.
    send_ack(s);
    if (s < reliable_seq_in) return;
    if (s == reliable_seq_in) {
        reliable_seq_in++;
        handle_reliable_message(data, length);
        // With 5 expected and 6, 7 and 9 parked, the arrival of 5 releases 6 and 7 after it, while
        // 9 stays until 8 has come.
        while (reliable_pending && reliable_pending->sequence <= reliable_seq_in) {
            ReliableNode* n = reliable_pending;
            reliable_pending = n->next;
            reliable_seq_in++;
            handle_reliable_message(n->packet, n->length);
            free(n);
        }
        return;
    }
    ReliableNode** at = &reliable_pending;
    while (*at && (*at)->sequence < s) at = &(*at)->next;
    if (*at && (*at)->sequence == s) return;
    ReliableNode* n = new_node();
    n->sequence = s;
    // The packet array has one byte beyond DATAGRAM_LIMIT, which leaves room for the terminator
    // that handle_reliable_message writes at data[length].
    n->length = length > DATAGRAM_LIMIT ? DATAGRAM_LIMIT : length;
    memcpy(n->packet, data, size_t(n->length));
    n->next = *at;
    *at = n;
}

void handle_reliable_message(uint8_t* data, int length) {
    if (length < SERVER_RELIABLE_HEAD_BYTES) return;
    if (length > DATAGRAM_LIMIT) length = DATAGRAM_LIMIT;
    data[length] = 0;
    const char* text = (const char*)data + SERVER_RELIABLE_HEAD_BYTES;
    switch (data[5]) {
    case INNER_TEXT:
        show_message(text);
        write_demo_text(text);
        break;
    case INNER_GATE_CROSSINGS:
        gate_crossings(data, length);
        break;
    case INNER_COMMAND:
        server_command(text);
        break;
    default:
        break;
    }
}

void reset_reliable_channel() {
    free_list(&reliable_queue);
    free_list(&reliable_pending);
    // Numbering starts again at 0, so nodes with old numbers must not survive in either list.
    reliable_seq_out = 0;
    reliable_seq_in = 0;
}

int reliable_pending_count() { return count_list(reliable_pending); }
int reliable_queue_count() { return count_list(reliable_queue); }
