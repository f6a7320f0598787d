// The cameras a spectator steers with the riding controls: the chase orbit
// around the viewed bike and the TV view's free and trackside cameras.
#pragma once

struct ControlInputs;

extern int auto_camera;     // the TV view follows the viewed rider's gate camera
extern int camera_index;    // trackside camera; -1 = the free camera

// One fixed step of the spectator's controls in the chase view and in the
// TV view.
void chase_camera_controls(const ControlInputs& controls);
void tv_camera_controls(const ControlInputs& controls);
