// Races on the generated sample track, headless: the data roots set (the
// generated game data, a fresh user folder), the physics world open, the
// track list pointed at "sample".  Header only: it reads the test
// program's DV_TEST_DATA_DIR.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "physics/bike_controls.h"
#include "physics/physics_world.h"
#include "physics/bike_setup_options.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "tests/support/file_fixtures.h"
#include "track/art_services.h"

// False when the generated data has no sample track.
inline bool sample_track_present() {
    std::string path = std::string(DV_TEST_DATA_DIR) + "sample/terrain.hf";
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// The roots (the user folder emptied first), the world, the track list.
inline void open_sample_race(const std::string& user_folder) {
    remove_fixture_tree(user_folder);
    setenv("XDG_DATA_HOME", user_folder.c_str(), 1);
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    reset_file_system_for_tests();
    set_art_services(nullptr);    // headless: no textures or models
    static char sample[] = "sample";
    static char* folders[] = {sample, nullptr};
    track_folders = folders;
    track_count = 1;
    track_option.selected = 0;
    // The test riders' controls steer in the bike's own sense.
    reverse_steering_option.selected = 0;
    init_physics_world();
}

// 160 line-up kinds: the given ones in slots 0, 1, ..., the rest empty.
inline std::vector<int> line_up(const std::vector<int>& kinds) {
    std::vector<int> out(MAX_RIDERS, LINEUP_EMPTY);
    for (size_t i = 0; i < kinds.size() && i < out.size(); i++) out[i] = kinds[i];
    return out;
}

// A test on the sample track: skipped without it; the roots and the world
// opened for each case, the race clock at 0.
struct SampleRaceTest : ::testing::Test {
    void SetUp() override {
        if (!sample_track_present()) GTEST_SKIP() << "no sample track in the data folder";
        open_sample_race(DV_TEST_TMP_DIR "user");
        race_tick = 0;
    }
    // A lap race of `laps` (or a timed one) for the kinds in slots 0, 1, ...
    static void start(const std::vector<int>& kinds, int limit = 0, int laps = 3) {
        std::vector<int> l = line_up(kinds);
        dab_held = 0;       // a fresh player: the sticky sit/dab toggle released
        previous_sit_dab_input = 0;
        start_race(l.data(), 0, 0, limit, laps, 2);
    }
};
