// Track load time for terrain levels 8, 9 and 10.  Each track is written at
// run time into a scratch data folder: the terrain made in memory and saved
// with the terrain writer (heights as a 16-bit PNG, shading, tile map), a
// texture list, and the object files of the small test track.  Then
// load_track is timed over several loads, and the level-of-detail pass it
// runs once per load on its own.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/file_system.h"
#include "platform/clock.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fixture.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/track_loader.h"

static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

static void remove_tree(const std::string& path) {
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

static bool write_bench_track(const std::string& root, int level) {
    Terrain* t = current_terrain;
    if (!make_terrain(t, level, 2.0f, 0.0f)) return false;
    int s = t->grid_size;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            float x = (float)i / (s - 1) - 0.5f, z = (float)j / (s - 1) - 0.5f;
            t->heights[j * s + i] = 60.0f * (x * x + z * z) + (float)((i * 7 + j * 13) % 16) * 0.05f;
        }
    std::string folder = "@bench" + std::to_string(level);
    int ok = save_terrain_to(t, folder.c_str());
    free_terrain(t);
    if (!ok) return false;
    std::string path = root + "bench" + std::to_string(level) + "/";
    bool written = write_fixture_file(path + "texturelist", "fixture/dirt.png\n");
    for (auto& f : track_fixture::object_files()) written &= write_fixture_file(path + f.first, f.second);
    return written;
}

int main() {
    std::string base = "/tmp/dv-bench-track-" + std::to_string(getpid()) + "/";
    remove_tree(base);
    setenv("XDG_DATA_HOME", (base + "xdg").c_str(), 1);
    setenv("DV_HOME", (base + "game").c_str(), 1);
    make_fixture_folders(base + "game/");
    reset_file_system_for_tests();
    std::string root = base + "xdg/Dirtvale/";
    for (auto& f : track_fixture::shape_files()) write_fixture_file(base + "game/" + f.first, f.second);

    int status = 0;
    for (int level = 8; level <= 10; level++) {
        if (!write_bench_track(root, level)) {
            fprintf(stderr, "could not write the level %d track\n", level);
            status = 1;
            continue;
        }
        std::string folder = "bench" + std::to_string(level);
        const int loads = level < 10 ? 8 : 4;
        double total = 0, lod_total = 0;
        int done = 0;
        for (int k = 0; k < loads; k++) {
            track_folder = folder.c_str();
            int64_t start = velk_time_us();
            int ok = load_track();
            int64_t end = velk_time_us();
            if (!ok) {
                fprintf(stderr, "load of the level %d track failed\n", level);
                status = 1;
                break;
            }
            total += (double)(end - start);
            done++;
            // The share of the load spent on the level-of-detail radii: one
            // more whole pass over the loaded heights.
            raise_terrain_version(current_terrain);
            int64_t lod_start = velk_time_us();
            update_lod_radii(current_terrain, LOD_UNLIMITED_BUDGET);
            lod_total += (double)(velk_time_us() - lod_start);
            free_track();
        }
        if (done) {
            double ms = total / done / 1000.0;
            printf("track_load_level%d: %.2f ms\n", level, ms);
            int side = (1 << (level + 1)) + 1;
            printf("track_load_level%d_rate: %.2f Msamples/s\n", level, (double)side * side / (ms * 1000.0));
            printf("track_load_level%d_lod_pass: %.2f ms\n", level, lod_total / done / 1000.0);
        }
    }
    track_folder = nullptr;
    remove_tree(base);
    return status;
}
