// The drawn rider's pose from the simulated bodies: arms and legs by
// two-bone inverse kinematics, the pelvis, the aimed head and the upper
// body pitched back near the bars.  Reads the bodies only.
#include "frontend/rider_pose.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/rider_pose.h"

namespace {

const float WORLD_UP[3] = {0, 1, 0};
// A limb stretches to this share of its full length at most.
const float REACH_LIMIT = 0.95f;
// The upper body pitches back when its shoulder line comes nearer the grips
// than this (ft), by this much of its back axis per foot nearer.
const float LEAN_BACK_DISTANCE = 1.25f;
const float LEAN_BACK_TILT = 0.375f;

float length3(const float v[3]) { return sqrtf(dot3(v, v)); }

void sub3(const float a[3], const float b[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}

// v scaled to unit length; true when it had a usable length.
bool unit3(float v[3]) {
    const float length = length3(v);
    // Written as a negated comparison so that a NaN length fails too. On failure v is left as it
    // was.
    if (!(length > 1e-6f) || !isfinite(length)) return false;
    for (int i = 0; i < 3; i++) v[i] /= length;
    return true;
}

// out = v normalised; when v is too short, the first of the fallbacks whose
// part across `across` (a unit vector, may be NULL) is usable.
void unit_or(float out[3], const float v[3], const float* across, const float* fallback1, const float* fallback2) {
    memcpy(out, v, 3 * sizeof(float));
    if (unit3(out)) return;
    // Just the fallbacks are made perpendicular to across; v is taken as it is, so a caller that
    // needs a right angle must pass a v that already has it. A fallback parallel to across shrinks
    // to almost nothing and the next is tried, which is why the two should point in different
    // directions.
    for (const float* f : {fallback1, fallback2}) {
        memcpy(out, f, 3 * sizeof(float));
        if (across) {
            const float k = dot3(out, across);
            for (int i = 0; i < 3; i++) out[i] -= k * across[i];
        }
        if (unit3(out)) return;
    }
}

// The rotation is stored by rows with the axes as columns, so axis 1 is entries 1, 4 and 7.
void column(const RiderFrame& f, int axis, float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = f.rotation[3 * i + axis];
}

// Writes a bone's axes one after another, x then y then z. This is the transpose of RiderFrame's
// layout, where the axes are columns, so the two can't be copied into each other directly.
void set_bone(RiderSkeleton* s, int bone, const float joint[3], const float x[3], const float y[3], const float z[3]) {
    memcpy(s->joints + 3 * bone, joint, 3 * sizeof(float));
    float* axes = s->bones + 9 * bone;
    memcpy(axes, x, 3 * sizeof(float));
    memcpy(axes + 3, y, 3 * sizeof(float));
    memcpy(axes + 6, z, 3 * sizeof(float));
}

// A rider-body point given by three numbers.
void rider_point(const RiderFrame& rider, float x, float y, float z, float out[3]) {
    const float p[3] = {x, y, z};
    frame_point(rider, p, out);
}

}  // namespace

// The source rows have a fourth number that is skipped: row 1, column 2 is r[6] there and
// rotation[5] here.
RiderFrame body_frame(dBodyID body) {
    RiderFrame f;
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);   // 3 rows of 4
    for (int i = 0; i < 3; i++) {
        f.position[i] = (float)p[i];
        for (int j = 0; j < 3; j++) f.rotation[3 * i + j] = (float)r[4 * i + j];
    }
    return f;
}

// Rotates without moving, for directions; frame_point adds the position. out must not be the same
// array as v, which is still read after out[0] is written.
void frame_vector(const RiderFrame& f, const float v[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = f.rotation[3 * i] * v[0] + f.rotation[3 * i + 1] * v[1] + f.rotation[3 * i + 2] * v[2];
}

void frame_point(const RiderFrame& f, const float p[3], float out[3]) {
    frame_vector(f, p, out);
    for (int i = 0; i < 3; i++) out[i] += f.position[i];
}

// Returns a copy of the rider body's frame, pitched back about its own x axis when the shoulders
// are close to the grips. The simulated body is untouched. Farther away than LEAN_BACK_DISTANCE,
// the frame comes back unchanged.
RiderFrame rider_drawing_frame(const BikeInstance* bike) {
    const BikeDefinition& d = bike->definition;
    RiderFrame rider = body_frame(bike->bodies[BODY_RIDER]);
    const RiderFrame bars = body_frame(bike->bodies[BODY_FORK_UPPER]);
    float a[3], b[3], ab[3];
    rider_point(rider, 0, d.left_shoulder[1], d.left_shoulder[2], a);
    const float grip[3] = {0, d.left_grip[1], d.left_grip[2]};
    frame_point(bars, grip, b);
    sub3(a, b, ab);
    // Shoulders 0.75 from the grips give k = 0.5 and a tilt of 0.1875, about 11 degrees; from 0.25
    // down k stays 1, about 21 degrees.
    const float k = clampf(LEAN_BACK_DISTANCE - length3(ab), 0, 1);
    if (!(k > 0)) return rider;
    float x[3], y[3], z[3], hip[3];
    // Taken before the rotation changes, since the position is worked out from it at the end.
    frame_point(rider, d.left_hip, hip);
    column(rider, 0, x);
    column(rider, 1, y);
    column(rider, 2, z);
    float raw[3];
    for (int i = 0; i < 3; i++) raw[i] = y[i] + LEAN_BACK_TILT * k * z[i];
    float y1[3], z1[3], y2[3];
    unit_or(y1, raw, nullptr, y, y);
    // The two cross products square the frame around the unchanged x, so the turn is a pure pitch
    // without roll or yaw.
    cross3(x, y1, z1);
    cross3(z1, x, y2);
    for (int i = 0; i < 3; i++) {
        rider.rotation[3 * i] = x[i];
        rider.rotation[3 * i + 1] = y2[i];
        rider.rotation[3 * i + 2] = z1[i];
    }
    // The first hip stays where it was.
    float turned[3];
    frame_vector(rider, d.left_hip, turned);
    for (int i = 0; i < 3; i++) rider.position[i] = hip[i] - turned[i];
    return rider;
}

// Places the elbow or knee: a steps along the line from root to target, h steps off it toward the
// pole. The pole sets the side of the bend, not its amount, so its distance doesn't matter. The
// result is the middle joint alone; callers aim the second bone at the real target even when the
// reach was shortened here.
void two_bone_ik(float out_middle[3], const float root[3], float length1, const float target[3], float length2,
                 const float pole[3]) {
    float u[3], to_pole[3];
    sub3(target, root, u);
    sub3(pole, root, to_pole);
    float distance = length3(u);
    if (!unit3(u)) {
        // Target at the root: reach toward the pole, else straight down.
        const float down[3] = {0, -1, 0}, side[3] = {1, 0, 0};
        unit_or(u, to_pole, nullptr, down, side);
        // The lower bound below raises this again, so the division by distance doesn't meet a
        // zero.
        distance = 0;
    }
    const float reach = length1 + length2;
    if (!(reach > 0)) {
        memcpy(out_middle, root, 3 * sizeof(float));
        return;
    }
    // Keeps a slight bend in a limb whose target is too far: lengths 3 and 4 reach 6.65, not 7.
    distance = fminf(distance, REACH_LIMIT * reach);
    // Nearer than |length1 - length2| the limb folds flat onto the line.
    distance = fmaxf(distance, fmaxf(fabsf(length1 - length2), 1e-4f * reach));
    // Law of cosines. Lengths 3 and 4 with distance 5 give a = (9 + 25 - 16) / 10 = 1.8 and h =
    // sqrt(9 - 3.24) = 2.4.
    const float a = (length1 * length1 + distance * distance - length2 * length2) / (2 * distance);
    // Rounding can bring the difference just below zero when the limb lies flat on the line, hence
    // the floor.
    const float h = sqrtf(fmaxf(length1 * length1 - a * a, 0));
    float p[3];
    const float along = dot3(to_pole, u);
    for (int i = 0; i < 3; i++) p[i] = to_pole[i] - along * u[i];
    // A pole on the limb's line: bend toward the world's up, else sideways.
    const float side[3] = {1, 0, 0};
    float bend[3];
    unit_or(bend, p, u, WORLD_UP, side);
    for (int i = 0; i < 3; i++) out_middle[i] = root[i] + a * u[i] + h * bend[i];
}

// Fills bones 6 and 7 with the thighs and 4 and 5 with the shins, left first. The feet come from
// rider_pose_targets, the hips from the frame passed in, so a leaned frame moves the hips but not
// the feet.
void solve_leg_ik(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* s) {
    const BikeDefinition& d = bike->definition;
    float feet[2][3], weights[2];
    rider_pose_targets(bike, feet[0], &weights[0], feet[1], &weights[1]);
    float hips[2][3], across[3], body_x[3], body_y[3], body_z[3];
    frame_point(rider, d.left_hip, hips[0]);
    frame_point(rider, d.right_hip, hips[1]);
    sub3(hips[1], hips[0], across);
    column(rider, 0, body_x);
    column(rider, 1, body_y);
    column(rider, 2, body_z);
    for (int side = 0; side < 2; side++) {
        const float sign = side ? 1.0f : -1.0f;
        const float* hip_local = side ? d.right_hip : d.left_hip;
        const float* hip = hips[side];
        const float* foot = feet[side];
        float pole[3], knee[3];
        // Half a unit outside the hip and 2 toward negative z, the rider's front, so the knees
        // bend forward and slightly apart.
        rider_point(rider, hip_local[0] + 0.5f * sign, hip_local[1], hip_local[2] - 2.0f, pole);
        two_bone_ik(knee, hip, d.thigh_length, foot, d.shin_length, pole);

        float raw[3], x[3], y[3], z[3];
        sub3(hip, knee, raw);
        unit_or(y, raw, nullptr, body_y, body_y);
        // y runs up the thigh from knee to hip; crossing the hip line with it gives z, and x
        // completes the right-angled set. A thigh lying along the hip line falls back to the
        // body's axes.
        cross3(across, y, raw);
        unit_or(z, raw, y, body_z, body_x);
        cross3(y, z, x);
        set_bone(s, 6 + side, hip, x, y, z);

        sub3(knee, foot, raw);
        unit_or(y, raw, nullptr, body_y, body_y);
        float x0[3], up[3], down[3], c[3];
        memcpy(x0, across, sizeof x0);
        sub3(hip, knee, up);
        sub3(foot, knee, down);
        // c is the axis the knee hinges on. In a nearly straight leg it shrinks and its direction
        // becomes unreliable, so below a length of about 0.03 the hip line is used alone.
        // Otherwise a weight of 0 keeps the hip line and 1 takes c in full.
        cross3(up, down, c);
        if (dot3(c, c) >= 0.001f)
            for (int i = 0; i < 3; i++) x0[i] = across[i] + (c[i] - across[i]) * weights[side];
        cross3(x0, y, raw);
        unit_or(z, raw, y, body_z, body_x);
        cross3(y, z, x);
        set_bone(s, 4 + side, knee, x, y, z);
    }
}

// Fills bones 2 and 3 with the upper arms and 0 and 1 with the forearms, left first. The shoulders
// come from the frame passed in and the grips from the simulated bars, so the hands follow the
// steering.
void solve_arm_ik(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* s) {
    const BikeDefinition& d = bike->definition;
    const RiderFrame bars = body_frame(bike->bodies[BODY_FORK_UPPER]);
    float spine[3], u[3], body_x[3], body_y[3], body_z[3];
    // The x part is left at 0, so the line runs from hip height to shoulder height without leaning
    // sideways.
    const float spine_local[3] = {0, d.left_shoulder[1] - d.left_hip[1], d.left_shoulder[2] - d.left_hip[2]};
    frame_vector(rider, spine_local, spine);
    column(rider, 0, body_x);
    column(rider, 1, body_y);
    column(rider, 2, body_z);
    unit_or(u, spine, nullptr, body_y, body_y);
    float shoulders[2][3], grips[2][3], ds[3], dg[3];
    frame_point(rider, d.left_shoulder, shoulders[0]);
    frame_point(rider, d.right_shoulder, shoulders[1]);
    frame_point(bars, d.left_grip, grips[0]);
    frame_point(bars, d.right_grip, grips[1]);
    sub3(shoulders[1], shoulders[0], ds);
    sub3(grips[1], grips[0], dg);

    float poles[2][3];
    // The elbow of the lower shoulder is drawn farther down: with the right shoulder 0.4 higher,
    // the left pole drops 1.5 * 0.4 + 1.0 = 1.6, while the right one gets no such share. Throttle
    // lowers the right pole too, by 0.125 at a throttle of 1.
    rider_point(rider, d.left_shoulder[0] - 0.5f, d.left_shoulder[1] - (1.5f * fmaxf(ds[1], 0) + 1.0f),
                d.left_shoulder[2] + 2.0f, poles[0]);
    rider_point(rider, d.right_shoulder[0] + 0.5f,
                d.right_shoulder[1] - (0.125f * bike->throttle + 1.5f * fmaxf(-ds[1], 0) + 0.9f),
                d.right_shoulder[2] + 2.0f, poles[1]);
    // Moves both poles outward along the bars by the full grip span, so the elbows swing with the
    // bars when they turn.
    for (int i = 0; i < 3; i++) poles[0][i] -= dg[i], poles[1][i] += dg[i];

    for (int side = 0; side < 2; side++) {
        const float sign = side ? 1.0f : -1.0f;
        float elbow[3], raw[3], x[3], y[3], z[3];
        two_bone_ik(elbow, shoulders[side], d.upper_arm_length, grips[side], d.forearm_length, poles[side]);
        // Upper arm: x from the left shoulder inward, from the right outward.
        if (side)
            sub3(elbow, shoulders[1], raw);
        else
            sub3(shoulders[0], elbow, raw);
        unit_or(x, raw, nullptr, body_x, body_x);
        // The spine direction fixes the arm's roll: z is square to both the arm and the spine, and
        // y follows from it.
        cross3(x, u, raw);
        unit_or(z, raw, x, body_z, body_y);
        cross3(z, x, y);
        set_bone(s, 2 + side, shoulders[side], x, y, z);
        // Forearm: x along the arm toward the right, z across the bars.
        if (side)
            sub3(grips[1], elbow, raw);
        else
            sub3(elbow, grips[0], raw);
        unit_or(x, raw, nullptr, body_x, body_x);
        float z0[3];
        // The left forearm's x points back from the grip and the right one's toward it. Reversing
        // dg on the left cancels that, so y comes out on the same side for both arms.
        for (int i = 0; i < 3; i++) z0[i] = sign * dg[i];
        cross3(z0, x, raw);
        unit_or(y, raw, x, body_y, body_z);
        cross3(x, y, z);
        set_bone(s, side, elbow, x, y, z);
    }
}

// Bone 8 sits midway on the hip line. Both points have x = 0, so the line between them is already
// square to the body's x and the axes need no further correction.
void solve_pelvis_bone(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* s) {
    const BikeDefinition& d = bike->definition;
    float a[3], b[3], raw[3], x[3], y[3], z[3], body_y[3];
    rider_point(rider, 0, d.left_shoulder[1], d.left_shoulder[2], a);
    rider_point(rider, 0, d.left_hip[1], d.left_hip[2], b);
    column(rider, 0, x);
    column(rider, 1, body_y);
    sub3(a, b, raw);
    unit_or(y, raw, nullptr, body_y, body_y);
    cross3(x, y, z);
    set_bone(s, 8, b, x, y, z);
}

// The three steps write separate bones, 0 to 3, 4 to 7 and 8, so their order is free. They must
// get the same frame, or the limbs would not meet the body.
void pose_rider_skeleton(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* skeleton) {
    solve_arm_ik(bike, rider, skeleton);
    solve_leg_ik(bike, rider, skeleton);
    solve_pelvis_bone(bike, rider, skeleton);
}

// Turns the head toward the direction of travel within limits set by the upper body. The head's z
// axis points backward like the body's, so the vectors below aim the back of the head, away from
// what is looked at.
void aim_rider_head(const BikeInstance* bike, const RiderFrame& rider, float out_position[3], float out_rotation[9]) {
    frame_point(rider, bike->definition.head_point, out_position);
    float bx[3], by[3], bz[3], v[3];
    column(rider, 0, bx);
    column(rider, 1, by);
    column(rider, 2, bz);
    const dReal* velocity = dBodyGetLinearVel(bike->bodies[BODY_RIDER]);
    for (int i = 0; i < 3; i++) v[i] = (float)velocity[i];
    // A broken velocity is treated as standing still, which leaves look equal to the body's z.
    if (!finite3(v)) v[0] = v[1] = v[2] = 0;
    // Moving backward the head still looks ahead.
    const float back = dot3(v, bz);
    if (back >= 0)
        for (int i = 0; i < 3; i++) v[i] -= back * bz[i];
    float look[3];
    sub3(bz, v, look);
    const float l = length3(look);
    // Slow movement turns the head in part: at a length of 16 it goes half of the way from the
    // body's axis to the direction of travel.
    if (l < 32)
        for (int i = 0; i < 3; i++) look[i] = bz[i] + (l / 32) * (look[i] - bz[i]);
    const float h = sqrtf(look[0] * look[0] + look[2] * look[2]);
    // The height is set from the horizontal length alone, so vertical speed has no effect. h = 30
    // gives 5.25 + 7.5 = 12.75, a slope of 0.425; it falls from about 0.6 near zero to 0.25 at 60
    // and beyond. As z points backward, a positive height makes the rider look down, less steeply
    // when fast.
    float dir[3] = {look[0], fmaxf(h * (60 - h) * 7 / 1200, 0) + h / 4, look[2]};
    float dd[3];
    unit_or(dd, dir, nullptr, bz, by);

    float up[3], ahead[3], w[3] = {0, 1, 0};
    // Both reference directions lie in the body's middle plane: up leans about 34 degrees from y
    // toward the front, and ahead is z raised by about 56 degrees. They are not square to each
    // other.
    for (int i = 0; i < 3; i++) up[i] = 1.5f * by[i] - bz[i], ahead[i] = bz[i] + 1.5f * by[i];
    unit_or(up, up, nullptr, by, by);
    unit_or(ahead, ahead, nullptr, bz, bz);
    float wu[3];
    sub3(w, up, wu);
    const float wl = length3(wu);
    // Lets the head level itself with the world by a limited amount: w moves from up toward the
    // world's up by at most 0.5, so a rider lying over keeps a tilted head.
    if (wl > 0.5f)
        for (int i = 0; i < 3; i++) w[i] = up[i] + wu[i] * 0.5f / wl;
    float d1[3];
    const float k = dot3(up, dd);
    // Triples the part of the direction along up before the limit is applied, so nodding uses up
    // the allowed range sooner than turning does.
    for (int i = 0; i < 3; i++) d1[i] = dd[i] + 2 * k * up[i];
    float da[3];
    sub3(d1, ahead, da);
    const float dl = length3(da);
    // Holds the stretched direction within 0.75 of ahead: one that is 1.5 away is brought back by
    // half.
    if (dl > 0.75f)
        for (int i = 0; i < 3; i++) d1[i] = ahead[i] + da[i] * 0.75f / dl;
    const float k1 = dot3(up, d1);
    float raw[3], x[3], y[3], z[3];
    // Undoes the stretch: the part along up is now 3k, and taking off two thirds of it leaves k.
    // Without the limit above this gives back dd exactly.
    for (int i = 0; i < 3; i++) raw[i] = d1[i] - (2.0f / 3) * k1 * up[i];
    unit_or(z, raw, nullptr, bz, by);
    // w decides the roll, as x is made square to it and to z; w needn't have unit length because
    // the result is normalised.
    cross3(w, z, raw);
    unit_or(x, raw, z, bx, by);
    cross3(z, x, y);
    unit_or(y, y, nullptr, by, by);
    for (int i = 0; i < 3; i++) {
        // Stored by rows with the axes as columns, as in RiderFrame and unlike set_bone.
        out_rotation[3 * i] = x[i];
        out_rotation[3 * i + 1] = y[i];
        out_rotation[3 * i + 2] = z[i];
    }
}
