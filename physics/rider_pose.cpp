// The rider's foot targets: on the pegs, down beside the bike while dabbing,
// and following the simulated feet while knocked out.
#include "physics/rider_pose.h"

#include <math.h>

#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "track/terrain.h"

namespace {

void body_point(dBodyID body, const float p[3], float out[3]) {
    dVector3 w;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
    for (int i = 0; i < 3; i++) out[i] = (float)w[i];
}

// Without a terrain, or for a coordinate that is not finite, the ground counts as y = 0 and the
// grid is not sampled.
float ground_height(float x, float z) {
    if (!current_terrain || !current_terrain->heights || !std::isfinite(x) || !std::isfinite(z)) return 0;
    return height_grid_sample(current_terrain, x, z);
}

}  // namespace

void rider_pose_targets(const BikeInstance* bike, float left[3], float* left_weight, float right[3],
                        float* right_weight) {
    const BikeDefinition& d = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME];
    float f1[3] = {d.left_peg[0], d.left_peg[1], d.left_peg[2]};
    float f2[3] = {d.right_peg[0], d.right_peg[1], d.right_peg[2]};
    const int t = bike->knockout_timer;
    if (t > 0) {
        // The offsets grow with the timer and stop growing at 128 ticks. At t = 64, f is 0.5: the
        // feet have the full 1.75 of lift and 0.67 along z but no spread yet; s starts above that
        // and reaches 0.5 at t = 128.
        float f = clampf((float)t, 1, 128) / 128;
        float s = 0.5f * clampf(2 * f - 1, 0, 1), v = clampf(2 * f, 0, 1), w = clampf(4 * f / 3, 0, 1);
        f1[0] -= s, f1[1] += 1.75f * v, f1[2] += w;
        f2[0] += s, f2[1] += 1.75f * v, f2[2] += w;
    }
    float w1[3], w2[3];
    body_point(frame, f1, w1);
    body_point(frame, f2, w2);
    float weight1 = 0, weight2 = 0;

    const float b = bike->crash_pose_blend;
    // From 128 ticks on the last blend has k = 1 and replaces these targets completely, so the
    // ground targets are skipped.
    if (b != 0 && t <= 127) {
        dBodyID rider = bike->bodies[BODY_RIDER];
        float p1[3], p2[3];
        body_point(rider, d.left_hip, p1);
        body_point(rider, d.right_hip, p2);
        const dReal* r = dBodyGetRotation(frame);
        const dReal* vel = dBodyGetLinearVel(frame);
        float n[3] = {(float)-r[2], (float)-r[6], (float)-r[10]};
        float fwd = clampf((float)((n[0] * vel[0] + n[1] * vel[1] + n[2] * vel[2]) / speed_thresholds[0]), 0, 1);
        float lean = bike_lean_angle(frame);
        float l = clampf(fabsf(lean) * 4 / (float)M_PI, 0, 1);
        float o[3], dd[3];
        for (int i = 0; i < 3; i++) {
            // At full lean this offset is -0.625 along n at a standstill, zero at fwd = 0.2 and
            // 2.5 at fwd = 1.
            o[i] = n[i] * (1.25f * fwd - 0.25f) * l * 2.5f;
            dd[i] = p2[i] - p1[i];
        }
        // The two lean tests overlap: between -0.1 and 0.1 both feet go down, beyond that just one
        // of them.
        if (!(lean <= -0.1f)) {
            float q[3];
            // With the bike upright (l = 0) the foot lands half a hip width outside its hip; at l
            // = 1 it is level with the hip.
            for (int i = 0; i < 3; i++) q[i] = p1[i] + dd[i] * (0.5f * l - 0.5f) + o[i];
            float goal[3] = {q[0], ground_height(q[0], q[2]) + 0.125f, q[2]};
            weight1 = b;
            for (int i = 0; i < 3; i++) w1[i] += (goal[i] - w1[i]) * b;
        }
        if (!(lean >= 0.1f)) {
            float q[3];
            for (int i = 0; i < 3; i++) q[i] = p2[i] + dd[i] * (0.5f - 0.5f * l) + o[i];
            float goal[3] = {q[0], ground_height(q[0], q[2]) + 0.125f, q[2]};
            weight2 = b;
            for (int i = 0; i < 3; i++) w2[i] += (goal[i] - w2[i]) * b;
        }
    }
    if (t > 0) {
        // The pull toward the simulated feet is 1/128 up to t = 64, 0.5 at t = 96 and complete
        // from t = 128.
        float k = clampf((float)(2 * t - 128), 1, 128) / 128;
        for (int i = 0; i < 3; i++) {
            w1[i] += (bike->left_foot.position[i] - w1[i]) * k;
            w2[i] += (bike->right_foot.position[i] - w2[i]) * k;
        }
        weight1 = weight2 = 1;
    }
    for (int i = 0; i < 3; i++) left[i] = w1[i], right[i] = w2[i];
    if (left_weight) *left_weight = weight1;
    if (right_weight) *right_weight = weight2;
}
