// Throughput of the digest (track and archive checks) and of the random
// number generator (roost particles draw thousands per tick).
#include "engine/digest.h"
#include "engine/random.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::vector<uint8_t> data(64 << 20);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 31 + (i >> 9));
    uint8_t digest[DIGEST_BYTES];
    auto start = std::chrono::steady_clock::now();
    digest_bytes(data.data(), data.size(), digest);
    double t = seconds_since(start);
    printf("digest_rate: %.1f MB/s\n", double(data.size()) / (1 << 20) / t);

    seed_random(1);
    const int draws = 50000000;
    uint32_t sum = digest[0];
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < draws; i++) sum += next_random();
    t = seconds_since(start);
    printf("random_rate: %.1f Mdraws/s\n", draws / t / 1e6);
    // Keeps the loop from being optimised away.
    if (sum == 42) printf("checksum: %u\n", sum);
    return 0;
}
