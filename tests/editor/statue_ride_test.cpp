// A statue moved with the editor's statue tool is where the bikes meet it:
// ridden at it, a bike hits the post at its new place, and rides on at
// speed through the place where it stood.
#include <math.h>
#include <stdlib.h>

#include <string>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/object_collisions.h"
#include "tests/editor/object_bench.h"
#include "tests/support/course_ride.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"

using namespace editor_fixture;

namespace {

constexpr float OLD_X = 200, OLD_Z = 200;
constexpr float SPEED = 40;     // ft/s, about 27 mph
constexpr float START_Z = 260;  // the bikes set off 60 ft before the post's row

class StatueRide : public ObjectBench {
protected:
    static void SetUpTestSuite() {
        // A post: a column of four 1.2 ft spheres up to 7 ft.
        FixtureRoots roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "roots/");
        write_fixture_file(roots.user + "post.shp", "4\n0 1 0 1.2 0.5 20000 400\n0 3 0 1.2 0.5 20000 400\n"
                                                    "0 5 0 1.2 0.5 20000 400\n0 7 0 1.2 0.5 20000 400\n");
        setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
        reset_file_system_for_tests();
    }
    void TearDown() override {
        if (bike) free_bike(bike);
        ObjectBench::TearDown();
    }
    BikeInstance* bike = nullptr;

    struct Ride {
        float least_speed = 1e9f;   // forward, ft/s, before the front wheel reaches stop_z
        float front_z = 0;          // where the front wheel got to
        int touched = 0;            // the post's contact stamp moved
    };
    // A bike rolling at SPEED toward -z along x, held on its line and speed
    // by a rider, with the track's statues in its contacts each tick, for
    // up to three seconds or until its front wheel is past stop_z.
    Ride ride_at(float x, float stop_z) {
        if (bike) free_bike(bike);
        bike = ride_new_bike("yz250f(2016)", x, START_Z);
        rider_setup(bike);
        ride_set_rolling(bike, SPEED);
        Statue* post = grow_array_item<Statue>(&track_statues, 0);
        post->contact_tick = -1;
        Ride r;
        for (int t = 0; t < 3 * 128; t++) {
            const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
            r.front_z = (float)dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL])[2];
            if (r.front_z < stop_z) break;
            r.least_speed = fminf(r.least_speed, ride_forward_speed(bike));
            ControlInputs in = {};
            in.steer = pursuit_steer(bike, x - p[0], -40, 0.85f, nullptr);   // 40 ft ahead on the line
            in.throttle = ride_forward_speed(bike) < SPEED ? 0.6f : 0.1f;
            collide_with_statues(bike);
            ride_tick(bike, &in);
        }
        r.touched = post->contact_tick >= 0;
        return r;
    }
};

}  // namespace

TEST_F(StatueRide, ABikeHitsAMovedStatueAtItsNewPlaceAndPassesWhereItStood) {
    ride_open_world();
    race_tick = 1000;
    ASSERT_GE(add_statue(OLD_X, 0, OLD_Z, 4, nullptr, nullptr, "@post.shp"), 0);
    ASSERT_NE(grow_array_item<Statue>(&track_statues, 0)->shape, nullptr);
    rebuild_object_grid();

    // Picked at its foot and dragged 80 ft across, 4 ft a tick, out of the
    // object grid's cells it stood in.
    editor_state.mode = MODE_STATUES;
    point_at(OLD_X, OLD_Z);
    press(KEY_CURSOR_LEFT);
    ASSERT_EQ(editor_state.drag_kind, 1);
    float p[2];
    for (int k = 1; k <= 20; k++) {
        cursor(OLD_X + 4 * k, OLD_Z, p);
        ticks(1);
    }
    release(KEY_CURSOR_LEFT);
    const Statue* post = grow_array_item<Statue>(&track_statues, 0);
    ASSERT_EQ(post->x, p[0]);
    ASSERT_EQ(post->z, p[1]);

    // Through the old place: no contact, and on at speed 30 ft beyond it.
    Ride past = ride_at(OLD_X, OLD_Z - 30);
    EXPECT_FALSE(past.touched);
    EXPECT_LT(past.front_z, OLD_Z - 30) << "the bike got through";
    EXPECT_GT(past.least_speed, SPEED * 0.8f);

    // Into the new place: contact with the post, the front wheel held
    // before it and the forward speed gone.
    Ride hit = ride_at(p[0], p[1] - 30);
    EXPECT_TRUE(hit.touched);
    EXPECT_GT(hit.front_z, p[1] - 3) << "the bike stopped at the post";
    EXPECT_LT(hit.least_speed, SPEED * 0.25f);
}
