// Image decoding speed: building an RGBA mip chain, reading a Z7 file and a
// PNG (each with its chain) and a 16-bit grey terrain image, 1024 x 1024.
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/streams.h"
#include "tests/support/image_fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const int SIDE = 1024;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// A smooth picture with some noise, like a skin or ground texture.
std::vector<unsigned char> test_picture() {
    std::vector<unsigned char> px((size_t)SIDE * SIDE * 4);
    unsigned x = 99;
    for (int y = 0; y < SIDE; y++)
        for (int i = 0; i < SIDE; i++) {
            x = x * 1103515245u + 12345u;
            unsigned char* p = &px[((size_t)y * SIDE + i) * 4];
            p[0] = (unsigned char)(i / 4 + ((x >> 16) & 7));
            p[1] = (unsigned char)(y / 4);
            p[2] = (unsigned char)((i + y) / 8);
            p[3] = (unsigned char)(((i / 64 + y / 64) & 1) ? 255 : 128);
        }
    return px;
}

void report(const char* name, double seconds, int runs) {
    // Only the full-size level counts, not the smaller mips: 8 runs in 0.5 s are 8 x 1,048,576 /
    // 0.5 / 1e6 = 16.8 Mpixel/s.
    printf("%s: %.1f Mpixel/s\n", name, (double)SIDE * SIDE * runs / seconds / 1e6);
}

}  // namespace

int main() {
    char dir[] = "/tmp/dv_bench_images_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string base = dir;
    std::vector<unsigned char> px = test_picture();
    const int RUNS = 8;

    // mip_chain_pixels counts pixels, so the 4 turns its result into RGBA bytes. The buffer has to
    // hold the smaller levels as well as the picture.
    unsigned char* chain = (unsigned char*)malloc(mip_chain_pixels(SIDE, SIDE) * 4);
    double t = now();
    for (int r = 0; r < RUNS; r++) {
        // The picture is copied in afresh for each run, inside the timed stretch, so the figure
        // includes a 4 MB copy.
        memcpy(chain, px.data(), px.size());
        make_rgba_mips(chain, SIDE, SIDE);
    }
    report("rgba_mip_chain", now() - t, RUNS);
    free(chain);

    std::string z7 = base + "/picture.z7";
    FILE* f = fopen(z7.c_str(), "wb");
    std::string z = encode_predictive(px, SIDE, SIDE, 4);
    fwrite(z.data(), 1, z.size(), f);
    fclose(f);
    // Encoding and writing are done by now; the timed runs cover opening, decoding, closing and
    // freeing.
    t = now();
    for (int r = 0; r < RUNS; r++) {
        Stream* s = open_stream(z7.c_str(), "rb");
        char magic[16];
        // The format word comes off the stream first, since read_predictive_image takes it as an
        // argument. Its 15 characters at most and the terminator just fit magic.
        scan_formatted(s, "%15s", magic);
        unsigned char* out = NULL;
        int w, h;
        if (!read_predictive_image(magic, s, &out, &w, &h, 4)) return 1;
        close_stream(s);
        free(out);
    }
    report("z7_read_with_chain", now() - t, RUNS);

    std::string png = base + "/picture.png";
    unsigned char* bytes = NULL;
    size_t size = 0;
    if (!encode_png(px.data(), SIDE, SIDE, 4, &bytes, &size)) return 1;
    f = fopen(png.c_str(), "wb");
    fwrite(bytes, 1, size, f);
    fclose(f);
    free(bytes);
    t = now();
    for (int r = 0; r < RUNS; r++) {
        unsigned char* out = NULL;
        char* text = NULL;
        int w, h, c;
        if (!read_png(png.c_str(), &out, &w, &h, &c, &text)) return 1;
        free(out);
        free(text);
    }
    report("png_rgba_read_with_chain", now() - t, RUNS);

    std::vector<uint16_t> heights((size_t)SIDE * SIDE);
    // Each pixel adds 37/64, so a row climbs 592. The cast to 16 bits starts the ramp over at
    // 65536, first at pixel 113360 in row 110, which gives about nine ramps down the image.
    for (size_t i = 0; i < heights.size(); i++) heights[i] = (uint16_t)(i * 37 / 64);
    std::string terrain = base + "/terrain.png";
    t = now();
    // Each run overwrites the same file, and the read loop below needs the last copy, so writing
    // stays first.
    for (int r = 0; r < RUNS; r++)
        if (!write_png_gray16(terrain.c_str(), heights.data(), SIDE, SIDE)) return 1;
    report("png_gray16_write", now() - t, RUNS);
    t = now();
    for (int r = 0; r < RUNS; r++) {
        uint16_t* out = NULL;
        int w, h;
        if (!read_png_gray16(terrain.c_str(), &out, &w, &h)) return 1;
        free(out);
    }
    report("png_gray16_read", now() - t, RUNS);

    // The directory must be empty before rmdir can remove it, so a new bench file needs its own
    // unlink here.
    unlink(z7.c_str());
    unlink(png.c_str());
    unlink(terrain.c_str());
    rmdir(dir);
    return 0;
}
