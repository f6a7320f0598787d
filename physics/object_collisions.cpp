/*
 * Makes one bike's contacts with its surroundings, the ground first and then the statues. The
 * object grid narrows the statues to those near the frame, and the shape test decides which were
 * touched.
 */
#include "physics/object_collisions.h"

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

void collide_with_objects(BikeInstance* bike) {
    if (!bike) return;
    collide_bike_with_terrain(bike);
    collide_with_statues(bike);
}

void collide_with_statues(BikeInstance* bike) {
    if (!bike) return;
    const Terrain* terrain = current_terrain;
    dBodyID frame = bike->bodies[BODY_FRAME];
    if (!terrain || !(terrain->world_size > 0) || !frame) return;
    const dReal* p = dBodyGetPosition(frame);
    float x = (float)p[0], z = (float)p[2];
    static const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int count = 0;
    // Only x and z pick candidates, so a statue far above or below the bike is left to the shape
    // test.
    const int* candidates = object_candidates(x - 6, z - 6, x + 6, z + 6, &count);
    for (int k = 0; k < count; k++) {
        Statue* statue = grow_array_item<Statue>(&track_statues, candidates[k]);
        if (!statue || !statue->shape) continue;
        float position[3] = {statue->x, statue->y, statue->z};
        // From UNTURNED_ANGLE up, the stored orientation is not read.
        const float(*rotation)[3] = statue->angle >= UNTURNED_ANGLE ? identity : statue->orientation;
        if (collide_rider_with_object(bike, statue->shape, 0, position, rotation)) statue->contact_tick = race_tick;
    }
}
