// Forty expert robots, two rows behind the twenty gates, race three laps:
// all finish within 12 minutes of the drop, none is restarted and at most
// four are ever dragged back to their line.
#include "tests/race/robot_races.h"

using namespace robot_races;

TEST_F(FullBuildRaceTest, FortyExpertsFinish) {
    const RobotRace race = robot_race(40, 3, SKILL_EXPERT, 128 * 720);
    race.print("forty experts");
    expect_sound_finish(race);
    EXPECT_LE(race.dragged_robots, 4);
}
