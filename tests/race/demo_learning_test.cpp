// Racing lines learned from a demo, headless: the pace rider races seven
// robots on the sample track with learning on and the race is recorded;
// played on a copy of the track that has no lines, every demo rider teaches
// the store, the pace rider's lines come out as he taught them live, and
// eight robots then race those lines to the finish.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <array>
#include <filesystem>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "race/demo_files.h"
#include "race/line_files.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/pace_rider.h"
#include "tests/support/demo_race.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/track_loader.h"

namespace {

// A lap's last segment is learned at the first counted gate of the next lap,
// so the robots race one lap fewer than the race that teaches them.  The
// sanitizers run a field about three times slower: that build teaches one
// lap, which leaves the robots without a whole lap of lines to plan on, and
// races no robots on them.
#if defined(__SANITIZE_ADDRESS__)
const int LAPS = 1;
const bool ROBOTS_RACE = false;
#else
const int LAPS = 2;
const bool ROBOTS_RACE = true;
#endif
const int FIELD = 8;
const int MAX_TICKS = 128 * 600;
const std::string USER = DV_TEST_TMP_DIR "user/";
const std::string DEMO = USER + "Dirtvale/demos/default.dvdemo";

struct Learned {
    int segment;
    int rider;                      // -1 when no rider's line points match
    std::vector<LinePoint> points;
};

// Lines the store took since the last call, each put down to the rider
// whose recorded line points (every 32 ticks) it is made of.
struct LearningWatch {
    int serial = 0;
    std::vector<std::set<std::array<float, 3>>> seen{(size_t)FIELD};
    std::vector<Learned> learned;
    // The newest point of every recording (a point is added every 32 ticks).
    void note_points() {
        for (int i = 0; i < FIELD; i++) {
            const BikeInstance* b = riders[i];
            for (int r = 0; r < 2 && b; r++)
                if (b->recordings[r].count > 0) {
                    const LinePoint& p = ((const LinePoint*)b->recordings[r].data)[b->recordings[r].count - 1];
                    seen[i].insert({p.x, p.y, p.z});
                }
        }
    }
    void collect() {
        if (line_serial == serial) return;
        for (int g = 0; g < line_store_segments; g++)
            for (int s = 0; s < LINE_SLOTS_PER_SEGMENT; s++) {
                const LineSlot& l = line_segment(g)[s];
                if (l.id <= serial || !l.count) continue;
                Learned one{g, -1, std::vector<LinePoint>(l.points, l.points + l.count)};
                for (int i = 0; i < FIELD && one.rider < 0; i++)
                    if (seen[i].count({l.points[0].x, l.points[0].y, l.points[0].z})) one.rider = i;
                learned.push_back(one);
            }
        serial = line_serial;
    }
};

struct DemoLearning : DemoRaceTest {
    void SetUp() override {
        DemoRaceTest::SetUp();
        learn_lines = 1;
    }
    void TearDown() override {
        DemoRaceTest::TearDown();
        track_count = 1;
        track_option.selected = 0;
    }
};

// The sample track in the user's folder as "bare", without its lines files.
void copy_track_without_lines() {
    namespace fs = std::filesystem;
    const fs::path from = std::string(DV_TEST_DATA_DIR) + "sample", to = USER + "Dirtvale/bare";
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file() && e.path().filename().string().rfind("lines_", 0) != 0)
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace

TEST_F(DemoLearning, ADemoTeachesTheLinesItsRidersRode) {
    // The race, recorded, the pace rider learning live.
    std::vector<int> kinds(FIELD, LINEUP_ROBOT);
    kinds[0] = LINEUP_HUMAN;
    std::vector<int> l = line_up(kinds);
    dab_held = 0;
    previous_sit_dab_input = 0;
    start_race(l.data(), 0, 1, 0, LAPS, 2);
    BikeInstance* bike = riders[0];
    ASSERT_NE(bike, nullptr);
    PaceRider pace;
    ASSERT_TRUE(pace_rider_init(&pace, bike, LAPS));
    LearningWatch live;
    live.serial = line_serial;
    ControlInputs in;
    int end = -1;
    while (race_tick < MAX_TICKS && (end < 0 || race_tick < end + 64)) {
        pace_rider_controls(&pace, bike, &in);
        apply_controls(bike, in);
        step_race();
        pace_rider_reset_if_stuck(&pace, bike);
        live.note_points();
        live.collect();
        if (results_final && end < 0) end = race_tick;
    }
    ASSERT_GE(end, 0) << "the race did not end";
    stop_demo_recording();
    int live_pace = 0;
    for (const Learned& x : live.learned) live_pace += x.rider == 0;
    EXPECT_EQ(live_pace, (int)live.learned.size()) << "only the pace rider learns live";
    ASSERT_GT(live_pace, 0);

    // Played on the track without lines, learning on.
    copy_track_without_lines();
    std::string demo = read_fixture_file(DEMO);
    const size_t line2 = demo.find('\n') + 1;
    demo.replace(line2, demo.find('\n', line2) - line2, "bare");
    write_fixture_file(DEMO, demo);
    static char sample[] = "sample", bare[] = "bare";
    static char* folders[] = {sample, bare, nullptr};
    track_folders = folders;
    track_count = 2;
    std::vector<int> none = line_up({});
    start_race(none.data(), 1, 0, 0, LAPS, 2);
    ASSERT_STREQ(track_folder, "bare");
    ASSERT_EQ(demo_rider_count, FIELD);
    int stored = 0;
    for (int g = 0; g < line_store_segments; g++)
        for (int s = 0; s < LINE_SLOTS_PER_SEGMENT; s++) stored += line_segment(g)[s].count > 0;
    ASSERT_EQ(stored, 0) << "the copy has no lines";
    LearningWatch played;
    while (!results_final && race_tick < MAX_TICKS) {
        step_race();
        played.note_points();
        played.collect();
    }
    ASSERT_TRUE(results_final);
    std::vector<int> per_rider(FIELD, 0);
    for (const Learned& x : played.learned)
        if (x.rider >= 0) per_rider[x.rider]++;
    for (int i = 0; i < FIELD; i++) EXPECT_GT(per_rider[i], 0) << "demo rider " << i << " taught nothing";

    // The pace rider's lines: the points one tick of
    // travel apart at most (the replay poses a rider at the start of the
    // tick the live rider recorded at its end), speeds within 2 ft/s (the
    // replay's speed is the mean over the 4 ticks between samples).
    const double q = current_terrain->world_size / 16777216.0;
    std::map<int, const Learned*> from_demo;
    for (const Learned& x : played.learned)
        if (x.rider == 0 && !from_demo.count(x.segment)) from_demo[x.segment] = &x;
    std::map<int, const Learned*> from_race;
    for (const Learned& x : live.learned)
        if (!from_race.count(x.segment)) from_race[x.segment] = &x;
    // Every segment he taught live; the demo may teach more, since a run
    // the live rider spoiled (a bump from a robot, a crash) is not marked
    // in the demo.
    ASSERT_GE(from_demo.size(), from_race.size());
    int points = 0, airborne_same = 0;
    double worst_position = 0, worst_lean = 0, worst_speed = 0;
    for (const auto& [segment, race] : from_race) {
        ASSERT_TRUE(from_demo.count(segment)) << "segment " << segment;
        const Learned* replay = from_demo[segment];
        // A crossing the replay sees a tick later can move the point at
        // a 32-tick mark from one segment's line to the next's.
        const std::vector<LinePoint>& ra = race->points;
        const std::vector<LinePoint>& rb = replay->points;
        const int diff = (int)rb.size() - (int)ra.size();
        ASSERT_LE(abs(diff), 1) << "segment " << segment;
        auto dist0 = [](const LinePoint& a, const LinePoint& b) { return fabs(a.x - b.x) + fabs(a.z - b.z); };
        int ia = 0, ib = 0;
        if (diff == 1 && dist0(ra[0], rb[1]) < dist0(ra[0], rb[0])) ib = 1;
        if (diff == -1 && dist0(ra[1], rb[0]) < dist0(ra[0], rb[0])) ia = 1;
        for (; ia < (int)ra.size() && ib < (int)rb.size(); ia++, ib++) {
            const LinePoint &a = ra[ia], &b = rb[ib];
            const double travel = fabs(a.speed) * tick_dt;
            const double d = std::max({fabs(a.x - b.x), fabs(a.y - b.y), fabs(a.z - b.z)});
            worst_position = std::max(worst_position, d - travel);
            worst_lean = std::max(worst_lean, (double)fabs(a.lean - b.lean));
            worst_speed = std::max(worst_speed, (double)fabs(fabs(a.speed) - fabs(b.speed)));
            airborne_same += (a.speed < 0) == (b.speed < 0);
            points++;
        }
    }
    printf("learning from the demo: pace rider resets %d, %zu lines, by rider", pace.resets, played.learned.size());
    for (int n : per_rider) printf(" %d", n);
    printf("; pace rider %zu segments live, %zu from the demo, %d points: position beyond a tick of travel %.4f ft, lean %.4f rad, "
           "speed %.2f ft/s, airborne the same %d\n",
           from_race.size(), from_demo.size(), points, worst_position, worst_lean, worst_speed, airborne_same);
    EXPECT_LE(worst_position, 2 * q + 0.001);
    EXPECT_LE(worst_lean, 0.03);
    EXPECT_LE(worst_speed, 2.0);
    EXPECT_GE(airborne_same * 100, 95 * points);

    // Eight robots race the lines the demo taught (saved for "bare" at
    // this start) and all finish.
    if (!ROBOTS_RACE) return;
    track_option.selected = 1;
    std::vector<int> robots = line_up(std::vector<int>(FIELD, LINEUP_ROBOT));
    start_race(robots.data(), 0, 0, 0, LAPS - 1, 2);
    ASSERT_STREQ(track_folder, "bare");
    EXPECT_TRUE(fixture_exists(USER + "Dirtvale/bare/lines_expert"));
    while (!results_final && race_tick < MAX_TICKS) step_race();
    int finished = 0;
    for (int i = 0; i < FIELD; i++) finished += riders[i] && riders[i]->finished;
    printf("robots on the demo's lines: %d of %d finished at %.1f s\n", finished, FIELD,
           (race_tick - race_start_tick) * tick_dt);
    EXPECT_EQ(finished, FIELD);
}
