// PNG reading and writing through libpng and Streams.
//
// libpng reports errors by longjmp back to the function that called
// setjmp.  Those functions (decode_png, encode_png_to) are written in plain C
// style: no object with a destructor lives in their frame, and everything
// they allocate is kept in a job record so it can be freed after a jump.
#include "engine/png_files.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/images.h"
#include "engine/streams.h"

// Largest side file ".info" taken into the image text.
static const int INFO_FILE_MAX = 1 << 20;

// ---------------------------------------------------------------------------
// libpng glue

static void png_error_to_text(png_structp png, png_const_charp message) {
    // The text goes into image_error before the jump, because that is where open_and_decode and
    // write_png_file look for the reason. libpng requires an error handler not to return, so
    // control leaves through the setjmp of decode_png or encode_png_to.
    snprintf(image_error, sizeof image_error, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

// With NULL in its place libpng would print warnings to stderr.
static void png_warning_ignored(png_structp, png_const_charp) {}

// libpng takes a normal return as "all count bytes delivered", so this loops over short reads and
// leaves through png_error when the stream runs dry. The stream is the io pointer set by
// png_set_read_fn.
void read_png_bytes(png_struct_def* png, unsigned char* data, size_t count) {
    Stream* stream = (Stream*)png_get_io_ptr(png);
    size_t done = 0;
    while (done < count) {
        size_t n = count - done;
        // read_bytes takes an int, so a size_t count is handed over in pieces of at most 1 MiB.
        if (n > (1u << 20)) n = 1u << 20;
        int got = read_bytes(stream, data + done, (int)n);
        if (got <= 0) png_error(png, "the file ends early");
        done += (size_t)got;
    }
}

// Counterpart of read_png_bytes for files. Here a short count isn't retried: anything but the full
// piece is an error and jumps back into encode_png_to.
void write_png_bytes(png_struct_def* png, unsigned char* data, size_t count) {
    Stream* stream = (Stream*)png_get_io_ptr(png);
    size_t done = 0;
    while (done < count) {
        size_t n = count - done;
        if (n > (1u << 20)) n = 1u << 20;
        if (write_bytes(stream, data + done, (int)n) != (int)n)
            png_error(png, "write failed");
        done += n;
    }
}

void flush_png_output(png_struct_def* png) {
    Stream* stream = (Stream*)png_get_io_ptr(png);
    if (flush_stream(stream) != 0) png_error(png, "write failed");
}

// Looks at the first byte in memory of a 16-bit 1. PNG stores 16-bit samples high byte first, so
// on a little-endian host they must be swapped both when reading and when writing.
static int host_is_little_endian() {
    const uint16_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    return first == 1;
}

// ---------------------------------------------------------------------------
// Reading

enum { DECODE_COLOUR = 0, DECODE_GRAY16 = 1 };

// State of one decode. It lives in the caller's frame and must be zeroed before decode_png, since
// the cleanup there tells what has been allocated by testing for NULL.
struct PngDecodeJob {
    Stream* stream;     // positioned after the 8 signature bytes
    int mode;           // DECODE_COLOUR or DECODE_GRAY16
    png_structp png;
    png_infop info;
    png_infop end_info;
    unsigned char* pixels;   // colour: room for the whole chain; grey: w*h*2
    // Pointers into pixels, one per row; they own nothing but their own array, which is gone once
    // decode_png returns.
    png_bytep* rows;
    char* text;              // text chunks, colour mode only
    // These describe the pixels after libpng's conversions, not the file: channels is 3 or 4 in
    // colour mode and 1 in grey mode, bit_depth is 8 or 16.
    int width, height, channels, bit_depth;
};

// Appends the text fields of an info record's text chunks to job->text.
static void append_chunk_text(PngDecodeJob* job, png_infop info) {
    // Texts are joined without their keywords and without a separator, in file order. With no
    // chunks job->text stays as it was, possibly NULL.
    png_textp chunks = NULL;
    int count = 0;
    png_get_text(job->png, info, &chunks, &count);
    for (int i = 0; i < count; i++) {
        const char* t = chunks[i].text ? chunks[i].text : "";
        size_t add = strlen(t);
        size_t have = job->text ? strlen(job->text) : 0;
        char* joined = (char*)alloc_or_die(have + add + 1);
        if (have) memcpy(joined, job->text, have);
        // add + 1 takes the terminating zero along, which the strlen of the next round relies on.
        memcpy(joined + have, t, add + 1);
        free(job->text);
        job->text = joined;
    }
}

// Decodes the PNG of job->stream.  1 with the pixels (and in colour mode
// the chunk text) in the job, else 0 with image_error set and everything
// released.  Plain C style: see the top of the file.
static int decode_png(PngDecodeJob* job) {
    // If this fails there is no jump buffer yet and nothing to release, so the error is set by
    // hand instead of through png_error.
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL,
                                      png_error_to_text, png_warning_ignored);
    if (!job->png) {
        snprintf(image_error, sizeof image_error, "out of memory");
        return 0;
    }
    // Every png_error below, including those raised inside read_png_bytes, comes back here with a
    // nonzero value. Locals changed after setjmp are indeterminate at that point, so the cleanup
    // touches only job, whose fields live outside this frame.
    if (setjmp(png_jmpbuf(job->png))) {
        png_destroy_read_struct(&job->png, job->info ? &job->info : NULL,
                                job->end_info ? &job->end_info : NULL);
        free(job->rows);
        free(job->pixels);
        free(job->text);
        // Cleared so that the caller's job holds no dangling pointers after a failure.
        job->rows = NULL;
        job->pixels = NULL;
        job->text = NULL;
        return 0;
    }
    job->info = png_create_info_struct(job->png);
    if (!job->info) png_error(job->png, "out of memory");
    // A second record, so that text chunks lying after the image data are kept apart from those
    // before it; both are collected at the end.
    job->end_info = png_create_info_struct(job->png);
    if (!job->end_info) png_error(job->png, "out of memory");
    // Has to come before png_read_info, so that libpng itself refuses an oversized header.
    png_set_user_limits(job->png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_set_read_fn(job->png, job->stream, read_png_bytes);
    // open_png has already consumed the signature; without this libpng would look for it again in
    // the bytes that follow.
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(job->png, job->info, &w, &h, &depth, &colour, NULL, NULL, NULL);
    if (!image_size_ok((int)w, (int)h)) png_error(job->png, "image too large");
    job->width = (int)w;
    job->height = (int)h;
    int has_trns = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;

    // Indices and packed grey samples of 1, 2 or 4 bits are first brought to whole bytes per
    // sample, in both modes; the row size computed below counts on it.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    size_t row_bytes;
    if (job->mode == DECODE_COLOUR) {
        // Grey counts as 3 because it is expanded to RGB below. A palette image has no alpha bit
        // in its colour type and starts at 3 too, but a tRNS chunk raises it to 4.
        job->channels = (colour & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
        if (has_trns) {
            png_set_tRNS_to_alpha(job->png);
            job->channels = 4;
        }
        if (depth == 16) png_set_strip_16(job->png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(job->png);
        job->bit_depth = 8;
        row_bytes = (size_t)job->width * job->channels;
    } else {
        // Grey mode reduces everything to one channel: alpha is dropped, colour is weighted into
        // grey, and 16-bit samples are put into host order so they can be read as uint16_t.
        job->channels = 1;
        if (depth == 16 && host_is_little_endian()) png_set_swap(job->png);
        if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(job->png);
        // The 1 asks for a silent conversion even when the pixels are not grey already; the
        // negative weights select libpng's default ones.
        if ((colour & PNG_COLOR_MASK_COLOR) || colour == PNG_COLOR_TYPE_PALETTE)
            png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
        job->bit_depth = depth == 16 ? 16 : 8;
        row_bytes = (size_t)job->width * (job->bit_depth / 8);
    }
    // Interlaced files arrive in several passes. This must be requested before the info update,
    // like the conversions above, for the update to take it into account.
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    // Compares libpng's idea of a converted row with ours. The buffer below is sized from our
    // figures, so a difference must stop the decode before any row is written.
    if (png_get_rowbytes(job->png, job->info) != row_bytes)
        png_error(job->png, "unexpected pixel layout");

    if (job->mode == DECODE_COLOUR) {
        // Only level 0 is filled here; the rest is room for make_mip_chain, which read_png lets
        // build the smaller levels in the same block.
        job->pixels = (unsigned char*)alloc_or_die(
            mip_chain_pixels(job->width, job->height) * job->channels);
    } else {
        job->pixels = (unsigned char*)alloc_or_die((size_t)job->width * job->height * 2);
        // With 8-bit samples and a width of 100, each row fills the first 100 bytes of a 200-byte
        // slot; read_png_gray16 then widens it within that slot.
        row_bytes = (size_t)job->width * 2;   // rows leave room for widening
    }
    job->rows = (png_bytep*)alloc_or_die(sizeof(png_bytep) * job->height);
    for (int y = 0; y < job->height; y++) job->rows[y] = job->pixels + row_bytes * y;
    png_read_image(job->png, job->rows);
    // Reads on to the end of the file, which fills end_info with the text chunks found after the
    // pixels.
    png_read_end(job->png, job->end_info);

    if (job->mode == DECODE_COLOUR) {
        append_chunk_text(job, job->info);
        append_chunk_text(job, job->end_info);
    }
    // On success pixels and text stay in the job and pass to the caller; only libpng's records and
    // the row table are released.
    png_destroy_read_struct(&job->png, &job->info, &job->end_info);
    free(job->rows);
    job->rows = NULL;
    return 1;
}

// Opens a name and checks the PNG signature; the Stream or NULL (silently:
// a missing file or another format is for the caller to judge).
static Stream* open_png(const char* name) {
    // On success the stream stands just after the signature, as decode_png expects, and the caller
    // must close it. A file shorter than 8 bytes counts as another format.
    Stream* stream = open_stream(name, "rb");
    if (!stream) return NULL;
    unsigned char signature[8];
    if (read_bytes(stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        close_stream(stream);
        return NULL;
    }
    return stream;
}

// Appends the side file name + ".info" to *text, when it exists.
static void append_info_file(const char* name, char** text) {
    size_t name_length = strlen(name);
    // Six bytes for ".info" and its terminating zero: "a.png" becomes "a.png.info".
    char* info_name = (char*)alloc_or_die(name_length + 6);
    memcpy(info_name, name, name_length);
    memcpy(info_name + name_length, ".info", 6);
    Stream* stream = open_stream(info_name, "rb");
    free(info_name);
    if (!stream) return;
    size_t have = *text ? strlen(*text) : 0;
    // capacity counts text only; each allocation adds one byte, so the terminator fits even when
    // the text fills it exactly.
    size_t capacity = have + 4096;
    char* joined = (char*)alloc_or_die(capacity + 1);
    if (have) memcpy(joined, *text, have);
    size_t added = 0;
    for (;;) {
        if (have + added == capacity) {
            // A longer side file is cut at INFO_FILE_MAX, not refused.
            if (added >= (size_t)INFO_FILE_MAX) break;
            capacity *= 2;
            char* bigger = (char*)core_realloc(joined, capacity + 1);
            if (!bigger) exit_out_of_memory();
            joined = bigger;
        }
        size_t room = capacity - have - added;
        // The limit applies to the side file alone, not to the text already there. With 100 bytes
        // of chunk text the capacity grows from 4196 to 1074176; 536988 bytes are in by then, so
        // the last room is trimmed from 537088 to 511588.
        if (added + room > (size_t)INFO_FILE_MAX) room = (size_t)INFO_FILE_MAX - added;
        if (room == 0) break;
        int got = read_bytes(stream, joined + have + added, (int)room);
        if (got <= 0) break;
        added += (size_t)got;
    }
    close_stream(stream);
    joined[have + added] = 0;
    // The joined text replaces the old one even when the side file is empty, so *text is then ""
    // and not NULL.
    free(*text);
    *text = joined;
}

// Copies the levels of a "[mip_custom]" image (W x H, level 0 the top
// W x 2H/3) into an ordinary chain of W x 2H/3.  Each level lies below the
// one before while that one ends above the image's bottom edge, else to
// its right.  Reads outside the image take the nearest edge pixel.
static unsigned char* copy_custom_mips(const unsigned char* image, int W, int H,
                                       int channels) {
    // For a 128 x 192 image H0 is 128. Level 1 (64 x 64) lies at (0, 128) and touches the bottom
    // edge, so level 2 (32 x 32) goes to its right at (64, 128); from there the levels stack
    // downwards at y = 160, 176, 184, 188 and 190.
    const int H0 = H * 2 / 3;
    unsigned char* chain =
        (unsigned char*)alloc_or_die(mip_chain_pixels(W, H0) * channels);
    unsigned char* out = chain;
    int x0 = 0, y0 = 0, w = W, h = H0;
    for (;;) {
        for (int y = 0; y < h; y++) {
            int sy = y0 + y < H ? y0 + y : H - 1;
            for (int x = 0; x < w; x++) {
                // The clamp matters for narrow images: at W = 1 a step to the right already leaves
                // the image, and column 0 is taken instead.
                int sx = x0 + x < W ? x0 + x : W - 1;
                memcpy(out, image + ((size_t)sy * W + sx) * channels, channels);
                out += channels;
            }
        }
        // Tested after copying, so the 1 x 1 level is included. The halving below stops at 1 per
        // side and has to yield the same levels that mip_chain_pixels counted, as out has no bound
        // of its own.
        if ((long long)w * h <= 1) break;
        int nw = w / 2 > 1 ? w / 2 : 1, nh = h / 2 > 1 ? h / 2 : 1;
        if (y0 + h < H)
            y0 += h;
        else
            x0 += w;
        w = nw;
        h = nh;
    }
    return chain;
}

// Opens a PNG by name and decodes it in the given mode; a file that opens
// but does not decode is reported.  0 when nothing was decoded.
static int open_and_decode(const char* name, int mode, PngDecodeJob* job) {
    // A file that is missing or not a PNG returns 0 without a message, which lets read_rgba_image
    // go on to try another format.
    Stream* stream = open_png(name);
    if (!stream) return 0;
    // Must be cleared before decode_png; see PngDecodeJob.
    memset(job, 0, sizeof *job);
    job->stream = stream;
    job->mode = mode;
    int ok = decode_png(job);
    close_stream(stream);
    if (!ok) {
        char message[1200];
        snprintf(message, sizeof message, "Can't read PNG '%.900s': %.250s", name, image_error);
        show_message(message);
    }
    return ok;
}

// Gives level 0 and its whole mip chain in one block. The caller takes over *pixels and *text, and
// *text may be NULL; on failure the outputs are left untouched.
int read_png(const char* name, unsigned char** pixels, int* width, int* height,
             int* channels, char** text) {
    PngDecodeJob job;
    if (!open_and_decode(name, DECODE_COLOUR, &job)) return 0;
    // Done before the search for markers, so that "[mip_max_alpha]" and "[mip_custom]" work from
    // the side file as well as from text chunks.
    append_info_file(name, &job.text);

    int flags = job.text && strstr(job.text, "[mip_max_alpha]") ? MIP_MAX_ALPHA : 0;
    int custom = job.text && strstr(job.text, "[mip_custom]") != NULL;
    // True when the height is a multiple of 3: 192 passes and gives a top level of 128 rows. Other
    // heights get the warning and an ordinary chain built from the full image.
    if (custom && (2 * job.height) % 3 == 0) {
        unsigned char* chain =
            copy_custom_mips(job.pixels, job.width, job.height, job.channels);
        free(job.pixels);
        job.pixels = chain;
        job.height = job.height * 2 / 3;
    } else {
        if (custom) {
            char message[1100];
            snprintf(message, sizeof message,
                     "Warning: Invalid height for custom MIP map in '%.950s'", name);
            show_message(message);
        }
        make_mip_chain(job.pixels, job.width, job.height, job.channels, flags);
    }
    *pixels = job.pixels;
    *width = job.width;
    *height = job.height;
    *channels = job.channels;
    *text = job.text;
    return 1;
}

// Gives single-channel samples in host order with neither mip levels nor text; the caller takes
// over the block.
int read_png_gray16(const char* name, uint16_t** samples, int* width,
                    int* height) {
    PngDecodeJob job;
    if (!open_and_decode(name, DECODE_GRAY16, &job)) return 0;
    // 8-bit samples are widened in place, each row from its last sample to
    // its first: v becomes v * 257, so 0..255 spans 0..65535.
    uint16_t* out = (uint16_t*)(void*)job.pixels;
    if (job.bit_depth == 8) {
        for (int y = 0; y < job.height; y++) {
            const unsigned char* bytes = job.pixels + (size_t)y * job.width * 2;
            uint16_t* wide = out + (size_t)y * job.width;
            // Writing wide[x] covers bytes 2x and 2x + 1, never one below x, so going downwards
            // leaves the samples still to be read intact. A sample of 200 becomes 51400.
            for (int x = job.width - 1; x >= 0; x--) wide[x] = (uint16_t)(bytes[x] * 257);
        }
    }
    *samples = out;
    *width = job.width;
    *height = job.height;
    return 1;
}

// Tries the name as a PNG first, then as a "Z6" or "Z7" image. Both ways ask for 4 channels, and
// the caller takes over the pixels.
int read_rgba_image(const char* name, unsigned char** pixels, int* width,
                    int* height) {
    unsigned char* image = NULL;
    int w = 0, h = 0, c = 0;
    char* text = NULL;
    if (read_png(name, &image, &w, &h, &c, &text)) {
        free(text);
        if (c == 4) {
            *pixels = image;
            *width = w;
            *height = h;
            return 1;
        }
        // Callers may rebuild the chain in place, so the copy keeps room
        // for it, and it is filled like a 4-channel result.
        unsigned char* rgba = (unsigned char*)alloc_or_die(mip_chain_pixels(w, h) * 4);
        // Only level 0 is copied, with opaque alpha; the 3-channel mip levels are dropped and
        // make_rgba_mips builds new ones. The factor 3 holds because colour decoding yields 3 or 4
        // channels and 4 has returned above.
        const size_t count = (size_t)w * h;
        for (size_t i = 0; i < count; i++) {
            rgba[4 * i] = image[3 * i];
            rgba[4 * i + 1] = image[3 * i + 1];
            rgba[4 * i + 2] = image[3 * i + 2];
            rgba[4 * i + 3] = 255;
        }
        free(image);
        make_rgba_mips(rgba, w, h);
        *pixels = rgba;
        *width = w;
        *height = h;
        return 1;
    }
    // The PNG attempt has closed its own stream, so the file is opened again to read from its
    // start.
    Stream* stream = open_stream(name, "rb");
    if (!stream) return 0;
    char magic[16] = "";
    int ok = 0;
    // The width 15 leaves room for the terminator in magic. The scan has consumed the magic word,
    // so read_predictive_image gets it as an argument and continues after it.
    if (scan_formatted(stream, "%15s", magic) == 1 &&
        (strcmp(magic, "Z6") == 0 || strcmp(magic, "Z7") == 0))
        ok = read_predictive_image(magic, stream, pixels, width, height, 4);
    close_stream(stream);
    return ok;
}

// ---------------------------------------------------------------------------
// Writing

struct MemorySink {
    // Grown with realloc. It starts as NULL, which realloc treats as a first allocation, and goes
    // to the caller of encode_png on success.
    unsigned char* bytes;
    size_t size, capacity;
};

static void write_memory_bytes(png_structp png, png_bytep data, size_t count) {
    MemorySink* sink = (MemorySink*)png_get_io_ptr(png);
    if (sink->size + count > sink->capacity) {
        // Doubling keeps the number of copies low. With 4000 bytes held and 5000 to add, 4096 goes
        // to 8192 and then 16384.
        size_t capacity = sink->capacity ? sink->capacity : 4096;
        while (capacity < sink->size + count) capacity *= 2;
        unsigned char* bigger = (unsigned char*)realloc(sink->bytes, capacity);
        // The old block is still in the sink when realloc fails, so encode_png can free it after
        // the jump.
        if (!bigger) png_error(png, "out of memory");
        sink->bytes = bigger;
        sink->capacity = capacity;
    }
    memcpy(sink->bytes + sink->size, data, count);
    sink->size += count;
}

// An empty function and not NULL, because libpng would then use its stdio flush and take the sink
// for a FILE.
static void flush_memory(png_structp) {}

// Callers zero the record and fill in the fields down to transforms; encode_png_to manages png,
// info and rows itself.
struct PngEncodeJob {
    // Handed unchanged to write_fn and flush_fn, so its type must be the one those two cast it to.
    void* io;                   // Stream or MemorySink
    png_rw_ptr write_fn;
    png_flush_ptr flush_fn;
    const unsigned char* pixels;
    int width, height;
    int bit_depth, colour_type, bytes_per_pixel;
    int bottom_up;              // row 0 of the buffer is the image's last row
    int transforms;
    png_structp png;
    png_infop info;
    png_bytep* rows;
};

// Encodes the job's pixels.  1 when written, else 0 with image_error set.
// Plain C style: see the top of the file.
static int encode_png_to(PngEncodeJob* job) {
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL,
                                       png_error_to_text, png_warning_ignored);
    if (!job->png) {
        snprintf(image_error, sizeof image_error, "out of memory");
        return 0;
    }
    // Errors from the write callbacks land here as well. Only what this function allocated is
    // released; the pixels and the io object remain the caller's.
    if (setjmp(png_jmpbuf(job->png))) {
        png_destroy_write_struct(&job->png, job->info ? &job->info : NULL);
        free(job->rows);
        job->rows = NULL;
        return 0;
    }
    job->info = png_create_info_struct(job->png);
    if (!job->info) png_error(job->png, "out of memory");
    png_set_write_fn(job->png, job->io, job->write_fn, job->flush_fn);
    png_set_IHDR(job->png, job->info, (png_uint_32)job->width, (png_uint_32)job->height,
                 job->bit_depth, job->colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Rows are taken as tightly packed, with no padding at their ends.
    const size_t stride = (size_t)job->width * job->bytes_per_pixel;
    job->rows = (png_bytep*)alloc_or_die(sizeof(png_bytep) * job->height);
    for (int i = 0; i < job->height; i++) {
        // With 4 rows bottom up, file row 0 comes from buffer row 3. Only the pointers are
        // reversed; no pixel moves.
        int source_row = job->bottom_up ? job->height - 1 - i : i;
        job->rows[i] = (png_bytep)(job->pixels + stride * source_row);
    }
    png_set_rows(job->png, job->info, job->rows);
    png_write_png(job->png, job->info, job->transforms, NULL);
    png_destroy_write_struct(&job->png, &job->info);
    free(job->rows);
    job->rows = NULL;
    return 1;
}

// Returns 0 so that callers can report and fail in one statement.
static int write_fail(const char* name, const char* why) {
    char message[1200];
    snprintf(message, sizeof message, "Can't write PNG '%.900s': %.250s", name, why);
    show_message(message);
    return 0;
}

// Writes a PNG file through a temporary name.
static int write_png_file(const char* name, PngEncodeJob* job) {
    // Checked before opening, so a bad request creates no file.
    if (!image_size_ok(job->width, job->height) || !job->pixels)
        return write_fail(name, "bad image size");
    Stream* stream = open_stream(name, "wb");
    if (!stream) return write_fail(name, "can't create the file");
    job->io = stream;
    job->write_fn = write_png_bytes;
    job->flush_fn = flush_png_output;
    if (!encode_png_to(job)) {
        // A failed encode is discarded, so close_stream is reached only with a complete image.
        discard_stream(stream);
        return write_fail(name, image_error);
    }
    // Closing can fail too, so success is reported only after it.
    if (!close_stream(stream)) return write_fail(name, "write failed");
    return 1;
}

// Samples are in host order with the top row first; the swap to PNG's byte order is left to
// libpng.
int write_png_gray16(const char* name, const uint16_t* samples, int width,
                     int height) {
    PngEncodeJob job;
    memset(&job, 0, sizeof job);
    job.pixels = (const unsigned char*)samples;
    job.width = width;
    job.height = height;
    job.bit_depth = 16;
    job.colour_type = PNG_COLOR_TYPE_GRAY;
    job.bytes_per_pixel = 2;
    job.transforms = host_is_little_endian() ? PNG_TRANSFORM_SWAP_ENDIAN
                                             : PNG_TRANSFORM_IDENTITY;
    return write_png_file(name, &job);
}

// Unlike the other writers this one expects the bottom row first in the buffer.
int write_png_rgb(const char* name, const unsigned char* pixels, int width,
                  int height) {
    PngEncodeJob job;
    memset(&job, 0, sizeof job);
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.bit_depth = 8;
    job.colour_type = PNG_COLOR_TYPE_RGB;
    job.bytes_per_pixel = 3;
    job.bottom_up = 1;
    job.transforms = PNG_TRANSFORM_IDENTITY;
    return write_png_file(name, &job);
}

// Encodes into memory, top row first; the caller frees *bytes. On failure it shows no message and
// leaves the outputs alone.
int encode_png(const unsigned char* pixels, int width, int height,
               int channels, unsigned char** bytes, size_t* size) {
    // Indexed by channel count; entry 0 only fills the gap, as the check below excludes it.
    static const int colour_types[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                        PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
    if (channels < 1 || channels > 4 || !image_size_ok(width, height) || !pixels)
        return 0;
    MemorySink sink;
    memset(&sink, 0, sizeof sink);
    PngEncodeJob job;
    memset(&job, 0, sizeof job);
    job.io = &sink;
    job.write_fn = write_memory_bytes;
    job.flush_fn = flush_memory;
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.bit_depth = 8;
    job.colour_type = colour_types[channels];
    job.bytes_per_pixel = channels;
    job.transforms = PNG_TRANSFORM_IDENTITY;
    if (!encode_png_to(&job)) {
        // The sink lives in this frame, outside the one the jump unwinds, so the part already
        // encoded can be released here.
        free(sink.bytes);
        return 0;
    }
    *bytes = sink.bytes;
    *size = sink.size;
    return 1;
}
