// The keyframes of a camera path for replays: where the free camera stood,
// where it looked, its field of view and the race tick.  The console's
// commands place and remove them while the free camera is moved over a race
// or a demo; with keycam_mode on, the TV view flies the path by the race
// clock.
#pragma once
#include "engine/core_utils.h"

struct CameraKeyframe {
    float position[3];      // feet
    float rotation[4];      // unit quaternion x, y, z, w
    float field_of_view;    // degrees
    int tick;               // race_tick when it was made
};

// Of CameraKeyframe, ascending by tick (keyframes of one tick in the order
// they were added); made empty at start-up and kept for the whole run, race
// restarts and demo seeks included.
extern GrowArray camera_keys;
extern int keycam_mode;     // the TV view flies the keyframes

// A keyframe of the free camera (default_camera: its position, its yaw and
// pitch as a quaternion) with the Field Of View, at race_tick, placed after
// every keyframe of a smaller or equal tick.
void add_camera_keyframe();
// Removes the keyframe nearest race_tick: the earlier neighbour on a tie,
// the first before them all, the last after them all; with fewer than two
// the list becomes empty.
void delete_camera_keyframe();
// One message per keyframe, in order: its position, its quaternion and its
// time in seconds.
void list_camera_keyframes();
