// Demo files of versions 4 and 5, which the game plays but no longer
// writes: the header ("DVnn riders time_limit laps start_tick", the track,
// two lines per rider) and then, for every tick from 0 on, one fixed record
// per rider (26 bytes in version 4, 39 in version 5).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct OldDemoRider {
    std::string fields;     // "bike|body|bike skin|wheel skin|head"
    std::string number;
};

// records[tick][rider]: the 39-byte Snapshots; version 4 writes each one's
// format-4 form.  cut takes that many bytes off the end of the file.
std::string old_demo_bytes(int version, const std::string& track, const std::vector<OldDemoRider>& riders,
                           const std::vector<std::vector<std::vector<uint8_t>>>& records, int limit = 0,
                           int laps = 3, int start_tick = 1792, size_t cut = 0);

// The 26-byte format-4 record of a 39-byte Snapshot: bytes 0-19, the rider's
// place along the slide axis, bytes 34-38.
std::vector<uint8_t> format4_record(const std::vector<uint8_t>& snapshot, uint8_t slide = 128);
