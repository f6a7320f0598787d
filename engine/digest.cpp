// RIPEMD-160: two parallel lines of five rounds over 64-byte blocks.
#include "engine/digest.h"

#include <cstring>

namespace {

// Computes RIPEMD-160 digests of data that may arrive in pieces of any length, and compares
// digests with hexadecimal text. A DigestContext carries everything between calls: it must be
// started, then fed, then finished, in that order. Input is cut into 64-byte blocks, with a
// partial block waiting in the context, and each full block is mixed into the five chaining words.
// Finishing pads the last block, adds the message length and writes the chaining words out as
// bytes. The expected digests are kept apart from this as two global text pointers.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The bitwise mixing function of a round, picked at compile time. In round 1 each bit of x chooses
// between y and z; in round 3 each bit of z chooses between x and y.
template <int ROUND>
inline uint32_t f(uint32_t x, uint32_t y, uint32_t z) {
    if (ROUND == 0) return x ^ y ^ z;
    if (ROUND == 1) return (x & y) | (~x & z);
    if (ROUND == 2) return (x | ~y) ^ z;
    if (ROUND == 3) return (x & z) | (y & ~z);
    return x ^ (y | ~z);
}

// Message word order and rotations of the left and right lines.
const uint8_t LEFT_WORD[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13};
const uint8_t RIGHT_WORD[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11};
// Every rotation in both shift tables is from 5 to 15, which keeps rotl away from a count of 0,
// where its right shift by 32 would be undefined.
const uint8_t LEFT_SHIFT[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6};
const uint8_t RIGHT_SHIFT[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11};
const uint32_t LEFT_K[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
const uint32_t RIGHT_K[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// Assembling words byte by byte makes the result independent of the machine's byte order and of
// the alignment of the input: bytes 01 02 03 04 become 0x04030201.
void compress_bytes(DigestContext* context, const uint8_t* bytes) {
    uint32_t words[16];
    for (int i = 0; i < 16; i++)
        words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                   uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    compress_digest_block(context, words);
}

void add_to_count(DigestContext* context, uint64_t bytes) {
    // Joining the halves lets a carry pass between them: low 0xffffffff plus 1 byte gives low 0
    // and high 1.
    uint64_t total = (uint64_t(context->count_high) << 32 | context->count_low) + bytes;
    context->count_low = uint32_t(total);
    context->count_high = uint32_t(total >> 32);
}

}  // namespace

// Resets every field, so a context can be used again after finish_digest, which leaves the
// chaining words of the old message in place.
void begin_digest(DigestContext* context) {
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xc3d2e1f0u;
    memset(context->digest, 0, sizeof context->digest);
    context->count_low = 0;
    context->count_high = 0;
    memset(context->block, 0, sizeof context->block);
    context->block_fill = 0;
}

namespace {

// The working registers of the left (l) and right (r) lines; both start from the same chaining
// words and meet again only at the end of a block.
struct Lines {
    uint32_t al, bl, cl, dl, el;
    uint32_t ar, br, cr, dr, er;
};

// The sixteen steps of one round on both lines.
template <int ROUND>
inline void digest_round(Lines& v, const uint32_t* words) {
#pragma GCC unroll 16
    // j counts steps across all five rounds, since the tables are indexed by the overall step:
    // round 1 covers 16 to 31.
    for (int j = ROUND * 16; j < ROUND * 16 + 16; j++) {
        // The new value is computed before the registers move along, because it needs the old
        // contents of all five.
        uint32_t t = rotl(v.al + f<ROUND>(v.bl, v.cl, v.dl) + words[LEFT_WORD[j]] + LEFT_K[ROUND], LEFT_SHIFT[j]) + v.el;
        v.al = v.el;
        v.el = v.dl;
        v.dl = rotl(v.cl, 10);
        v.cl = v.bl;
        v.bl = t;
        // The right line takes the mixing functions in reverse order: f<4> in round 0, f<0> in
        // round 4.
        t = rotl(v.ar + f<4 - ROUND>(v.br, v.cr, v.dr) + words[RIGHT_WORD[j]] + RIGHT_K[ROUND], RIGHT_SHIFT[j]) + v.er;
        v.ar = v.er;
        v.er = v.dr;
        v.dr = rotl(v.cr, 10);
        v.cr = v.br;
        v.br = t;
    }
}

}  // namespace

void compress_digest_block(DigestContext* context, const uint32_t words[16]) {
    uint32_t* h = context->state;
    Lines v = {h[0], h[1], h[2], h[3], h[4], h[0], h[1], h[2], h[3], h[4]};
    digest_round<0>(v, words);
    digest_round<1>(v, words);
    digest_round<2>(v, words);
    digest_round<3>(v, words);
    digest_round<4>(v, words);
    // Each new chaining word mixes an old one with a register from each line. The sum for h[0]
    // waits in t because the old h[0] is still needed for h[4]; the other lines read each word
    // before it is overwritten.
    uint32_t t = h[1] + v.cl + v.dr;
    h[1] = h[2] + v.dl + v.er;
    h[2] = h[3] + v.el + v.ar;
    h[3] = h[4] + v.al + v.br;
    h[4] = h[0] + v.bl + v.cr;
    h[0] = t;
}

void add_to_digest(DigestContext* context, const void* bytes, size_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Returning here means bytes may be null when count is 0.
    if (count == 0) return;
    add_to_count(context, count);
    // Tops up a waiting partial block first, so bytes are compressed in message order. With 60
    // bytes waiting and 10 arriving, 4 complete the block and 6 are left for the code below.
    if (context->block_fill > 0) {
        size_t room = DIGEST_BLOCK_BYTES - context->block_fill;
        size_t n = count < room ? count : room;
        memcpy(context->block + context->block_fill, in, n);
        context->block_fill += uint32_t(n);
        in += n;
        count -= n;
        if (context->block_fill < DIGEST_BLOCK_BYTES) return;
        compress_bytes(context, context->block);
        context->block_fill = 0;
    }
    // Whole blocks are compressed straight from the input, without a copy into the context.
    while (count >= DIGEST_BLOCK_BYTES) {
        compress_bytes(context, in);
        in += DIGEST_BLOCK_BYTES;
        count -= DIGEST_BLOCK_BYTES;
    }
    // Fewer than 64 bytes are left and the block is empty here, so the rest goes to its start.
    memcpy(context->block, in, count);
    context->block_fill = uint32_t(count);
}

void finish_digest(DigestContext* context) {
    // The length in bits, modulo 2^64. Padding is written directly into the block and so is never
    // counted.
    uint64_t bits = (uint64_t(context->count_high) << 32 | context->count_low) << 3;
    uint8_t* block = context->block;
    uint32_t fill = context->block_fill;
    // There is always room for this byte, as block_fill is at most 63 between calls.
    block[fill++] = 0x80;
    // The last 8 bytes of the final block hold the length. A 55-byte message fills 56 bytes with
    // the marker and still fits; a 56-byte one reaches 57 and needs a second block.
    if (fill > 56) {
        memset(block + fill, 0, DIGEST_BLOCK_BYTES - fill);
        compress_bytes(context, block);
        fill = 0;
    }
    memset(block + fill, 0, 56 - fill);
    for (int i = 0; i < 8; i++) block[56 + i] = uint8_t(bits >> (8 * i));
    compress_bytes(context, block);
    context->block_fill = 0;
    for (int i = 0; i < 5; i++)
        for (int b = 0; b < 4; b++) context->digest[4 * i + b] = uint8_t(context->state[i] >> (8 * b));
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int digest_matches_hex(const char* hex, const uint8_t digest[DIGEST_BYTES]) {
    if (!hex) return 0;
    for (int i = 0; i < DIGEST_BYTES; i++) {
        // In a short text the terminating zero is not a hex digit, so the loop returns before
        // reading past it.
        int high = hex_value(hex[2 * i]);
        if (high < 0) return 0;
        int low = hex_value(hex[2 * i + 1]);
        if (low < 0) return 0;
        if (high * 16 + low != digest[i]) return 0;
    }
    return 1;
}

void digest_bytes(const void* bytes, size_t count, uint8_t out[DIGEST_BYTES]) {
    DigestContext context;
    begin_digest(&context);
    add_to_digest(&context, bytes, count);
    finish_digest(&context);
    memcpy(out, context.digest, DIGEST_BYTES);
}

ExpectedDigests expected_digests = {nullptr, nullptr};

// Only the pointers are stored, so both texts must stay alive as long as they are used.
void set_expected_digests(const char* base_archive_hex, const char* fixed_files_hex) {
    expected_digests.base_archive = base_archive_hex;
    expected_digests.fixed_files = fixed_files_hex;
}
