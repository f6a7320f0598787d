// The gzip set-up of a Stream: the header parsed by the game itself, the
// deflate data inflated by zlib's raw inflater into a 1024-byte window, and
// the trailer (CRC-32 and length) checked at the end.  Damage ends the data
// there, marks the Stream failed and says so in the message log.
#include "engine/streams.h"

#include "engine/core_utils.h"

#include <stdio.h>
#include <string.h>

namespace {

const uint32_t PLAIN_LIMIT = 2147483647u;

// Marks compressed data damaged: the data end here, the bytes not yet
// handed out are dropped, and the log says which file.
void mark_damaged(Stream* s, const char* what) {
    s->at_end = 1;
    s->output_read = s->inflater.next_out;
    if (!s->failed) {
        char line[1024];
        snprintf(line, sizeof(line), "Warning: %s %.900s\n", what,
                 s->source_name ? s->source_name : "?");
        show_message(line);
    }
    s->failed = 1;
}

// Fills input_buffer from the file as far as the compressed data allow.
void refill_input(Stream* s) {
    uint32_t want = s->compressed_limit - s->compressed_count;
    if (want > STREAM_INPUT_SIZE) want = STREAM_INPUT_SIZE;
    size_t got = want ? fread(s->input_buffer, 1, want, s->file) : 0;
    s->compressed_count += (uint32_t)got;
    s->inflater.next_in = s->input_buffer;
    s->inflater.avail_in = (uInt)got;
}

// After the end of the deflate data: the trailer holds the CRC-32 and the
// length (mod 2^32) of the inflated data, little-endian.
void check_trailer(Stream* s) {
    unsigned char t[8];
    int have = 0;
    while (have < 8) {
        if (s->inflater.avail_in == 0) {
            refill_input(s);
            if (s->inflater.avail_in == 0) break;
        }
        t[have++] = *s->inflater.next_in++;
        s->inflater.avail_in--;
    }
    if (have < 8) {
        mark_damaged(s, "truncated compressed file");
        return;
    }
    uint32_t crc = t[0] | (uint32_t)t[1] << 8 | (uint32_t)t[2] << 16 | (uint32_t)t[3] << 24;
    uint32_t len = t[4] | (uint32_t)t[5] << 8 | (uint32_t)t[6] << 16 | (uint32_t)t[7] << 24;
    if (crc != s->inflated_crc || len != s->inflated_count)
        mark_damaged(s, "damaged compressed file");
}

}  // namespace

int begin_gzip(Stream* s) {
    s->compressed_limit = s->limit;
    s->limit = PLAIN_LIMIT;
    s->compressed_count = 0;
    s->at_end = 0;
    memset(&s->inflater, 0, sizeof(s->inflater));
    s->inflater.zalloc = Z_NULL;
    s->inflater.zfree = Z_NULL;
    s->inflater.opaque = Z_NULL;
    s->inflater.next_in = s->input_buffer;
    s->inflater.avail_in = 0;
    s->inflater.next_out = s->output_window;
    s->inflater.avail_out = STREAM_WINDOW_SIZE;
    s->output_read = s->output_window;
    s->inflated_crc = (uint32_t)crc32(0L, Z_NULL, 0);
    s->inflated_count = 0;

    refill_input(s);
    const unsigned char* p = s->input_buffer;
    const unsigned char* end = p + s->inflater.avail_in;
    if (end - p < 4) return 0;
    if (p[0] != 0x1F || p[1] != 0x8B || p[2] != 8 || p[3] >= 32) return 0;
    int flags = p[3];
    p += 4;
    p += (end - p < 6) ? (end - p) : 6;                     // MTIME, XFL, OS
    if (flags & 4) {                                        // FEXTRA
        if (end - p < 2) return 0;
        int len = p[0] | p[1] << 8;
        p += 2;
        if (end - p < len) return 0;
        p += len;
    }
    for (int bit = 8; bit <= 16; bit *= 2) {                // FNAME, FCOMMENT
        if (flags & bit) {
            while (p < end && *p) p++;
            if (p < end) p++;
        }
    }
    if (flags & 2) {                                        // FHCRC, not checked
        if (end - p < 2) return 0;
        p += 2;
    }
    s->inflater.avail_in = (uInt)(end - p);
    s->inflater.next_in = (Bytef*)p;
    if (inflateInit2(&s->inflater, -15) != Z_OK) return 0;
    s->inflating = 1;
    return 1;
}

int inflate_read(Stream* s, unsigned char* buffer, int count) {
    int total = 0;
    if (count <= 0) return 0;
    for (;;) {
        int ready = (int)(s->inflater.next_out - s->output_read);
        if (count <= ready) {
            memcpy(buffer + total, s->output_read, (size_t)count);
            s->output_read += count;
            return total + count;
        }
        if (ready > 0) {
            memcpy(buffer + total, s->output_read, (size_t)ready);
            total += ready;
            count -= ready;
            s->output_read += ready;
        }
        if (s->at_end) return total;
        if (s->inflater.avail_out == 0) {
            s->inflater.next_out = s->output_window;
            s->output_read = s->output_window;
            s->inflater.avail_out = STREAM_WINDOW_SIZE;
        }
        for (;;) {
            if (s->inflater.avail_in == 0) refill_input(s);
            unsigned char* before = s->inflater.next_out;
            int r = inflate(&s->inflater, Z_NO_FLUSH);
            uInt made = (uInt)(s->inflater.next_out - before);
            if (made) {
                s->inflated_crc = (uint32_t)crc32(s->inflated_crc, before, made);
                s->inflated_count += made;
            }
            if (r == Z_STREAM_END) {
                s->at_end = 1;
                check_trailer(s);
                break;
            }
            if (r != Z_OK) {
                mark_damaged(s, r == Z_BUF_ERROR ? "truncated compressed file"
                                                 : "damaged compressed file");
                break;
            }
            if (s->inflater.avail_out == 0) break;
        }
    }
}
