// Height queries per second on a level-9 terrain (1025 x 1025 samples) built
// in memory: at random points over the whole field (cache misses) and along a
// riding path (neighbouring cells, as the wheels ask), plus the normal query.
#include <math.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "track/terrain.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Terrain terrain;

}  // namespace

int main() {
    if (!make_terrain(&terrain, 9, 2.0f, 0.0f)) return 1;
    int s = terrain.grid_size;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++)
            terrain.heights[j * s + i] = 20.0f * sinf(i * 0.013f) * cosf(j * 0.021f) + (float)((i * 7 + j * 13) % 17) * 0.05f;
    float w = terrain.world_size;

    const int count = 1 << 20;
    std::vector<float> xs(count), zs(count);
    uint32_t seed = 12345;
    for (int k = 0; k < count; k++) {
        seed = seed * 1664525u + 1013904223u;
        xs[k] = (seed >> 8) * (1.0f / 16777216.0f) * w;
        seed = seed * 1664525u + 1013904223u;
        zs[k] = (seed >> 8) * (1.0f / 16777216.0f) * w;
    }
    const int rounds = 20;
    float sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (int k = 0; k < count; k++) sum += height_grid_sample(&terrain, xs[k], zs[k]);
    double t = seconds_since(start);
    printf("height_queries_random: %.1f Mqueries/s\n", (double)count * rounds / t / 1e6);

    // A lap of a winding path, 0.25 ft apart (a bike at 64 ft/s asks about
    // every 0.5 ft per wheel).
    for (int k = 0; k < count; k++) {
        float a = k * 0.25f / (0.4f * w) ;
        xs[k] = w * 0.5f + 0.4f * w * cosf(a) + 10.0f * sinf(a * 17.0f);
        zs[k] = w * 0.5f + 0.4f * w * sinf(a) + 10.0f * cosf(a * 13.0f);
    }
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (int k = 0; k < count; k++) sum += height_grid_sample(&terrain, xs[k], zs[k]);
    t = seconds_since(start);
    printf("height_queries_path: %.1f Mqueries/s\n", (double)count * rounds / t / 1e6);

    float n[3];
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (int k = 0; k < count; k++) {
            terrain_normal_at(&terrain, xs[k], zs[k], n);
            sum += n[0];
        }
    t = seconds_since(start);
    printf("normal_queries_path: %.1f Mqueries/s\n", (double)count * rounds / t / 1e6);
    if (sum == 12345.678f) printf("\n");   // keeps the work
    free_terrain(&terrain);
    return 0;
}
