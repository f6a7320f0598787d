// Images in memory, mip chains and the PPM, PGM and Z6/Z7 readers.
#include "engine/images.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/streams.h"

char image_error[1024];

// Keeps the failure text and posts it to the message log; always 0.
static int image_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The constant 0 lets a reader report a failure and return it in one statement. Text too long for
// image_error is cut off by vsnprintf.
static int image_fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(image_error, sizeof image_error, format, args);
    va_end(args);
    show_message(image_error);
    return 0;
}

size_t mip_chain_pixels(int w, int h) {
    // The 1 stands for the final 1x1 level, which the loop does not count. A 4x2 image gives 1 + 8
    // + 2 = 11 pixels.
    size_t total = 1;
    while ((size_t)w * (size_t)h > 1) {
        total += (size_t)w * (size_t)h;
        // Odd sides round down, and a side that has reached 1 stays there while the other goes on
        // halving.
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    return total;
}

int image_size_ok(int w, int h) {
    // The product is taken in long long so that it can't overflow before it is compared with the
    // limit.
    return w > 0 && h > 0 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE &&
           (long long)w * h <= IMAGE_MAX_PIXELS;
}

// ---------------------------------------------------------------------------
// Mip chains

void halve_rgba_line(unsigned char* pixels, int length, int flags) {
    const unsigned char* src = pixels;
    // The shorter line is written directly behind its source, where the next level of the chain
    // belongs.
    unsigned char* dst = pixels + (size_t)length * 4;
    // With an odd length the last pixel has no partner and is left out.
    for (int i = 0; i < length / 2; i++) {
        const unsigned char* p = src + (size_t)i * 8;
        const unsigned char* q = p + 4;
        int a1 = p[3], a2 = q[3];
        int t = a1 + a2;
        for (int k = 0; k < 3; k++) {
            // Colours are weighted by alpha so that the hidden colour of a clear pixel does not
            // bleed in: red 200 at alpha 255 beside red 0 at alpha 0 gives 200, not 100. A sum of
            // 0 would divide by zero, and at 510 both weights are equal, so these cases take the
            // plain mean.
            if (t != 0 && t != 510)
                dst[k] = (unsigned char)((p[k] * a1 + q[k] * a2) / t);
            else
                dst[k] = (unsigned char)((p[k] + q[k]) / 2);
        }
        // The larger alpha keeps thin opaque details from fading in small levels: 255 beside 0
        // stays 255, while the mean would be 127.
        if (flags & MIP_MAX_ALPHA)
            dst[3] = (unsigned char)(a1 > a2 ? a1 : a2);
        else
            dst[3] = (unsigned char)(t / 2);
        dst += 4;
    }
}

static void halve_plain_line(unsigned char* pixels, int length, int channels) {
    const unsigned char* src = pixels;
    unsigned char* dst = pixels + (size_t)length * channels;
    for (int i = 0; i < length / 2; i++) {
        const unsigned char* p = src + (size_t)i * 2 * channels;
        for (int k = 0; k < channels; k++)
            *dst++ = (unsigned char)((p[k] + p[k + channels]) / 2);
    }
}

void make_mip_level(unsigned char* pixels, int width, int height,
                    int channels, int flags) {
    // A 1x1 image has no smaller level, so nothing is written.
    if (width <= 1 && height <= 1) return;
    // With one side at 1 there is no second row or column to average, so pixels are joined in
    // pairs along the longer side instead of in 2x2 blocks.
    if (width == 1 || height == 1) {
        int length = width == 1 ? height : width;
        if (channels == 4)
            halve_rgba_line(pixels, length, flags);
        else
            halve_plain_line(pixels, length, channels);
        return;
    }
    const size_t row = (size_t)width * channels;
    unsigned char* dst = pixels + row * height;
    // An odd last column or row takes no part: a 5x3 image becomes 2x1.
    const int nw = width / 2, nh = height / 2;
    for (int y = 0; y < nh; y++) {
        const unsigned char* r0 = pixels + (size_t)(2 * y) * row;
        const unsigned char* r1 = r0 + row;
        for (int x = 0; x < nw; x++) {
            const unsigned char* p1 = r0 + (size_t)(2 * x) * channels;
            const unsigned char* p2 = p1 + channels;
            const unsigned char* p3 = r1 + (size_t)(2 * x) * channels;
            const unsigned char* p4 = p3 + channels;
            if (channels == 4) {
                int a1 = p1[3], a2 = p2[3], a3 = p3[3], a4 = p4[3];
                int t = a1 + a2 + a3 + a4;
                for (int k = 0; k < 3; k++) {
                    // The same alpha weighting as for a line, now over four pixels; 1020 is four
                    // times 255, all fully opaque.
                    if (t != 0 && t != 1020)
                        dst[k] = (unsigned char)((p1[k] * a1 + p2[k] * a2 +
                                                  p3[k] * a3 + p4[k] * a4) / t);
                    else
                        dst[k] = (unsigned char)((p1[k] + p2[k] + p3[k] + p4[k]) / 4);
                }
                if (flags & MIP_MAX_ALPHA) {
                    int m = a1;
                    if (a2 > m) m = a2;
                    if (a3 > m) m = a3;
                    if (a4 > m) m = a4;
                    dst[3] = (unsigned char)m;
                } else {
                    dst[3] = (unsigned char)(t / 4);
                }
            } else {
                for (int k = 0; k < channels; k++)
                    dst[k] = (unsigned char)((p1[k] + p2[k] + p3[k] + p4[k]) / 4);
            }
            dst += channels;
        }
    }
}

void make_mip_chain(unsigned char* pixels, int width, int height,
                    int channels, int flags) {
    int w = width, h = height;
    // Each level is made from the one before it, so the pointer steps over the current level to
    // the one just written. The halving must match mip_chain_pixels, which gives the size of the
    // buffer; a different rounding could write past its end.
    while ((long long)w * h > 1) {
        make_mip_level(pixels, w, h, channels, flags);
        pixels += (size_t)w * h * channels;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
}

void make_rgb_mips(unsigned char* pixels, int width, int height) {
    make_mip_chain(pixels, width, height, 3, 0);
}

void make_rgba_mips(unsigned char* pixels, int width, int height) {
    make_mip_chain(pixels, width, height, 4, 0);
}

// ---------------------------------------------------------------------------
// Text headers

// Skips comment lines ('#' to the end of the line, after white space) and
// reads one decimal number; -1 when there is none.
static int read_header_number(Stream* stream) {
    // Holds the one '#' and its terminating zero.
    char hash[2];
    // Each pass takes one comment line, so several in a row are skipped before the number is read.
    while (scan_formatted(stream, " %1[#]%*[^\n]", hash) == 1) {
    }
    int value = -1;
    if (scan_formatted(stream, "%d", &value) != 1) return -1;
    return value;
}

// Reads width, height and maximum value of a PPM or PGM header and checks
// them; `kind` names the format in the messages.
static int read_pnm_header(Stream* stream, const char* kind, int* w, int* h,
                           int* maxval) {
    *w = read_header_number(stream);
    *h = read_header_number(stream);
    *maxval = read_header_number(stream);
    // A missing number arrives as -1, and a negative one in the file fails here in the same way.
    if (*w < 0 || *h < 0 || *maxval < 0)
        return image_fail("Can't get %s dimensions", kind);
    // This runs before the callers allocate, so buffer sizes are computed only from sides and
    // pixel counts within the limits.
    if (!image_size_ok(*w, *h))
        return image_fail("Bad %s size %dx%d", kind, *w, *h);
    // Zero would be a divisor in scale_sample, and binary samples have at most two bytes.
    if (*maxval < 1 || *maxval > 65535)
        return image_fail("Bad %s maximum value %d", kind, *maxval);
    return 1;
}

// Scales a sample of 0..maxval (larger values count as maxval) to 0..255.
static inline unsigned char scale_sample(int v, int maxval) {
    if (v > maxval) v = maxval;
    if (maxval == 255) return (unsigned char)v;
    // Rounds down: 7 of a maximum 15 becomes 7 * 255 / 15 = 119.
    return (unsigned char)((long)v * 255 / maxval);
}

// Reads `count` binary samples: bytes for a maximum value up to 255, else
// big-endian 16-bit words.  0 (with a message) when the data end early.
static int read_binary_samples(Stream* stream, const char* kind,
                               unsigned char* out, size_t count, int maxval) {
    if (maxval <= 255) {
        size_t got = 0;
        while (got < count) {
            // Reads at most 1 MiB per call, so the length fits the int parameter whatever the
            // count.
            size_t n = count - got < (1u << 20) ? count - got : (1u << 20);
            int r = read_bytes(stream, out + got, (int)n);
            // A short read is not yet an error; the loop asks for the rest and stops only when
            // nothing more comes.
            if (r <= 0) break;
            got += (size_t)r;
        }
        if (got != count)
            return image_fail("%s pixel data end early (%zu of %zu bytes)",
                              kind, got, count);
        // Scaling is done in place, as each sample is one byte both before and after.
        if (maxval != 255)
            for (size_t i = 0; i < count; i++) out[i] = scale_sample(out[i], maxval);
        return 1;
    }
    unsigned char block[4096];
    size_t done = 0;
    while (done < count) {
        size_t n = count - done;
        // The block holds 2048 two-byte samples, so wide samples are narrowed piece by piece
        // without a second full-size buffer.
        if (n > sizeof block / 2) n = sizeof block / 2;
        size_t got = (size_t)read_bytes(stream, block, (int)(n * 2));
        if (got != n * 2)
            return image_fail("%s pixel data end early (%zu of %zu bytes)",
                              kind, done * 2 + got, count * 2);
        // The high byte comes first: bytes 128 and 0 make 32768, which a maximum of 65535 scales
        // to 127.
        for (size_t i = 0; i < n; i++)
            out[done + i] = scale_sample((block[2 * i] << 8) | block[2 * i + 1], maxval);
        done += n;
    }
    return 1;
}

// Reads `count` decimal samples, each possibly after comment lines.
static int read_text_samples(Stream* stream, const char* kind,
                             unsigned char* out, size_t count, int maxval) {
    for (size_t i = 0; i < count; i++) {
        int v = read_header_number(stream);
        // A negative sample is refused like a missing one, since both show up below zero.
        if (v < 0)
            return image_fail("Can't read %s sample %zu of %zu", kind, i + 1,
                              count);
        out[i] = scale_sample(v, maxval);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Readers

int read_ppm(const char* magic, Stream* stream, unsigned char** pixels,
             int* width, int* height) {
    int binary;
    // The caller has already read the magic word from the stream, so it is passed in and reading
    // goes on at the width.
    if (strcmp(magic, "P6") == 0)
        binary = 1;
    else if (strcmp(magic, "P3") == 0)
        binary = 0;
    else
        return image_fail("Can't parse PPM header");
    int w, h, maxval;
    if (!read_pnm_header(stream, "PPM", &w, &h, &maxval)) return 0;
    // Room for the whole mip chain is taken at once, because the smaller levels are later written
    // behind the full-size image.
    unsigned char* buffer =
        (unsigned char*)alloc_or_die(mip_chain_pixels(w, h) * 3);
    size_t count = (size_t)w * h * 3;
    int ok;
    if (binary) {
        // Just one byte is skipped, since the next may be a pixel value that looks like white
        // space. The text form needs no such step: its number reader passes over white space
        // itself.
        read_char(stream);   // the one separator byte
        ok = read_binary_samples(stream, "PPM", buffer, count, maxval);
    } else {
        ok = read_text_samples(stream, "PPM", buffer, count, maxval);
    }
    if (!ok) {
        // On failure the buffer is released here and the caller's pointer and sizes stay
        // untouched; on success the caller gets the buffer.
        free(buffer);
        return 0;
    }
    make_mip_chain(buffer, w, h, 3, 0);
    *pixels = buffer;
    *width = w;
    *height = h;
    return 1;
}

int read_pgm(Stream* stream, unsigned char** pixels, int* width, int* height) {
    char magic[16] = "";
    // Unlike read_ppm, this reader takes the magic word from the stream itself. An unreadable word
    // becomes empty text and fails the format test below.
    if (scan_formatted(stream, "%15s", magic) != 1) magic[0] = 0;
    int binary;
    if (strcmp(magic, "P5") == 0)
        binary = 1;
    else if (strcmp(magic, "P2") == 0)
        binary = 0;
    else
        return image_fail("Can't parse PGM header");
    int w, h, maxval;
    if (!read_pnm_header(stream, "PGM", &w, &h, &maxval)) return 0;
    size_t count = (size_t)w * h;
    // One byte per pixel and no mip chain, so the buffer has no room for smaller levels.
    unsigned char* buffer = (unsigned char*)alloc_or_die(count);
    int ok;
    if (binary) {
        read_char(stream);
        ok = read_binary_samples(stream, "PGM", buffer, count, maxval);
    } else {
        ok = read_text_samples(stream, "PGM", buffer, count, maxval);
    }
    if (!ok) {
        free(buffer);
        return 0;
    }
    *pixels = buffer;
    *width = w;
    *height = h;
    return 1;
}

// Decodes one row of differences (file_channels bytes a pixel) into row y
// of `image` (channels a pixel), predicting from the samples decoded
// before: left in the first row, above in the first column, else
// above + left - above-left clamped to 0..255.
static void decode_predictive_row(unsigned char* image, int w, int y,
                                  int channels, const unsigned char* diffs,
                                  int file_channels) {
    const size_t row = (size_t)w * channels;
    unsigned char* out = image + row * y;
    // Only channels present on both sides are decoded. A four-channel file read into three
    // channels loses its alpha, but the differences are still stepped by file_channels so that the
    // pixels stay aligned.
    const int used = channels < file_channels ? channels : file_channels;
    // A file without alpha read into a four-channel image gets full opacity.
    const int opaque = channels == 4 && file_channels == 3;
    // First pixel: predicted 0 in the first row, from above otherwise.
    for (int k = 0; k < used; k++)
        out[k] = (unsigned char)((y == 0 ? 0 : out[k - (ptrdiff_t)row]) + diffs[k]);
    if (opaque) out[3] = 255;
    if (y == 0) {
        for (int x = 1; x < w; x++) {
            unsigned char* px = out + (size_t)x * channels;
            const unsigned char* d = diffs + (size_t)x * file_channels;
            // The sum wraps at 256, which is how a byte can lower a value: left 100 with
            // difference 254 gives 98.
            for (int k = 0; k < used; k++) px[k] = (unsigned char)(px[k - channels] + d[k]);
            if (opaque) px[3] = 255;
        }
        return;
    }
    const unsigned char* above = out - row;
    for (int x = 1; x < w; x++) {
        unsigned char* px = out + (size_t)x * channels;
        const unsigned char* up = above + (size_t)x * channels;
        const unsigned char* d = diffs + (size_t)x * file_channels;
        for (int k = 0; k < used; k++) {
            // The prediction carries the local slope on: above 200, left 180 and above-left 150
            // predict 230.
            int predicted = up[k] + px[k - channels] - up[k - channels];
            // Only the prediction is clamped; the difference added next still wraps, so 230 with
            // difference 250 gives 224. Clamping the final sum instead would decode different
            // pixels.
            predicted = predicted < 0 ? 0 : predicted > 255 ? 255 : predicted;
            px[k] = (unsigned char)(predicted + d[k]);
        }
        if (opaque) px[3] = 255;
    }
}

int read_predictive_image(const char* magic, Stream* stream,
                          unsigned char** pixels, int* width, int* height,
                          int channels) {
    int file_channels;
    if (strcmp(magic, "Z6") == 0)
        file_channels = 3;
    else if (strcmp(magic, "Z7") == 0)
        file_channels = 4;
    else
        return image_fail("Can't parse predictive image header");
    // Checked before any allocation, since the decoder handles just these two layouts.
    if (channels != 3 && channels != 4)
        return image_fail("Bad channel count %d for a predictive image", channels);
    // This header has no maximum value: every difference is one byte and samples need no scaling.
    int w = read_header_number(stream);
    int h = read_header_number(stream);
    if (w < 0 || h < 0) return image_fail("Can't get %s dimensions", magic);
    if (!image_size_ok(w, h)) return image_fail("Bad %s size %dx%d", magic, w, h);
    read_char(stream);   // the one separator byte

    // Sized by the channels asked for, while the row of differences below is sized by the channels
    // in the file; the two can differ.
    unsigned char* buffer =
        (unsigned char*)alloc_or_die(mip_chain_pixels(w, h) * channels);
    const size_t row_bytes = (size_t)w * file_channels;
    unsigned char* diffs = (unsigned char*)alloc_or_die(row_bytes);
    // Rows must be decoded from the top down, because each later row predicts from the finished
    // one above it in the same buffer.
    for (int y = 0; y < h; y++) {
        size_t got = (size_t)read_bytes(stream, diffs, (int)row_bytes);
        if (got != row_bytes) {
            free(diffs);
            free(buffer);
            return image_fail("%s pixel data end early (row %d of %d)", magic, y, h);
        }
        decode_predictive_row(buffer, w, y, channels, diffs, file_channels);
    }
    free(diffs);
    // Runs only after the last row is decoded, as the smaller levels average finished pixels.
    make_mip_chain(buffer, w, h, channels, 0);
    *pixels = buffer;
    *width = w;
    *height = h;
    return 1;
}

int read_rgb_image(Stream* stream, unsigned char** pixels, int* width,
                   int* height) {
    char magic[16] = "";
    if (scan_formatted(stream, "%15s", magic) != 1) magic[0] = 0;
    // Both readers are given the stream just behind the magic word and return three channels with
    // a mip chain, so the alpha of a Z7 file is dropped here.
    if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0)
        return read_ppm(magic, stream, pixels, width, height);
    if (strcmp(magic, "Z6") == 0 || strcmp(magic, "Z7") == 0)
        return read_predictive_image(magic, stream, pixels, width, height, 3);
    // Grey P2 and P5 images also end here, as they are read through read_pgm.
    return image_fail("Unknown image format '%.15s'", magic);
}
