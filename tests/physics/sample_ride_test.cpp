// A bike ridden on the generated sample track from its first start gate,
// steering for the checkpoints in lap order, the first lap's and then the
// normal lap's (straight across country, so it meets whatever lies between
// them): the simulation stays sound on real terrain with its materials,
// jumps and berms.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <string>

#include "engine/file_system.h"
#include "physics/bike_controls.h"
#include "physics/physics_step.h"
#include "tests/support/ride_harness.h"
#include "tests/support/track_fakes.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

bool sample_track_present() {
    std::string path = std::string(DV_TEST_DATA_DIR) + "sample/terrain.hf";
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

TEST(SampleRide, TwoMinutesAroundTheSampleTrack) {
    if (!sample_track_present()) GTEST_SKIP() << "no sample track in the data folder";
    std::string tmp = std::string(DV_TEST_TMP_DIR) + "user";
    setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    reset_file_system_for_tests();
    install_fake_art_services();
    track_folder = "sample";
    ASSERT_EQ(load_track(), 1);
    ASSERT_GT(start_gate_count, 0);
    ASSERT_GT(checkpoint_count, 0);
    ASSERT_GT(first_lap_length, 0);
    ASSERT_GT(normal_lap_length, 0);

    ride_open_world();
    const float* gate = start_gates.position[0];
    BikeInstance* bike = ride_new_bike("yz250f(2016)", gate[0], gate[2], start_gates.angle[0]);
    set_stop_wheelies(bike, 3);
    set_auto_shift(bike, 1);
    ControlInputs in = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int next = 0, reached = 0, teleports = 0, lying = 0, restarts = 0;
    double travelled = 0;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    double last[3] = {p[0], p[1], p[2]};
    for (int t = 0; t < 128 * 120; t++) {
        // The first lap's gates, then the normal lap's over and over.
        int entry = next < first_lap_length ? next
                                            : first_lap_length + (next - first_lap_length) % normal_lap_length;
        int index = lap_sequence[entry] % LAP_UNCOUNTED;
        if (index < 0 || index >= checkpoint_count) index = 0;
        const TimingGate& g = track_checkpoints[index];
        p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        float dx = g.x - (float)p[0], dz = g.z - (float)p[2];
        if (dx * dx + dz * dz < (g.radius + 10) * (g.radius + 10)) {
            next++;
            reached++;
        }
        float turn = remainderf(atan2f(-dx, -dz) - ride_heading(bike), 6.2831855f);
        in.steer = fmaxf(-0.3f, fminf(0.3f, -0.15f * turn));
        in.throttle = ride_forward_speed(bike) < 35.0f ? 0.7f : 0.2f;
        ride_tick(bike, &in);
        ASSERT_TRUE(bike_state_finite(bike)) << "tick " << t;
        p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        double d = sqrt((p[0] - last[0]) * (p[0] - last[0]) + (p[1] - last[1]) * (p[1] - last[1]) +
                        (p[2] - last[2]) * (p[2] - last[2]));
        if (d > 5.0) teleports++;
        // Down or stuck for two seconds: back to the gate, as a restart would.
        bool down = fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])) > 1.0f || ride_forward_speed(bike) < 3.0f;
        lying = down ? lying + 1 : 0;
        if (lying > 256) {
            ride_place_bike(bike, gate[0], gate[2], start_gates.angle[0]);
            lying = 0;
            restarts++;
            p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        }
        travelled += d;
        for (int q = 0; q < 3; q++) last[q] = p[q];
    }
    printf("sample track: %.0f ft ridden, %d checkpoints reached, %d restarts\n", travelled, reached, restarts);
    EXPECT_EQ(teleports, 0);
    EXPECT_GT(travelled, 500.0);
    free_bike(bike);
    free_track();
    track_folder = nullptr;
}

}  // namespace
