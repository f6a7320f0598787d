/*
 * Builds the client's datagrams in the caller's buffer and reads received ones through a cursor.
 * The builders nest: build_header writes the first nine bytes, build_short_message adds one value,
 * and the longer messages put their own fields behind that at fixed offsets. The integer readers
 * go through take_bytes, so its one length check covers them too.
 */
#include "net/wire.h"

#include <string.h>

#include "engine/digest.h"

uint32_t take_u32(WireReader* r) {
    const uint8_t* p = take_bytes(r, 4);
    return p ? read_u32(p) : 0;
}

uint16_t take_u16(WireReader* r) {
    const uint8_t* p = take_bytes(r, 2);
    return p ? read_u16(p) : 0;
}

const uint8_t* take_bytes(WireReader* r, int count) {
    // A failed read leaves the cursor in place: with 3 bytes left take_u32 fails, yet a take_u16
    // after it still succeeds. failed stays set, which is why one check at the end is enough.
    if (count < 0 || wire_left(r) < count) {
        r->failed = 1;
        return nullptr;
    }
    const uint8_t* p = r->data + r->at;
    r->at += count;
    return p;
}

int build_hello(uint8_t* out, int password_set) {
    memset(out, 0, HELLO_BYTES);
    out[0] = MSG_HELLO;
    out[1] = password_set ? 1 : 0;
    write_u32(out + 9, CLIENT_PROTOCOL);
    return HELLO_BYTES;
}

int build_header(uint8_t* out, int type, uint32_t slot, uint32_t session) {
    out[0] = uint8_t(type);
    write_u32(out + 1, slot);
    write_u32(out + 5, session);
    return HEADER_BYTES;
}

int build_short_message(uint8_t* out, int type, uint32_t slot, uint32_t session, uint32_t value) {
    build_header(out, type, slot, session);
    write_u32(out + 9, value);
    return SHORT_MESSAGE_BYTES;
}

int build_bike_ack(uint8_t* out, uint32_t slot, uint32_t session, uint32_t race, uint32_t last_slot) {
    build_short_message(out, MSG_BIKE_ACK, slot, session, race);
    write_u32(out + 13, last_slot);
    return BIKE_ACK_BYTES;
}

int build_rider_state(uint8_t* out, uint32_t slot, uint32_t session, uint32_t race, uint32_t server_tick_now,
                      uint32_t own_tick, const uint8_t snapshot[SNAPSHOT_BYTES]) {
    build_short_message(out, MSG_RIDER_STATE, slot, session, race);
    write_u32(out + 13, server_tick_now);
    write_u32(out + 17, own_tick);
    memcpy(out + 21, snapshot, SNAPSHOT_BYTES);
    return RIDER_STATE_BYTES;
}

int build_client_info(uint8_t* out, uint32_t slot, uint32_t session, uint32_t digest, const char* text) {
    // Must come before the short message, which fills only the first 13 of the 41 bytes.
    memset(out, 0, CLIENT_INFO_HEAD_BYTES);
    build_short_message(out, MSG_CLIENT_INFO, slot, session, digest);
    // At most 981 bytes are copied and no NUL is written or counted, so the longest message is
    // 1022 bytes.
    size_t n = strnlen(text, CLIENT_INFO_TEXT_ROOM - 1);
    memcpy(out + CLIENT_INFO_HEAD_BYTES, text, n);
    return CLIENT_INFO_HEAD_BYTES + int(n);
}

uint32_t join_digest(const char* password, uint32_t session) {
    if (!password) return 0;
    uint8_t id[4];
    write_u32(id, session);
    DigestContext c;
    begin_digest(&c);
    add_to_digest(&c, password, strlen(password));
    add_to_digest(&c, id, 4);
    finish_digest(&c);
    return uint32_t(c.digest[0]) << 24 | uint32_t(c.digest[1]) << 16 | uint32_t(c.digest[2]) << 8 | c.digest[3];
}
