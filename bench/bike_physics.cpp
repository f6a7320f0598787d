// Physics tick rate for fields of 1, 10, 40 and 160 bikes with their
// collision shapes from the game data, ridden round the bumpy test field by
// a steady scripted rider: ticks per second, the ratio to real time (128
// ticks a second), how the time splits between the contacts, the world step
// and the per-bike step, and how many bikes are still upright at the end
// (a benchmark of fallen bikes would measure the wrong thing).  The race of
// forty riders from the starting gates is bench/race_step's.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/roost.h"
#include "platform/clock.h"
#include "race/race_step.h"
#include "tests/support/course_follower.h"
#include "tests/support/ride_terrain.h"
#include "track/terrain.h"
#include "track/track_loader.h"

// Sets a bike down at (x, z) facing heading, clear of the ground.
static void place(BikeInstance* bike, float x, float z, float heading) {
    reset_ride_state(bike);
    rotate_bike(bike, 0, 1, 0, heading);
    place_bike_on_ground(bike, x, z);
}

// A steady rider: rounds the middle of the field anticlockwise at 16 to 28
// ft/s, holding the speed with the throttle (the brakes when far too fast),
// weaving a little and steering into his lean to keep the bike up; the
// gearbox shifts itself.
static void script(BikeInstance* bike, int index, int tick) {
    float t = (float)(tick * tick_dt);
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* R = dBodyGetRotation(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    float heading = (float)atan2(R[2], R[10]);   // forward is the frame's -z
    float speed = -(float)(v[0] * R[2] + v[1] * R[6] + v[2] * R[10]);
    float around = atan2f((float)p[2] - 256.0f, (float)p[0] - 256.0f) - 0.5f;
    float gx = 256.0f + 120.0f * cosf(around) - (float)p[0], gz = 256.0f + 120.0f * sinf(around) - (float)p[2];
    float turn = remainderf(atan2f(-gx, -gz) - heading, 6.2831855f);
    float steer = -0.15f * turn + 0.05f * sinf(1.3f * t + 0.5f * index);
    float target = 22.0f + 6.0f * sinf(0.3f * t + index);
    ControlInputs in{};
    in.steer = fmaxf(-0.15f, fminf(0.15f, steer)) + 1.5f * bike_lean_angle(frame);
    in.throttle = fmaxf(0.0f, fminf(1.0f, 0.3f + 0.15f * (target - speed)));
    in.front_brake = in.rear_brake = speed > target + 10.0f ? 0.4f : 0.0f;
    apply_controls(bike, in);
}

// A bike still riding: its frame's up axis within 45 degrees of vertical.
static bool upright(const BikeInstance* bike) {
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    return R[5] > 0.7071;
}

// Fields of 1, 10, 40 and 160 bikes round the bumpy field.
static void bumpy_field_scenes() {
    init_physics_world();
    current_terrain = &terrain_store;
    if (!ride_terrain::make_bumpy(&terrain_store)) {
        fprintf(stderr, "bike_physics: can't make the terrain\n");
        return;
    }
    const int counts[] = {1, 10, 40, 160};
    for (int n : counts) {
        std::vector<BikeInstance*> bikes;
        for (int i = 0; i < n; i++) {
            BikeInstance* bike = create_bike("yz250f(2016)", i, "1", nullptr, nullptr, nullptr, nullptr);
            // A grid of 13 x 13 places 30 ft apart around the middle.
            float x = 76 + 30 * (i % 13), z = 76 + 30 * (i / 13);
            place(bike, x, z, 0.3f + 0.7f * i);
            set_stop_wheelies(bike, 3);
            set_auto_shift(bike, 1);
            bikes.push_back(bike);
        }
        race_tick = 0;
        int ticks = n == 1 ? 8192 : n == 10 ? 2048 : n == 40 ? 768 : 256;
        for (int t = 0; t < 128; t++) {   // settle first, untimed
            for (int i = 0; i < n; i++) script(bikes[i], i, race_tick);
            step_physics_tick(bikes.data(), n);
            race_tick++;
        }
        physics_tick_times = PhysicsTickTimes{0, 0, 0};
        physics_tick_timing = 1;
        int64_t start = velk_time_us();
        for (int t = 0; t < ticks; t++) {
            for (int i = 0; i < n; i++) script(bikes[i], i, race_tick);
            step_physics_tick(bikes.data(), n);
            race_tick++;
        }
        double seconds = (double)(velk_time_us() - start) * 1e-6;
        physics_tick_timing = 0;
        double rate = seconds > 0 ? ticks / seconds : 0;
        double total = physics_tick_times.contacts_us + physics_tick_times.world_us + physics_tick_times.bikes_us;
        if (total <= 0) total = 1;
        printf("bike_physics_%d_bikes_ticks: %.0f ticks/s\n", n, rate);
        printf("bike_physics_%d_bikes_realtime: %.2f x\n", n, rate / 128.0);
        printf("bike_physics_%d_bikes_contacts: %.1f %%\n", n, 100.0 * physics_tick_times.contacts_us / total);
        printf("bike_physics_%d_bikes_world_step: %.1f %%\n", n, 100.0 * physics_tick_times.world_us / total);
        printf("bike_physics_%d_bikes_bike_step: %.1f %%\n", n, 100.0 * physics_tick_times.bikes_us / total);
        int standing = 0;
        for (BikeInstance* bike : bikes) standing += upright(bike);
        printf("bike_physics_%d_bikes_upright: %d bikes\n", n, standing);
        for (BikeInstance* bike : bikes) free_bike(bike);
    }
    close_physics_world();
    free_terrain(&terrain_store);
}

int main() {
    // The game data holds the bikes' collision shapes: without them a bike
    // has no frame, rider or wheel shapes and falls over at once.
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    bumpy_field_scenes();
    close_physics_world();
    return 0;
}
