// The three skills' shipped lines make three different fields: novices,
// amateurs and experts all finish three laps, and the novices' median lap
// is at least 10% slower than the experts'.
#include "tests/race/robot_races.h"

using namespace robot_races;

TEST_F(FullBuildRaceTest, NovicesAreSlowerThanExperts) {
    const char* names[] = {"novices", "amateurs", "experts"};
    double median[3] = {0, 0, 0};
    for (int skill = SKILL_NOVICE; skill <= SKILL_EXPERT; skill++) {
        open_sample_race(DV_TEST_TMP_DIR "user");
        const RobotRace race = robot_race(8, 3, skill, 128 * 1200);
        race.print(names[skill]);
        EXPECT_EQ(race.finished, race.robots) << names[skill];
        EXPECT_TRUE(race.controls_sound && race.bodies_sound) << names[skill];
        median[skill] = race.median_lap();
    }
    printf("median laps: novices %.3f s, amateurs %.3f s, experts %.3f s\n", median[0], median[1], median[2]);
    EXPECT_GE(median[SKILL_NOVICE], 1.1 * median[SKILL_EXPERT]);
}
