/*
 * Keeps a list of camera poses sorted by race tick, which can be added to, thinned out and
 * printed. Adding and deleting both find their place with the same search for the first later
 * keyframe, so that search depends on each insertion keeping the order. The current race_tick
 * decides where a new pose goes and which one is removed.
 */
#include "frontend/camera_keys.h"

#include <math.h>
#include <stdio.h>

#include "engine/game_clock.h"
#include "frontend/option_records.h"
#include "race/race_options.h"

GrowArray camera_keys = {nullptr, 0, 0, sizeof(CameraKeyframe)};
int keycam_mode = 0;

// The index of the first keyframe later than the tick (count when none is).
static int first_key_after(int tick) {
    const CameraKeyframe* key = grow_array_items<CameraKeyframe>(&camera_keys);
    int i = 0;
    while (i < camera_keys.count && key[i].tick <= tick) i++;
    // With ticks 10, 20, 20, 30 and a tick of 20 this is 3: equal ticks are passed over, so a new
    // keyframe lands behind them.
    return i;
}

void add_camera_keyframe() {
    CameraKeyframe k;
    k.position[0] = default_camera.x;
    k.position[1] = default_camera.y;
    k.position[2] = default_camera.z;
    // The turn by yaw about the vertical, then by pitch about the camera's
    // own x axis.
    const float cy = (float)cos(default_camera.yaw * 0.5), sy = (float)sin(default_camera.yaw * 0.5);
    const float cp = (float)cos(default_camera.pitch * 0.5), sp = (float)sin(default_camera.pitch * 0.5);
    // This is the product yaw times pitch of the quaternions (0, sy, 0, cy) and (sp, 0, 0, cp);
    // swapping the factors would flip the sign of z. It has unit length without normalising. A yaw
    // of pi/2 with no pitch gives (0, 0.707, 0, 0.707).
    k.rotation[0] = cy * sp;
    k.rotation[1] = sy * cp;
    k.rotation[2] = -sy * sp;
    k.rotation[3] = cy * cp;
    k.field_of_view = (float)fov_option.value;
    k.tick = race_tick;
    grow_array_insert(&camera_keys, first_key_after(race_tick), &k);
}

void delete_camera_keyframe() {
    // A lone keyframe goes however far away its tick is.
    if (camera_keys.count < 2) {
        grow_array_clear(&camera_keys);
        return;
    }
    const CameraKeyframe* key = grow_array_items<CameraKeyframe>(&camera_keys);
    int i = first_key_after(race_tick);
    if (i == 0) {
        grow_array_remove(&camera_keys, 0);
    } else if (i == camera_keys.count) {
        grow_array_remove(&camera_keys, i - 1);
    } else {
        // In 64 bits: ticks far apart must not wrap the comparison.
        const long long before = (long long)race_tick - key[i - 1].tick;
        // Between keys at 100 and 200, tick 150 ties at 50 and removes the earlier one, while 151
        // gives 51 against 49 and removes the later. A key exactly at race_tick has distance 0 and
        // goes first; of several on that tick, the last added goes.
        const long long after = (long long)key[i].tick - race_tick;
        grow_array_remove(&camera_keys, before <= after ? i - 1 : i);
    }
}

void list_camera_keyframes() {
    const CameraKeyframe* key = grow_array_items<CameraKeyframe>(&camera_keys);
    for (int i = 0; i < camera_keys.count; i++) {
        const CameraKeyframe& k = key[i];
        char line[256];
        snprintf(line, sizeof line, "pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
                 k.position[0], k.position[1], k.position[2], k.rotation[0], k.rotation[1], k.rotation[2],
                 k.rotation[3], k.tick * tick_dt);
        show_message(line);
    }
}
