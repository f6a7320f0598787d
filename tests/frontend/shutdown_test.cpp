// The shutdown releases only what the start-up made: entered before the
// world, the lists and the axes exist (a first frame that never came), it
// leaves them alone, still writes the configuration and gives the status.
#include <gtest/gtest.h>

#include "engine/file_system.h"
#include "frontend/camera_keys.h"
#include "frontend/shutdown.h"
#include "frontend/startup.h"
#include "physics/physics_world.h"
#include "tests/support/file_fixtures.h"

namespace {

TEST(Shutdown, FromAnEarlyStepItReleasesOnlyWhatWasMade) {
    FixtureRoots roots = make_fixture_roots(DV_TEST_TMP_DIR "roots/");
    // Someone else's world and keyframe list: start-up made neither.
    init_physics_world();
    grow_array_init(&camera_keys, sizeof(CameraKeyframe));
    grow_array_append(&camera_keys, nullptr);
    startup_state = StartupState{};
    EXPECT_EQ(shut_down_game(1), 1);
    EXPECT_NE(world, nullptr);
    EXPECT_EQ(camera_keys.count, 1);
    EXPECT_TRUE(fixture_exists(roots.user + "config"));
    grow_array_free(&camera_keys);
    close_physics_world();

    // What start-up made is released, and only once.
    init_physics_world();
    grow_array_init(&camera_keys, sizeof(CameraKeyframe));
    startup_state = StartupState{};
    startup_state.world = 1;
    startup_state.lists = 1;
    EXPECT_EQ(shut_down_game(0), 0);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(camera_keys.data, nullptr);
    EXPECT_EQ(startup_state.world, 0);
    EXPECT_EQ(shut_down_game(0), 0);
    reset_file_system_for_tests();
}

}  // namespace
