// The low-speed assist of the physics step (dab assist and realign) and the
// racing-line point a bike is turned toward.
#include "physics/dab_assist.h"

#include <math.h>

#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/counted_gates.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/rider_feet.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

namespace {


// The realign band, 22.5 to 63 degrees of lean: a slow bike outside it is not turned toward the
// line and goes straight to the uprighting push.
const float LEAN_REALIGN_MIN = (float)(M_PI / 8);
const float LEAN_REALIGN_MAX = 1.0995574287564276f;   // 63 degrees
const float LEAN_FAST_DAB = 0.5890486225480862f;      // 3 pi / 16
// Not a lean but a roll rate in rad/s, the speed at which uprighting_push wants the bike to come
// back up.
const float ROLL_TARGET = 0.39269909f;                // pi / 8
const float TWO_PI = (float)(2 * M_PI);

void frame_position(const BikeInstance* bike, float out[3]) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    for (int i = 0; i < 3; i++) out[i] = (float)p[i];
}

// The next gate of the rider's run.
void next_gate_point(const BikeInstance* bike, float out[3]) {
    int g = bike->gates_passed;
    if (g < 0) g = 0;
    // With a first lap of 10 gates and normal laps of 8, gate 19 becomes 10 + 9 % 8 = 11, so later
    // laps reuse the normal lap's part of lap_sequence.
    if (g >= first_lap_length && normal_lap_length > 0)
        g = first_lap_length + (g - first_lap_length) % normal_lap_length;
    if (!lap_sequence || g >= first_lap_length + normal_lap_length || !track_checkpoints) {
        frame_position(bike, out);
        return;
    }
    int n = lap_sequence[g];
    // Entries from LAP_UNCOUNTED up carry that offset on top of the gate index; it has to come off
    // before track_checkpoints is indexed.
    if (n > LAP_UNCOUNTED - 1) n -= LAP_UNCOUNTED;
    if (n < 0 || n >= checkpoint_count) {
        frame_position(bike, out);
        return;
    }
    const TimingGate& gate = track_checkpoints[n];
    out[0] = gate.x, out[1] = gate.y, out[2] = gate.z;
}

// A segment index past the first lap wrapped into the normal lap.
int wrap_segment(int seg) {
    // A negative index, or one past the first lap when there is no normal lap, passes through
    // unchanged; best_line does the range check.
    if (seg >= first_lap_segments && normal_lap_segments > 0)
        seg = first_lap_segments + (seg - first_lap_segments) % normal_lap_segments;
    return seg;
}

// The best line of a segment: the lowest time of the slots with points,
// the earlier slot on ties; NULL when the segment is not in the store.
const LineSlot* best_line(int seg) {
    if (!line_store || seg < 0 || seg >= line_store_segments) return nullptr;
    const LineSlot* slots = line_store + (long)seg * LINE_SLOTS_PER_SEGMENT;
    // Slot 0 is the starting choice even when it is empty, so a non-NULL result may still have no
    // points and callers must check count and points.
    const LineSlot* best = &slots[0];
    for (int k = 1; k < LINE_SLOTS_PER_SEGMENT; k++) {
        const LineSlot* s = &slots[k];
        if (s->count > 0 && s->points && (best->count <= 0 || !best->points || s->time1 < best->time1)) best = s;
    }
    return best;
}

inline void copy_point(float out[3], const LinePoint& p) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }

// The lean allowance of the uprighting push: how far the bike may lean
// before it is pushed back, growing with speed.
float lean_allowance(const BikeInstance* bike, float s2) {
    // All speeds here are squared, as s2 is. At a standstill the allowance is 0, so the slightest
    // lean counts; from max_dab_speed up it is a full turn, which no lean reaches, leaving the
    // push to the steering.
    float M2 = bike->max_dab_speed * bike->max_dab_speed;
    const float fast2 = speed_thresholds[0] * speed_thresholds[0];
    if (s2 <= 0) return 0;
    if (s2 >= M2) return TWO_PI;
    float limit = bike->roll_limit_angle;
    // Rises steeply from 0 toward roll_limit_angle: at s2 / M2 = 0.05 the allowance is already
    // about 0.81 of it. The next line then climbs linearly to a full turn.
    if (s2 <= fast2) return limit * (1 - powf(1 - clampf(s2 / M2, 0, 1), 32));
    return limit + clampf((s2 - fast2) / (M2 - fast2), 0, 1) * (TWO_PI - limit);
}

// The push near the top of the frame that rights a leaning bike.
void uprighting_push(BikeInstance* bike, float lean, float s2) {
    dBodyID frame = bike->bodies[BODY_FRAME];
    const float G = fabsf(lean);
    dVector3 w;
    const dReal* aw = dBodyGetAngularVel(frame);
    dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], w);
    const float roll_rate = (float)w[2];

    // K is the wanted roll rate, opposite in sign to the lean. Below pi/16 it shrinks in
    // proportion (half at pi/32), so the bike slows as it comes upright instead of swinging over.
    float K = lean >= 0 ? -ROLL_TARGET : ROLL_TARGET;
    if ((bike->setup_flags & SETUP_AUTO_DAB) && bike->bump_timer < 0) K *= 3;
    if (G < (float)(M_PI / 16)) K *= G * 5.092958178940651f;

    float m = 0;
    // Pushes only while the bike rolls back slower than K. The signs of m and K differ because a
    // force m along x, 4 above the frame's origin, gives a torque of -4m about z: -400 rolls it by
    // +1600.
    if (K > 0 && roll_rate < K)
        m = -400;
    else if (K < 0 && roll_rate > K)
        m = 400;
    if (G < (float)(M_PI / 32)) m *= G * 10.185916357881302f;

    const float slow2 = speed_thresholds[1] * speed_thresholds[1];
    // A bike backing up at low speed skips these reductions and gets the whole push, whatever its
    // lean or steering.
    if (!(bike->back_up >= 0.125f && s2 <= slow2)) {
        float l = lean_allowance(bike, s2);
        float steer_share = clampf(((K >= 0 ? -bike->steer : bike->steer) - 0.5f) * 2, 0, 1);
        float a = 1.25f * l;
        float lean_share = clampf((G - a) / ((a + 0.25f) - a), 0, 1);
        // Either share alone can give the full push: lean_share grows over the 0.25 rad beyond
        // 1.25 times the allowance, steer_share from half to full steering toward the righting
        // side. Two halves give 0.5 + 0.5 * 0.5 = 0.75.
        m *= lean_share + steer_share * (1 - lean_share);
        if (s2 > slow2) m *= bike->steering_share;
    }
    if (m == 0 || !isfinite(m)) return;
    const dReal* R = dBodyGetRotation(frame);
    // R[5] is the upward part of the frame's y axis, so this means within about 45 degrees of
    // upright: a sideways push in frame axes plus an eighth of it as lift. Further over, the same
    // point is lifted straight up in world axes.
    if (R[5] >= 0.707) {
        dBodyAddForceAtRelPos(frame, 0, 0.125 * fabsf(m), 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, m, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, fabsf(m), 0, 0, 4, 0);
    }
}

// Turning a fallen slow bike on the spot toward the line.  1 when the
// line lies behind or well off the heading: then the bike is lifted and
// gets no uprighting push this tick.
int realign_toward_line(BikeInstance* bike, float turn_speed) {
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal* R = dBodyGetRotation(frame);
    // The frame's z axis points backward.
    float hx = (float)R[2], hz = (float)R[10];
    float h2 = hx * hx + hz * hz;
    // With the nose pointing almost straight up or down the frame has no usable heading, and the
    // division below would blow up.
    if (!(h2 > 0.0009765625f)) return 0;
    float hl = sqrtf(h2);
    hx /= hl, hz /= hl;

    float P[3], Q[3];
    frame_position(bike, P);
    line_guidance_point(bike, Q, 0);
    float dx = Q[0] - P[0], dz = Q[2] - P[2];
    float ahead = dx * hx + dz * hz;        // negative when Q lies ahead
    float side = hz * dx - hx * dz;
    if (!isfinite(ahead) || !isfinite(side)) return 0;

    const double total = bike->total_mass;
    double speed = side >= 0 ? -turn_speed : turn_speed;
    // True when Q is behind or more than about 14 degrees off the heading. Facing -z with Q 8
    // ahead and 3 to the side, 0.25 * 8 = 2 <= 3, so the motor gets its full torque and the wheels
    // on the ground are lifted.
    if (ahead >= 0 || -0.25f * ahead <= fabsf(side)) {
        add_yaw_motor(frame, speed, 320.0 * total);
        const WheelContact* wheels[2] = {&bike->front_contact, &bike->rear_contact};
        for (const WheelContact* c : wheels)
            if (c->depth > 0 && c->wheel_body && isfinite(total)) dBodyAddForce(c->wheel_body, 0, 32.0 * total, 0);
        return 1;
    }
    // Nearly on line, the torque limit fades with the error: 8 ahead and 1 to the side gives 1 /
    // 2, half strength. ahead is below zero here, so the divisor can't be zero.
    add_yaw_motor(frame, speed, fabsf(side / (0.25f * ahead)) * 320.0 * total);
    return 0;
}

}  // namespace

void add_yaw_motor(dBodyID body, double speed, double fmax) {
    if (!isfinite(speed) || !isfinite(fmax)) return;
    dJointID motor = dJointCreateAMotor(world, contact_group);
    dJointAttach(motor, body, 0);
    dJointSetAMotorNumAxes(motor, 1);
    // Mode 0 fixes the axis in the world frame, so it stays vertical however far the bike leans.
    // The axis count must be set first, since a new motor has none.
    dJointSetAMotorAxis(motor, 0, 0, 0, 1, 0);
    dJointSetAMotorParam(motor, dParamVel, speed);
    dJointSetAMotorParam(motor, dParamFMax, fmax);
}

void line_guidance_point(const BikeInstance* bike, float out[3], int depth) {
    if (bike->robot_state.personality != 0) {
        const GrowArray& line = bike->active_line;
        int index = bike->robot_state.point_index;
        // A robot whose point_index has run off the end of its line heads for the next gate; a
        // negative index is taken as the first point.
        if (index < line.count && line.data) {
            const LinePoint* points = (const LinePoint*)line.data;
            copy_point(out, points[index < 0 ? 0 : index]);
            return;
        }
        next_gate_point(bike, out);
        return;
    }
    int seg = wrap_segment(counted_gates(bike->gates_passed) + depth);
    const LineSlot* best = best_line(seg);
    // Stopping at depth 2 bounds the recursion: only the rider's segment and the one after it are
    // searched. A line of one point is unusable, as its nearest point would also be its last.
    if (!best || best->count <= 1 || !best->points || depth > 1) {
        next_gate_point(bike, out);
        return;
    }
    float P[3];
    frame_position(bike, P);
    int nearest = 0;
    float nearest2 = INFINITY;
    for (int i = 0; i < best->count; i++) {
        const LinePoint& p = best->points[i];
        float dx = p.x - P[0], dy = p.y - P[1], dz = p.z - P[2];
        float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < nearest2) nearest2 = d2, nearest = i;
    }
    // Nearest to the last point means this segment's line is used up, so the search starts again
    // on the next segment.
    if (nearest == best->count - 1) {
        line_guidance_point(bike, out, depth + 1);
        return;
    }
    // Kept as the answer if the look-ahead runs past this segment and the next one has no line.
    copy_point(out, best->points[nearest]);
    if (nearest + 4 < best->count) {
        copy_point(out, best->points[nearest + 4]);
        return;
    }
    const LineSlot* next = best_line(wrap_segment(seg + 1));
    if (!next || next->count <= 0 || !next->points) return;
    // The four-point look-ahead carries on into the next segment: with 20 points and nearest 18, k
    // is 2. A shorter next line gives its last point.
    int k = nearest + 4 - best->count;
    copy_point(out, next->points[k < next->count - 1 ? k : next->count - 1]);
}

void low_speed_assist(BikeInstance* bike) {
    const float dt = (float)tick_dt;
    if (bike->knockout_timer > 0) {
        // Eight per second, so the pose blends in fully within an eighth of a second.
        bike->crash_pose_blend = fminf(1.0f, bike->crash_pose_blend + 8 * dt);
        return;
    }
    if (bike->sit_dab == 0) return;
    dBodyID frame = bike->bodies[BODY_FRAME];
    if (!(bike->front_contact.depth > 0)) {
        // Front wheel up: only near the ground is there anything to help.
        const Terrain* t = current_terrain;
        if (!t || !t->heights) return;
        const dReal* r = dBodyGetPosition(bike->bodies[BODY_RIDER]);
        float centre[3] = {(float)r[0], (float)r[1], (float)r[2]};
        float point[3], normal[3], depth;
        // The sphere round the rider reaches one foot beyond his mounting height; if it misses the
        // ground the bike is truly airborne and gets no help.
        if (!sphere_terrain_query(t, centre, bike->definition.rider_position[1] + 1, point, normal, &depth)) return;
    }
    const dReal* v = dBodyGetLinearVel(frame);
    float s2 = (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float limit = dab_speed_limit(bike);
    if (!isfinite(s2) || s2 > limit * limit) return;

    const float fast2 = speed_thresholds[0] * speed_thresholds[0];
    const float slow2 = speed_thresholds[1] * speed_thresholds[1];
    const bool both_touch = bike->front_contact.depth > 0 && bike->rear_contact.depth > 0;
    float lean = bike_lean_angle(frame), G = fabsf(lean);
    // Above the fast threshold help is given only with both wheels down and at least 33.75 degrees
    // of lean.
    if (s2 > fast2 && !(both_touch && G >= LEAN_FAST_DAB)) return;

    bike->crash_pose_blend = fminf(1.0f, bike->crash_pose_blend + 8 * dt);
    // Arcade bikes get the foot-down pose but no forces, so this must follow the blend.
    if (bike->setup_flags2 & SETUP2_ARCADE) return;

    if (s2 >= slow2) {
        // A running bump timer cancels the push only from the slow threshold up; a slower bike is
        // still helped.
        if (bike->bump_timer > 0) return;
    } else if (G > LEAN_REALIGN_MIN && G < LEAN_REALIGN_MAX) {
        // Lying over but not flat: maybe turn toward the line.
        float turn_speed = bike->bump_timer >= 0 ? (float)(M_PI / 2) : (float)M_PI;
        if (checkpoint_count != 0 && bike->gates_passed > 0 && !bike->finished && !rider_finished(bike) &&
            (bike->setup_flags & SETUP_AUTO_REALIGN) && bike->back_up <= 0.125f) {
            if (realign_toward_line(bike, turn_speed)) return;
        }
    }
    uprighting_push(bike, lean, s2);
}
