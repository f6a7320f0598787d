// RIPEMD-160 message digests: track digests, the check of the shared shape
// files and of the base archive.
#pragma once
#include <cstddef>
#include <cstdint>

enum { DIGEST_BYTES = 20, DIGEST_BLOCK_BYTES = 64 };

struct DigestContext {
    uint32_t state[5];               // chaining words
    uint8_t digest[DIGEST_BYTES];    // the result, filled by finish_digest
    uint32_t count_low;              // bytes fed so far, low word
    uint32_t count_high;             // and high word
    uint8_t block[DIGEST_BLOCK_BYTES];  // the current, incomplete block
    uint32_t block_fill;             // bytes in block, 0..63
};

// Starts a message.
void begin_digest(DigestContext* context);
// Appends bytes; every complete 64-byte block is compressed at once.
void add_to_digest(DigestContext* context, const void* bytes, size_t count);
// Pads the message and stores the 20-byte digest in context->digest.
void finish_digest(DigestContext* context);
// The compression of one block of 16 little-endian words.
void compress_digest_block(DigestContext* context, const uint32_t words[16]);

// 1 when the text's first 40 hexadecimal digits (either case) spell the
// digest, else 0 (also for a text that is short or holds other characters).
int digest_matches_hex(const char* hex, const uint8_t digest[DIGEST_BYTES]);

// One-shot digest of a block of bytes into out.
void digest_bytes(const void* bytes, size_t count, uint8_t out[DIGEST_BYTES]);

// The digests our own data files have (40 lower-case hex digits each; NULL
// while not known, and then nothing is compared): the first 1048576 bytes
// of the base archive (the file system's check) and the seven shared bike
// shape files (check_fixed_files).  The data generator compiles them into
// the game; the program hands them in once at start-up.
struct ExpectedDigests {
    const char* base_archive;
    const char* fixed_files;
};
extern ExpectedDigests expected_digests;
void set_expected_digests(const char* base_archive_hex, const char* fixed_files_hex);
