// Robots race on the sample track from start_race, headless: they hold still
// at the gate, leave it when it drops and ride their lines into the course,
// every control finite and in range, the same race twice is the same, and
// a field of eight finishes three laps.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "tests/support/course_follower.h"
#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/sample_race.h"
#include "tests/race/robot_races.h"

namespace {

const int ROBOTS = 8;
const int AFTER_DROP = 128 * 40;

struct RobotRun {
    std::vector<uint64_t> digests;
    double moved_before_drop = 0;
    double farthest = 0;        // the field's longest way from its gate
    int under_way = 0;          // robots more than 100 ft from their gate
    int gates = 0;              // positions passed by the whole field
    bool controls_sound = true;
};

bool in_range(float v, float lo, float hi) { return isfinite(v) && v >= lo && v <= hi; }

struct RobotRaces : SampleRaceTest {
    RobotRun race(int after_drop = AFTER_DROP, int laps = 3) {
        RobotRun run;
        start(std::vector<int>(ROBOTS, LINEUP_ROBOT), 0, laps);
        double start_pos[ROBOTS][3];
        for (int i = 0; i < ROBOTS; i++) {
            EXPECT_NE(riders[i], nullptr);
            if (!riders[i]) return run;
            const dReal* p = dBodyGetPosition(riders[i]->bodies[BODY_FRAME]);
            for (int k = 0; k < 3; k++) start_pos[i][k] = p[k];
        }
        while (race_tick < race_start_tick + after_drop && !results_final) {
            step_race();
            for (int i = 0; i < ROBOTS; i++) {
                const BikeInstance* b = riders[i];
                const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
                const double d = hypot(p[0] - start_pos[i][0], p[2] - start_pos[i][2]);
                if (race_tick < race_start_tick && d > run.moved_before_drop) run.moved_before_drop = d;
                if (d > run.farthest) run.farthest = d;
                run.controls_sound = run.controls_sound && in_range(b->throttle, 0, 1) && in_range(b->clutch, 0, 1) &&
                                     in_range(b->front_brake, 0, 1) && in_range(b->rear_brake, 0, 1) &&
                                     in_range(b->steer, -1, 1) && in_range(b->sit_dab, 0, 1) && isfinite(p[0]) &&
                                     isfinite(p[1]) && isfinite(p[2]);
            }
            if (race_tick % 128 == 0) run.digests.push_back(field_digest(riders, MAX_RIDERS));
        }
        for (int i = 0; i < ROBOTS; i++) {
            const dReal* p = dBodyGetPosition(riders[i]->bodies[BODY_FRAME]);
            run.under_way += hypot(p[0] - start_pos[i][0], p[2] - start_pos[i][2]) > 100;
            run.gates += riders[i]->gates_passed;
        }
        return run;
    }
};

}  // namespace

TEST_F(RobotRaces, EightRobotsLeaveTheGateAndRideTheSameTwice) {
    const RobotRun a = race();
    printf("robots: moved before drop %.2f ft, farthest %.0f ft, under way %d of %d, gates %d\n",
           a.moved_before_drop, a.farthest, a.under_way, ROBOTS, a.gates);
    EXPECT_LT(a.moved_before_drop, 3);
    EXPECT_TRUE(a.controls_sound);
    EXPECT_GE(a.under_way, ROBOTS / 2);
    // Again from a fresh track load.
    open_sample_race(DV_TEST_TMP_DIR "user");
    race_tick = 0;
    const RobotRun b = race();
    EXPECT_EQ(a.digests, b.digests);
    if (!a.digests.empty()) printf("robots: digest %016llx\n", (unsigned long long)a.digests.back());
}

// Eight expert robots race three laps (one under the sanitizers) to the
// results: every robot finishes, the best lap is 80-140 s and every robot's
// best within 1.4 times it, no robot is restarted and at most one dragged,
// none creeps before the drop and none rides on a fallen bike.
TEST_F(RobotRaces, EightExpertsRaceToTheResults) {
    using namespace robot_races;
    const int laps = SANITIZED ? 1 : 3;
    const RobotRace a = robot_race(ROBOTS, laps, SKILL_EXPERT, 128 * 900);
    a.print("eight experts");
    expect_sound_finish(a);
    if (!SANITIZED) {
        EXPECT_GE(a.best_lap(), 80);
        EXPECT_LE(a.best_lap(), 140);
        EXPECT_LE(a.best_lap_spread(), 1.4);
    }
    EXPECT_LE(a.dragged_robots, 1);
    EXPECT_EQ(a.ride_on_side_robots, 0);
}
