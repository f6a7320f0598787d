// PNG files: colour images with their text (for textures, skins, fonts and
// HUD images), 16-bit grey images (terrain heights) and RGB screenshots.
// All coding is done by libpng, reading and writing through Streams.
//
// Names are opened with open_stream, so data files take the "@" prefix.
// Written files go to a temporary name and replace the old file only when
// every byte was written.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct png_struct_def;

// Reads a PNG as 8-bit RGB (3 channels) or RGBA (4, when it has alpha or a
// transparency chunk) with its mip chain.  *text receives the text of all
// text chunks (those before the image data, then those after it) followed
// by the content of the side file `name` + ".info", or NULL when there is
// none (free it with free).  Tags in the text: "[mip_max_alpha]" builds the
// chain with the largest alpha; "[mip_custom]" takes the levels from the
// image itself (level 0 is the top two thirds).  1 on success, else 0.
int read_png(const char* name, unsigned char** pixels, int* width, int* height,
             int* channels, char** text);

// Reads any PNG as width x height 16-bit grey samples in host order (8-bit
// samples v become v * 257).  1 on success, 0 otherwise (also for a file
// that is not a PNG).
int read_png_gray16(const char* name, uint16_t** samples, int* width,
                    int* height);

// Reads an RGBA image with its mip chain: a PNG (RGB gets alpha 255), else
// a Z6/Z7 file.  1 on success, else 0.
int read_rgba_image(const char* name, unsigned char** pixels, int* width,
                    int* height);

// Writes width x height 16-bit grey samples (host order, top row first).
int write_png_gray16(const char* name, const uint16_t* samples, int width,
                     int height);

// Writes 8-bit RGB pixels given bottom row first (a frame buffer read back)
// as an upright PNG.
int write_png_rgb(const char* name, const unsigned char* pixels, int width,
                  int height);

// Encodes 8-bit pixels of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)
// channels, top row first, into PNG bytes in memory (*bytes from malloc;
// free it).  The same pixels always give the same bytes.  1 on success.
int encode_png(const unsigned char* pixels, int width, int height,
               int channels, unsigned char** bytes, size_t* size);

// The Stream callbacks handed to libpng (its I/O pointer is the Stream).
void read_png_bytes(png_struct_def* png, unsigned char* data, size_t count);
void write_png_bytes(png_struct_def* png, unsigned char* data, size_t count);
void flush_png_output(png_struct_def* png);
