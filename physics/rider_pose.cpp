#include "physics/rider_pose.h"

#include "physics/bike_instance.h"

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void rider_pose_targets(const BikeInstance* bike, float left[3], float* left_weight, float right[3],
                        float* right_weight) {
    const BikeDefinition& def = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME];
    // Off the bike the legs hang down and back; putting a foot down lowers
    // both feet beside the bike (the foot-down side is the feet's own).
    float down = 0, back = 0, out = 0, weight = 0;
    if (bike->knockout_timer > 0) {
        down = 0.5f;
        back = 0.5f;
        weight = 1;
    } else {
        weight = clamp01(bike->sit_dab > bike->crash_pose_blend ? bike->sit_dab : bike->crash_pose_blend);
        down = 0.9f * weight;
        out = 0.3f * weight;
    }
    const float* pegs[2] = {def.left_peg, def.right_peg};
    float* outs[2] = {left, right};
    for (int k = 0; k < 2; k++) {
        const float* peg = pegs[k];
        float side = k == 0 ? -out : out;
        float p[3] = {peg[0] + side, peg[1] - down, peg[2] + back};
        if (frame) {
            dVector3 w;
            dBodyGetRelPointPos(frame, p[0], p[1], p[2], w);
            for (int i = 0; i < 3; i++) outs[k][i] = (float)w[i];
        } else {
            for (int i = 0; i < 3; i++) outs[k][i] = p[i] + def.frame_position[i];
        }
    }
    if (left_weight) *left_weight = weight;
    if (right_weight) *right_weight = weight;
}
