/*
 * Turns a bike definition's mounting points into balls and limb sizes by adding fixed offsets.
 * Frame parts hang off the frame position and bar parts off the fork upper position, so moving
 * either carries its group along. The result is a plain value that depends on the definition
 * alone.
 */
#include "bike_geometry.h"

#include "physics/bike_definitions.h"

namespace {

Ball ball(float x, float y, float z, float radius) { return Ball{{x, y, z}, radius}; }

}  // namespace

BikeGeometry bike_geometry(const BikeDefinition& d) {
    BikeGeometry g;
    const float* f = d.frame_position;
    g.engine = ball(0.0f, f[1] - 0.53f, f[2] - 0.25f, 0.5f);
    g.tank = ball(0.0f, f[1] + 0.57f, f[2] - 0.6f, 0.45f);
    g.head_tube = ball(0.0f, d.fork_upper_position[1] - 0.35f, d.fork_upper_position[2] + 0.14f, 0.3f);
    g.shrouds[0] = ball(-0.42f, f[1] + 0.32f, f[2] - 0.85f, 0.28f);
    g.shrouds[1] = ball(0.42f, f[1] + 0.32f, f[2] - 0.85f, 0.28f);
    g.seat_front = ball(0.0f, f[1] + 0.72f, f[2] + 0.7f, 0.4f);
    g.seat_rear = ball(0.0f, f[1] + 0.77f, f[2] + 1.4f, 0.35f);
    g.side_panels[0] = ball(-0.35f, f[1] + 0.22f, f[2] + 1.4f, 0.25f);
    g.side_panels[1] = ball(0.35f, f[1] + 0.22f, f[2] + 1.4f, 0.25f);
    // Height follows the frame but depth follows the rear axle, so the fender stays over the
    // wheel.
    g.rear_fender = ball(0.0f, f[1] + 0.57f, d.rear_axle[2] - 0.15f, 0.3f);

    const float* u = d.fork_upper_position;
    // The grip is an offset from the fork upper position, hence the sums below.
    const float* grip = d.right_grip;
    g.top_clamp = ball(0.0f, u[1] + 0.2f, u[2] + 0.09f, 0.3f);
    g.front_plate = ball(0.0f, u[1] + 0.1f, u[2] - 0.26f, 0.3f);
    g.bar_middle = ball(0.0f, u[1] + grip[1] - 0.25f, u[2] + grip[2] - 0.3f, 0.25f);
    // Both ends mirror the right grip; the left grip is not read. A grip x of 1.2 gives -1.05 and
    // 1.05.
    g.bar_ends[0] = ball(-(grip[0] - 0.15f), u[1] + grip[1] - 0.05f, u[2] + grip[2] - 0.06f, 0.14f);
    g.bar_ends[1] = ball(grip[0] - 0.15f, u[1] + grip[1] - 0.05f, u[2] + grip[2] - 0.06f, 0.14f);

    // Half the spacing, as the legs sit either side of the centre: 0.8 gives 0.405.
    g.slider_x = d.fork_spacing * 0.5f + 0.005f;
    g.slider_radius = 0.12f;
    g.slider_marks[0] = 0.15f;
    g.slider_marks[1] = 0.6f;

    g.arm_x = d.frame_box[0] * 0.5f;
    g.arm_radius = 0.12f;
    g.arm_marks[0] = 0.25f;
    g.arm_marks[1] = 0.6f;
    g.arm_marks[2] = 0.85f;
    g.linkage = ball(0.0f, d.swingarm_pivot[1] - 0.35f, d.swingarm_pivot[2] + 0.4f, 0.2f);
    return g;
}
