// The time trial on the sample track, headless, in a fresh user folder: the
// pace rider restarts before the lap line and rides flying laps; each lap is
// recorded into lastlap.dvdemo, the fastest kept as fastlap.dvdemo, and the
// ghost of the fastest lap rides in step with each attempt.
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "race/demo_files.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/pace_rider.h"
#include "tests/support/sample_race.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

namespace {

const std::string USER = DV_TEST_TMP_DIR "user/Dirtvale/";
const std::string LAST_LAP = USER + "sample/lastlap.dvdemo";
const std::string FASTEST_LAP = USER + "sample/fastlap.dvdemo";
const int LAP_TICKS_LIMIT = 128 * 400;

struct Pose {
    double p[3];
};

struct TimeTrial : SampleRaceTest {
    PaceRider pace;
    BikeInstance* player = nullptr;

    void start_trial(int record) {
        dab_held = 0;
        previous_sit_dab_input = 0;
        start_race(nullptr, 0, record, 0, 1000, 2);
        player = riders[0];
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(pace_rider_init_flying(&pace, player, 6));
    }
    void step() {
        ControlInputs in;
        pace_rider_controls(&pace, player, &in);
        apply_controls(player, in);
        step_race();
        pace_rider_reset_if_stuck(&pace, player);
    }
    // Rides until the attempt ends (the player's gates are cut back to the
    // lap line, which he then stands just past: F positions passed); the
    // tick it ended at.  Calls each(tick) after every other step.
    template <typename Each>
    int ride_attempt(Each each) {
        const int start = race_tick;
        int before = gates_passed(player);
        while (race_tick < start + LAP_TICKS_LIMIT) {
            step();
            const int now = gates_passed(player);
            if (now == first_lap_length && before != now) return race_tick;
            before = now;
            each(race_tick);
        }
        ADD_FAILURE() << "the attempt did not end in " << LAP_TICKS_LIMIT << " ticks";
        return race_tick;
    }
    int ride_attempt() {
        return ride_attempt([](int) {});
    }
};

std::string file_or_none(const std::string& path) { return fixture_exists(path) ? read_fixture_file(path) : "none"; }

// Demo files compared without printing their bytes.
::testing::AssertionResult same_bytes(const std::string& a, const std::string& b) {
    if (a == b) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) at++;
    return ::testing::AssertionFailure() << a.size() << " and " << b.size() << " bytes, first difference at " << at;
}

TEST_F(TimeTrial, TheRestartPutsThePlayerBeforeTheLapLine) {
    start_trial(0);
    EXPECT_EQ(time_trial_mode, 1);
    EXPECT_EQ(race_tick, 38400);
    for (int s = 1; s < MAX_RIDERS; s++) EXPECT_EQ(riders[s], nullptr) << "slot " << s;
    const int p = first_lap_length - 2;
    EXPECT_EQ(gates_passed(player), p);
    const TimingGate& g = track_checkpoints[position_gate(p, nullptr)];
    const dReal* at = dBodyGetPosition(player->bodies[BODY_FRAME]);
    EXPECT_LT(hypot(at[0] - g.x, at[2] - g.z), 6.0) << "within a bike's length of the gate";
    // Facing along the gate: the frame's forward (-z) on the gate normal.
    const dReal* r = dBodyGetRotation(player->bodies[BODY_FRAME]);
    const double fx = -r[2], fz = -r[10], n = hypot(g.nx, g.nz);
    EXPECT_GT((fx * g.nx + fz * g.nz) / (hypot(fx, fz) * n), 0.999);
    EXPECT_EQ(collide_bike_with_terrain(player), 0) << "dropped onto the ground, not into it";
    dJointGroupEmpty(contact_group);
    EXPECT_EQ(last_lap_ticks, 0);
    EXPECT_EQ(best_lap_ticks, 0);
}

TEST_F(TimeTrial, TheFastestLapIsKeptAndItsGhostRidesInStep) {
    start_trial(0);
    // The run-up to the lap line: no lap recorded yet, so nothing is kept.
    pace.speed_scale = 0.9f;
    ride_attempt();
    EXPECT_FALSE(fixture_exists(FASTEST_LAP));
    EXPECT_FALSE(fixture_exists(LAST_LAP));
    EXPECT_EQ(last_lap_ticks, 0);
    EXPECT_EQ(riders[1], nullptr) << "no ghost without a fastest lap";

    // Lap 1 becomes the fastest lap.  The poses it records are kept for
    // the ghost that replays it.
    const int a1 = race_tick;
    std::map<int, Pose> recorded;
    auto keep = [&](int t) {
        if (t % 4 && t != a1) return;       // the samples of the recording
        const dReal* at = dBodyGetPosition(player->bodies[BODY_FRAME]);
        recorded[t - a1] = Pose{{at[0], at[1], at[2]}};
    };
    keep(a1);
    const int end1 = ride_attempt(keep);
    const int lap1 = last_lap_ticks;
    EXPECT_GT(lap1, 128 * 60);
    // From one lap-line crossing to the next: the attempt's own crossing is
    // stamped after the clock has moved on, one tick later than the one
    // that ends it.
    EXPECT_EQ(lap1, end1 - 1 - a1);
    EXPECT_EQ(best_lap_ticks, lap1);
    ASSERT_TRUE(fixture_exists(FASTEST_LAP));
    EXPECT_TRUE(same_bytes(read_fixture_file(FASTEST_LAP), read_fixture_file(LAST_LAP)));
    const std::string fastest1 = read_fixture_file(FASTEST_LAP);
    ASSERT_NE(riders[1], nullptr) << "the ghost of lap 1";
    EXPECT_EQ(rider_kinds[1], SLOT_HISTORY);

    // Lap 2, slower: the ghost rides lap 1 in step with the attempt.  (At
    // 0.8 of his speeds he runs a lap as fast as at 0.9.)
    pace.speed_scale = 0.7f;
    const int a2 = race_tick;
    const double quantum = current_terrain->world_size / 16777216.0;
    double worst = 0;
    int compared = 0;
    ride_attempt([&](int t) {
        // The ghost was posed at the start of this step, from tick t - 1.
        auto it = recorded.find(t - 1 - a2);
        if (it == recorded.end() || !riders[1]) return;
        const dReal* at = dBodyGetPosition(riders[1]->bodies[BODY_FRAME]);
        for (int k = 0; k < 3; k++) worst = fmax(worst, fabs(at[k] - it->second.p[k]));
        compared++;
    });
    printf("ghost: %d poses compared, worst %.6f ft (quantum %.6f ft)\n", compared, worst, quantum);
    EXPECT_GT(compared, (int)recorded.size() * 9 / 10);
    EXPECT_LE(worst, 2 * quantum);
    const int lap2 = last_lap_ticks;
    EXPECT_GT(lap2, lap1);
    EXPECT_EQ(best_lap_ticks, lap1);
    EXPECT_TRUE(same_bytes(read_fixture_file(FASTEST_LAP), fastest1)) << "a slower lap keeps the fastest";

    // Lap 3, faster than lap 1: it is the fastest now, byte for byte.
    pace.speed_scale = 1.0f;
    ride_attempt();
    const int lap3 = last_lap_ticks;
    printf("laps: %d, %d, %d ticks\n", lap1, lap2, lap3);
    ASSERT_LT(lap3, lap1);
    EXPECT_EQ(best_lap_ticks, lap3);
    EXPECT_TRUE(same_bytes(read_fixture_file(FASTEST_LAP), read_fixture_file(LAST_LAP)));
    EXPECT_FALSE(same_bytes(read_fixture_file(FASTEST_LAP), fastest1));
    EXPECT_EQ(pace.resets, 0);
}

TEST_F(TimeTrial, TheRunUpKeepsALastLapWhenNoFastestLapExists) {
    const std::string broken = "DV06 1 0 1000 1792\nsample\n";     // cut off in its rider entry
    const struct {
        const char* what;
        int record;
        const char* last_lap;       // left by an earlier run, or none
        const char* fastest_lap;
        bool kept;                  // the run-up's lastlap becomes the fastest
        bool ghost;
    } cases[] = {
        {"recorded from the start", 1, nullptr, nullptr, true, true},
        {"a last lap of an earlier run", 0, broken.c_str(), nullptr, true, false},
        {"a fastest lap of another version", 0, broken.c_str(), "DV07 1 0 0 0\nsample\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_sample_race(DV_TEST_TMP_DIR "user");
        if (c.last_lap) write_fixture_file(LAST_LAP, c.last_lap);
        if (c.fastest_lap) write_fixture_file(FASTEST_LAP, c.fastest_lap);
        start_trial(c.record);
        // The start's own recording is stopped by the restart: lastlap now
        // holds its few samples.
        const std::string last = file_or_none(LAST_LAP);
        ride_attempt();
        EXPECT_EQ(last_lap_ticks, 0);
        EXPECT_TRUE(same_bytes(file_or_none(FASTEST_LAP), c.kept ? last : std::string(c.fastest_lap)));
        EXPECT_EQ(riders[1] != nullptr, c.ghost);
        // The attempt goes on, ghost or not, and is recorded.
        for (int t = 0; t < 128 * 5; t++) step();
        EXPECT_NE(demo_writer, nullptr);
        EXPECT_GT(gates_passed(player), first_lap_length - 1);
        end_session();
    }
}

}  // namespace
