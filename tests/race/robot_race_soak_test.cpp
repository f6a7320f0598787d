// The robots' soak: forty robots race for a minute (half a minute under the
// sanitizers) on the sample track, driven by their own driver.  The
// simulation stays sound - every control in range, no body non-finite, the
// physics engine never complaining - and the same race twice is the same.
#include <stdarg.h>

#include "tests/race/robot_races.h"

using namespace robot_races;

namespace {

const int SECONDS = SANITIZED ? 30 : 60;
int engine_messages = 0;
void count_message(int, const char*, va_list) { engine_messages++; }

RobotRace soak() {
    dMessageFunction* previous = dGetMessageHandler();
    engine_messages = 0;
    dSetMessageHandler(count_message);
    open_sample_race(DV_TEST_TMP_DIR "user");
    const RobotRace race = robot_race(40, 3, SKILL_EXPERT, 128 * SECONDS);
    dSetMessageHandler(previous);
    return race;
}

}  // namespace

TEST_F(SampleRaceTest, FortyRobotsRaceSoundlyAndTheSameTwice) {
    const RobotRace a = soak();
    const int messages = engine_messages;
    a.print("robot soak");
    const RobotRace b = soak();
    EXPECT_TRUE(a.controls_sound);
    EXPECT_TRUE(a.bodies_sound);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(engine_messages, 0);
    EXPECT_EQ(a.ticks_after_drop, 128 * SECONDS);
    EXPECT_EQ(a.digests, b.digests);
}
