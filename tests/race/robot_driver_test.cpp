// A robot with nothing to ride waits at the gate; its place on its active
// line is the first point ahead plus the progress from the point behind.
#include <gtest/gtest.h>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "track/line_store.h"
#include "race/robot_driver.h"

namespace {

struct Robot : ::testing::Test {
    BikeInstance* bike = nullptr;
    void SetUp() override {
        init_physics_world();
        bike = create_bike("450sxf(2016)", 0, "20", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { free_bike(bike); }
    // Points at these distances ahead of the frame (forward is -z).
    void line(std::initializer_list<float> ahead) {
        grow_array_clear(&bike->active_line);
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        for (float d : ahead) {
            LinePoint pt{(float)p[0], (float)p[1], (float)p[2] - d, 30, 0};
            grow_array_append(&bike->active_line, &pt);
        }
    }
};

}  // namespace

TEST_F(Robot, LinePosition) {
    line({-10, -5, 5, 10});
    struct Case {
        int index;
        float position;
    } cases[] = {
        {4, 2.5f},      // between the points at -5 and +5
        {3, 2.5f},
        {2, 2.0f},      // searched from point 1: the point after the one behind is unknown
        {0, 0.0f},
        {99, 2.5f},     // a horizon past the end is bounded
    };
    for (const Case& c : cases) {
        bike->robot_state.line_point_index = c.index;
        EXPECT_FLOAT_EQ(line_position(bike), c.position) << c.index;
    }
    line({1, 5, 9});    // every point ahead
    bike->robot_state.line_point_index = 3;
    EXPECT_FLOAT_EQ(line_position(bike), 0.0f);
}

TEST_F(Robot, WaitsWithNothingAhead) {
    bike->throttle = 1;
    drive_robot(bike);      // not a robot: untouched
    EXPECT_EQ(bike->throttle, 1);
    set_autopilot_personality(bike, "dorn");
    drive_robot(bike);
    EXPECT_EQ(bike->throttle, 0);
    EXPECT_EQ(bike->front_brake, 1);
    EXPECT_EQ(bike->rear_brake, 1);
    EXPECT_EQ(bike->sit_dab, 1);
    EXPECT_TRUE(get_auto_shift(bike));
    EXPECT_TRUE(get_front_antilock(bike) && get_rear_antilock(bike));
}
