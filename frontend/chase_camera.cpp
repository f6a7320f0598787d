/*
 * Places an eye around a point on the bike's frame and aims the view from it. The horizontal
 * direction comes from the frame's axis, its velocity or the spectator's orbit angle, and is then
 * normalised, scaled by the distance and lifted clear of the terrain. The last usable direction is
 * kept between calls and shared by all bikes, so the result can depend on the previous call.
 */
#include "frontend/chase_camera.h"

#include <math.h>

#include "engine/engine_settings.h"
#include "frontend/command_line.h"
#include "frontend/option_records.h"
#include "frontend/spectator_cameras.h"
#include "frontend/views.h"
#include "physics/bike_controls.h"
#include "track/terrain.h"

// The last horizontal direction from the target to the eye that had a
// length, for a bike standing straight up under the rigid camera.
static float last_chase_direction[2] = {0, 1};

void chase_eye(const BikeInstance* bike, int local, float eye[3], float target[3]) {
    dBodyID frame = frame_body(bike);
    dVector3 t;
    // The centre is given in the frame's own coordinates, so the target moves and tilts with the
    // bike.
    dBodyGetRelPointPos(frame, chase_center[0], chase_center[1], chase_center[2], t);
    for (int c = 0; c < 3; c++) target[c] = (float)t[c];
    float height, distance, dx, dz;
    if (local) {
        height = (float)third_person_height_option.value;
        distance = (float)third_person_distance_option.value;
        const dReal* r = dBodyGetRotation(frame);
        // ODE stores rotations as rows of four with a padding element, so the third column is at
        // 2, 6 and 10; 6 is the vertical part and is left out.
        float bx = (float)r[2], bz = (float)r[10];   // the frame's z axis in the world
        const dReal* v = dBodyGetLinearVel(frame);
        float vx = (float)v[0], vz = (float)v[2];
        float s2 = vx * vx + vz * vz;
        if (rigid_camera_option.selected == 1) {
            dx = bx;
            dz = bz;
        } else if (s2 < 900) {
            // The weight of the travel direction rises from 0 at 10 ft/s to 1 at 30, so 20 ft/s
            // gives (20 - 10) * 0.05 = 0.5. Velocity is subtracted because the eye belongs behind
            // the motion. Reaching 1 at 30 avoids a jump where the next branch takes over.
            float f = fminf(fmaxf((sqrtf(s2) - 10) * 0.05f, 0), 1);
            dx = (1 - f) * bx - f * vx;
            dz = (1 - f) * bz - f * vz;
        } else {
            dx = -vx;
            dz = -vz;
        }
    } else {
        height = orbit_height;
        distance = orbit_distance;
        dx = sinf(orbit_angle);
        dz = cosf(orbit_angle);
    }
    float length = sqrtf(dx * dx + dz * dz);
    // A direction too short to normalise, or not finite, leaves the previous one in force instead
    // of dividing by almost nothing.
    if (length > 1e-6f && isfinite(length)) {
        last_chase_direction[0] = dx / length;
        last_chase_direction[1] = dz / length;
    }
    eye[0] = target[0] + last_chase_direction[0] * distance;
    eye[2] = target[2] + last_chase_direction[1] * distance;
    eye[1] = target[1] + height;
    if (current_terrain && current_terrain->heights) {
        // The eye is only ever raised: with averaged ground at 12 ft, it sits at 17 ft or higher.
        float ground = average_ground_height(current_terrain, eye[0], eye[2], 10) + 5;
        if (ground > eye[1]) eye[1] = ground;
    }
}

void chase_camera(const BikeInstance* bike, int local) {
    // chase_eye uses the frame body unchecked, so this test has to come first.
    if (!bike || !frame_body(bike)) return;
    float eye[3], target[3];
    chase_eye(bike, local, eye, target);
    render_look_at(eye, target);
    const dReal* v = dBodyGetLinearVel(frame_body(bike));
    for (int c = 0; c < 3; c++) listener.velocity[c] = (float)v[c];
}
