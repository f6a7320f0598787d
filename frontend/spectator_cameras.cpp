/*
 * Turns the riding controls into camera motion for a spectator, one fixed step of tick_dt per
 * call. The chase view changes only an orbit's angle, distance and height. The TV view aims the
 * selected camera through aim_trackside_camera and then steps the free camera as well. The orbit,
 * the speed and the selection are globals that persist between steps, so how fast things move
 * depends on one call per step.
 */
#include "frontend/spectator_cameras.h"

#include <math.h>

#include "engine/game_clock.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/views.h"
#include "frontend/world_renderer.h"
#include "physics/bike_controls.h"
#include "physics/rider_slots.h"
#include "race/race_options.h"
#include "race/timing.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"

static const float PI = 3.14159265358979f;

float orbit_angle = 0;
float orbit_distance = 10;
float orbit_height = 5;
float free_camera_speed = 0;
float previous_dab_value = 0;
int auto_camera = 0;
int camera_index = -1;

void chase_camera_controls(const ControlInputs& controls) {
    // At a steer of 1 one step turns 1/1024 of a circle, so one correction of 2 pi is enough to
    // stay within -pi..pi.
    orbit_angle += controls.steer * 2 * PI / 1024;
    if (orbit_angle > PI) orbit_angle -= 2 * PI;
    if (orbit_angle < -PI) orbit_angle += 2 * PI;
    if (controls.throttle > 0.5f) orbit_distance = fmaxf(orbit_distance - 1.0f / 64, 0.25f);
    if (controls.front_brake > 0.5f) orbit_distance += 1.0f / 64;
    orbit_height += (float)tick_dt * controls.shift;
}

int gate_camera_for(int passed) {
    int gate = passed_position_gate(passed);
    if (gate < 0 || gate >= GATE_CAMERA_SLOTS) return -1;
    return gate_cameras[gate];
}

static void move_free_camera(const ControlInputs& controls) {
    const float dt = (float)tick_dt;
    float speed = free_camera_speed;
    if (controls.throttle > 0.5f) speed = fminf(speed + 80 * dt, 100);
    if (controls.front_brake > 0.5f) speed = fmaxf(speed - 80 * dt, -100);
    float decay = 60 * dt;
    // The drag of 60 ft/s per second also works under throttle, so speed gains only 80 - 60 = 20
    // ft/s each second; stopping at 0 keeps the drag from reversing the motion.
    speed = speed > 0 ? fmaxf(speed - decay, 0) : fminf(speed + decay, 0);
    free_camera_speed = speed;
    TrackCamera& camera = default_camera;
    if (fabsf(speed) > 0.0001f) {
        float cp = cosf(camera.pitch);
        camera.x += speed * dt * sinf(camera.yaw) * cp;
        camera.y += speed * dt * sinf(camera.pitch);
        camera.z += speed * dt * cosf(camera.yaw) * cp;
        if (current_terrain && current_terrain->heights) {
            float floor = average_ground_height(current_terrain, camera.x, camera.z, 10) + 2;
            if (camera.y < floor) camera.y = floor;
        }
    }
    camera.fov = (float)fov_option.value;
}

void tv_camera_controls(const ControlInputs& controls) {
    // Only the step where Sit/Dab rises through 0.5 toggles, so holding it down doesn't flip the
    // mode again.
    if (previous_dab_value < 0.5f && controls.sit_dab >= 0.5f) auto_camera = !auto_camera;
    previous_dab_value = controls.sit_dab;
    const BikeInstance* rider = viewed_slot >= 0 && viewed_slot < MAX_RIDERS ? riders[viewed_slot] : nullptr;
    if (rider && frame_body(rider)) {
        int picked = 0;
        if (auto_camera) {
            int camera = gate_camera_for(gates_passed(rider));
            // The free camera (-1) is never left automatically. picked is set only on a change, so
            // that the new camera snaps to the rider.
            if (camera != -1 && camera_index != -1 && camera != camera_index) {
                camera_index = camera;
                picked = 1;
            }
        }
        TrackCamera* camera = camera_index == -1 ? &default_camera
                                                 : grow_array_item<TrackCamera>(&track_cameras, camera_index);
        if (camera) {
            dBodyID frame = frame_body(rider);
            const dReal* p = dBodyGetPosition(frame);
            const dReal* v = dBodyGetLinearVel(frame);
            float position[3], velocity[3];
            for (int c = 0; c < 3; c++) {
                position[c] = (float)p[c];
                // While paused the rider counts as still, so the camera doesn't lead a motion that
                // isn't happening.
                velocity[c] = paused ? 0.0f : (float)v[c];
            }
            aim_trackside_camera(camera, controls, position, velocity, picked);
        }
    }
    move_free_camera(controls);
}
