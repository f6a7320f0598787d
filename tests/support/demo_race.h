// Races on the sample track that record or play demos: each case starts
// with no demo named, none recorded or played, learning off and the track
// loaded afresh at the next start (no ruts of an earlier race), and ends
// with the recording closed and the played demo closed.
#pragma once
#include "race/demo_files.h"
#include "tests/support/sample_race.h"

struct DemoRaceTest : SampleRaceTest {
    void SetUp() override {
        SampleRaceTest::SetUp();
        demo_argument = nullptr;
        demo_name[0] = 0;
        demo_backup_count = 0;
        accurate_skip = 0;
        learn_lines = 0;
        force_track_reload = 1;
    }
    void TearDown() override {
        stop_demo_recording();
        close_played_demo();
        demo_argument = nullptr;
        learn_lines = 0;
    }
};
