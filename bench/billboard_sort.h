// The billboard pass's keying and sorting, timed headless: nanoseconds per
// billboard to key, cull and radix-sort `count` billboards spread over a
// track in front of the camera.  The same number of billboards is sorted
// at every size (so the loops and the clock weigh the same), and the best
// of five trials is kept, so that other work on the machine weighs little.
#pragma once
#include <time.h>

#include <vector>

#include "frontend/billboards.h"
#include "track/track_objects.h"

inline double billboard_sort_ns(int count) {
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
        timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        for (int r = 0; r < rounds; r++) {
            const int n = cull_billboards(list.data(), count, eye, back, order.data());
            radix_sort_billboards(order.data(), n, list.data());
        }
        clock_gettime(CLOCK_MONOTONIC, &t1);
        const double t = ((t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9) / rounds / count * 1e9;
        if (t < best) best = t;
    }
    return best;
}
