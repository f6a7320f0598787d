// Physics tick rate for fields of 1, 10, 40 and 160 bikes riding scripted
// controls (throttle, weaving steering, now and then the brakes) over the
// bumpy test field: ticks per second, the ratio to real time (128 ticks a
// second) and how the time splits between the contacts, the world step and
// the per-bike step.
#include <math.h>
#include <stdio.h>

#include <vector>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "platform/clock.h"
#include "tests/support/ride_terrain.h"
#include "track/terrain.h"

// Sets a bike down at (x, z) facing heading, clear of the ground.
static void place(BikeInstance* bike, float x, float z, float heading) {
    reset_ride_state(bike);
    rotate_bike(bike, 0, 1, 0, heading);
    place_bike_on_ground(bike, x, z);
}

static void script(BikeInstance* bike, int index, int tick) {
    float t = (float)(tick * tick_dt);
    set_throttle(bike, 0.5f + 0.4f * sinf(0.7f * t + index));
    set_steering(bike, 0.2f * sinf(1.3f * t + 0.5f * index));
    float brake = fmodf(t + index, 6.0f) > 5.5f ? 1.0f : 0.0f;
    set_front_brake(bike, brake);
    set_rear_brake(bike, brake);
    set_clutch(bike, 1.0f);
    if (tick % 512 == 256) {
        shift_gear(bike, 1);
        shift_gear(bike, 0);
    }
}

int main() {
    init_physics_world();
    current_terrain = &terrain_store;
    if (!ride_terrain::make_bumpy(&terrain_store)) {
        fprintf(stderr, "bike_physics: can't make the terrain\n");
        return 1;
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
        for (BikeInstance* bike : bikes) free_bike(bike);
    }
    close_physics_world();
    free_terrain(&terrain_store);
    return 0;
}
