// A whole race on the sample track, headless and tick by tick, from
// start_race to "@results.txt", with the pace rider as the player: the
// start, the arms, three laps, the results, the lines he teaches the store,
// and the same race twice.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "platform/log_options.h"
#include "race/line_files.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/pace_rider.h"
#include "tests/support/course_follower.h"
#include "tests/support/sample_race.h"
#include "tests/support/track_fixture.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

const int LAPS = 3;
const int MAX_TICKS = 128 * 600;
const std::string USER = DV_TEST_TMP_DIR "user/";
const std::string LOG = DV_TEST_TMP_DIR "race.log";

// The log goes where the test can read it: named before anything of the
// program logs its first line (which decides the log file).
__attribute__((constructor(101))) void name_the_log() {
    make_fixture_folders(DV_TEST_TMP_DIR "race.log");
    setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "race.log", 1);
}

struct RaceRun {
    std::vector<uint64_t> digests;      // every 128 ticks
    std::string results;                // Date masked
    int ticks = 0;
    int lowest_arm_tick = -1;           // when every arm was down
    bool started_clear = false;
};

std::string mask_date(std::string text) {
    size_t at = text.find("Date=");
    if (at == std::string::npos) return text;
    size_t end = text.find("\r\n", at);
    return text.replace(at, end - at, "Date=*");
}

struct EndToEnd : SampleRaceTest {
    // One race of LAPS laps with the pace rider in slot 0.
    RaceRun race(PaceRider* pace) {
        RaceRun run;
        start({LINEUP_HUMAN}, 0, LAPS);
        BikeInstance* bike = riders[0];
        EXPECT_NE(bike, nullptr);
        if (!bike) return run;
        run.started_clear = collide_bike_with_terrain(bike) == 0;
        dJointGroupEmpty(contact_group);
        EXPECT_TRUE(pace_rider_init(pace, bike, LAPS));
        ControlInputs in;
        for (int t = 0; t < MAX_TICKS && !results_final; t++) {
            pace_rider_controls(pace, bike, &in);
            apply_controls(bike, in);
            step_race();
            pace_rider_reset_if_stuck(pace, bike);
            if (race_tick % 128 == 0) run.digests.push_back(field_digest(riders, MAX_RIDERS));
            if (run.lowest_arm_tick < 0 && race_tick > race_start_tick) {
                bool down = true;
                for (int g = 0; g < start_gate_count; g++) down &= start_gates.arm[g] == 0;
                if (down) run.lowest_arm_tick = race_tick;
            }
        }
        run.ticks = race_tick;
        run.results = mask_date(read_fixture_file(USER + "Dirtvale/results.txt"));
        return run;
    }
};

// The rows of the results file: the line of each column split at " | ".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

double minutes_seconds(const std::string& field) {
    int m = 0, s = 0, ms = 0;
    sscanf(field.c_str(), "%d:%d.%d", &m, &s, &ms);
    return m * 60 + s + ms / 1000.0;
}

// Segments whose store holds a line beyond the shipped ones.
int segments_learned() {
    int n = 0;
    for (int g = 0; g < line_store_segments; g++) {
        const LineSlot* slots = line_segment(g);
        int shipped = g == 0 ? 10 : 5;
        bool learned = false;
        for (int i = shipped; i < LINE_SLOTS_PER_SEGMENT; i++) learned |= slots[i].count > 0;
        n += learned;
    }
    return n;
}

}  // namespace

TEST_F(EndToEnd, PaceRiderRacesToTheResults) {
    learn_lines = 1;
    PaceRider pace;
    RaceRun first = race(&pace);
    BikeInstance* bike = riders[0];
    ASSERT_NE(bike, nullptr);
    EXPECT_TRUE(first.started_clear);
    // The arms are down 1/8 s after the drop.
    EXPECT_EQ(first.lowest_arm_tick, race_start_tick + 17);
    ASSERT_EQ(results_final, 1) << "the race did not end in " << first.ticks << " ticks";
    EXPECT_GE(laps_completed(bike), LAPS);
    EXPECT_EQ(bike->finished, 1);

    // One row, its total the sum of the lap times (plus the penalty for any
    // gate he missed); the crossing dump holds the first lap's F times, then
    // L per line.
    std::vector<std::string> rows = lines_of(first.results);
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0].substr(0, 25), "Time=0.00|Laps=" + std::to_string(LAPS) + "|Track=sa");
    std::stringstream row(rows[2]);
    std::vector<std::string> fields;
    for (std::string f; std::getline(row, f, '|');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 6u);
    double total = minutes_seconds(fields[3].substr(1)), laps = 0;
    for (int k = 1; k <= laps_completed(bike); k++) laps += lap_time(bike, k);
    int missed = 0;
    std::string missed_at;
    for (int k = 0; k < bike->gates_passed; k++)
        if (gate_time_at(bike, k) == -1) missed++, missed_at += " " + std::to_string(k);
    // He rides the race clean: no reset, no gate missed.
    EXPECT_EQ(pace.resets, 0);
    EXPECT_EQ(missed, 0) << "crossings" << missed_at;
    EXPECT_EQ(std::stoi(fields[2]), LAPS);
    EXPECT_NEAR(total, laps, 0.0015);
    EXPECT_EQ(rows[3], "");
    EXPECT_EQ(std::stoi(rows[4]), bike->gates_passed);
    std::stringstream dump0(rows[5]);
    int n0 = 0;
    for (std::string v; dump0 >> v;) n0++;
    EXPECT_EQ(n0, first_lap_length);
    ASSERT_GE(rows.size(), 5u + LAPS);
    for (int lap = 1; lap < LAPS; lap++) {
        std::stringstream dump(rows[5 + lap]);
        int n = 0;
        for (std::string v; dump >> v;) n++;
        EXPECT_EQ(n, normal_lap_length) << "lap " << lap + 1;
    }
    printf("pace rider: %d resets, %d gates missed (crossings%s)\n", pace.resets, missed, missed_at.c_str());
    printf("race: %d ticks, %zu digests, last %016llx\n", first.ticks, first.digests.size(),
           (unsigned long long)first.digests.back());
    printf("%s", first.results.c_str());

    // Learning on: he taught the store lines in at least two thirds of the
    // segments; saved to the user's folder, they load back the same.
    int learned = segments_learned();
    printf("segments with learned lines: %d of %d\n", learned, line_store_segments);
    EXPECT_GE(3 * learned, 2 * line_store_segments);
    std::vector<LineSlot> before(line_store, line_store + line_store_segments * LINE_SLOTS_PER_SEGMENT);
    std::vector<std::vector<LinePoint>> before_points;
    for (const LineSlot& s : before) before_points.emplace_back(s.points, s.points + s.count);
    save_lines(lines_file_names[lines_file_index]);
    EXPECT_TRUE(fixture_exists(USER + "Dirtvale/sample/lines_expert"));
    EXPECT_FALSE(fixture_exists(std::string(DV_TEST_DATA_DIR) + "sample/lines_expert.tmp"));
    clear_line_store();
    load_lines(2);
    for (int g = 0; g < line_store_segments; g++) {
        int k = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            const LineSlot& b = before[g * LINE_SLOTS_PER_SEGMENT + i];
            if (!b.count) continue;
            const LineSlot& a = line_segment(g)[k++];
            ASSERT_EQ(a.count, b.count) << g << " " << i;
            EXPECT_EQ(a.time2, b.time2);
            const std::vector<LinePoint>& bp = before_points[g * LINE_SLOTS_PER_SEGMENT + i];
            for (int p = 0; p < a.count; p++) {
                EXPECT_NEAR(a.points[p].x, bp[p].x, 1e-3);
                EXPECT_NEAR(a.points[p].speed, bp[p].speed, 1e-3);
            }
        }
    }

    // The same race again from a fresh track load and the shipped lines:
    // the same positions every second and the same results.
    remove_fixture_tree(USER + "Dirtvale/sample/lines_expert");
    lines_file_index = -1;
    force_track_reload = 1;
    race_tick = 0;
    PaceRider again;
    RaceRun second = race(&again);
    EXPECT_EQ(second.digests, first.digests);
    for (size_t i = 0; i < first.digests.size() && i < second.digests.size(); i++)
        if (first.digests[i] != second.digests[i]) {
            printf("runs part at second %zu\n", i + 1);
            break;
        }
    EXPECT_EQ(second.results, first.results);
    learn_lines = 0;
}

TEST_F(EndToEnd, ACrashCancelsTheSegmentsRecording) {
    debug_level = 1;
    PaceRider pace;
    start({LINEUP_HUMAN}, 0, 3);
    BikeInstance* bike = riders[0];
    ASSERT_TRUE(pace_rider_init(&pace, bike, 3));
    const int crash_at = race_start_tick + 128 * 60;    // on the back half, where he keeps the line
    ControlInputs in;
    int crashed_in = -1;
    for (int t = 0; t < 128 * 240 && !results_final; t++) {
        pace_rider_controls(&pace, bike, &in);
        apply_controls(bike, in);
        step_race();
        pace_rider_reset_if_stuck(&pace, bike);
        if (race_tick == crash_at) {
            knock_rider_off(bike);      // thrown off in the middle of a segment
            crashed_in = bike->gates_passed;
        }
        if (crashed_in >= 0 && bike->gates_passed > crashed_in + 4) break;
    }
    debug_level = 0;
    velk_log("\023FLUSH");
    velk_log("crash ridden\n");     // written out with everything before it
    ASSERT_GE(crashed_in, 0);
    EXPECT_GT(bike->gates_passed, crashed_in + 1) << "he did not ride on after the crash";
    std::string log = read_fixture_file(LOG);
    EXPECT_NE(log.find(" canceled"), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}
