// A robot race on the sample track recorded into a demo and played back,
// headless: recording leaves the race as it was, the replay follows the
// race pose for pose and ends in the same results, seeking back and forth
// lands where straight playback is, and live robots race the demo's riders.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "physics/roost.h"
#include "race/demo_files.h"
#include "race/history.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/course_follower.h"
#include "tests/support/demo_race.h"
#include "track/terrain.h"

namespace {

const int ROBOTS = 8;
#if defined(__SANITIZE_ADDRESS__)
const int LAPS = 1;         // the sanitizers run a field about three times slower
#else
const int LAPS = 2;
#endif
const int MAX_TICKS = 128 * 600;
const int ROLL_OUT = 64;    // ticks recorded after the results, so the last crossings are in the demo
const std::string USER = DV_TEST_TMP_DIR "user/";
const std::string DEMO = USER + "Dirtvale/demos/default.dvdemo";

struct Pose {
    double p[3], q[4];
    bool operator==(const Pose& o) const {
        for (int i = 0; i < 3; i++)
            if (p[i] != o.p[i]) return false;
        for (int i = 0; i < 4; i++)
            if (q[i] != o.q[i]) return false;
        return true;
    }
};
using Field = std::vector<Pose>;
using Standing = std::vector<std::pair<int, int>>;   // slot, gates passed, in standings order

Field poses_of(int first, int count) {
    Field out(count);
    for (int i = 0; i < count; i++) {
        const BikeInstance* b = riders[first + i];
        if (!b) continue;
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        const dReal* q = dBodyGetQuaternion(b->bodies[BODY_FRAME]);
        for (int k = 0; k < 3; k++) out[i].p[k] = p[k];
        for (int k = 0; k < 4; k++) out[i].q[k] = q[k];
    }
    return out;
}

Standing standing_now() {
    Standing out;
    for (int e = 0; e < standings_count; e++) out.push_back({standings[e].slot, standings[e].gates_passed});
    return out;
}

int laps_sum(int first, int count) {
    int n = 0;
    for (int i = 0; i < count; i++) n += riders[first + i] ? laps_completed(riders[first + i]) : 0;
    return n;
}

struct ResultRow {
    std::string number;
    double total;
};

// The rider rows of a results file: number and total seconds.
std::vector<ResultRow> result_rows(const std::string& text) {
    std::vector<ResultRow> rows;
    std::stringstream in(text);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line) && line.size() > 2) {
        std::stringstream row(line);
        std::vector<std::string> f;
        for (std::string x; std::getline(row, x, '|');) f.push_back(x);
        if (f.size() < 4) break;
        int m = 0;
        double s = 0;
        sscanf(f[3].c_str(), " %d:%lf", &m, &s);
        f[0].erase(0, f[0].find_first_not_of(' '));
        f[0].erase(f[0].find_last_not_of(' ') + 1);
        rows.push_back({f[0], m * 60 + s});
    }
    return rows;
}

// The race, recorded once for every case of the program.
struct RecordedRace {
    bool made = false;
    std::string demo;
    std::vector<Field> live;                // by race tick: the pose after the step that brought the clock there
    std::map<int, Standing> after_laps;     // clock right after each lap-closing crossing
    std::vector<ResultRow> results;
    int end_tick = 0;
};
RecordedRace recorded;

struct DemoReplay : DemoRaceTest {
    static void start_robots(int record, int use_demo, int laps = LAPS) {
        std::vector<int> l = line_up(std::vector<int>(ROBOTS, LINEUP_ROBOT));
        force_track_reload = 1;
        race_tick = 0;
        start_race(l.data(), use_demo, record, 0, laps, 2);
    }
    static void play() {
        std::vector<int> l = line_up({});
        force_track_reload = 1;
        start_race(l.data(), 1, 0, 0, LAPS, 2);
    }
    // Records the robot race once; every case writes the demo back into
    // its fresh user folder.
    static void ensure_recorded() {
        if (!recorded.made) {
            recorded.made = true;
            start_robots(1, 0);
            ASSERT_NE(demo_writer, nullptr);
            recorded.live.push_back(poses_of(0, ROBOTS));
            int laps = 0, end = -1;
            while (race_tick < MAX_TICKS && (end < 0 || race_tick < end + ROLL_OUT)) {
                step_race();
                recorded.live.push_back(poses_of(0, ROBOTS));
                const int now = laps_sum(0, ROBOTS);
                if (now != laps) recorded.after_laps[race_tick] = standing_now();
                laps = now;
                if (results_final && end < 0) end = race_tick;
            }
            ASSERT_GE(end, 0) << "the recorded race did not end";
            recorded.end_tick = end;
            recorded.results = result_rows(read_fixture_file(USER + "Dirtvale/results.txt"));
            stop_demo_recording();
            recorded.demo = read_fixture_file(DEMO);
            printf("recorded race: %d laps, results at tick %d, %zu lap crossings, demo %zu bytes\n", LAPS, end,
                   recorded.after_laps.size(), recorded.demo.size());
        }
        write_fixture_file(DEMO, recorded.demo);
    }
};

// 1 when the lowest point of the bike's rear tyre lies on the ground (where
// posing puts a bike that would reach into it).
bool rear_tyre_on_ground(const BikeInstance* b) {
    dVector3 down;
    dBodyVectorToWorld(b->bodies[BODY_FRAME], 0, -b->rear_contact.tyre_radius, 0, down);
    const dReal* w = dBodyGetPosition(b->bodies[BODY_REAR_WHEEL]);
    const float h = height_grid_sample(current_terrain, (float)(w[0] + down[0]), (float)(w[2] + down[2]));
    return fabs(h - (w[1] + down[1])) < 1e-3;
}

double quantum() { return current_terrain->world_size / 16777216.0; }

// Sign-aligned largest component difference of two quaternions.
double quaternion_gap(const double a[4], const double b[4]) {
    double dot = 0, gap = 0;
    for (int i = 0; i < 4; i++) dot += a[i] * b[i];
    const double s = dot < 0 ? -1 : 1;
    for (int i = 0; i < 4; i++) gap = std::max(gap, fabs(a[i] - s * b[i]));
    return gap;
}

}  // namespace

TEST_F(DemoReplay, RecordingDoesNotChangeTheRace) {
    std::vector<uint64_t> digests[2];
    for (int record : {0, 1}) {
        start_robots(record, 0);
        EXPECT_EQ(demo_writer != nullptr, record == 1);
        while (race_tick < race_start_tick + 128 * 30) {
            step_race();
            if (race_tick % 64 == 0) digests[record].push_back(field_digest(riders, MAX_RIDERS));
        }
        stop_demo_recording();
    }
    EXPECT_EQ(digests[0], digests[1]);
}

TEST_F(DemoReplay, TheReplayFollowsTheRaceAndEndsInItsResults) {
    ensure_recorded();
    play();
    ASSERT_EQ(demo_rider_count, ROBOTS);
    EXPECT_EQ(race_tick, 0);
    const double q = quantum();
    double worst_sample = 0, worst_between = 0, worst_turn = 0;
    int standings_checked = 0, lifted = 0, checked = 0, above = 0;
    double worst_above = 0;
    while (race_tick < (int)recorded.live.size() && !results_final) {
        step_race();
        // The replay at clock R shows the live pose of clock R - 1.
        const Field now = poses_of(0, ROBOTS);
        const Field& live = recorded.live[race_tick - 1];
        for (int i = 0; i < ROBOTS; i++) {
            double gap = 0;
            for (int k = 0; k < 3; k++) gap = std::max(gap, fabs(now[i].p[k] - live[i].p[k]));
            // Posing lifts a bike whose rear tyre would reach into the
            // ground (the live tyre sinks into its soft contact, and the
            // live riders' ruts are not in the replay's ground): then only
            // the height may differ, upwards.
            if (gap > 2 * q && rear_tyre_on_ground(riders[i])) {
                lifted++;
                gap = std::max(fabs(now[i].p[0] - live[i].p[0]), fabs(now[i].p[2] - live[i].p[2]));
                if (now[i].p[1] < live[i].p[1] - 2 * q) gap = 1e9;
            }
            checked++;
            if ((race_tick - 1) % DEMO_SAMPLE_TICKS == 0) {
                worst_sample = std::max(worst_sample, gap);
                worst_turn = std::max(worst_turn, quaternion_gap(now[i].q, live[i].q));
            } else {
                // The straight chord between two samples passes above the
                // dip of a landing: there only, the replay may be higher.
                const double flat = std::max(fabs(now[i].p[0] - live[i].p[0]), fabs(now[i].p[2] - live[i].p[2]));
                const double dy = now[i].p[1] - live[i].p[1];
                worst_between = std::max(worst_between, std::max(flat, -dy));
                if (dy > 0.05) {
                    above++;
                    worst_above = std::max(worst_above, dy);
                }
            }
        }
        auto lap = recorded.after_laps.find(race_tick - 1);
        if (lap != recorded.after_laps.end()) {
            EXPECT_EQ(standing_now(), lap->second) << "after the lap crossing at clock " << lap->first;
            standings_checked++;
        }
    }
    printf("replay: worst %.2f quanta at samples, %.4f ft between (%d poses above by up to %.3f ft), quaternion "
           "%.2g; %d of %d poses lifted; results at %d\n",
           worst_sample / q, worst_between, above, worst_above, worst_turn, lifted, checked, race_tick);
    EXPECT_LT(lifted, checked / 100);
    EXPECT_LT(above, checked / 1000);
    EXPECT_LT(worst_above, 0.25);
    EXPECT_LE(worst_sample, 2 * q);
    EXPECT_LE(worst_turn, 1e-4);
    EXPECT_LE(worst_between, 0.05);
    EXPECT_EQ(standings_checked, (int)recorded.after_laps.size());
    ASSERT_TRUE(results_final);

    // The same riders, each total within 2 ticks, in the same order but
    // where two totals lie within 2 ticks.
    const double close = 2 * tick_dt + 0.0015;
    std::vector<ResultRow> replay = result_rows(read_fixture_file(USER + "Dirtvale/results.txt"));
    ASSERT_EQ(replay.size(), recorded.results.size());
    ASSERT_EQ(replay.size(), (size_t)ROBOTS);
    for (const ResultRow& r : recorded.results) {
        auto at = std::find_if(replay.begin(), replay.end(), [&](const ResultRow& x) { return x.number == r.number; });
        ASSERT_NE(at, replay.end()) << r.number;
        EXPECT_NEAR(at->total, r.total, close) << r.number;
    }
    for (size_t i = 0; i < replay.size(); i++)
        if (replay[i].number != recorded.results[i].number) {
            EXPECT_NEAR(replay[i].total, recorded.results[i].total, 2 * close) << "place " << i + 1;
        }
}

TEST_F(DemoReplay, SeekingLandsWhereStraightPlaybackIs) {
    ensure_recorded();
    // Straight playback: the poses of every tick and the standings at each
    // lap-closing tick.
    play();
    std::vector<Field> straight(1, poses_of(0, ROBOTS));
    std::map<int, Standing> laps_at;
    int laps = 0, final_at = -1;
    while (race_tick < recorded.end_tick + ROLL_OUT && race_tick < MAX_TICKS) {
        step_race();
        straight.push_back(poses_of(0, ROBOTS));
        if (laps_sum(0, ROBOTS) != laps) laps_at[race_tick] = standing_now();
        laps = laps_sum(0, ROBOTS);
        if (results_final && final_at < 0) final_at = race_tick;
    }
    ASSERT_GT(final_at, 0);
    ASSERT_FALSE(laps_at.empty());
    const std::vector<ResultRow> straight_results = result_rows(read_fixture_file(USER + "Dirtvale/results.txt"));

    play();
    while (race_tick < 3000) step_race();
    seek_demo(-10);
    // t = 3000 - 1280 - 1; the walk stopped at the last chunk at or before
    // t - 64; one closing step.
    EXPECT_EQ(race_tick, 1720);
    int oldest = 1 << 30;
    for (int i = 0; i < HISTORY_SAMPLES; i++)
        if (history[0].ticks[i] >= 0) oldest = std::min(oldest, history[0].ticks[i]);
    EXPECT_LE(oldest, 1655);
    EXPECT_GT(oldest, 1655 - 2 * DEMO_CHUNK_TICKS);
    for (int i = 0; i < ROBOTS; i++) {
        EXPECT_EQ(riders[i]->recordings[0].count + riders[i]->recordings[1].count, 0);
        EXPECT_EQ(riders[i]->recording_cancelled & 3, 3);
    }
    EXPECT_TRUE(poses_of(0, ROBOTS) == straight[race_tick]);

    roost_frequency = 37;
    const int before = race_tick;
    seek_demo(10);
    EXPECT_EQ(race_tick, before + 1280);
    EXPECT_EQ(roost_frequency, 37);
    EXPECT_TRUE(poses_of(0, ROBOTS) == straight[race_tick]);
    // On to the first lap-closing tick past the clock.
    auto lap = laps_at.upper_bound(race_tick);
    ASSERT_NE(lap, laps_at.end());
    while (race_tick < lap->first) step_race();
    EXPECT_TRUE(poses_of(0, ROBOTS) == straight[race_tick]);
    EXPECT_EQ(standing_now(), lap->second);

    // From the results back 10 s: the last laps are taken back and the
    // results are open again; played on, the same results.
    while (!results_final && race_tick < MAX_TICKS) step_race();
    ASSERT_TRUE(results_final);
    const int laps_at_end = laps_sum(0, ROBOTS);
    seek_demo(-10);
    EXPECT_FALSE(results_final);
    EXPECT_LT(laps_sum(0, ROBOTS), laps_at_end);
    EXPECT_TRUE(poses_of(0, ROBOTS) == straight[race_tick]);
    lap = laps_at.upper_bound(race_tick);
    ASSERT_NE(lap, laps_at.end());
    while (race_tick < lap->first) step_race();
    EXPECT_EQ(standing_now(), lap->second);
    while (!results_final && race_tick < MAX_TICKS) step_race();
    EXPECT_EQ(race_tick, final_at);
    std::vector<ResultRow> again = result_rows(read_fixture_file(USER + "Dirtvale/results.txt"));
    ASSERT_EQ(again.size(), straight_results.size());
    for (size_t i = 0; i < again.size(); i++) {
        EXPECT_EQ(again[i].number, straight_results[i].number);
        EXPECT_EQ(again[i].total, straight_results[i].total);
    }
}

TEST_F(DemoReplay, LiveRobotsRaceTheDemoRiders) {
    ensure_recorded();
    start_robots(0, 1);
    ASSERT_EQ(demo_rider_count, ROBOTS);
    for (int i = 0; i < ROBOTS; i++) {
        ASSERT_NE(riders[i], nullptr);
        EXPECT_EQ(rider_kinds[i], SLOT_ROBOT);
        EXPECT_EQ(demo_rider_slot[i], ROBOTS + i);
        EXPECT_EQ(rider_kinds[ROBOTS + i], SLOT_HISTORY);
    }
    const double q = quantum();
    double worst = 0;
    while (!results_final && race_tick < MAX_TICKS) {
        step_race();
        // Samples up to the last chunk written.
        const int last = (int)(recorded.live.size() - 1) / DEMO_CHUNK_TICKS * DEMO_CHUNK_TICKS;
        if ((race_tick - 1) % DEMO_SAMPLE_TICKS || race_tick - 1 > last) continue;
        const Field now = poses_of(ROBOTS, ROBOTS);
        const Field& live = recorded.live[race_tick - 1];
        for (int i = 0; i < ROBOTS; i++) {
            const bool lifted = rear_tyre_on_ground(riders[ROBOTS + i]);
            for (int k = 0; k < 3; k++)
                if (!(lifted && k == 1)) worst = std::max(worst, fabs(now[i].p[k] - live[i].p[k]));
        }
    }
    int finished = 0;
    for (int i = 0; i < ROBOTS; i++) finished += riders[i]->finished != 0;
    printf("race against the demo: %d of %d live robots finished by tick %d; demo riders within %.2f quanta\n",
           finished, ROBOTS, race_tick, worst / q);
    EXPECT_EQ(finished, ROBOTS);
    EXPECT_LE(worst, 2 * q);
}
