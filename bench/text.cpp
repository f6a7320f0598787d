// Text on the processor: glyphs laid out into batches per second (the work
// draw_text does before its draw calls) and text_width calls per second,
// with the game's main font.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "engine/file_system.h"
#include "engine/fonts.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

long long sink_glyphs = 0;
void count_batch(int count, const float*, const float*, const unsigned int*, const float*) { sink_glyphs += count; }

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    char glyphs[95];
    for (int i = 0; i < 94; i++) glyphs[i] = (char)('!' + i);
    glyphs[94] = 0;
    parse_font(&main_font, "@font.png", glyphs);
    if (!main_font.pixels) {
        fprintf(stderr, "text: no font\n");
        return 1;
    }
    // A console line with colours, as the HUD and console draw them.
    const std::string line = "\033[32mRider 12\033[0m finished lap 3 in 1:42.37 (\033[1;33mbest\033[0m)\t+0.412 s";
    std::string page;
    for (int i = 0; i < 20; i++) page += line + "\n";
    int queued = queue_text_glyphs(1, 1, 1, 1, page.c_str(), TEXT_CALLER_COLOUR, count_batch);
    int rounds = 0;
    double start = now(), elapsed = 0;
    do {
        for (int i = 0; i < 100; i++) queue_text_glyphs(1, 1, 1, 1, page.c_str(), TEXT_CALLER_COLOUR, count_batch);
        rounds += 100;
        elapsed = now() - start;
    } while (elapsed < 1.0);
    printf("glyphs_queued: %.2f M/s\n", (double)rounds * queued / elapsed / 1e6);

    volatile float total = 0;
    long long calls = 0;
    start = now();
    do {
        for (int i = 0; i < 10000; i++) total = total + text_width(line.c_str());
        calls += 10000;
        elapsed = now() - start;
    } while (elapsed < 1.0);
    printf("text_width_calls: %.2f M/s\n", calls / elapsed / 1e6);
    return sink_glyphs > 0 ? 0 : 1;
}
