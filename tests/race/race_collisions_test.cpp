// The statue candidates near a rider, the faster-first order, and who is a
// ghost to the local player.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "physics/bike_instance.h"
#include "race/history.h"
#include "track/object_grid.h"
#include "race/online_state.h"
#include "race/race_collisions.h"
#include "race/race_options.h"
#include "race/timing.h"
#include "tests/support/race_records.h"
#include "track/terrain.h"
#include "engine/shape_cache.h"
#include "track/track_objects.h"

namespace {

// The side of the world in feet; with 512 the borders of the grid cells fall on whole numbers.
const float E = 512;
std::vector<CollisionShape*> shapes;     // one per statue, only its bound radius set

struct Grid : ::testing::Test {
    void SetUp() override {
        // The grid is laid over the world size of the current terrain, so both must be set before
        // a rebuild.
        current_terrain = &terrain_store;
        terrain_store.world_size = E;
        grow_array_free(&track_statues);
        // Appending passes only a pointer, so the array has to know the size of a statue
        // beforehand.
        track_statues.element_size = sizeof(Statue);
    }
    void TearDown() override {
        // The statues only borrow their shapes. The pointers are cleared first, and the list that
        // owns the shapes then frees each one once.
        for (int i = 0; i < track_statues.count; i++) grow_array_item<Statue>(&track_statues, i)->shape = nullptr;
        grow_array_free(&track_statues);
        for (CollisionShape* shape : shapes) free(shape);
        shapes.clear();
        free_object_grid();
        terrain_store.world_size = 0;
    }
    // Statues are numbered in the order they are added, and the buckets hold these numbers.
    void add(float x, float z, float r) {
        CollisionShape* shape = (CollisionShape*)calloc(1, sizeof(CollisionShape));
        shape->bound_radius = r;
        shapes.push_back(shape);
        Statue s = {};
        s.x = x;
        s.z = z;
        s.shape = shape;
        grow_array_append(&track_statues, &s);
    }
    // Searches every row of the column, so a caller learns nothing about which row matched.
    static bool in_column(int statue, int column) {
        for (int row = 0; row < OBJECT_GRID_SIDE; row++) {
            const GrowArray& b = object_grid[row][column];
            for (int k = 0; k < b.count; k++)
                if (((int*)b.data)[k] == statue) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(Grid, ColumnsOfStatues) {
    add(0.1f * E, 0.5f * E, 1);
    add(0.9f * E, 0.5f * E, 1);
    add(0.45f * E, 0.5f * E, 0.15f * E);    // spans 0.3 E to 0.6 E
    rebuild_object_grid();
    EXPECT_TRUE(in_column(0, 0));
    EXPECT_TRUE(in_column(1, 7));
    // 153.6 lies in column 1, which runs from 112 to 160, and 307.2 in column 5, from 304 to 352.
    // The columns between them must list the statue too.
    for (int c = 0; c < OBJECT_GRID_SIDE; c++) EXPECT_EQ(in_column(2, c), c >= 1 && c <= 5) << c;
    rebuild_object_grid();      // again: the same buckets, nothing twice
    // A rebuild that did not empty the buckets first would leave 2 here.
    EXPECT_EQ(object_grid[4][3].count, 1);
}

TEST_F(Grid, CandidatesOnceEachAscending) {
    // Cell borders at 112 + 48 k.  Statues around the corner (256, 256).
    add(250, 250, 1);       // 0: cell (3, 3)
    add(262, 250, 1);       // 1: (3, 4)
    // It sits in four buckets at once, so it is the one that would show up repeatedly without the
    // removal of duplicates.
    add(256, 262, 10);      // 2: spans columns 3-4 and rows 3-4
    add(262, 262, 1);       // 3: (4, 4)
    add(100, 100, 1);       // 4: far away
    // Outside the box asked for below, but in a cell the box touches: candidates are chosen by
    // cell, not by distance.
    add(230, 230, 1);       // 5: (3, 3)
    rebuild_object_grid();
    int n = 0;
    const int* c = object_candidates(250, 250, 262, 262, &n);
    EXPECT_EQ(std::vector<int>(c, c + n), (std::vector<int>{0, 1, 2, 3, 5}));
    // Inside one cell: that bucket itself.
    c = object_candidates(220, 220, 232, 232, &n);
    // Nothing is copied in this case. The pointer leads into the grid itself, so it must not be
    // used after a rebuild.
    EXPECT_EQ(c, (const int*)object_grid[3][3].data);
    EXPECT_EQ(std::vector<int>(c, c + n), (std::vector<int>{0, 2, 5}));
}

namespace {

struct Ghosts : ::testing::Test {
    void SetUp() override { set_test_course(2, 2); }
    void TearDown() override {
        clear_test_race();
        net_socket = -1;
        client_slot = race_entry_slot = NO_SLOT;
    }
};

}  // namespace

TEST_F(Ghosts, HistoryRidersWithinASecond) {
    add_test_rider(3, {}, SLOT_HISTORY);
    EXPECT_EQ(is_ghost_rider(3), 1);        // no sample at all
    uint8_t r[SNAPSHOT_BYTES] = {0};
    add_state_to_history(3, r, 1000);
    add_state_to_history(3, r, 1004);
    // 128 ticks are one second. A distance of exactly that from the last sample is still solid,
    // and one tick more is not.
    race_tick = 1004 + 128;
    EXPECT_EQ(is_ghost_rider(3), 0);
    race_tick = 1004 + 129;
    EXPECT_EQ(is_ghost_rider(3), 1);
    // The same limit holds before the first sample, at 1000.
    race_tick = 1000 - 128;
    EXPECT_EQ(is_ghost_rider(3), 0);
    race_tick = 1000 - 129;
    EXPECT_EQ(is_ghost_rider(3), 1);
    EXPECT_EQ(is_ghost_rider(4), 1);        // an empty slot
    add_test_rider(5, {}, SLOT_ROBOT);
    // A robot needs no samples to be solid.
    EXPECT_EQ(is_ghost_rider(5), 0);
}

TEST_F(Ghosts, OnlineGraceAfterTheDrop) {
    // A socket of 0 or more means the race is online; -1 means it is not.
    net_socket = 3;
    client_slot = 0;
    race_entry_slot = 0;
    race_start_tick = 1000;
    add_test_rider(0, {1500}, SLOT_LOCAL);
    BikeInstance* other = add_test_rider(1, {1400}, SLOT_HISTORY);
    other->finished = 1;
    uint8_t r[SNAPSHOT_BYTES] = {0};
    // The samples cover ticks 2279 and 2280, so a lack of history can't be what makes the rider a
    // ghost below.
    for (int t = 2000; t < 2400; t += 4) add_state_to_history(1, r, t);
    update_standings();
    ASSERT_EQ(standings_count, 2);
    struct Case {
        int now, local_finished, ghost;
    } cases[] = {
        {1000 + 1279, 0, 0},    // within the grace: solid
        {1000 + 1280, 0, 1},    // after it: a finished rider is a ghost
        {1000 + 1280, 1, 0},    // unless the local player is out too
    };
    for (const Case& c : cases) {
        race_tick = c.now;
        // Kept fresh in each case, so that silence plays no part until the last check.
        last_update_tick[1] = c.now;
        riders[0]->finished = c.local_finished;
        EXPECT_EQ(is_ghost_rider(1), c.ghost) << c.now << " " << c.local_finished;
    }
    // A network rider silent for a second is a ghost.
    last_update_tick[1] = race_tick - 128;
    EXPECT_EQ(is_ghost_rider(1), 1);
}

TEST_F(Ghosts, Spectators) {
    net_socket = 3;
    race_entry_slot = NO_SLOT;
    add_test_rider(2, {}, SLOT_LOCAL);
    add_test_rider(6, {}, SLOT_LOCAL);
    viewed_slot = 6;
    // Online without an entry in the race, only the rider being watched is solid.
    EXPECT_EQ(is_ghost_rider(2), 1);
    EXPECT_EQ(is_ghost_rider(6), 0);
    net_socket = -1;
    EXPECT_EQ(is_ghost_rider(2), 0);
    // TearDown does not reset the viewed slot, so it is done here.
    viewed_slot = 0;
}
