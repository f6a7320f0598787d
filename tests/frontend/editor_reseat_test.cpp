// Leaving the editor view after the ground rose under a bike sets the bike
// on the new ground, not inside it.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include "frontend/main_loop.h"
#include "physics/crashes.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "tests/support/ride_harness.h"
#include "track/terrain.h"
#include "track/track_settings.h"

TEST(EditorReseat, TabOutOfTheEditorLiftsABikeOutOfRaisedGround) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 256, 0.0f);
    // The bike rides 256 ticks with no input first, so the starting height is that of a bike
    // settled on the ground.
    ride_ticks(bike, ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0}, 256);
    double before = dBodyGetPosition(bike->bodies[BODY_FRAME])[1];
    Terrain* t = &terrain_store;
    // The height limits move with the heights, so the terrain's stored range still matches its
    // grid.
    for (int i = 0; i < t->grid_size * t->grid_size; i++) t->heights[i] += 3;
    t->max_height += 3;
    t->min_height += 3;
    riders[0] = bike;
    editor_enabled = 1;
    view_mode = VIEW_EDITOR;
    cycle_view();
    EXPECT_EQ(view_mode, VIEW_CHASE);
    double after = dBodyGetPosition(bike->bodies[BODY_FRAME])[1];
    // The ground rose by 3, so the frame must rise by about as much, within 2.5 to 3.6.
    EXPECT_GT(after - before, 2.5) << "on the raised ground";
    EXPECT_LT(after - before, 3.6) << "not dropped from high above it";
    translate_bike(bike, 0, 0.125f, 0);
    EXPECT_EQ(collide_bike_with_terrain(bike), 0) << "clear of the ground";
    // Empties the group that collects contact joints, so none outlives the check.
    dJointGroupEmpty(contact_group);
    riders[0] = nullptr;
    editor_enabled = 0;
}
