// The drawn rider's pose, worked out each time a bike is drawn: two-bone
// inverse kinematics for the arms (hands on the grips) and legs (feet on
// the pegs or the ground), the pelvis bone, the head's look direction and
// the upper body pitched back when it comes too close to the bars.
//
// Everything here reads the bike and writes only its outputs: the rider
// body's transform is passed in as a copy (RiderFrame), so drawing never
// changes the simulation.  Every output is finite whatever the input
// geometry.
#pragma once
#include <ode/ode.h>

#include "physics/bike_definitions.h"

struct BikeInstance;

// A body's place: position (feet) and rotation (row-major 3 x 3, columns =
// the body's x, y, z axes in the world).
struct RiderFrame {
    float position[3];
    float rotation[9];
};

// The nine joints (world points) and bones (x, y, z axes in the world,
// axis after axis) of the drawn rider, in the order of the bike
// definition's bind table: 0/1 left/right forearm, 2/3 upper arm, 4/5
// shin, 6/7 thigh, 8 pelvis.
struct RiderSkeleton {
    float joints[RIDER_BONES * 3];
    float bones[RIDER_BONES * 9];
};

// The body's transform as it is now.
RiderFrame body_frame(dBodyID body);
// A body-frame point or vector of the frame in the world.
void frame_point(const RiderFrame& frame, const float local[3], float out[3]);
void frame_vector(const RiderFrame& frame, const float local[3], float out[3]);

// The rider body's transform for drawing: the body's own, or pitched back
// about its x axis, the first hip staying put, when the shoulder line comes
// within 1.25 ft of the grips.
RiderFrame rider_drawing_frame(const BikeInstance* bike);

// The middle joint of a limb from root to target with bone lengths length1
// and length2, bent toward pole.  A target beyond 0.95 of the reach is
// pulled in to it; a target at the root, nearer than |length1 - length2|,
// or a pole along the limb still give a finite joint.
void two_bone_ik(float out_middle[3], const float root[3], float length1, const float target[3], float length2,
                 const float pole[3]);
// Joints and bones 0-3: the hands on the handlebar grips.
void solve_arm_ik(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* skeleton);
// Joints and bones 4-7: the feet at rider_pose_targets.
void solve_leg_ik(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* skeleton);
// Joint and bone 8: from the hip centre toward the shoulders.
void solve_pelvis_bone(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* skeleton);
// All nine, in that order.
void pose_rider_skeleton(const BikeInstance* bike, const RiderFrame& rider, RiderSkeleton* skeleton);
// The head's world position and rotation (row-major, columns = the head's
// axes): looking along the rider's motion, kept within reach of the body's
// own forward look.
void aim_rider_head(const BikeInstance* bike, const RiderFrame& rider, float out_position[3], float out_rotation[9]);
