// The wire form of the race-server protocol: message types, little-endian
// field writers and a length-checked reader, and the client's messages
// built byte by byte (no record is ever cast onto a datagram).
//
// Client to server, every message but the hello starts with the header
// [0] type, [1-4] client slot, [5-8] session id:
//   0 hello 13          [1] password flag, [2-8] zero, [9-12] protocol 24
//   3 client info 41+n  [9-12] join digest, [13-40] zero, [41..] description
//   5 track ack 13, 9 ready 13, 14 restart ack 13: [9-12] race id
//   7 bike ack 17       [9-12] race id, [13-16] last bike-info slot
//  11 rider state 60    [9-12] race id, [13-16] server tick, [17-20] own
//                       race tick, [21-59] Snapshot
//  13 restart request 13 [9-12] 1;  15 disconnect 9
//  17 reliable 14+n     [9-12] sequence, [13] inner type, [14..] payload
//  18 ack 13            [9-12] the server's sequence number
// Server to client (from [1] on): 1 full; 2 welcome {slot, session,
// version}; 4 race info {race id, ticks, laps, gate drop, 20-byte digest,
// track name}; 6 bike info / 8 own info {race id, slot, description};
// 10 sync {race id, tick, echo}; 11 states {race id, tick, echo, k, k x 47};
// 13 {value}; 14 restart {race id}; 15 disconnect; 16 text; 17 reliable
// {sequence, inner, payload}; 18 ack {sequence}.
#pragma once
#include <stdint.h>

#include "physics/snapshot.h"

enum MessageType {
    MSG_HELLO = 0,
    MSG_SERVER_FULL = 1,
    MSG_WELCOME = 2,
    MSG_CLIENT_INFO = 3,
    MSG_RACE_INFO = 4,
    MSG_TRACK_ACK = 5,
    MSG_BIKE_INFO = 6,
    MSG_BIKE_ACK = 7,
    MSG_OWN_INFO = 8,
    MSG_READY = 9,
    MSG_SYNC = 10,
    MSG_RIDER_STATE = 11,
    MSG_STATES = 11,
    MSG_RESTART_REQUEST = 13,
    MSG_SERVER_VALUE = 13,
    MSG_RESTART = 14,
    MSG_RESTART_ACK = 14,
    MSG_DISCONNECT = 15,
    MSG_SERVER_TEXT = 16,
    MSG_RELIABLE = 17,
    MSG_ACK = 18,
};

enum InnerType {
    INNER_PLAYER_INFO = 3,
    INNER_TEXT = 19,
    INNER_GATE_CROSSINGS = 21,
    INNER_COMMAND = 24,
};

enum {
    CLIENT_PROTOCOL = 24,
    SERVER_PROTOCOL = 6,
    HEADER_BYTES = 9,               // type, slot, session
    HELLO_BYTES = 13,
    CLIENT_INFO_HEAD_BYTES = 41,
    CLIENT_INFO_TEXT_ROOM = 982,    // the description with its NUL
    RIDER_STATE_BYTES = 60,
    BIKE_ACK_BYTES = 17,
    SHORT_MESSAGE_BYTES = 13,       // header and one u32
    RELIABLE_HEAD_BYTES = 14,
    RELIABLE_PAYLOAD_LIMIT = 466,
    RELIABLE_PACKET_LIMIT = RELIABLE_HEAD_BYTES + RELIABLE_PAYLOAD_LIMIT,
    PLAYER_INFO_ROOM = 465,         // the description sent as inner type 3
    RACE_INFO_HEAD_BYTES = 37,
    RIDER_INFO_HEAD_BYTES = 9,      // bike and own info
    SYNC_BYTES = 13,
    STATES_HEAD_BYTES = 17,
    STATE_RECORD_BYTES = 8 + SNAPSHOT_BYTES,   // 47
    SERVER_RELIABLE_HEAD_BYTES = 6,
    DATAGRAM_LIMIT = 1023,          // the most of a datagram the client reads
    TRACK_DIGEST_BYTES = 20,
};

inline void write_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void write_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads fields in turn from a datagram; a read past its end gives 0 and
// sets failed, so a handler checks once after its fixed part.
struct WireReader {
    const uint8_t* data;
    int length;
    int at;
    int failed;
};
inline WireReader wire_reader(const uint8_t* data, int length, int start) {
    return WireReader{data, length < 0 ? 0 : length, start, 0};
}
inline int wire_left(const WireReader* r) { return r->length - r->at; }
uint32_t take_u32(WireReader* r);
uint16_t take_u16(WireReader* r);
// The next count bytes (NULL and failed when fewer are left).
const uint8_t* take_bytes(WireReader* r, int count);

// The client's messages into out (room enough for the largest, 1024
// bytes); each returns its length.
int build_hello(uint8_t* out, int password_set);
int build_header(uint8_t* out, int type, uint32_t slot, uint32_t session);
int build_short_message(uint8_t* out, int type, uint32_t slot, uint32_t session, uint32_t value);
int build_bike_ack(uint8_t* out, uint32_t slot, uint32_t session, uint32_t race, uint32_t last_slot);
int build_rider_state(uint8_t* out, uint32_t slot, uint32_t session, uint32_t race, uint32_t server_tick_now,
                      uint32_t own_tick, const uint8_t snapshot[SNAPSHOT_BYTES]);
// The description is cut to what fits beside the head (981 bytes).
int build_client_info(uint8_t* out, uint32_t slot, uint32_t session, uint32_t digest, const char* text);

// The join digest: 0 without a password, else the first four RIPEMD-160
// bytes of the password followed by the session id's four little-endian
// bytes, read big-endian (so the wire carries them reversed).
uint32_t join_digest(const char* password, uint32_t session);
