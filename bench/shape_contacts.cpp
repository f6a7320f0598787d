// Rates of the collision-shape tests every simulated bike runs each tick
// (its five part shapes against bumpy ground, two bikes' frames against each
// other) and of the Snapshot work done for every remote bike each tick.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "engine/file_system.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/physics_world.h"
#include "physics/snapshot.h"
#include "track/terrain.h"

namespace {

// Read from the steady clock, which setting the system date can't move, so the rates below divide
// by true elapsed time.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const float IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

int main() {
    setenv("DV_HOME", DV_BENCH_DATA_DIR, 1);
    reset_file_system_for_tests();
    init_physics_world();

    // Rolling ground, 512 ft square in cells of 2 ft.
    static Terrain terrain;
    // 257 samples a side enclose 256 cells, and 256 x 2 ft gives the 512 ft of world_size. The
    // vector owns the samples and the terrain only points at them, so it must live as long as the
    // terrain is used.
    std::vector<float> heights(257 * 257);
    // A sine times a cosine stays within -1 .. 1, so the heights stay within the -2 .. 2 set as
    // min_height and max_height below. Change the factor 2 and those bounds together.
    for (int j = 0; j < 257; j++)
        for (int i = 0; i < 257; i++) heights[j * 257 + i] = 2.0f * sinf(i * 0.11f) * cosf(j * 0.07f);
    terrain.heights = heights.data();
    terrain.grid_size = 257;
    terrain.level = 7;
    terrain.cell_size = 2;
    terrain.tile_size = 4;
    terrain.world_size = 512;
    terrain.min_height = -2;
    terrain.max_height = 2;
    current_terrain = &terrain;

    const char* parts[5] = {"@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp",
                            "@generic_swingarm.shp", "@generic_rider.shp"};
    // Each instance belongs to main and is released with free at the end.
    CollisionShape* copies[5];
    for (int i = 0; i < 5; i++) {
        copies[i] = shape_instance(parts[i]);
        if (!copies[i]) {
            fprintf(stderr, "can't load %s\n", parts[i]);
            return 1;
        }
    }

    const int rounds = 200000;
    // Collects results from the timed loops so that the optimiser has to keep calls whose results
    // are otherwise unused.
    int touched = 0;
    auto start = std::chrono::steady_clock::now();
    // Each part where it rides on a bike standing on the ground.
    const BikeDefinition& d = *bike_definitions[0];
    const float* bodies[5] = {d.frame_position, d.fork_upper_position, d.fork_lower_position, d.swingarm_position,
                              d.rider_position};
    for (int n = 0; n < rounds; n++) {
        // x runs from 100 to 399.7 and z from 200 to 355.2, well inside the ground. The periods
        // 1000 and 777 share no factor, so a pair repeats only after 777000 rounds and no two of
        // the 200000 rounds use the same spot.
        const float x = 100 + (n % 1000) * 0.3f, z = 200 + (n % 777) * 0.2f;
        // One height serves all five parts, so they keep their places relative to each other
        // whatever the slope.
        const float ground = height_grid_sample(&terrain, x, z + 3.5f);
        for (int i = 0; i < 5; i++) {
            const float pos[3] = {x + bodies[i][0], ground + bodies[i][1], z + bodies[i][2]};
            touched += collide_shape_with_terrain(copies[i], 0, pos, IDENTITY, &terrain);
        }
    }
    double t = seconds_since(start);
    // A round is one bike, that is five shape tests, hence rounds and not rounds * 5.
    printf("bike_parts_vs_ground: %.0f bikes/s\n", rounds / t);

    CollisionShape* other = shape_instance("@generic_frame.shp");
    start = std::chrono::steady_clock::now();
    // The second frame's x offset steps from 0.3 to 1.28 (0.3 + 49 * 0.02) and starts over, which
    // varies the pair instead of timing one pose a million times.
    for (int n = 0; n < rounds * 5; n++) {
        const float a[3] = {0, 0, 0}, b[3] = {0.3f + (n % 50) * 0.02f, 0.1f, 0.5f};
        touched += collide_shapes(copies[0], 0, a, IDENTITY, other, 0, b, IDENTITY, -1);
    }
    t = seconds_since(start);
    printf("frame_vs_frame: %.0f pairs/s\n", rounds * 5 / t);

    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    translate_bike(bike, 200, 3, 200);
    uint8_t a[SNAPSHOT_BYTES], b[SNAPSHOT_BYTES];
    pack_snapshot(bike, a);
    // Moves the bike by 1 in x between the two packs, so a and b are different records.
    translate_bike(bike, 1, 0, 0);
    pack_snapshot(bike, b);
    disable_bike_physics(bike);
    start = std::chrono::steady_clock::now();
    // Odd rounds pass a first and even rounds b, so consecutive calls differ in that argument.
    for (int n = 0; n < rounds; n++) apply_remote_snapshots(bike, (n & 1) ? a : b, a, b, 4, SNAPSHOT_FORMAT);
    t = seconds_since(start);
    printf("remote_bike_posing: %.0f bikes/s\n", rounds / t);
    start = std::chrono::steady_clock::now();
    for (int n = 0; n < rounds; n++) {
        pack_snapshot(bike, a);
        // Reading a different byte each round makes the packed record count as used; the modulo
        // keeps the index inside it.
        touched += a[n % SNAPSHOT_BYTES] & 1;
    }
    t = seconds_since(start);
    printf("snapshot_pack: %.0f records/s\n", rounds / t);
    free_bike(bike);
    for (CollisionShape* c : copies) free(c);
    free(other);
    close_physics_world();
    // Makes touched count as output while normally printing nothing extra.
    if (touched == 42) printf("checksum: %d\n", touched);
    return 0;
}
