// The texture manager in a real window (run under Xvfb; llvmpipe figures
// are trends only): PNG textures loaded per second, texel bytes uploaded
// per second at 256 x 256 and 1024 x 1024 with their chains, and ANIM1
// frame swaps per second.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/gl_extensions.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/texture_manager.h"
#include "bench/bench_window.h"
#include "platform/velk.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/image_fixtures.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Builds a slope across each row with a little noise on top, then its smaller levels. The seed is
// fixed, so equal arguments give equal bytes and runs can be compared. At side 256, column 200
// gives 100 plus 0 .. 15.
std::vector<unsigned char> picture(int side, int channels) {
    // Room for the whole chain is reserved at once, because make_mip_chain gets only this buffer
    // and writes the smaller levels into it.
    std::vector<unsigned char> px(mip_chain_pixels(side, side) * channels);
    unsigned x = 7;
    for (size_t i = 0; i < (size_t)side * side * channels; i++) {
        // Unsigned arithmetic wraps by definition. The noise comes from bits 16 .. 19 since the
        // lowest bits of such a generator repeat after very few steps.
        x = x * 1103515245u + 12345u;
        px[i] = (unsigned char)((i / channels) % side / 2 + ((x >> 16) & 15));
    }
    make_mip_chain(px.data(), side, side, channels, 0);
    return px;
}

double upload_rate(int side) {
    std::vector<unsigned char> px = picture(side, 4);
    // Counts the smaller levels too, so the rate covers every byte handed over and not just the
    // full-size picture.
    size_t bytes = px.size();
    long long total = 0;
    double start = now(), elapsed = 0;
    do {
        GLuint id = (GLuint)upload_texture(px.data(), side, side, 4, 0);
        // GL may queue the work and return early; waiting here puts the upload itself inside the
        // measured time.
        glFinish();
        // Deleting each texture in its own round keeps memory use level however many rounds fit in
        // the second.
        glDeleteTextures(1, &id);
        total += bytes;
        elapsed = now() - start;
    } while (elapsed < 1.0);
    return total / elapsed / 1e6;
}

}  // namespace

int main() {
    // The GL calls below need a context, so the window comes before them.
    VelkWindow* w = open_bench_window("dirtvale-bench-textures", 320, 240);
    if (!w) return 1;

    // PNG textures of 256 x 256, each under its own name.
    std::string base = "/tmp/dirtvale-bench-textures-" + std::to_string(getpid()) + "/";
    FixtureRoots roots = make_fixture_roots(base);
    const int FILES = 64;
    // One picture is encoded once and written under all 64 names before the clock starts, leaving
    // encoding and writing out of the load figure.
    std::vector<unsigned char> rgb = picture(256, 3);
    unsigned char* bytes = nullptr;
    size_t size = 0;
    encode_png(rgb.data(), 256, 256, 3, &bytes, &size);
    for (int i = 0; i < FILES; i++)
        write_fixture_file(roots.game + "t" + std::to_string(i) + ".png", std::string((const char*)bytes, size));
    // encode_png leaves its buffer to the caller, and every file has been written by now.
    free(bytes);
    double start = now();
    for (int i = 0; i < FILES; i++) load_texture(("@t" + std::to_string(i) + ".png").c_str());
    glFinish();
    printf("png_textures_loaded: %.1f /s\n", FILES / (now() - start));

    printf("upload_256: %.1f MB/s\n", upload_rate(256));
    printf("upload_1024: %.1f MB/s\n", upload_rate(1024));

    // Two frames of 256 x 256 swapped every tick.
    std::string seq = "ANIM1 2 2 1 1\n0 1\n" + encode_predictive(picture(256, 4), 256, 256, 4) + "\n" +
                      encode_predictive(picture(256, 4), 256, 256, 4);
    write_fixture_file(roots.game + "swap.seq", seq);
    int anim = load_texture("@swap.seq");
    start_texture_animation(anim, 0);
    int tick = 0;
    double elapsed = 0;
    start = now();
    do {
        // The tick keeps rising across batches, so no tick is presented twice, and its final value
        // is the number of calls made.
        for (int i = 0; i < 50; i++) animate_textures(++tick);
        glFinish();
        elapsed = now() - start;
    } while (elapsed < 1.0);
    printf("anim_frame_swaps: %.1f /s\n", tick / elapsed);

    velk_end_frame(w);
    velk_gl_window_destroy(w);
    remove_fixture_tree(base);
    // A zero from load_texture for the sequence turns into exit status 1.
    return anim ? 0 : 1;
}
