// The keyframes of a camera path for replays: where the free camera stood,
// where it looked, its field of view and the race tick.
#pragma once
#include "engine/core_utils.h"

struct CameraKeyframe {
    float position[3];      // feet
    float rotation[4];      // unit quaternion x, y, z, w
    float field_of_view;    // degrees
    int tick;               // race_tick when it was made
};

// Of CameraKeyframe, ascending by tick; made empty at start-up and kept for
// the whole run.
extern GrowArray camera_keys;
extern int keycam_mode;     // the TV view flies the keyframes
