/*
 * Sorts riders by speed for the collision pass and decides who is a ghost to the local player. The
 * ghost test goes from the slot's kind to its history samples, then to network silence and last to
 * the race state of both riders, so the order of its returns matters.
 */
#include "race/race_collisions.h"

#include <math.h>

#include "engine/core_utils.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "race/history.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "physics/rider_slots.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/track_objects.h"

// A history rider with no sample within a second of the clock is a ghost.
static const int GHOST_SAMPLE_TICKS = (int)(1.0 / tick_dt);

static float frame_speed(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int compare_rider_speed(const void* a, const void* b) {
    float sa = frame_speed(*(BikeInstance* const*)a), sb = frame_speed(*(BikeInstance* const*)b);
    return sa > sb ? -1 : (sa < sb ? 1 : 0);
}

int rider_out_of_race(BikeInstance* rider) {
    return rider_finished(rider) || rider->gates_passed == 0 || off_course_recently(rider);
}

int is_ghost_rider(int slot) {
    if (slot < 0 || slot >= MAX_RIDERS || !riders[slot]) return 1;
    const int kind = rider_kinds[slot];
    // Has to precede the next test, which would call this local rider solid.
    if (spectating_online() && kind == SLOT_LOCAL && slot != viewed_slot) return 1;
    if (kind == SLOT_LOCAL || kind == SLOT_ROBOT) return 0;
    if (kind == SLOT_HISTORY) {
        const HistoryRing* ring = &history[slot];
        int m, g;
        if (!history_bracket(ring, race_tick, &m, &g)) return 1;
        if (race_tick < ring->ticks[m] - GHOST_SAMPLE_TICKS || race_tick > ring->ticks[g] + GHOST_SAMPLE_TICKS)
            return 1;
    }
    if (client_slot < 0 || client_slot >= NO_SLOT || !riders[client_slot]) return 0;
    // The local player's own slot is exempt from the silence test.
    if (slot != client_slot && (race_tick - last_update_tick[slot]) * tick_dt >= 1.0) return 1;
    // With the default bias of 10 s, being out of the race makes nobody a ghost until 10 s after
    // race_start_tick.
    const int grace_over = (race_tick - race_start_tick) * tick_dt >= off_course_bias;
    if (standings_count <= 1 || !grace_over) return 0;
    if (rider_out_of_race(riders[client_slot])) return 0;
    return rider_out_of_race(riders[slot]);
}
