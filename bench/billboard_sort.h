// The billboard pass's keying and sorting, timed headless: nanoseconds per
// billboard to key, cull and radix-sort billboards spread over a track in
// front of the camera, at 2,500 and at 20,000.  The same number of
// billboards is sorted in every trial (so the loops and the clock weigh
// the same at both sizes), the trials of the two sizes take turns (so
// other work on the machine falls on both alike), and the best of nine is
// kept.
#pragma once
#include <stdio.h>
#include <time.h>

#include <vector>

#include "frontend/billboards.h"
#include "track/track_objects.h"

struct BillboardSortTimes {
    double small_ns, large_ns;   // per billboard at 2,500 and 20,000
};

inline double billboard_sort_trial(std::vector<Billboard>& list, std::vector<int>& order) {
    const int count = (int)list.size();
    const float eye[3] = {0, 10, 0}, back[3] = {0, 0.2f, 0.9797959f};
    const int rounds = 4000000 / count;
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (int r = 0; r < rounds; r++) {
        const int n = cull_billboards(list.data(), count, eye, back, order.data());
        radix_sort_billboards(order.data(), n, list.data());
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return ((t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9) / rounds / count * 1e9;
}

inline BillboardSortTimes billboard_sort_times() {
    std::vector<Billboard> lists[2] = {std::vector<Billboard>(2500), std::vector<Billboard>(20000)};
    std::vector<int> orders[2];
    for (int k = 0; k < 2; k++) {
        unsigned seed = 2024;
        for (Billboard& b : lists[k]) {
            seed = seed * 1103515245u + 12345u;
            b.x = (float)(seed >> 8) / (1 << 24) * 2000 - 1000;
            seed = seed * 1103515245u + 12345u;
            b.z = -(float)(seed >> 8) / (1 << 24) * 2000 - 1;
            b.height = 8, b.width_ratio = 0.5f, b.texture = 1 + (int)(seed % 7), b.a = 255;
        }
        orders[k].resize(2 * lists[k].size() + 1);
    }
    double best[2] = {1e30, 1e30};
    for (int trial = 0; trial < 9; trial++)
        for (int k = 0; k < 2; k++) {
            const double t = billboard_sort_trial(lists[k], orders[k]);
            if (t < best[k]) best[k] = t;
        }
    return {best[0], best[1]};
}

// The three figures of both benchmarks that time the sort: each size and
// their ratio (the sort is linear, so near 1).
inline void print_billboard_sort_times() {
    const BillboardSortTimes sort = billboard_sort_times();
    printf("billboard_sort_2500: %.2f ns/billboard\n", sort.small_ns);
    printf("billboard_sort_20000: %.2f ns/billboard\n", sort.large_ns);
    printf("billboard_sort_ratio: %.2f x\n", sort.large_ns / sort.small_ns);
}
