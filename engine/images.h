// Images in memory and the text-headed image files: PPM (P6, P3), PGM (P5,
// P2) and our predictive Z6/Z7 format.
//
// An image is 8-bit samples, rows top to bottom, pixels left to right,
// channels interleaved.  Colour images are usually followed in the same
// buffer by their mip chain: each level is max(1, w/2) x max(1, h/2) of the
// one before, down to 1 x 1.  Buffers come from alloc_or_die and belong to
// the caller (release them with free).
//
// Readers return 1 on success and 0 on failure; a failure leaves nothing
// allocated, keeps its text in image_error and posts it with show_message.
// The Stream stays open for the caller to close either way.
#pragma once
#include <stddef.h>

struct Stream;

// Largest image side and pixel count any reader accepts.
const int IMAGE_MAX_SIDE = 16384;
const long long IMAGE_MAX_PIXELS = 1LL << 26;   // 8192 x 8192

// Mip builder flag: take the largest alpha of the averaged pixels.
const int MIP_MAX_ALPHA = 1;

// Text of the last reader failure.
extern char image_error[1024];

// Pixels in a whole chain starting at w x h (level 0 included).
size_t mip_chain_pixels(int w, int h);

// 1 when w x h is a size the readers accept (both sides 1..IMAGE_MAX_SIDE,
// at most IMAGE_MAX_PIXELS pixels).
int image_size_ok(int w, int h);

// Reads an RGB image with its mip chain; the magic token ("P6" or "P3")
// has already been read from the stream.
int read_ppm(const char* magic, Stream* stream, unsigned char** pixels,
             int* width, int* height);

// Reads a grey image (its own magic token "P5" or "P2"); no mip chain.
int read_pgm(Stream* stream, unsigned char** pixels, int* width, int* height);

// Reads a Z6 or Z7 image (magic token already read) into a buffer of
// `channels` (3 or 4) channels with its mip chain.
int read_predictive_image(const char* magic, Stream* stream,
                          unsigned char** pixels, int* width, int* height,
                          int channels);

// Reads the magic token and hands PPM and Z6/Z7 images to their readers,
// giving an RGB image with its mip chain.
int read_rgb_image(Stream* stream, unsigned char** pixels, int* width,
                   int* height);

// Writes the level after the w x h level at `pixels` directly behind it.
void make_mip_level(unsigned char* pixels, int width, int height,
                    int channels, int flags);

// Halves a one-pixel-high or one-pixel-wide RGBA level of `length` pixels;
// the result goes directly behind it.
void halve_rgba_line(unsigned char* pixels, int length, int flags);

// Builds the whole chain behind level 0.
void make_mip_chain(unsigned char* pixels, int width, int height,
                    int channels, int flags);
void make_rgb_mips(unsigned char* pixels, int width, int height);
void make_rgba_mips(unsigned char* pixels, int width, int height);
