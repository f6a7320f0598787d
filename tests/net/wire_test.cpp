// The client's messages byte for byte, the join digest, and the socket
// layer's address texts and error names.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "net/sockets.h"
#include "net/wire.h"

namespace {

// Expected messages are written as hex text and turned into bytes here, while built() runs a
// message builder on a scratch buffer and returns what it wrote; comparing the two checks length
// and content together. The reader, the join digest and the socket layer are then called directly,
// without a session. The socket cases read the outcome from two places: the return value and the
// global wsa_error_text, which is null when there is no error to report. Hex digits must come in
// pairs, with spaces only between pairs.
std::vector<uint8_t> hex(const char* text) {
    std::vector<uint8_t> out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            p++;
            continue;
        }
        // The two characters are copied out first, since strtoul on the text itself would run on
        // to the next space.
        out.push_back(uint8_t(strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Keeps exactly the n bytes the builder reports, so a wrong length fails the comparison even if
// the bytes are right. The message must fit in 1024 bytes.
std::vector<uint8_t> built(const std::function<int(uint8_t*)>& build) {
    uint8_t out[1024];
    int n = build(out);
    return std::vector<uint8_t>(out, out + n);
}

// Chosen to show the byte order: on the wire they read 03000000 and 78563412, lowest byte first.
const uint32_t SLOT = 3, SESSION = 0x12345678;

}  // namespace

TEST(Wire, ClientMessagesByteForByte) {
    uint8_t snapshot[SNAPSHOT_BYTES];
    // Each byte differs from its neighbour, so a shifted copy of the snapshot would be noticed.
    for (int i = 0; i < SNAPSHOT_BYTES; i++) snapshot[i] = uint8_t(0xa0 + i);
    // After the type, slot and session come 5, then 1000 = 0x3e8 as e8030000, then 252 as
    // fc000000, and the snapshot follows directly.
    std::vector<uint8_t> state = hex("0b 03000000 78563412 05000000 e8030000 fc000000");
    state.insert(state.end(), snapshot, snapshot + SNAPSHOT_BYTES);
    std::vector<uint8_t> info = hex("03 03000000 78563412 5c876fdc");
    // The header takes 9 bytes and the digest 4. Zeros fill bytes 13 to 40, so the text starts at
    // byte 41; it has no terminating zero.
    info.resize(41, 0);
    for (char c : std::string("450sxf(2016)\n999\nIvo")) info.push_back(uint8_t(c));
    struct Case {
        const char* what;
        std::function<int(uint8_t*)> build;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"hello", [](uint8_t* o) { return build_hello(o, 0); }, hex("00 00 000000 00000000 18000000")},
        {"hello, password", [](uint8_t* o) { return build_hello(o, 1); }, hex("00 01 000000 00000000 18000000")},
        {"client info",
         [](uint8_t* o) {
             return build_client_info(o, SLOT, SESSION, join_digest("secret", SESSION), "450sxf(2016)\n999\nIvo");
         },
         info},
        {"track ack", [](uint8_t* o) { return build_short_message(o, MSG_TRACK_ACK, SLOT, SESSION, 7); },
         hex("05 03000000 78563412 07000000")},
        {"bike ack", [](uint8_t* o) { return build_bike_ack(o, SLOT, SESSION, 7, 159); },
         hex("07 03000000 78563412 07000000 9f000000")},
        {"ready", [](uint8_t* o) { return build_short_message(o, MSG_READY, SLOT, SESSION, 7); },
         hex("09 03000000 78563412 07000000")},
        {"rider state", [&](uint8_t* o) { return build_rider_state(o, SLOT, SESSION, 5, 1000, 252, snapshot); },
         state},
        {"restart request", [](uint8_t* o) { return build_short_message(o, MSG_RESTART_REQUEST, SLOT, SESSION, 1); },
         hex("0d 03000000 78563412 01000000")},
        {"restart ack", [](uint8_t* o) { return build_short_message(o, MSG_RESTART_ACK, SLOT, SESSION, 8); },
         hex("0e 03000000 78563412 08000000")},
        {"disconnect", [](uint8_t* o) { return build_header(o, MSG_DISCONNECT, SLOT, SESSION); },
         hex("0f 03000000 78563412")},
        {"ack", [](uint8_t* o) { return build_short_message(o, MSG_ACK, SLOT, SESSION, 0x105); },
         hex("12 03000000 78563412 05010000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(built(c.build), c.expected);
    }
}

TEST(Wire, JoinDigestIsTheFirstFourDigestBytesReversed) {
    // No password gives 0, with no hashing of the session.
    EXPECT_EQ(join_digest(nullptr, SESSION), 0u);
    uint8_t wire[4];
    // write_u32 stores the low byte first, so the value 0xdc6f875c appears on the wire as 5c 87 6f
    // dc.
    write_u32(wire, join_digest("secret", SESSION));
    EXPECT_EQ(std::vector<uint8_t>(wire, wire + 4), hex("5c876fdc"));
}

TEST(Wire, ClientInfoKeepsItsTextWithinTheDatagram) {
    std::string long_text(5000, 'x');
    uint8_t out[1100];
    // Of the 5000 characters, 981 are kept. The returned length counts the shortened text, so the
    // caller sends no more than was written.
    EXPECT_EQ(build_client_info(out, SLOT, SESSION, 0, long_text.c_str()), CLIENT_INFO_HEAD_BYTES + 981);
}

TEST(Wire, ReaderStopsAtTheEnd) {
    const uint8_t d[6] = {1, 2, 3, 4, 5, 6};
    // Starts at offset 1, so the first value is made of bytes 2 to 5, low byte first.
    WireReader r = wire_reader(d, 6, 1);
    EXPECT_EQ(take_u32(&r), 0x05040302u);
    EXPECT_FALSE(r.failed);
    // Two bytes are wanted and one is left: the result is 0 and failed is set. Since 0 can also be
    // a real value, callers have to look at failed.
    EXPECT_EQ(take_u16(&r), 0u);        // one byte left
    EXPECT_TRUE(r.failed);
    // A negative count gives null and doesn't step backwards.
    EXPECT_EQ(take_bytes(&r, -1), nullptr);
}

TEST(Sockets, AddressTexts) {
    // The port must lie between 1 and 65535, and a text without one gets the default. ok is the
    // expected return value, and the port is compared only where ok is 1.
    struct Case {
        const char* text;
        int ok;
        int port;
    } cases[] = {
        {"127.0.0.1:4000", 1, 4000},
        {"127.0.0.1", 1, DEFAULT_SERVER_PORT},
        {"localhost:65535", 1, 65535},
        {"127.0.0.1:0", 0, 0},
        {"127.0.0.1:99999", 0, 0},
        {":99999", 0, 0},
        {":4000", 0, 0},        // no host
        {"", 0, 0},
        {":", 0, 0},            // the whole text is the host
        {"127.0.0.1:x", 0, 0},  // likewise "127.0.0.1:x"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PeerAddress a;
        EXPECT_EQ(resolve_server_address(&a, c.text, DEFAULT_SERVER_PORT), c.ok);
        // A text that can't be resolved is reported through the return value alone and leaves no
        // socket error behind.
        EXPECT_EQ(wsa_error_text, nullptr);
        // The length is filled in on failure too.
        EXPECT_EQ(a.length, PEER_ADDRESS_LENGTH);
        if (c.ok) {
            EXPECT_EQ(a.port, c.port);
            // The first and last bytes are enough to show that "localhost" gave the IPv4 loopback
            // address, like the numeric texts.
            EXPECT_EQ(a.ip[0], 127);
            EXPECT_EQ(a.ip[3], 1);
        }
    }
    PeerAddress a;
    // An overlong host has to be refused on both paths, with the default port and with a port
    // split off.
    std::string huge(2000, 'h');
    EXPECT_EQ(resolve_server_address(&a, huge.c_str(), DEFAULT_SERVER_PORT), 0);
    EXPECT_EQ(resolve_server_address(&a, (huge + ":5").c_str(), DEFAULT_SERVER_PORT), 0);
}

TEST(Sockets, ErrorNames) {
    // A null name means the code isn't treated as an error: an interrupted call or no data yet. A
    // code without a name of its own is given as its number in text.
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {ECONNREFUSED, "WSAECONNREFUSED"}, {ECONNRESET, "WSAECONNRESET"}, {ENETUNREACH, "WSAENETUNREACH"},
        {EHOSTUNREACH, "WSAEHOSTUNREACH"}, {EMSGSIZE, "WSAEMSGSIZE"},     {EACCES, "WSAEACCES"},
        {ENOBUFS, "WSAENOBUFS"},           {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"}, {EBADF, "WSAEBADF"},
        {EINTR, nullptr},                  {EAGAIN, nullptr},                {EWOULDBLOCK, nullptr},
        {EDOM, "33"},
    };
    for (const Case& c : cases) {
        // The result goes into the global wsa_error_text. The EINTR row follows one that set a
        // name, so it also shows that the old text is cleared.
        socket_error_name(c.code);
        if (c.name)
            EXPECT_STREQ(wsa_error_text, c.name) << c.code;
        else
            EXPECT_EQ(wsa_error_text, nullptr) << c.code;
    }
}

TEST(Sockets, EmptySocketReadsNothingWithoutAnError) {
    int s = open_udp_socket();
    ASSERT_GE(s, 0);
    uint8_t buffer[64];
    PeerAddress from;
    // The socket doesn't block. Returning -1 with no error text is how "nothing waiting" differs
    // from a failure.
    EXPECT_EQ(receive_datagram(s, buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(wsa_error_text, nullptr);
    close_socket(s);
    // The descriptor is stale after the close, so the send fails at once and leaves the error's
    // name.
    EXPECT_EQ(send_datagram(s, buffer, 4, &from), -1);
    EXPECT_STREQ(wsa_error_text, "WSAEBADF");
    shutdown_sockets();
    EXPECT_EQ(net_started, 0);
}
