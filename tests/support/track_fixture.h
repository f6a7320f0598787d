// Small track folders made at run time, byte for byte the same every time:
// the terrain files of a chosen level (raw heights in terrain.hf, so no
// image coder is involved) and, when asked, a set of object files.  Used by
// the track tests and the track loading benchmark; the files are written
// with write_fixture_file.
#pragma once
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_fixtures.h"

namespace track_fixture {

// terrain.hf with raw samples: a bowl with ripples, in integer arithmetic.
inline std::string terrain_hf(int level, float cell_size = 2.0f) {
    int cells = 1 << (level + 1), s = cells + 1;
    char header[128];
    snprintf(header, sizeof header, "%d %f %f %f\n:", level, cell_size, 0.0, 40.0);
    std::string bytes = header;
    bytes.reserve(bytes.size() + (size_t)s * s * 2);
    long long r2 = 2LL * cells * cells;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            long long di = 2 * i - cells, dj = 2 * j - cells;
            long long v = (di * di + dj * dj) * 40000 / (2 * r2) + ((i * 7 + j * 13) % 64) * 64;
            if (v > 65535) v = 65535;
            bytes += (char)(v & 255);
            bytes += (char)(v >> 8);
        }
    return bytes;
}

// The terrain files of one level: terrain.hf, shading.ppm, tilemap, texturelist.
inline std::vector<std::pair<std::string, std::string>> terrain_files(int level) {
    int s = (1 << (level + 1)) + 1, tiles = 1 << level;
    char header[64];
    snprintf(header, sizeof header, "P6\n%d %d\n255\n", s, s);
    std::string shading = header;
    shading.append((size_t)s * s * 3, (char)160);
    std::string tilemap((size_t)tiles * tiles, 0);
    for (size_t k = 0; k < tilemap.size(); k++) tilemap[k] = (char)((k / 7) % 2);
    return {{"terrain.hf", terrain_hf(level)},
            {"shading.ppm", shading},
            {"tilemap", tilemap},
            {"texturelist", "fixture/dirt.png\n0.8 4 12 fixture/grass.png\n"}};
}

// The object files of the small test track (positions fit a level-7
// terrain of 512 ft).
inline std::vector<std::pair<std::string, std::string>> object_files() {
    return {
        {"lighting",
         "sun_vector [ 1 2 0.5 ]\n"
         "ambient [ 0.4 0.4 0.45 ]\n"
         "\n"
         "fog [ 0.7 0.75 0.8 ] 0.001\n"
         "far_plane 3000\n"
         "flare_element [ 0 0 ] [ 1 0.9 0.8 ] 2 @fixture/flare.png\n"
         "flare_vector [ 1 2 0.5 ]\n"},
        {"timing_gates",
         "startinggate:\n"
         "[100.000000 0.000000 60.000000] 0.000000\n"
         "[104.000000 0.000000 60.000000] 0.000000\n"
         "checkpoints:\n"
         "6.000000 [128.000000 0.000000 100.000000] [0.000000 0.000000 1.000000]\n"
         "6.000000 [200.000000 0.000000 128.000000] [1.000000 0.000000 0.000000]\n"
         "6.000000 [128.000000 0.000000 200.000000] [0.000000 0.000000 -1.000000]\n"
         "firstlap:\n"
         "0 1 100002 \n"
         "normallap:\n"
         "0 1 2 \n"},
        {"statues",
         "[150.000000 0.000000 150.000000] 0.500000 @fixture/cone.zm @fixture/cone.png "
         "@fixture/cone.shp\n"
         "[160.000000 1.000000 150.000000] 4.000000 @fixture/cone.zm null @fixture/cone.shp\n"
         "[300.000000 0.000000 300.000000] 0.000000 @fixture/rock.zm @fixture/rock.png null\n"},
        {"billboards",
         "[120.000000 2.000000 80.000000] 3.000000 4.000000 @fixture/tree.png\n"
         "[140.000000 2.000000 80.000000] 3.000000 4.000000 #ff8000#@fixture/tree.png\n"},
        {"flaggers",
         "[110 0 70] [110 5 70] 4 6 1.5 @fixture/fa.png @fixture/fb.png @fixture/fc.png "
         "@fixture/fd.png @fixture/fe.png\n"
         "[130 0 90] 4 6 @fixture/l1.png @fixture/l2.png @fixture/l3.png @fixture/l4.png\n"
         "[140 0 100] 4 6 0 1 -1 -1 @fixture/c1.png @fixture/c2.png\n"},
        {"cameras",
         "fov 70\n"
         "addcamera 100 10 100\n"
         "gate 0 1\n"
         "addcamera 300 12 300\n"},
    };
}

// The shape files the object files name, relative to a data root.
inline std::vector<std::pair<std::string, std::string>> shape_files() {
    return {{"fixture/cone.shp", "1\n0 0.5 0 0.5 1 5000 50\n"},
            {"startgate.shp", "1\n0 1 0 1 1 5000 50\n"}};
}

// Writes a track folder (path ends in '/'); objects adds the object files.
inline bool write_track(const std::string& folder, int level, bool objects) {
    bool ok = true;
    for (auto& f : terrain_files(level)) ok &= write_fixture_file(folder + f.first, f.second);
    if (objects)
        for (auto& f : object_files()) ok &= write_fixture_file(folder + f.first, f.second);
    return ok;
}

}  // namespace track_fixture
