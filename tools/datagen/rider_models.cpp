// The rider: "@rider_body.zm" (ZM2, nine bones, in the bind pose the
// drawing poses it from), "@rider_body_fp.zm" (arms and legs only, for the
// rider's-eye view), "@rider_plate.zm" (the back number plate on the
// pelvis bone) and the helmet "@rider_head.zm" in the head's frame.
//
// The bind pose is a T-pose: arms along x, legs along -y, front toward -z;
// the bones turn about the definition's bone centres.  Bones: forearms 0/1
// from the elbows, upper arms 2/3 from the shoulders, shins 4/5 from the
// knees, thighs 6/7 from the hips, and the pelvis 8, which carries the
// whole torso from the hip line to the shoulders.  Each surface belongs
// to one bone; within BLEND of a joint it shares its weight with the bone
// on the joint's other side, evenly at the joint itself.
#include <math.h>

#include <string>
#include <vector>

#include "datagen.h"
#include "game_models.h"
#include "physics/bike_definitions.h"
#include "skin_atlas.h"

namespace {

using namespace mesh;
using models::Level;

enum {
    LEFT_FOREARM, RIGHT_FOREARM, LEFT_UPPER_ARM, RIGHT_UPPER_ARM, LEFT_SHIN, RIGHT_SHIN,
    LEFT_THIGH, RIGHT_THIGH, PELVIS, BONES
};
// The bone each bone hangs from (its joint is its own centre).
const int PARENT[BONES] = {LEFT_UPPER_ARM, RIGHT_UPPER_ARM, PELVIS, PELVIS, LEFT_THIGH,
                           RIGHT_THIGH,    PELVIS,          PELVIS, -1};
const double BLEND = 0.25;   // feet either side of a joint

Vec centre_of(const BikeDefinition& d, int bone) { return at(d.rider_bone_rest_points[bone]); }

// The vertices added since mark belong wholly to the bone.
void own(Part& part, size_t mark, int bone) {
    for (size_t i = mark; i < part.vertices.size(); i++) {
        for (float& w : part.vertices[i].weights) w = 0;
        part.vertices[i].weights[bone] = 1;
    }
}

// Shares the weight of every vertex near a joint of its bone with the bone
// across the joint.
void blend_joints(Model& m, const BikeDefinition& d) {
    for (Part& part : m.parts)
        for (Vertex& v : part.vertices) {
            int home = 0;
            for (int b = 0; b < BONES; b++)
                if (v.weights[b] > v.weights[home]) home = b;
            for (int b = 0; b < BONES; b++) {
                // Joints of home: its own (shared with its parent) and its children's.
                int other = -1;
                if (b == home && PARENT[b] >= 0) other = PARENT[b];
                if (PARENT[b] == home) other = b;
                if (other < 0) continue;
                const double dist = length(v.p - centre_of(d, b));
                if (dist >= BLEND) continue;
                const float share = (float)(0.5 * (1 - dist / BLEND));
                v.weights[other] += share;
                v.weights[home] -= share;
            }
        }
}

// A limb segment from a to b (a tube), owned by the bone.
void limb(Part& part, int bone, Vec a, Vec b, std::vector<double> radii, Vec side, const Detail& q, const Rect& r) {
    const size_t mark = part.vertices.size();
    std::vector<Vec> points;
    for (size_t i = 0; i < radii.size(); i++) points.push_back(lerp(a, b, (double)i / (radii.size() - 1)));
    tube(part, points, radii, q.segments(12, 4), r, side);
    own(part, mark, bone);
}

void arms_and_legs(Part& part, const BikeDefinition& d, const Detail& q) {
    for (int side = 0; side < 2; side++) {
        const double x = side ? 1 : -1;
        // Arms along x: upper arm, forearm, glove.
        const Vec shoulder = centre_of(d, LEFT_UPPER_ARM + side), elbow = centre_of(d, LEFT_FOREARM + side);
        const Vec wrist = elbow + Vec{x * d.forearm_length, 0, 0};
        limb(part, LEFT_UPPER_ARM + side, shoulder - Vec{x * 0.05, 0, 0}, elbow, {0.14, 0.135, 0.125, 0.12},
             {0, 1, 0}, q, inset(atlas::RIDER_SLEEVE));
        limb(part, LEFT_FOREARM + side, elbow, wrist, {0.12, 0.115, 0.1, 0.09}, {0, 1, 0}, q,
             inset(atlas::RIDER_SLEEVE));
        size_t mark = part.vertices.size();
        blob(part, wrist + Vec{x * 0.14, -0.01, -0.02}, {0.16, 0.09, 0.11}, 0.6, q.segments(6), q.segments(10),
             inset(atlas::RIDER_GLOVE));
        own(part, mark, LEFT_FOREARM + side);
        // Legs along -y: thigh, knee brace, shin, boot.
        const Vec hip = centre_of(d, LEFT_THIGH + side), knee = centre_of(d, LEFT_SHIN + side);
        const Vec ankle = knee - Vec{0, d.shin_length, 0};
        limb(part, LEFT_THIGH + side, hip + Vec{0, 0.05, 0}, knee, {0.2, 0.2, 0.18, 0.16}, {1, 0, 0}, q,
             inset(atlas::RIDER_PANTS));
        mark = part.vertices.size();
        blob(part, knee + Vec{0, -0.02, -0.05}, {0.16, 0.22, 0.15}, 0.6, q.segments(6), q.segments(10),
             inset(atlas::RIDER_KNEE));
        own(part, mark, LEFT_SHIN + side);
        limb(part, LEFT_SHIN + side, knee, lerp(knee, ankle, 0.3), {0.15, 0.15}, {1, 0, 0}, q,
             inset(atlas::RIDER_PANTS));
        limb(part, LEFT_SHIN + side, lerp(knee, ankle, 0.25), ankle, {0.16, 0.16, 0.15}, {1, 0, 0}, q,
             inset(atlas::RIDER_BOOT));
        mark = part.vertices.size();
        blob(part, ankle + Vec{0, -0.02, -0.18}, {0.14, 0.1, 0.33}, 0.5, q.segments(6), q.segments(10),
             inset(atlas::RIDER_BOOT));
        box_axes(part, ankle + Vec{0, -0.11, -0.18}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.15, 0.02, 0.34},
                 inset(atlas::RIDER_SOLE));
        own(part, mark, LEFT_SHIN + side);
    }
}

void torso(Part& part, const BikeDefinition& d, const Detail& q) {
    const Vec pelvis = centre_of(d, PELVIS);
    const double shoulder_y = centre_of(d, LEFT_UPPER_ARM).y;
    const size_t mark = part.vertices.size();
    const double top = shoulder_y + 0.05, bottom = pelvis.y + 0.1;
    blob(part, {0, (top + bottom) / 2, pelvis.z}, {0.4, (top - bottom) / 2, 0.24}, 0.75, q.segments(16),
         q.segments(20), inset(atlas::RIDER_JERSEY));
    for (double x : {-1.0, 1.0})
        blob(part, {x * 0.45, shoulder_y - 0.07, pelvis.z}, {0.2, 0.17, 0.2}, 0.8, q.segments(6), q.segments(10),
             inset(atlas::RIDER_JERSEY));
    blob(part, {0, pelvis.y + 0.02, pelvis.z}, {0.36, 0.2, 0.24}, 0.7, q.segments(8), q.segments(16),
         inset(atlas::RIDER_PANTS));
    // The neck brace: a ring on the shoulders.
    std::vector<ProfilePoint> ring;
    const int around = q.segments(10, 4);
    for (int i = 0; i <= around; i++) {
        const double t = 2 * PI * i / around;
        ring.push_back({0.2 + 0.07 * cos_of(t), 0.07 * sin_of(t)});
    }
    lathe(part, ring, {0, top + 0.05, pelvis.z}, {0, 1, 0}, q.segments(18), inset(atlas::RIDER_NECK));
    own(part, mark, PELVIS);
}

Model rider_body(const BikeDefinition& d, const Detail& q, bool with_torso) {
    Model m;
    m.bones = BONES;
    Part& cloth = m.part(PAINT);
    if (with_torso) torso(cloth, d, q);
    arms_and_legs(cloth, d, q);
    blend_joints(m, d);
    return m;
}

Model rider_plate(const BikeDefinition& d) {
    Model m;
    m.bones = BONES;
    Part& plate = m.part(PAINT);
    const Vec c = centre_of(d, PELVIS) + Vec{0, 1.2, 0.24 + 0.03};
    const double w = 0.3, h = 0.25;
    // Seen from behind, the rider's right (+x) is to the viewer's right.
    quad(plate, c + Vec{-w, h, 0}, c + Vec{-w, -h, 0}, c + Vec{w, -h, 0}, c + Vec{w, h, 0}, atlas::NUMBER);
    own(plate, 0, PELVIS);
    return m;
}

// The helmet about the head point, -z forward: shell, peak, chin bar,
// goggle frame and strap, and the lens, whose reflective copy comes last.
Model rider_head(const Detail& q) {
    Model m;
    Part& shell = m.part(PAINT);
    Part& lens = m.part(METAL);
    Part& shine = m.part(CHROME);
    blob(shell, {0, 0.35, 0}, {0.4, 0.42, 0.48}, 0.9, q.segments(14), q.segments(20), inset(atlas::HEAD_SHELL));
    blob(shell, {0, 0.06, -0.36}, {0.3, 0.13, 0.15}, 0.6, q.segments(8), q.segments(12), inset(atlas::HEAD_CHIN));
    extrude(shell, {{-0.3, 0.0}, {0.3, 0.0}, {0.27, 0.38}, {0.0, 0.42}, {-0.27, 0.38}}, {0, 0.74, -0.38},
            {1, 0, 0}, normalised({0, 0.25, -1}), 0.03, inset(atlas::HEAD_PEAK));
    blob(shell, {0, 0.4, -0.44}, {0.34, 0.11, 0.08}, 0.5, q.segments(6), q.segments(12), inset(atlas::HEAD_STRAP));
    std::vector<Vec> strap = {{0.36, 0.4, -0.4}};
    const int steps = q.segments(12);
    for (int i = 0; i <= steps; i++) {
        const double a = PI * (0.1 + 0.8 * i / steps);
        strap.push_back({0.43 * cos_of(a), 0.4, 0.49 * sin_of(a)});
    }
    strap.push_back({-0.36, 0.4, -0.4});
    tube(shell, strap, std::vector<double>(strap.size(), 0.015), 4, inset(atlas::HEAD_STRAP), {0, 1, 0}, 3.0);
    blob(lens, {0, 0.4, -0.5}, {0.28, 0.08, 0.03}, 0.5, q.segments(4), q.segments(10), inset(atlas::HEAD_LENS));
    blob(shine, {0, 0.4, -0.5}, {0.28, 0.08, 0.03}, 0.5, q.segments(4), q.segments(10), inset(atlas::HEAD_LENS));
    return m;
}

bool write_rider_models(const std::string&) {
    const BikeDefinition& d = *bike_definitions[0];
    for (const Level& level : models::LEVELS) {
        const Detail q{level.scale};
        models::add_model("rider_body", level, rider_body(d, q, true));
        models::add_model("rider_body_fp", level, rider_body(d, q, false));
        models::add_model("rider_head", level, rider_head(q));
    }
    models::add_model("rider_plate", models::LEVELS[0], rider_plate(d));
    return true;
}

}  // namespace

DATAGEN_STEP("rider models", 50, write_rider_models);
