/*
 * Each tick a rider's front wheel is tested against a small window of gate positions, and the
 * first hit is stamped with the race tick and handed to the line code. A racing line for one
 * segment is judged only at the end of the following segment, because its second time spans both.
 * For that delay each bike keeps two recordings, picked by the segment's lowest bit, and four
 * driven line ids, picked by its lowest two bits. The learned lines sit in a store shared by the
 * riders: humans add to it, robots report completions and failures back by line id. The current
 * segment has to be worked out before a crossing changes gates_passed.
 */
#include "race/gate_crossing.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "physics/wheel_contacts.h"
#include "platform/log_options.h"
#include "physics/counted_gates.h"
#include "race/line_files.h"
#include "race/robot_driver.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

// Gate positions tested each tick, relative to the next one; -1 never is.
static const int WINDOW_OFFSETS[] = {-3, -2, 0, 1, 2};
static const float ON_LINE_DISTANCE = 4.0f;        // ft
// Scales the robot's speed before it is compared with the line, so a robot may go about 6.7%
// faster than the line and still count as on it.
static const float ROBOT_SPEED_FACTOR = 0.9375f;
static const float DUPLICATE_SPEED = 1.0f / 16;    // ft/s
// Squared, so it stands for 1/16 ft.
static const float DUPLICATE_DISTANCE2 = 1.0f / 256;
static const int LATE_FAILURE_TICKS = (int)(1.0 / tick_dt);

static int is_robot(const BikeInstance* bike) { return bike->robot_state.personality != 0; }
// Indexed by segment & 3; an id of 0 means no line to charge or credit.
static int* driven_line_ids(BikeInstance* bike) { return bike->robot_state.driven_line_ids; }

// One more failure for the line with that id in the store segment of the
// segment it was driven in.
static void charge_line(int segment, int id) {
    if (id == 0) return;
    LineSlot* slots = line_segment(store_segment(segment));
    if (!slots) return;
    // A line evicted since it was driven matches no slot, and its failure is dropped.
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++)
        if (slots[i].id == id) {
            slots[i].failures++;
            return;
        }
}

static void charge_driven(BikeInstance* bike, int segment) {
    charge_line(segment, driven_line_ids(bike)[segment & 3]);
    // Zeroed so that one drive of a line is charged at most once.
    driven_line_ids(bike)[segment & 3] = 0;
}

static void clear_driven(BikeInstance* bike) { memset(driven_line_ids(bike), 0, 4 * sizeof(int)); }

// 1 when the wheel touches the ground.  History-driven riders have no
// contacts of their own: their posed wheels are searched against the terrain.
static int wheel_touches(const BikeInstance* bike, const WheelContact* wheel) {
    // A bike that is not the one held in its slot is judged by its own contacts, like a simulated
    // one.
    if (rider_kinds[bike->rider_id % MAX_RIDERS] != SLOT_HISTORY || riders[bike->rider_id % MAX_RIDERS] != bike)
        return wheel->depth > 0;
    float point[3], normal[3], depth = 0;
    return current_terrain && wheel->wheel_body &&
           wheel_terrain_first_contact(current_terrain, wheel, point, normal, &depth) && depth > 0;
}

static void record_line_point(BikeInstance* bike, int segment) {
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    LinePoint point{(float)p[0], (float)p[1], (float)p[2], (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]),
                    bike_lean_angle(frame)};
    // A negative speed marks a point with both wheels off the ground; code that needs the plain
    // speed takes its absolute value.
    if (!wheel_touches(bike, &bike->front_contact) && !wheel_touches(bike, &bike->rear_contact))
        point.speed = -point.speed;
    grow_array_append(&bike->recordings[segment & 1], &point);
}

// Height is ignored: the front wheel must be within the radius in x and z, and on or past the
// gate's plane along its normal. With a gate at (0, 0), normal (1, 0) and radius 20, a wheel at
// (3, 4) has crossed and one at (-1, 0) has not. This stays true for as long as the wheel is in
// that half disc.
static int gate_crossed(int k, const BikeInstance* bike) {
    int gate = position_gate(k, nullptr);
    if (gate < 0) return 0;
    const TimingGate& g = track_checkpoints[gate];
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
    float dx = (float)p[0] - g.x, dz = (float)p[2] - g.z;
    return dx * dx + dz * dz <= g.radius * g.radius && dx * g.nx + dz * g.nz >= 0;
}

static int position_counted(int k) {
    int counted = 0;
    position_gate(k, &counted);
    return counted;
}

// The counted position before k, -1 when none.
static int counted_before(int k) {
    for (int j = k - 1; j >= 0; j--)
        if (position_counted(j)) return j;
    return -1;
}

// The tick of position p, 0 for p = -1 (the race clock's start).
static int tick_or_start(const BikeInstance* bike, int p) { return p < 0 ? 0 : gate_time_at(bike, p); }

static int all_crossed(const BikeInstance* bike, int from, int to) {
    for (int j = from < 0 ? 0 : from; j <= to; j++)
        if (gate_time_at(bike, j) == -1) return 0;
    return 1;
}

// Speeds are compared with their sign, so 40 ft/s in the air and 40 on the ground are different
// lines.
static int same_line(const GrowArray* recording, const LineSlot& slot) {
    if (slot.count != recording->count || !slot.points) return 0;
    const LinePoint* r = (const LinePoint*)recording->data;
    for (int i = 0; i < slot.count; i++) {
        const LinePoint &a = r[i], &b = slot.points[i];
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        if (fabsf(a.speed - b.speed) > DUPLICATE_SPEED || dx * dx + dy * dy + dz * dz > DUPLICATE_DISTANCE2) return 0;
    }
    return 1;
}

static double seconds(int ticks) { return ticks * tick_dt; }

// A human's recording of segment s - 1, judged at the gate that ends segment s.
static void learn_line(BikeInstance* bike, int k, int s) {
    if (s <= 0 || !line_store) return;
    // With counted positions 2, 5 and 9 crossed at ticks 500, 900 and 1400, k = 9 gives p1 = 5 and
    // p0 = 2, so time1 is 400 and time2 is 900. At k = 5, p0 is -1 and the times run from tick 0.
    int p1 = counted_before(k), p0 = p1 < 0 ? -1 : counted_before(p1);
    // A missed gate has tick -1, which would spoil the differences below, so it ends the attempt
    // first.
    if (!all_crossed(bike, p0, k)) return;
    int time1 = tick_or_start(bike, p1) - tick_or_start(bike, p0);
    int time2 = tick_or_start(bike, k) - tick_or_start(bike, p0);
    const GrowArray* candidate = &bike->recordings[(s - 1) & 1];
    int g = store_segment(s - 1);
    LineSlot* slots = line_segment(g);
    if (!slots) return;
    if (candidate->count == 0 || (bike->recording_cancelled & (1 << ((s - 1) & 1)))) {
        if (debug_level) velk_log("auto pilot: %d canceled\n", g);
        return;
    }
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++)
        if (same_line(candidate, slots[i])) {
            if (debug_level) velk_log("auto pilot: %d rejected (duplicate)\n", g);
            return;
        }
    int slot = -1;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT && slot < 0; i++)
        if (!slots[i].points) slot = i;
    // Only when no slot is empty; a negative answer means that the new line is not stored.
    if (slot < 0) slot = pick_line_to_evict(slots);
    if (slot < 0) return;
    LineSlot& old = slots[slot];
    // The new line needs a quarter in hand: a time2 of 900 counts as 1125 and is turned down if
    // the slot's expected time is lower. 5LL keeps the product from overflowing an int.
    if ((5LL * time2) / 4 > expected_line_time(&old)) {
        if (debug_level) velk_log("auto pilot: %d rejected (too slow)\n", g);
        return;
    }
    if (debug_level)
        velk_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", g,
                 seconds(old.time1), seconds(old.time2), old.completions, old.failures,
                 old.completions ? seconds(old.sum1 / old.completions) : 0.0,
                 old.completions ? seconds(old.sum2 / old.completions) : 0.0, seconds(time1), seconds(time2));
    // Copied, because the recording is emptied and reused for segment s + 1 right after this call.
    LinePoint* points = (LinePoint*)alloc_or_die((size_t)candidate->count * sizeof(LinePoint));
    memcpy(points, candidate->data, (size_t)candidate->count * sizeof(LinePoint));
    clear_line_slot(&old);      // its last picked tick stays
    old.points = points;
    old.count = candidate->count;
    old.time1 = time1;
    old.time2 = time2;
    // A fresh id keeps robots still driving the replaced line from charging or crediting this one.
    old.id = ++line_serial;
}

// 1 when the robot's frame is on its active line around its place on it.
static int robot_on_line(const BikeInstance* bike) {
    const int n = bike->active_line.count;
    if (n <= 0) return 0;
    const LinePoint* line = (const LinePoint*)bike->active_line.data;
    int j = (int)line_position(bike);
    auto clamp = [n](int i) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); };
    // At j = 0 both points are the same; ab2 is then 0 and the plain distance to that point is
    // used.
    const LinePoint &a = line[clamp(j - 1)], &b = line[clamp(j)];
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    double ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, ap[3] = {p[0] - a.x, p[1] - a.y, p[2] - a.z};
    double ab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double along = ab2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / ab2 : 0;
    double off2 = 0;
    for (int i = 0; i < 3; i++) off2 += (ap[i] - along * ab[i]) * (ap[i] - along * ab[i]);
    if (off2 > ON_LINE_DISTANCE * ON_LINE_DISTANCE) return 0;
    float speed = ROBOT_SPEED_FACTOR * (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Too fast only when the scaled speed exceeds both neighbouring points.
    return !(speed > fabsf(a.speed) && speed > fabsf(b.speed));
}

// The line a robot drove through segment s - 1, at the gate ending segment s.
static void credit_robot_line(BikeInstance* bike, int k, int s) {
    if (s <= 0 || !line_store) return;
    int p1 = counted_before(k), p0 = p1 < 0 ? -1 : counted_before(p1);
    if (!robot_on_line(bike)) {
        // Being off the line here is blamed on segment s, the one just driven, not on s - 1.
        charge_driven(bike, s);
        clear_driven(bike);
    } else {
        int missed = -1;
        // A gate missed up to p1 is charged to the segment it lies in. One missed between p1 and k
        // fails all_crossed below, and the line is neither charged nor credited.
        for (int j = p0 + 1; j <= p1 && missed < 0; j++)
            if (j >= 0 && gate_time_at(bike, j) == -1) missed = j;
        if (missed >= 0) {
            charge_driven(bike, counted_gates(missed));
            clear_driven(bike);
        } else if (all_crossed(bike, p0, k)) {
            int time1 = tick_or_start(bike, p1) - tick_or_start(bike, p0);
            int time2 = tick_or_start(bike, k) - tick_or_start(bike, p0);
            int id = driven_line_ids(bike)[(s - 1) & 3];
            LineSlot* slots = line_segment(store_segment(s - 1));
            for (int i = 0; id && slots && i < LINE_SLOTS_PER_SEGMENT; i++) {
                LineSlot& l = slots[i];
                if (l.id != id) continue;
                l.completions++;
                if (time1 < l.best1) l.best1 = time1;
                if (time2 < l.best2) l.best2 = time2;
                l.sum1 += time1;
                l.sum2 += time2;
                break;
            }
        }
    }
    grow_array_clear(&bike->recordings[0]);
    grow_array_clear(&bike->recordings[1]);
}

// A finished robot rolls out along the rest of its line.
static void slow_down_after_finish(BikeInstance* bike) {
    const int n = bike->active_line.count;
    LinePoint* line = (LinePoint*)bike->active_line.data;
    int j0 = (int)line_position(bike);
    // The factor falls from 1 at the robot's place towards 0.25 at the end: with n = 40 and j0 =
    // 30, point 35 is scaled by 0.625 and point 39 by 0.325. If j0 is n the loop does not run, so
    // nothing is divided by zero.
    for (int j = j0; j < n && j >= 0; j++) line[j].speed *= 0.25f + 0.75f * (float)(n - j) / (float)(n - j0);
}

static void accept_crossing(BikeInstance* bike, int k, int offset, int segment) {
    // A nonzero run_state at the crossing bars the segment's recording from being learned.
    if (bike->run_state != 0) bike->recording_cancelled |= 1 << (segment & 1);
    bike->gates_passed = k;
    set_gate_time(bike, k, race_tick);
    if (position_counted(k)) {
        int s = counted_gates(k);
        if (is_robot(bike)) {
            credit_robot_line(bike, k, s);
        } else if (offset == 0) {
            learn_line(bike, k, s);
            // s + 1 and s - 1 share a buffer, so the recording just judged is emptied for the
            // segment after the one starting now.
            grow_array_clear(&bike->recordings[(s + 1) & 1]);
            bike->recording_cancelled &= ~(1 << ((s + 1) & 1));
        } else {
            // A human who crossed out of order has recordings that no longer match whole segments,
            // so both are dropped.
            grow_array_clear(&bike->recordings[0]);
            grow_array_clear(&bike->recordings[1]);
        }
    }
    bike->gates_passed = k + 1;
    if (is_lap_closing(k)) {
        const int F = first_lap_length, L = normal_lap_length;
        // The position that closes the last lap: F = 12, L = 10 and finish_lap = 3 give 31, so a
        // leader with 32 gates passed is through. Other riders then finish at their next lap
        // closing, however many laps they have done.
        long long finishing = finish_lap == 0 ? 0 : F + (long long)L * (finish_lap - 1) - 1;
        bool leader_past = standings_count > 0 && standings[0].gates_passed > finishing;
        if (leader_past || laps_completed(bike) >= finish_lap) {
            bike->finished = 1;
            if (is_robot(bike)) slow_down_after_finish(bike);
        }
    }
    update_standings();
    bike->run_state = 0;
}

void update_gates_and_lines(BikeInstance* bike) {
    if (!bike || !track_has_laps() || bike->finished) return;
    const int segment = counted_gates(bike->gates_passed);

    // Done before the gate test, so a point taken on the crossing tick belongs to the segment that
    // is ending.
    if (race_tick % LINE_RECORD_TICKS == 0 && !is_robot(bike)) record_line_point(bike, segment);

    if (bike->run_state == 1) {
        // Moving on to 2 makes the failure count once; the state stays nonzero until the next
        // crossing.
        bike->run_state = 2;
        if (is_robot(bike)) {
            charge_driven(bike, segment);
            int last = bike->gates_passed - 1;
            int t = gate_time_at(bike, last);
            // A failure within a second of the last gate also counts against the segment that led
            // to it. If that is the same segment, its id is already 0 and nothing is charged
            // twice.
            if (t != -1 && (race_tick - t) < LATE_FAILURE_TICKS) charge_driven(bike, counted_gates(last));
            clear_driven(bike);
        }
    }

    bool missed = false;
    for (int offset : WINDOW_OFFSETS) {
        const int k = bike->gates_passed + offset;
        if (k < 0) continue;
        if (gate_time_at(bike, k) == -1) missed = true;
        if (gate_crossed(k, bike)) {
            // Going back is allowed only if this position or an earlier one in the window has no
            // time. With gates_passed = 10 and position 7 missed, crossing gate 8 sets
            // gates_passed to 9; 8 is then at offset -1 and is not taken again while the wheel
            // stays inside.
            if (offset < 0 && !missed) continue;
            accept_crossing(bike, k, offset, segment);
            return;
        }
        // An uncrossed lap-closing gate ends the window, so a rider cannot skip it by reaching a
        // later one.
        if (is_lap_closing(k) && gate_time_at(bike, k) == -1) return;
    }
}
