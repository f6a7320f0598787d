#include "race/race_step.h"

#include <stdio.h>

#include "engine/game_clock.h"
#include "engine/random.h"
#include "platform/clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/object_collisions.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/roost.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

void start_race() {
    init_physics_world();
    current_terrain = &terrain_store;
    race_tick = 0;
    seed_random((uint32_t)race_tick);
    reset_roost_particles();
    dab_held = 0;
    previous_sit_dab_input = 0;
}

void drop_start_gate_arms() {
    clear_object_grid();
    for (int i = 0; i < track_statues.count; i++) {
        int arm = 0;
        for (int g = 0; g < start_gate_count && !arm; g++) arm = start_gates.statue[g] == i;
        if (!arm) insert_object_into_grid(i);
    }
}

void place_race_rider(BikeInstance* bike, float x, float z, float heading) {
    reset_ride_state(bike);
    rotate_bike(bike, 0, 1, 0, heading);
    place_bike_on_ground(bike, x, z);
}

BikeInstance* new_race_rider(const char* name, int slot, float x, float z, float heading) {
    char number[16];
    snprintf(number, sizeof number, "%d", (slot + 1) % 10000);
    BikeInstance* bike = create_bike(name, slot, number, nullptr, nullptr, nullptr, nullptr);
    place_race_rider(bike, x, z, heading);
    return bike;
}

static double frame_speed2(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

RaceStepTimes race_step_times = {0, 0, 0, 0, 0};
int race_step_timing = 0;

// The clock for the parts, when they are measured.
static int64_t part_clock() { return race_step_timing ? velk_time_us() : 0; }

void race_step(BikeInstance* const* riders, int count) {
    // Collisions: ground and objects per rider in slot order, then every
    // pair of the list sorted faster first (ties keep slot order).
    BikeInstance* list[MAX_RIDERS];
    double speed[MAX_RIDERS];
    int n = 0;
    for (int i = 0; i < count && n < MAX_RIDERS; i++) {
        if (!riders[i]) continue;
        int64_t t0 = part_clock();
        collide_bike_with_terrain(riders[i]);
        int64_t t1 = part_clock();
        collide_with_statues(riders[i]);
        race_step_times.contacts_us += (double)(t1 - t0);
        race_step_times.objects_us += (double)(part_clock() - t1);
        BikeInstance* b = riders[i];
        double s = frame_speed2(b);
        int k = n++;
        while (k > 0 && speed[k - 1] < s) {
            list[k] = list[k - 1];
            speed[k] = speed[k - 1];
            k--;
        }
        list[k] = b;
        speed[k] = s;
    }
    int64_t pairs_start = part_clock();
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) collide_riders(list[i], list[j], 0);
    int64_t world_start = part_clock();
    race_step_times.rider_pairs_us += (double)(world_start - pairs_start);

    // Roost, the first rider served turning with the clock.
    BikeInstance* occupied[MAX_RIDERS];
    int h = 0;
    for (int i = 0; i < count && h < MAX_RIDERS; i++)
        if (riders[i]) occupied[h++] = riders[i];
    for (int o = 0; o < h; o++) emit_wheel_roost(occupied[((unsigned)race_tick + o) % h], 1);

    dWorldStep(world, tick_dt);
    dJointGroupEmpty(contact_group);
    int64_t bikes_start = part_clock();
    race_step_times.world_us += (double)(bikes_start - world_start);

    if (erode_factor > 0)
        for (int i = 0; i < h; i++) apply_ruts(occupied[i]);
    for (int i = 0; i < h; i++) step_bike_physics(occupied[i]);
    update_roost_particles();
    race_step_times.bikes_us += (double)(part_clock() - bikes_start);
    race_tick++;
}
