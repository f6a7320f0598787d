// Practice: every robot rides as "tester", whose plan seeks out the lines
// tried least, so three laps of eight testers try most lanes: in most store
// segments at least three lines get a completion or a failure.
#include "tests/race/robot_races.h"
#include "race/race_options.h"

using namespace robot_races;

TEST_F(FullBuildRaceTest, TestersExploreTheLanes) {
    practice_mode = 1;
    const RobotRace race = robot_race(8, 3, SKILL_EXPERT, 128 * 1200);
    practice_mode = 0;
    race.print("testers");
    EXPECT_EQ(race.finished, race.robots);
    int explored = 0;
    for (int g = 0; g < line_store_segments; g++) explored += tried_lines(g, g == 0 ? 10 : 5) >= 3;
    printf("testers: %d of %d segments with 3 or more lines tried\n", explored, line_store_segments);
    EXPECT_GT(2 * explored, line_store_segments);
}
