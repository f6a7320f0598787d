// The same eight-robot race twice from fresh track loads: the same results
// (the date aside) and the same positions every second.  The digest is
// printed for comparing builds.
#include "tests/race/robot_races.h"

using namespace robot_races;

TEST_F(FullBuildRaceTest, EightExpertsRaceTheSameTwice) {
    const RobotRace a = robot_race(8, 3, SKILL_EXPERT, 128 * 900);
    a.print("first race");
    open_sample_race(DV_TEST_TMP_DIR "user");
    const RobotRace b = robot_race(8, 3, SKILL_EXPERT, 128 * 900);
    b.print("second race");
    expect_sound_finish(a);
    EXPECT_FALSE(a.results.empty());
    EXPECT_EQ(a.results, b.results);
    EXPECT_EQ(a.digests, b.digests);
}
