/*
 * Checks the digest code against known message and digest pairs, against input cut into pieces,
 * and against hex text. The one-call digest_bytes is compared with the table first, and the other
 * two tests then take its output as their reference for the begin, add, finish sequence and for
 * digest_matches_hex. Digests are compared as lower-case hex, so a failure prints readable text.
 */
#include "engine/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string to_hex(const uint8_t* digest) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < DIGEST_BYTES; i++) {
        // The high half of the byte comes first: 0x9c gives 9, then 12, which is written "9c".
        text += DIGITS[digest[i] >> 4];
        text += DIGITS[digest[i] & 15];
    }
    return text;
}

std::string digest_hex(const std::string& message) {
    uint8_t digest[DIGEST_BYTES];
    digest_bytes(message.data(), message.size(), digest);
    return to_hex(digest);
}

}  // namespace

TEST(Digest, PublishedTestVectors) {
    struct Case { std::string message; const char* hex; } cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {std::string(80, ' ').replace(0, 80, "12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    // The message is cut to 64 characters in the failure text, since one case is a million bytes
    // long.
    for (const Case& c : cases) EXPECT_EQ(digest_hex(c.message), c.hex) << c.message.substr(0, 64);
}

TEST(Digest, PiecesGiveTheSameDigestAsOneFeed) {
    // Lengths around the 55/56-byte padding edge and block boundaries.
    for (size_t length : {size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
        std::vector<uint8_t> message(length);
        // The cast wraps at 256, and as 7 is odd the values repeat only after 256 bytes.
        // Neighbouring blocks therefore differ, and a block lost, repeated or swapped changes the
        // digest.
        for (size_t i = 0; i < length; i++) message[i] = uint8_t(i * 7 + length);
        uint8_t whole[DIGEST_BYTES];
        digest_bytes(message.data(), length, whole);
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65)}) {
            DigestContext context;
            begin_digest(&context);
            for (size_t at = 0; at < length; at += piece)
                add_to_digest(&context, message.data() + at, std::min(piece, length - at));
            // An empty piece must change nothing, even right before the digest is finished.
            add_to_digest(&context, message.data(), 0);
            finish_digest(&context);
            EXPECT_EQ(to_hex(context.digest), to_hex(whole)) << "length " << length << " piece " << piece;
        }
    }
}

TEST(Digest, MatchesHexInEitherCaseAndRejectsOtherText) {
    uint8_t digest[DIGEST_BYTES];
    digest_bytes("abc", 3, digest);
    struct Case { const char* hex; int matches; } cases[] = {
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 1},
        {"8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", 1},
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfc trailing text", 1},
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", 0},  // last byte differs
        {"9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 0},  // first byte differs
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0b", 0},    // short
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bgc", 0},  // not a digit
        {"", 0},
    };
    // Only the leading digits are compared, so text after a full digest still matches, while a
    // shorter string doesn't.
    for (const Case& c : cases) EXPECT_EQ(digest_matches_hex(c.hex, digest), c.matches) << c.hex;
}
