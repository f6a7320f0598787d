/*
 * Rides a robot for one tick by setting the bike's controls. drive_robot moves the horizon,
 * point_index, along the bike's active_line, appends a stored line when few points are left, and
 * then gives the controls to the start procedure, to follow_line, or to the recovery while
 * recovery_count is above 0. The horizon has to advance before a line is picked, so that a line
 * just used up can be refilled in the same tick. robot_state carries the progress from one tick to
 * the next.
 */
#include "race/robot_driver.h"

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "track/line_store.h"

#include <math.h>
#include <string.h>

#include "engine/game_clock.h"
#include "engine/core_utils.h"
#include "engine/random.h"
#include "physics/autopilot_personalities.h"
#include "physics/rider_slots.h"
#include "platform/log_options.h"
#include "race/line_files.h"
#include "race/line_following.h"
#include "physics/physics_step.h"
#include "race/timing.h"

namespace {

const float HORIZON_REACH = 60, RECOVERY_REACH = 30;   // ft
const int PICK_AHEAD = 10;                              // points left when the next line is picked
const int PLAN_RUN = 8;                                 // segments of a robot's own plan
const int KEEP_BEHIND = 30;                             // points kept behind the horizon
const int LEAD_IN = 5;
const float START_WINDOW = 5;                           // s after the drop
const float LAUNCH_TIME = 2;                            // s

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float random_unit() { return (float)((next_random() & 0x7fffffffu) * (1.0 / 2147483648.0)); }

LinePoint* line_points(BikeInstance* bike) { return (LinePoint*)bike->active_line.data; }

double flat_distance(double ax, double az, double bx, double bz) {
    return sqrt((ax - bx) * (ax - bx) + (az - bz) * (az - bz));
}

double distance3(const LinePoint& a, const double* b) {
    const double dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

double distance3(const LinePoint& a, const LinePoint& b) {
    const double p[3] = {b.x, b.y, b.z};
    return distance3(a, p);
}

bool knocked_out(const BikeInstance* bike) { return bike->knockout_timer > 0; }

// Gear index 1 when the bike has a second gear, else first.
int second_or_first(const BikeInstance* bike) { return bike->definition.gear_ratios[1] > 0 ? 1 : 0; }

// At the gate: foot down, clutch in, both brakes, straight, in second.
void hold_at_gate(BikeInstance* bike, float throttle) {
    // drive_robot has just switched automatic shifting on; it must be off here, or the gear set
    // below might not stay.
    set_auto_shift(bike, 0);
    set_sit_dab(bike, 1);
    set_clutch(bike, 0);
    set_front_brake(bike, 1);
    set_rear_brake(bike, 1);
    set_steering(bike, 0);
    bike->gear = second_or_first(bike);
    set_throttle(bike, throttle);
}

// Step 2: the horizon moves on by at most one point a tick.
void advance_horizon(BikeInstance* bike) {
    RobotState& st = bike->robot_state;
    const int n = bike->active_line.count;
    int& p = st.point_index;
    if (p < 0 || p >= n) return;
    const LinePoint* pts = line_points(bike);
    const dReal* x = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    const double reach = st.recovery_count == 3 ? RECOVERY_REACH : HORIZON_REACH;
    const double d = flat_distance(pts[p].x, pts[p].z, x[0], x[2]);
    if (d >= reach) return;
    // Where the line doubles back, points of the returning leg come within reach before the bike
    // has turned. A piece longer than 1 ft that runs against the heading therefore stops the
    // horizon until the bike turns or is within 4 ft.
    if (d > 4 && p > 0) {
        const double px = pts[p].x - pts[p - 1].x, pz = pts[p].z - pts[p - 1].z;
        if (sqrt(px * px + pz * pz) > 1 && px * -R[2] + pz * -R[10] < 0) return;   // a piece pointing back
    }
    p++;
    st.last_progress_tick = race_tick;
    if (p >= n) {
        p = 0;
        grow_array_clear(&bike->active_line);
    }
    // The recovery sets this to 3, so three advances are needed before follow_line takes over; the
    // first needs the bike within 30 ft, the others within 60.
    if (st.recovery_count > 0) st.recovery_count--;
}

// How far the robot leads the second rider at the second rider's last gate, in ticks.
int lead_ticks(const BikeInstance* bike) {
    if (standings_count <= 1 || standings[0].slot != bike->rider_id) return 0;
    const int k = standings[1].gates_passed - 1;
    const BikeInstance* second = standings[1].slot >= 0 && standings[1].slot < MAX_RIDERS ? riders[standings[1].slot] : nullptr;
    if (!second) return 0;
    // If the second rider passed gate index 11 at tick 5000 and this robot did at 4700, the lead
    // is 300. A time below 1 counts as missing.
    const int ta = gate_time_at(const_cast<BikeInstance*>(bike), k), tb = gate_time_at(const_cast<BikeInstance*>(second), k);
    return ta >= 1 && tb >= 1 && tb > ta ? tb - ta : 0;
}

float match_term(BikeInstance* bike, const LineSlot& slot) {
    const int n = bike->active_line.count;
    const LinePoint* pts = line_points(bike);
    // With too few points to give a curve, nearness to the slot's first point decides: 10 at 4 ft
    // or less, 1.25 at 52 ft (f = 0.5, cubed), 0 from 100 ft.
    if (n < 3) {
        if (slot.count <= 0) return 0;
        const double d = distance3(slot.points[0], dBodyGetPosition(bike->bodies[BODY_FRAME]));
        const float f = clampf((float)((100 - d) / 96), 0, 1);
        return 10 * f * f * f;
    }
    if (slot.count < 2) return 0;
    // Rates how well the slot continues the circle through the last three points. Its first point
    // loses nothing up to 1.5 ft off the circle and scores 0 at 5 ft; its second may differ from
    // the first by 1 ft in radius, with 0 at 3 ft.
    const PlanPoint c = circle_centre(pts[n - 3], pts[n - 2], pts[n - 1]);
    const double R0 = flat_distance(c.x, c.z, pts[n - 1].x, pts[n - 1].z);
    const double d0 = flat_distance(c.x, c.z, slot.points[0].x, slot.points[0].z);
    const double d1 = flat_distance(c.x, c.z, slot.points[1].x, slot.points[1].z);
    const float speed = clampf((15 - (fabsf(pts[n - 1].speed) - fabsf(slot.points[0].speed))) / 5, 0, 1);
    const float f = clampf((float)((5 - fabs(R0 - d0)) / 3.5), 0, 1) * clampf((float)((3 - fabs(d1 - d0)) / 2), 0, 1);
    return speed * f * f * f;
}

// Step 3: the slot of store segment g to ride next (slot 0 when nothing scores).
int pick_line(BikeInstance* bike, LineSlot* slots, int g) {
    const AutopilotPersonality& pers = autopilot_personalities[bike->robot_state.personality];
    const int t = lead_ticks(bike) * tick_dt <= pers.lead_threshold ? pers.plan_near : pers.plan_far;
    // Shared by all robots and refilled on each call, so nothing may be kept in them between
    // picks.
    static PlanBackPointers back[PLAN_RUN - 1];
    static PlanCosts P;
    const int raw = bike->robot_state.next_pick_segment;
    plan_segment_costs(back, P, raw, PLAN_RUN, t);
    int m[LINE_SLOTS_PER_SEGMENT], M = PLAN_UNREACHABLE;
    // m[r] is the lowest cost in row r and M the lowest of all, so w below is 1 for the cheapest
    // slot and 0.8 for one costing 250 against 200.
    for (int r = 0; r < LINE_SLOTS_PER_SEGMENT; r++) {
        m[r] = PLAN_UNREACHABLE;
        for (int x = 0; x < LINE_SLOTS_PER_SEGMENT; x++)
            if (P[r][x] < m[r]) m[r] = P[r][x];
        if (m[r] < M) M = m[r];
    }
    const double now = race_tick * tick_dt;
    // The stored plan counts for nothing until 40 s, half at 50 s and fully from 60 s. At 50 s it
    // lifts a planned slot's w from 0.8 to 0.9.
    const float plan_share = clampf((float)((now - 40) * 0.05), 0, 1);
    const int planned = t < PLAN_COMPUTED_TYPES && line_plans && g < line_store_segments ? line_plans[t * line_store_segments + g] : 0;
    int taken = 0;
    float best = 0, taken_w = 0, taken_match = 0;
    for (int r = 0; r < LINE_SLOTS_PER_SEGMENT; r++) {
        float w = m[r] > 0 ? (float)((double)M / m[r]) : 1.0f;
        if (planned && slots[r].count > 0 && slots[r].id == planned) w += (1 - w) * plan_share;
        if (raw == 0) w = 0.2f * w + 0.8f;
        const float match = match_term(bike, slots[r]);
        // 0 right after a pick and full again after 3 s, which spreads the robots over the slots.
        // match is added outside the product, so a well-fitting line can still win at once.
        const float rest = clampf((float)((race_tick - (double)slots[r].last_picked) * tick_dt / 3), 0, 1);
        // An empty slot can't be ridden: it is taken only when nothing scores.
        const float score = slots[r].count > 0 ? w * rest + match : 0;
        if (score > best || r == 0) {
            best = score > 0 ? score : 0;
            taken = r;
            taken_w = w;
            taken_match = match;
        }
    }
    if (debug_level)
        velk_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", taken, taken_w, taken_match,
                 (race_tick - (double)slots[taken].last_picked) * tick_dt);
    LineSlot& picked = slots[taken];
    picked.last_picked = race_tick;
    // Slots ending within 3 ft of the picked one lead to the same spot, so they count as picked
    // too.
    if (picked.count > 0)
        for (int r = 0; r < LINE_SLOTS_PER_SEGMENT; r++)
            if (slots[r].count > 0 && distance3(slots[r].points[slots[r].count - 1], picked.points[picked.count - 1]) <= 3)
                slots[r].last_picked = race_tick;
    return taken;
}

void append_point(BikeInstance* bike, const LinePoint& pt) { grow_array_append(&bike->active_line, &pt); }

// Step 4: the picked line joins the active line with a blended seam.
void splice_line(BikeInstance* bike, const LineSlot& line) {
    RobotState& st = bike->robot_state;
    const int segment = st.next_pick_segment;
    st.driven_line_ids[segment & 3] = line.id;
    st.next_pick_segment++;
    int& p = st.point_index;
    int n = bike->active_line.count;
    // At p = 45 of 60 points, 15 are dropped, 45 remain and the horizon becomes 30. This bounds
    // the line yet leaves line_position points to search back through.
    if (p > KEEP_BEHIND) {
        const int drop = p - KEEP_BEHIND;
        if (drop >= n) {
            grow_array_clear(&bike->active_line);
        } else {
            LinePoint* pts = line_points(bike);
            memmove(pts, pts + drop, sizeof(LinePoint) * (size_t)(n - drop));
            bike->active_line.count = n - drop;
        }
        p = KEEP_BEHIND;
    }
    int e = bike->active_line.count;
    if (e == 0) {
        for (int i = 0; i < LEAD_IN; i++) append_point(bike, line.points[0]);
        e = bike->active_line.count;
    }
    // The seam doesn't reach behind the horizon, so it shrinks, down to nothing, when fewer than 5
    // points are left ahead.
    const int j0 = e - LEAD_IN > p ? e - LEAD_IN : p;
    for (int i = 0; i < line.count; i++) append_point(bike, line.points[i]);
    n = bike->active_line.count;
    LinePoint* pts = line_points(bike);
    if (e < n && j0 < e && pts[j0].speed >= 0 && pts[e].speed >= 0) {
        const LinePoint A = pts[j0], B = pts[e];
        const double N = e - j0;
        double P0[3], T0[3];
        // A seam from the line's very start begins at the bike instead, leaving along its heading
        // with 7.5 ft of tangent per point, 37.5 ft for five.
        if (j0 == 0) {
            const dReal* x = dBodyGetPosition(bike->bodies[BODY_FRAME]);
            const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
            for (int k = 0; k < 3; k++) {
                P0[k] = x[k];
                T0[k] = -R[2 + 4 * k] * 7.5 * e;
            }
        } else {
            const LinePoint& prev = pts[j0 - 1];
            P0[0] = A.x, P0[1] = A.y, P0[2] = A.z;
            T0[0] = (A.x - prev.x) * N, T0[1] = (A.y - prev.y) * N, T0[2] = (A.z - prev.z) * N;
        }
        const LinePoint& after = pts[e + 1 < n ? e + 1 : n - 1];
        const double P1[3] = {B.x, B.y, B.z};
        const double T1[3] = {(after.x - B.x) * N, (after.y - B.y) * N, (after.z - B.z) * N};
        // A cubic that meets both ends in place and direction. Over five points s runs from 0.2 to
        // 0.8, and the end points stay as they were.
        for (int i = j0 + 1; i < e; i++) {
            const double s = (i - j0) / N;
            float q[3];
            for (int k = 0; k < 3; k++)
                q[k] = (float)(P0[k] + T0[k] * s + (3 * (P1[k] - P0[k]) - 2 * T0[k] - T1[k]) * s * s +
                               (2 * (P0[k] - P1[k]) + T0[k] + T1[k]) * s * s * s);
            pts[i].x = q[0], pts[i].y = q[1], pts[i].z = q[2];
            const float speed = (float)(A.speed + (B.speed - A.speed) * s);
            // Speed is only lowered: between 30 and 20 at s = 0.4 the limit is 26, so 40 becomes
            // 26 while 22 stays. Negative speeds stay too, and recovery_driving looks for those.
            if (speed < pts[i].speed) pts[i].speed = speed;
            pts[i].lean = (float)(A.lean + (B.lean - A.lean) * s);
        }
    }
    if (segment == 0) {
        p = n;
        for (int i = 1; i < n; i++)
            if (distance3(pts[i], pts[0]) > 10) {
                p = i;
                break;
            }
        st.last_progress_tick = 3840;
    }
}

void pick_and_splice(BikeInstance* bike) {
    RobotState& st = bike->robot_state;
    // An empty line gets past the first test, as 0 is not below -10. A finished bike gets no new
    // line and in the end waits in drive_robot.
    if (st.point_index < bike->active_line.count - PICK_AHEAD || !line_store || bike->finished) return;
    LineSlot* slots = line_segment(store_segment(st.next_pick_segment));
    if (!slots) return;
    bool any = false;
    for (int r = 0; r < LINE_SLOTS_PER_SEGMENT && !any; r++) any = slots[r].count > 0;
    if (!any) return;
    const int taken = pick_line(bike, slots, store_segment(st.next_pick_segment));
    // Slot 0 can come back empty when nothing scored. next_pick_segment is then unchanged, and the
    // pick is tried again next tick.
    if (slots[taken].count > 0 && slots[taken].points) splice_line(bike, slots[taken]);
}

// Step 6: blips before the flagger, the hold after it, the reaction delay and
// the launch.  1 while the start procedure has the controls.
bool start_procedure(BikeInstance* bike) {
    const double now = race_tick * tick_dt, start = race_start_tick * tick_dt, flag = flagger_start_tick * tick_dt;
    if (now >= start + START_WINDOW) return false;
    RobotState& st = bike->robot_state;
    // The sign of tau is a state: positive waits with the throttle shut, negative revs until -tau.
    // From 1.0 with draws of 0.5, the blip lasts until about 1.5 and the next starts near 3.75. 0
    // means not drawn yet.
    float& tau = st.start_timer;
    const float full = knocked_out(bike) ? 0 : 1;
    if (tau == 0) tau = 2 * random_unit();
    if (now < flag) {
        if (tau < 0) {
            hold_at_gate(bike, full);
            if (now > -tau) tau = (float)fmin(now + 2 + 0.5 * random_unit(), flag);
        } else {
            hold_at_gate(bike, 0);
            if (now > tau) tau = (float)-(now + 0.25 + 0.5 * random_unit());
        }
        return true;
    }
    if (tau <= flag) tau = (float)(flag + 0.125 + 0.375 * random_unit());
    // Below start, tau is the reaction time; when that has passed it becomes the launch time.
    // Delays of 0.1 to 0.3 and a draw of 0.5 give start + 0.2.
    if (tau < start) {
        if (now < tau) {
            hold_at_gate(bike, 0);
            return true;
        }
        const AutopilotPersonality& pers = autopilot_personalities[st.personality];
        tau = (float)(start + pers.start_delay_min + (pers.start_delay_max - pers.start_delay_min) * random_unit());
    }
    if (now < tau) {
        hold_at_gate(bike, full);
        return true;
    }
    if (now - tau < LAUNCH_TIME) {
        launch_from_gate(bike, (float)(now - tau));
        return true;
    }
    return false;
}

// Step 8: back to the line after no progress - ridden slowly within 19 s,
// dragged toward the horizon until 40 s, then a new horizon.
void recovery_driving(BikeInstance* bike) {
    RobotState& st = bike->robot_state;
    const int n = bike->active_line.count;
    if (n <= 0) return;
    if ((race_tick - st.last_progress_tick) * tick_dt > 40) {
        st.recovery_count = 3;
        // Tick 10007 with 60 points gives index 47, so repeated attempts can land in different
        // places. With progress reset, the slow ride below begins anew.
        st.point_index = race_tick % n;
        st.last_progress_tick = race_tick;
    }
    int p = st.point_index;
    p = p < 0 ? 0 : (p >= n ? n - 1 : p);
    const LinePoint& target = line_points(bike)[p];
    const int j = (int)line_position(bike);
    int jump = -1;
    const int jump_end = j + 20 < n ? j + 20 : n;
    for (int i = j < 0 ? 0 : j; i < jump_end && i + 1 < n; i++)
        if (line_points(bike)[i].speed < 0 && line_points(bike)[i + 1].speed < 0) {
            jump = i;
            break;
        }
    dBodyID frame = bike->bodies[BODY_FRAME];
    if ((race_tick - st.last_progress_tick) * tick_dt <= 19) {
        const dReal* vel = dBodyGetLinearVel(frame);
        const double v = sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
        dVector3 w, local;
        const dReal* aw = dBodyGetAngularVel(frame);
        dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], w);
        const double lambda = bike_lean_angle(frame);
        dBodyGetPosRelPoint(frame, target.x, target.y, target.z, local);
        const double x = local[0], z = local[2];
        // The lean limit grows with speed, so that a slow bike isn't leaned far: 1/6 below 10, 1/3
        // at 15, 1/2 from 20 on.
        double L = 0.5;
        set_sit_dab(bike, 0);
        if (v < 10) {
            set_sit_dab(bike, 1);
            L = 1.0 / 6;
        } else if (v < 20) {
            L = 0.5 * (1.0 / 3 + (2.0 / 3) * (v - 10) / 10);
        }
        const float speed = v < 10 && fabs(lambda) > 1.0 / 6 ? 5 : 15;
        double theta;
        // z is negative ahead, so a target to the right (x = 2, z = -10) asks for a lean of -0.1.
        // More than 45 degrees off, the full limit is used.
        if (fabs(x) <= -z)
            theta = z != 0 ? fmax(-L, fmin(L, 0.5 * x / z)) : 0;
        else
            theta = x >= 0 ? -L : L;
        // The count starts over while the target is more than about 14 degrees off the heading or
        // a jump begins within 8 points, which keeps follow_line from taking over there.
        if (-z < 4 * fabs(x) || (jump >= j && jump <= j + 8 && jump >= 0)) st.recovery_count = 3;
        // The lean error sets a wanted roll rate, at most 4 either way; the steering follows the
        // difference between the actual rate and that.
        const double lean_rate = fmax(-4.0, fmin(4.0, 4 * (theta - lambda)));
        const double steer = 2 * (w[2] - lean_rate);
        set_steering(bike, (float)(isfinite(steer) ? fmax(-1.0, fmin(1.0, steer)) : 0));
        control_robot_speed(bike, (float)(isfinite(v) ? v : 0), speed);
        return;
    }
    // Dragged: the front wheel pulled toward the target, the frame held up.
    dBodyID front = bike->bodies[BODY_FRONT_WHEEL];
    const dReal* f = dBodyGetPosition(front);
    double d[3] = {target.x - f[0], target.y - f[1], target.z - f[2]};
    const double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float pull[3] = {0, 0, 0};
    if (len > 0 && isfinite(len))
        for (int k = 0; k < 3; k++) pull[k] = (float)(5 * d[k] / len);
    servo_body_velocity(front, 2000, pull);
    dBodyAddForce(frame, 0, 16 * bike->total_mass, 0);
    dJointID hinge = bike->joints[JOINT_STEERING];
    // Brings the bars back to the middle, with the rate as damping: an angle of 0.4 at rest gives
    // a steer of -0.1.
    const double steer = -0.25 * (dJointGetHingeAngle(hinge) + dJointGetHingeAngleRate(hinge));
    set_steering(bike, (float)(isfinite(steer) ? fmax(-1.0, fmin(1.0, steer)) : 0));
    set_sit_dab(bike, 1);
    set_throttle(bike, 0);
    set_clutch(bike, 0);
    set_front_brake(bike, 0);
    set_rear_brake(bike, 0);
}

}  // namespace

void launch_from_gate(BikeInstance* bike, float t) {
    const float a = clampf(4 * t, 0, 1);
    if (a < 0.75f) {
        set_auto_shift(bike, 0);
        bike->gear = second_or_first(bike);
    } else {
        set_auto_shift(bike, 1);
    }
    set_throttle(bike, 1);
    set_clutch(bike, a);
    set_sit_dab(bike, 1 - a);
    set_front_brake(bike, 0);
    set_rear_brake(bike, 0);
    set_steering(bike, 0);
}

void drive_robot(BikeInstance* bike) {
    // For a personality outside 1..AUTOPILOT_PERSONALITIES-1 the controls stay as they are.
    if (!bike || bike->robot_state.personality <= 0 ||
        bike->robot_state.personality >= AUTOPILOT_PERSONALITIES)
        return;
    set_stop_wheelies(bike, 3);
    set_front_antilock(bike, 1);
    set_rear_antilock(bike, 1);
    set_auto_shift(bike, 1);
    // A horizon outside the line is taken at its nearer end.
    int& p = bike->robot_state.point_index;
    p = p < 0 ? 0 : (p > bike->active_line.count ? bike->active_line.count : p);
    advance_horizon(bike);
    pick_and_splice(bike);
    if (bike->robot_state.point_index >= bike->active_line.count) {
        // Nothing ahead: wait with the brakes on and a foot down.
        set_throttle(bike, 0);
        set_clutch(bike, 0);
        set_front_brake(bike, 1);
        set_rear_brake(bike, 1);
        set_steering(bike, 0);
        set_sit_dab(bike, 1);
        return;
    }
    if (start_procedure(bike)) return;
    if (bike->robot_state.recovery_count == 0) {
        follow_line(bike);
        return;
    }
    recovery_driving(bike);
}

// Returns how many points the bike has passed plus the share of the way to the next: with index 11
// lying 2 ft behind and 12 lying 6 ft ahead, 12 + 2 / 8 = 12.25. Distances are taken along the
// bike's heading.
float line_position(const BikeInstance* bike) {
    const int index = bike->robot_state.point_index;
    const LinePoint* points = (const LinePoint*)bike->active_line.data;
    const int n = bike->active_line.count;
    if (index <= 0 || !points || n <= 0) return 0;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    const double forward[3] = {-R[2], -R[6], -R[10]};
    auto ahead = [&](int i) {
        return (float)((points[i].x - p[0]) * forward[0] + (points[i].y - p[1]) * forward[1] +
                       (points[i].z - p[2]) * forward[2]);
    };
    // The first point behind, searching back from the horizon.
    int k = (index < n ? index : n) - 1;
    float d_next = -1, d_k = 0;
    for (; k >= 0; k--) {
        d_k = ahead(k);
        if (d_k < 0) break;
        d_next = d_k;
    }
    if (k < 0) return 0;        // every point ahead: before the first
    // d_next is still -1 when the horizon point itself is behind; there is then no interval to
    // divide, and the count alone is returned.
    if (d_next > 0) {
        float t = -d_k / (d_next - d_k);
        return (float)(k + 1) + (t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    return (float)(k + 1);
}
