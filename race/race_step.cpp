/*
 * Advances the race by one tick. step_race poses the riders replayed from history and collects
 * contacts in contact_group, steps the physics world with them, then runs the drivers and bike
 * physics that prepare the next call's world step. rider_kinds decides a slot's path: SLOT_HISTORY
 * riders are posed, SLOT_ROBOT riders are driven here, and online only the local bike is subject
 * to the false-start rule. The helpers share riders and race_tick, and the clock must not move on
 * before the arms have compared it with their contacts.
 */
#include "race/race_step.h"

#include <math.h>
#include <stdio.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "engine/random.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/object_collisions.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/roost.h"
#include "physics/snapshot.h"
#include "physics/suspension.h"
#include "race/demo_files.h"
#include "race/gate_crossing.h"
#include "race/history.h"
#include "race/line_following.h"
#include "race/online_state.h"
#include "race/race_collisions.h"
#include "race/race_options.h"
#include "race/robot_driver.h"
#include "race/time_trial.h"
#include "race/timing.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"
#include "track/track_settings.h"
#include "platform/clock.h"

int time_trial_mode = 0;
int best_lap_ticks = 0, last_lap_ticks = 0;
int false_start_hold = 0;
float start_position[3];
int telemetry_index = TELEMETRY_SAMPLES;
float telemetry_rings[TELEMETRY_RINGS][TELEMETRY_SAMPLES];

RaceStepTimes race_step_times;
int race_step_timing = 0;

// Spectators see the race about a second behind the clock.
static const int SPECTATOR_DELAY_TICKS = 127;
// Compared with a squared distance, so no root is taken: a bike off by 2, 1 and 2 ft gives 9 and
// already counts.
static const float FALSE_START_DISTANCE2 = 9.0f;       // 3 ft
static const int FALSE_START_HOLD_TICKS = (int)(15 / tick_dt);
static const double ARMS_SETTLED_SECONDS = 10.0;
static const float ARM_FALL_PER_TICK = (float)(8 * tick_dt);     // down in 1/8 s
static const double ARM_UP_ANGLE = 0.5890486225480862;          // 3 pi / 16
static const int ONLINE_STANDINGS_TICKS = 512;

static BikeInstance* local_rider() {
    return client_slot >= 0 && client_slot < NO_SLOT ? riders[client_slot] : nullptr;
}

static void pose_history_riders() {
    // At race_tick 1000 a spectator's riders are posed for tick 873; below race_tick 127 the value
    // passed on is negative.
    const int t = spectating_online() ? race_tick - SPECTATOR_DELAY_TICKS : race_tick;
    for (int s = 0; s < MAX_RIDERS; s++)
        if (riders[s] && rider_kinds[s] == SLOT_HISTORY) apply_history(s, t);
}

static void sort_faster_first(BikeInstance** list, int n) {
    heap_sort(list, n, sizeof(BikeInstance*), compare_rider_speed);
}

// History riders stay out of the list, so no pair test includes them. Pairs wait until the loop is
// over because the sort needs the complete list.
static void collide_offline() {
    BikeInstance* list[MAX_RIDERS];
    int n = 0;
    for (int s = 0; s < MAX_RIDERS; s++) {
        BikeInstance* r = riders[s];
        if (!r) continue;
        if (rider_kinds[s] == SLOT_HISTORY) {
            remote_bike_contacts(r);
            continue;
        }
        reset_bike_if_not_finite(r);
        list[n++] = r;
        if (race_step_timing) {
            // The same two calls collide_with_objects makes, timed apart.
            const int64_t t0 = velk_time_us();
            collide_bike_with_terrain(r);
            const int64_t t1 = velk_time_us();
            collide_with_statues(r);
            race_step_times.ground_us += (double)(t1 - t0);
            race_step_times.objects_us += (double)(velk_time_us() - t1);
        } else {
            collide_with_objects(r);
        }
    }
    sort_faster_first(list, n);
    const int64_t pairs_start = race_step_timing ? velk_time_us() : 0;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) collide_riders(list[i], list[j], 0);
    if (race_step_timing) race_step_times.rider_pairs_us += (double)(velk_time_us() - pairs_start);
}

// Whether a network rider meets the local bike this tick.
static int network_rider_takes_part(int slot, BikeInstance* local) {
    if (!local) return 1;
    // A rider whose last update is a second old or more is left out, since its pose no longer
    // tells where it is; the client's own slot is exempt.
    if (slot != client_slot && (race_tick - last_update_tick[slot]) * tick_dt >= 1.0) return 0;
    // Applies only with more than one rider in the standings and off_course_bias seconds after the
    // start. If the local rider is out of the race too, the two still meet; otherwise the one that
    // is out is skipped.
    if (standings_count > 1 && (race_tick - race_start_tick) * tick_dt >= off_course_bias) {
        if (rider_out_of_race(local)) return 1;
        if (rider_out_of_race(riders[slot])) return 0;
    }
    return 1;
}

static void collide_online() {
    BikeInstance* local = local_rider();
    BikeInstance* list[MAX_RIDERS];
    int n = 0;
    for (int s = 0; s < MAX_RIDERS; s++) {
        BikeInstance* r = riders[s];
        if (!r || rider_kinds[s] != SLOT_HISTORY || !network_rider_takes_part(s, local)) continue;
        list[n++] = r;
        remote_bike_contacts(r);
    }
    // Tested after the loop, so that network bikes get their contacts even when there is no local
    // bike.
    if (!local) return;
    collide_with_objects(local);
    if (spectating_online()) return;
    sort_faster_first(list, n);
    for (int i = 0; i < n; i++) {
        // A hit wakes the network bike's own physics. The test after it then adds ground and
        // statue contacts for a bike woken now or still active from an earlier hit.
        if (collide_riders(local, list[i], 1)) wake_bike_physics(list[i]);
        if (bike_physics_active(list[i])) collide_with_objects(list[i]);
    }
}

static void emit_roost_in_turn() {
    int occupied[MAX_RIDERS], h = 0;
    for (int s = 0; s < MAX_RIDERS; s++)
        if (riders[s]) occupied[h++] = s;
    for (int o = 0; o < h; o++) {
        // Riders in slots 0, 2 and 5 at tick 7 start from index 7 % 3 = 1 and are served 2, 5, 0.
        // The unsigned cast keeps the index from going negative.
        int s = occupied[((unsigned)race_tick + o) % h];
        emit_wheel_roost(riders[s], rider_kinds[s] != SLOT_HISTORY);
    }
}

static void hold_local_bike(BikeInstance* r) {
    set_front_brake(r, 1);
    set_rear_brake(r, 1);
    set_back_up(r, 0);
    set_clutch(r, 0);
    set_throttle(r, 0);
    set_sit_dab(r, 1);
}

// Online, the local bike may not leave its gate before the drop.
static void false_start_rule(BikeInstance* r) {
    // No distance is tested while a hold runs, so one false start can't pile up penalties.
    if (false_start_hold > 0) {
        false_start_hold--;
        hold_local_bike(r);
        return;
    }
    if (race_tick > race_start_tick) return;
    set_sit_dab(r, 1);
    const dReal* p = dBodyGetPosition(r->bodies[BODY_FRAME]);
    float dx = (float)p[0] - start_position[0], dy = (float)p[1] - start_position[1],
          dz = (float)p[2] - start_position[2];
    if (dx * dx + dy * dy + dz * dz >= FALSE_START_DISTANCE2) {
        // The ticks left until the drop are added, so the penalty proper starts with the race: 200
        // ticks early means a hold of 200 ticks plus 15 seconds.
        false_start_hold = FALSE_START_HOLD_TICKS + (race_start_tick - race_tick);
        show_message("15 second false start penalty");
    }
}

static void step_riders() {
    const int online = race_online();
    // The traffic table is the robots' work, and counted with it; without a
    // robot to scan it there is none.
    int robots = 0;
    for (int s = 0; s < MAX_RIDERS && !robots; s++) robots = riders[s] && rider_kinds[s] == SLOT_ROBOT;
    int64_t t_table = race_step_timing ? velk_time_us() : 0;
    if (robots) begin_traffic_table();
    if (race_step_timing) race_step_times.robots_us += (double)(velk_time_us() - t_table);
    for (int s = 0; s < MAX_RIDERS; s++) {
        BikeInstance* r = riders[s];
        if (!r) continue;
        const int kind = rider_kinds[s];
        if (kind == SLOT_ROBOT) {
            const int64_t t0 = race_step_timing ? velk_time_us() : 0;
            drive_robot(r);
            if (race_step_timing) race_step_times.robots_us += (double)(velk_time_us() - t0);
        }
        if (online && kind == SLOT_HISTORY) fade_bike_physics(r);
        if (online && kind == SLOT_LOCAL) false_start_rule(r);
        // The world step may have left bad values, and they must not reach the bike's physics
        // step.
        if (kind != SLOT_HISTORY) reset_bike_if_not_finite(r);
        int64_t t0 = race_step_timing ? velk_time_us() : 0;
        step_bike_physics(r);
        if (race_step_timing) race_step_times.bikes_us += (double)(velk_time_us() - t0);
        if (!online || kind == SLOT_LOCAL) update_gates_and_lines(r);
        t_table = race_step_timing ? velk_time_us() : 0;
        // Done after the rider's step, so robots in later slots see its newest state. This call
        // and end_traffic_table also run when no table was begun, so both must cope with that.
        refresh_traffic_rider(s);
        if (race_step_timing) race_step_times.robots_us += (double)(velk_time_us() - t_table);
    }
    end_traffic_table();
}

// A value of 1 tilts the arm 33.75 degrees about its own x axis, 0.5 half of that, and 0 leaves it
// along the ground. Multiplying the tilt on the right makes it act in the arm's axes.
static void set_arm_orientation(Statue* arm, float value) {
    float ground[3][3];
    ground_orientation(ground, arm->x, arm->z, arm->angle);
    const double a = value * ARM_UP_ANGLE;
    const float c = (float)cos(a), s = (float)sin(a);
    const float tilt[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float sum = 0;
            for (int k = 0; k < 3; k++) sum += ground[i][k] * tilt[k][j];
            arm->orientation[i][j] = sum;
        }
}

static void move_gate_arms() {
    const int limit = race_start_tick + (spectating_online() ? SPECTATOR_DELAY_TICKS : 0);
    if (race_tick * tick_dt > limit * tick_dt + ARMS_SETTLED_SECONDS) return;
    for (int g = 0; g < start_gate_count && g < MAX_START_GATES; g++) {
        float v = start_gates.arm[g];
        // An arm that has fallen to 0 is skipped, having got its flat orientation on the tick it
        // arrived there.
        if (start_gates.statue[g] < 0 || !(v > 0)) continue;
        Statue* arm = grow_array_item<Statue>(&track_statues, start_gates.statue[g]);
        if (!arm) continue;
        if (race_tick > limit) {
            // The comparison works because the clock has not moved on since this step's contacts
            // were made. The arm keeps its angle for the tick.
            if (arm->contact_tick == race_tick) continue;      // a bike presses on it this tick
            v = v - ARM_FALL_PER_TICK > 0 ? v - ARM_FALL_PER_TICK : 0;
            start_gates.arm[g] = v;
        }
        set_arm_orientation(arm, v);
    }
}

static void sample_telemetry() {
    if (telemetry_index >= TELEMETRY_SAMPLES) {
        static const int speed_rings[] = {1, 2, 4, 5};     // the positions keep theirs
        for (int ring : speed_rings)
            for (float& v : telemetry_rings[ring]) v = 0;
        telemetry_index = 0;
    }
    if (viewed_slot < 0 || viewed_slot >= MAX_RIDERS || !riders[viewed_slot]) return;
    const int i = telemetry_index;
    fork_telemetry(riders[viewed_slot], &telemetry_rings[0][i], &telemetry_rings[1][i], &telemetry_rings[2][i]);
    shock_telemetry(riders[viewed_slot], &telemetry_rings[3][i], &telemetry_rings[4][i], &telemetry_rings[5][i]);
    // Wraps from 1023 to 0, so sampling never brings the index to 1024; to get another clear, that
    // value must be set from elsewhere.
    telemetry_index = (i + 1) % TELEMETRY_SAMPLES;
}

static int laps_of_slot(int s) { return riders[s] ? laps_completed(riders[s]) : 0; }

void step_race() {
    const int64_t t0 = race_step_timing ? velk_time_us() : 0;
    pose_history_riders();
    int laps0 = 0, laps1 = 0;
    // Read before step_riders can complete a lap, so that time_trial_laps has the old counts to
    // compare with.
    if (time_trial_mode) {
        laps0 = laps_of_slot(0);
        laps1 = laps_of_slot(1);
    }
    const int64_t t1 = race_step_timing ? velk_time_us() : 0;
    if (race_online())
        collide_online();
    else
        collide_offline();
    const int64_t t2 = race_step_timing ? velk_time_us() : 0;
    emit_roost_in_turn();
    const int64_t t3 = race_step_timing ? velk_time_us() : 0;
    dWorldStep(world, tick_dt);
    // Contacts are good for one step. Left in the group, these joints would act again beside the
    // next tick's new ones.
    dJointGroupEmpty(contact_group);
    if (race_step_timing) {
        race_step_times.contacts_us += (double)(t2 - t1);
        race_step_times.world_us += (double)(velk_time_us() - t3);
    }
    if (erode_factor > 0)
        for (int s = 0; s < MAX_RIDERS; s++)
            if (riders[s] && rider_kinds[s] != SLOT_HISTORY) apply_ruts(riders[s]);
    step_riders();
    update_roost_particles();
    move_gate_arms();
    race_tick++;
    // True at ticks 511, 1023, 1535 and so on.
    if (race_online() && race_tick % ONLINE_STANDINGS_TICKS == ONLINE_STANDINGS_TICKS - 1) update_standings();
    record_demo_states(0);
    read_demo_ahead();
    if (time_trial_mode) time_trial_laps(laps0, laps1);
    if (telemetry_enabled) sample_telemetry();
    if (race_step_timing) race_step_times.total_us += (double)(velk_time_us() - t0);
}
