/*
 * Builds an old demo's bytes in memory, text header first, then the records tick after tick with
 * the riders in order; version 4 shortens each record on its way in.
 */
#include "tests/support/old_demos.h"

#include <stdio.h>

std::vector<uint8_t> format4_record(const std::vector<uint8_t>& snapshot, uint8_t slide) {
    // The snapshot must hold at least 39 bytes; 20 + 1 + 5 makes the 26.
    std::vector<uint8_t> out(snapshot.begin(), snapshot.begin() + 20);
    out.push_back(slide);
    out.insert(out.end(), snapshot.begin() + 34, snapshot.begin() + 39);
    return out;
}

std::string old_demo_bytes(int version, const std::string& track, const std::vector<OldDemoRider>& riders,
                           const std::vector<std::vector<std::vector<uint8_t>>>& records, int limit, int laps,
                           int start_tick, size_t cut) {
    char first[96];
    snprintf(first, sizeof first, "DV%02d %d %d %d %d\n", version, (int)riders.size(), limit, laps, start_tick);
    std::string out = first + track + "\n";
    for (const OldDemoRider& r : riders) out += r.fields + "\n" + r.number + "\n";
    for (const auto& tick : records)
        for (const auto& record : tick) {
            const std::vector<uint8_t> bytes = version == 4 ? format4_record(record) : record;
            out.append(bytes.begin(), bytes.end());
        }
    // A cut as long as the file or longer leaves nothing; unguarded, the unsigned subtraction
    // would wrap.
    out.resize(cut < out.size() ? out.size() - cut : 0);
    return out;
}
