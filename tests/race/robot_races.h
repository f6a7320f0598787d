// Robot races on the sample track for the race tests: a field of robots
// started through start_race and stepped through step_race to its results,
// with what happened on the way counted per lap (crashes, rider contacts,
// recoveries, drags), the lap times, how far any robot crept before the
// drop, any restart after 40 s without progress, and riding on a fallen
// bike.  Header only, for the tests of tests/race.
#pragma once
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "physics/rider_slots.h"
#include "race/line_files.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/course_follower.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/sample_race.h"

namespace robot_races {

#if defined(__SANITIZE_ADDRESS__)
const bool SANITIZED = true;
#else
const bool SANITIZED = false;
#endif

enum { SKILL_NOVICE = 0, SKILL_AMATEUR = 1, SKILL_EXPERT = 2 };

// Counts of one lap of the field (lap k: while a robot rides its lap k + 1).
struct LapCounts {
    int crashes = 0;        // knock-outs begun
    int contacts = 0;       // rider-rider contacts begun (per rider)
    int recoveries = 0;     // recovery driving begun
    int drags = 0;          // dragged after 19 s without progress, before the finish
};

struct RobotRace {
    int robots = 0;
    int laps = 0;
    int ticks_after_drop = 0;
    bool controls_sound = true;
    bool bodies_sound = true;
    double moved_before_drop = 0;       // ft, the most any robot crept
    int restarts = 0;                   // horizons moved after 40 s without progress
    int dragged_robots = 0;             // robots dragged at least once
    int finished = 0;
    std::vector<LapCounts> per_lap;
    std::vector<std::vector<double>> lap_times;    // per robot, its normal laps (from the second), s
    double ride_on_side = 0;            // s, the longest stretch ridden on at a lean above 1 rad
    int ride_on_side_robots = 0;        // robots that rode on so for more than 1 s
    bool ride_on_side_with_throttle = false;
    std::vector<uint64_t> digests;      // every second
    std::string results;                // "@results.txt", Date masked
    std::vector<std::string> result_rows;

    double best_lap() const {
        double best = 0;
        for (const auto& laps : lap_times)
            for (double t : laps) best = best == 0 || t < best ? t : best;
        return best;
    }
    double robot_best(int i) const {
        double best = 0;
        for (double t : lap_times[i]) best = best == 0 || t < best ? t : best;
        return best;
    }
    double median_lap() const {
        std::vector<double> all;
        for (const auto& laps : lap_times) all.insert(all.end(), laps.begin(), laps.end());
        if (all.empty()) return 0;
        std::sort(all.begin(), all.end());
        return all[all.size() / 2];
    }
    double mean_lap() const {
        double sum = 0;
        int n = 0;
        for (const auto& laps : lap_times)
            for (double t : laps) sum += t, n++;
        return n ? sum / n : 0;
    }
    // The field's best laps: the slowest robot's best over the winner's.
    double best_lap_spread() const {
        const double best = best_lap();
        double worst = 0;
        for (size_t i = 0; i < lap_times.size(); i++) worst = std::max(worst, robot_best((int)i));
        return best > 0 ? worst / best : 0;
    }
    void print(const char* name) const {
        printf("%s: %d robots, %d laps: finished %d, best lap %.3f s, spread %.3f, median lap %.3f s, "
               "mean lap %.3f s, %d restarts, %d robots dragged, crept %.2f ft before the drop, "
               "longest ride on the side %.2f s (%d robots over 1 s%s), %.1f s after the drop\n",
               name, robots, laps, finished, best_lap(), best_lap_spread(), median_lap(), mean_lap(), restarts,
               dragged_robots, moved_before_drop, ride_on_side, ride_on_side_robots,
               ride_on_side_with_throttle ? ", throttle open" : "", ticks_after_drop * tick_dt);
        for (size_t k = 0; k < per_lap.size(); k++)
            printf("%s: lap %zu: %d crashes, %d rider contacts, %d recoveries, %d drags\n", name, k + 1,
                   per_lap[k].crashes, per_lap[k].contacts, per_lap[k].recoveries, per_lap[k].drags);
        if (!digests.empty()) printf("%s: digest %016llx\n", name, (unsigned long long)digests.back());
    }
};

inline bool in_range(float v, float lo, float hi) { return isfinite(v) && v >= lo && v <= hi; }

inline std::string mask_date(std::string text) {
    size_t at = text.find("Date=");
    if (at == std::string::npos) return text;
    size_t end = text.find("\r\n", at);
    return text.replace(at, end - at, "Date=*");
}

// The rider rows of a results file: from the third line to the first empty one.
inline std::vector<std::string> result_rows(const std::string& text) {
    std::vector<std::string> rows;
    size_t at = 0;
    for (int line = 0; at < text.size(); line++) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(at, end - at);
        at = end + 2;
        if (line < 2) continue;
        if (row.empty()) break;
        rows.push_back(row);
    }
    return rows;
}

// What each robot was doing the tick before.
struct Watch {
    int knockout = 0;
    int contact_tick = -1;
    int recovery = 0;
    int dragged_since = -1;         // last_progress_tick of the stall already counted as a drag
    int stall = 0;                  // ticks without progress
    int side_ticks = 0;             // ticks ridden on at a lean above 1 rad
    bool crashed = false;
    bool dragged = false;
    double start[3] = {0, 0, 0};
};

// Steps the race started with `count` robots in slots 0.. to its results
// (or `max_ticks` after the drop), counting as it goes.  `each_tick` runs
// after every step.
template <class EachTick>
RobotRace ride_race(int count, int laps, int max_ticks, const std::string& results_file, EachTick each_tick) {
    RobotRace race;
    race.robots = count;
    race.laps = laps;
    race.per_lap.resize(laps + 1);
    std::vector<Watch> watch(count);
    for (int i = 0; i < count; i++) {
        EXPECT_NE(riders[i], nullptr) << i;
        if (!riders[i]) return race;
        const dReal* p = dBodyGetPosition(riders[i]->bodies[BODY_FRAME]);
        for (int k = 0; k < 3; k++) watch[i].start[k] = p[k];
    }
    while (race_tick < race_start_tick + max_ticks && !results_final) {
        step_race();
        each_tick();
        for (int i = 0; i < count; i++) {
            const BikeInstance* b = riders[i];
            const RobotState& st = b->robot_state;
            Watch& w = watch[i];
            const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
            const dReal* v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
            if (race_tick < race_start_tick)
                race.moved_before_drop =
                    std::max(race.moved_before_drop, hypot(p[0] - w.start[0], p[2] - w.start[2]));
            race.controls_sound = race.controls_sound && in_range(b->throttle, 0, 1) && in_range(b->clutch, 0, 1) &&
                                  in_range(b->front_brake, 0, 1) && in_range(b->rear_brake, 0, 1) &&
                                  in_range(b->steer, -1, 1) && in_range(b->sit_dab, 0, 1);
            race.bodies_sound = race.bodies_sound && bike_state_finite(b);
            LapCounts& lap = race.per_lap[std::min(laps_completed(b), laps)];
            if (b->knockout_timer > 0 && w.knockout <= 0) lap.crashes++, w.crashed = true;
            // A contact stamps its tick; one after a tick without begins anew.
            if (b->last_rider_contact_tick != w.contact_tick) {
                if (b->last_rider_contact_tick > w.contact_tick + 1) lap.contacts++;
                w.contact_tick = b->last_rider_contact_tick;
            }
            if (st.recovery_count > 0 && w.recovery == 0) lap.recoveries++;
            const int stall = race_tick - st.last_progress_tick;
            // Drags of a robot still racing: one that has finished waits where it stopped.
            if (st.recovery_count > 0 && stall * tick_dt > 19 && w.dragged_since != st.last_progress_tick &&
                !b->finished) {
                lap.drags++;
                w.dragged_since = st.last_progress_tick;
                w.dragged = true;
            }
            if (w.stall * tick_dt > 40 && stall == 0) race.restarts++;
            // Riding on at a lean above 1 rad after a crash, no longer knocked out.
            const double speed = hypot(v[0], v[2]);
            if (w.crashed && b->knockout_timer <= 0 && fabs(bike_lean_angle(b->bodies[BODY_FRAME])) > 1 &&
                speed > 10 && !b->finished) {
                w.side_ticks++;
                if (w.side_ticks * tick_dt > 1 && b->throttle > 0) race.ride_on_side_with_throttle = true;
            } else {
                if (w.side_ticks * tick_dt > 1) race.ride_on_side_robots++;
                race.ride_on_side = std::max(race.ride_on_side, w.side_ticks * tick_dt);
                w.side_ticks = 0;
            }
            w.knockout = b->knockout_timer;
            w.recovery = st.recovery_count;
            w.stall = stall;
        }
        if (race_tick % 128 == 0) race.digests.push_back(field_digest(riders, MAX_RIDERS));
    }
    race.ticks_after_drop = race_tick - race_start_tick;
    for (int i = 0; i < count; i++) {
        const BikeInstance* b = riders[i];
        race.finished += b->finished != 0;
        race.dragged_robots += watch[i].dragged;
        if (watch[i].side_ticks * tick_dt > 1) race.ride_on_side_robots++;
        race.ride_on_side = std::max(race.ride_on_side, watch[i].side_ticks * tick_dt);
        std::vector<double> times;
        for (int k = 2; k <= laps_completed(b); k++) times.push_back(lap_time(b, k));
        race.lap_times.push_back(times);
    }
    race.results = mask_date(read_fixture_file(results_file));
    race.result_rows = result_rows(race.results);
    return race;
}

// A race of `count` robots on the sample track (a fresh track load when
// `reload`), `laps` laps on the lines of `skill`.
inline void start_robot_race(int count, int laps, int skill, bool reload = true) {
    force_track_reload = reload ? 1 : 0;
    race_tick = 0;
    std::vector<int> l = line_up(std::vector<int>(count, LINEUP_ROBOT));
    dab_held = 0;
    previous_sit_dab_input = 0;
    start_race(l.data(), 0, 0, 0, laps, skill);
    force_track_reload = 0;
}

// The results file of the tests' user folder.
inline std::string results_path() { return std::string(DV_TEST_TMP_DIR) + "user/Dirtvale/results.txt"; }

inline RobotRace robot_race(int count, int laps, int skill, int max_ticks, bool reload = true) {
    start_robot_race(count, laps, skill, reload);
    return ride_race(count, laps, max_ticks, results_path(), [] {});
}

// The checks every full robot race must pass.
inline void expect_sound_finish(const RobotRace& race) {
    EXPECT_TRUE(race.controls_sound);
    EXPECT_TRUE(race.bodies_sound);
    EXPECT_EQ(race.finished, race.robots);
    EXPECT_EQ(results_final, 1);
    EXPECT_EQ((int)race.result_rows.size(), race.robots);
    EXPECT_EQ(race.restarts, 0);
    EXPECT_LT(race.moved_before_drop, 3);
}

// A robot race test on the sample track; skipped under the sanitizers,
// where only the eight-robot race runs (one lap).
struct FullBuildRaceTest : SampleRaceTest {
    void SetUp() override {
        if (SANITIZED) GTEST_SKIP() << "the long robot races run in the normal build";
        SampleRaceTest::SetUp();
    }
};

// Lines with any completion or failure in store segment g, among its
// first `slots` slots.
inline int tried_lines(int g, int slots) {
    const LineSlot* s = line_segment(g);
    int n = 0;
    for (int i = 0; i < slots && i < LINE_SLOTS_PER_SEGMENT; i++) n += s[i].count > 0 && s[i].completions + s[i].failures > 0;
    return n;
}

}  // namespace robot_races
