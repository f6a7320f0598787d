// Robots learn over races: five eight-robot races in a row with the lines
// saved and reloaded at each start.  The credit and failures of the lines
// pile up; at the sixth start the plans of types 0, 1 and 2 each name lines
// in at least 80% of the segments; and the fifth race is no more than 5%
// slower than the first.
#include "tests/race/robot_races.h"

using namespace robot_races;

namespace {

long tries_in_store() {
    long n = 0;
    for (int g = 0; g < line_store_segments; g++)
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += line_segment(g)[i].completions + line_segment(g)[i].failures;
    return n;
}

}  // namespace

TEST_F(FullBuildRaceTest, FiveRacesFillThePlans) {
    learn_lines = 1;
    double mean[5];
    long tries = 0;
    for (int r = 0; r < 5; r++) {
        const RobotRace race = robot_race(8, 3, SKILL_EXPERT, 128 * 900, r == 0);
        mean[r] = race.mean_lap();
        const long now = tries_in_store();
        printf("race %d: mean lap %.3f s, %ld completions and failures in the store\n", r + 1, mean[r], now);
        EXPECT_EQ(race.finished, race.robots) << r;
        EXPECT_GT(now, tries) << r;
        tries = now;
    }
    start_robot_race(8, 3, SKILL_EXPERT, false);
    learn_lines = 0;
    EXPECT_GE(tries_in_store(), tries);
    for (int t = 0; t < 3; t++) {
        int named = 0;
        std::string without;
        for (int g = 0; g < line_store_segments; g++) {
            const bool has = line_plans[t * line_store_segments + g] != 0;
            named += has;
            if (!has) without += " " + std::to_string(g);
        }
        printf("plan type %d: lines in %d of %d segments; none in%s\n", t, named, line_store_segments,
               without.c_str());
        EXPECT_GE(named * 10, line_store_segments * 8) << t;
    }
    EXPECT_LE(mean[4], 1.05 * mean[0]);
}
