// Rates of the per-tick contact rules of a full field: every pair of 160
// riders spread over a track (most pairs far apart), a pair of bikes side by
// side (every part tested), and the roost particles flying.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/random.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/crashes.h"
#include "physics/physics_world.h"
#include "physics/roost.h"
#include "track/terrain.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    init_physics_world();
    if (!make_terrain(&terrain_store, 7, 2.0f, 0.0f)) return 1;
    current_terrain = &terrain_store;

    // 160 riders in a column of pairs 12 ft apart, 3 ft between the two of
    // a pair: neighbours touch, the rest are far away.
    std::vector<BikeInstance*> field;
    for (int i = 0; i < 160; i++) {
        BikeInstance* b = create_bike("yz250f(2016)", i, "1", nullptr, nullptr, nullptr, nullptr);
        translate_bike(b, 250 + (i & 1) * 2.5f, 0, 20 + (i / 2) * 6.0f);
        field.push_back(b);
    }
    int hits = 0;
    const int ticks = 100;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; t++) {
        race_tick = t;
        for (size_t i = 0; i < field.size(); i++)
            for (size_t j = i + 1; j < field.size(); j++) hits += collide_riders(field[i], field[j], 0) != 0;
        dJointGroupEmpty(contact_group);
    }
    double s = seconds_since(start);
    printf("rider_pairs_160_packed: %.0f ticks/s\n", ticks / s);

    // The same field spread out along the track, 30 ft apart: no pair touches.
    for (int i = 0; i < 160; i++) translate_bike(field[i], 0, 0, (i / 2) * 24.0f + (i & 1) * 12.0f);
    start = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; t++) {
        race_tick = 1000 + t;
        for (size_t i = 0; i < field.size(); i++)
            for (size_t j = i + 1; j < field.size(); j++) hits += collide_riders(field[i], field[j], 0) != 0;
        dJointGroupEmpty(contact_group);
    }
    s = seconds_since(start);
    printf("rider_pairs_160_spread: %.0f ticks/s\n", ticks / s);
    for (int i = 0; i < 160; i++) translate_bike(field[i], 0, 0, -((i / 2) * 24.0f + (i & 1) * 12.0f));

    const int close = 20000;
    start = std::chrono::steady_clock::now();
    for (int n = 0; n < close; n++) {
        race_tick = 1000000 + n;
        hits += collide_riders(field[0], field[1], 0) != 0;
        if ((n & 63) == 63) dJointGroupEmpty(contact_group);
    }
    s = seconds_since(start);
    dJointGroupEmpty(contact_group);
    printf("rider_pair_touching: %.0f pairs/s\n", close / s);

    RoostType type = {};
    type.kind = ROOST_ROOST;
    type.size = 0.25f;
    type.drag = 0.5f;
    type.fade_a = -1;
    reset_roost_particles();
    seed_random(7);
    long updates = 0;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < 50; round++) {
        for (int k = 0; k < ROOST_PARTICLES; k++) {
            const float p[3] = {100.0f + k * 0.05f, 0.5f, 100}, v[3] = {(float)(k % 13), 20, (float)(k % 7)};
            spawn_roost_particle(p, v, &type);
        }
        while (particles_active) {
            for (RoostParticle* q = particles_active; q; q = q->next) updates++;
            update_roost_particles();
        }
    }
    s = seconds_since(start);
    printf("roost_particle_updates: %.0f particles/s\n", updates / s);
    for (BikeInstance* b : field) free_bike(b);
    if (hits == -1) printf("checksum\n");
    return 0;
}
