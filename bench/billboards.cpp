// The billboard pass's keying and sorting, headless: nanoseconds per
// billboard to key, cull and radix-sort 2,500 and 20,000 billboards spread
// over a track in front of the camera, and their ratio (the sort is
// linear, so near 1).
#include <stdio.h>
#include <time.h>

#include <vector>

#include "frontend/billboards.h"
#include "track/track_objects.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double sort_ns_per_billboard(int count) {
    std::vector<Billboard> list(count);
    unsigned seed = 2024;
    for (Billboard& b : list) {
        seed = seed * 1103515245u + 12345u;
        b.x = (float)(seed >> 8) / (1 << 24) * 2000 - 1000;
        seed = seed * 1103515245u + 12345u;
        b.z = -(float)(seed >> 8) / (1 << 24) * 2000 - 1;
        b.height = 8, b.width_ratio = 0.5f, b.texture = 1 + (int)(seed % 7), b.a = 255;
    }
    std::vector<int> order(2 * count + 1);
    const float eye[3] = {0, 10, 0}, back[3] = {0, 0.2f, 0.9797959f};
    const int rounds = 4000000 / count;
    double best = 1e30;
    for (int trial = 0; trial < 5; trial++) {
        const double start = now();
        for (int r = 0; r < rounds; r++) {
            const int n = cull_billboards(list.data(), count, eye, back, order.data());
            radix_sort_billboards(order.data(), n, list.data());
        }
        const double t = (now() - start) / rounds / count * 1e9;
        if (t < best) best = t;
    }
    return best;
}

}  // namespace

int main() {
    const double small = sort_ns_per_billboard(2500), large = sort_ns_per_billboard(20000);
    printf("billboard_sort_2500: %.2f ns/billboard\n", small);
    printf("billboard_sort_20000: %.2f ns/billboard\n", large);
    printf("billboard_sort_ratio: %.2f x\n", large / small);
    return 0;
}
