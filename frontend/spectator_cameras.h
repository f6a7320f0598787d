// The cameras a spectator steers with the riding controls while the viewed
// rider is not the player's own bike: the chase orbit around the viewed
// bike and the TV view's free and trackside cameras.
#pragma once

struct ControlInputs;

extern float orbit_angle;         // bearing of the spectator's chase camera, -pi..pi
extern float orbit_distance;      // from the target, ft, at least 0.25
extern float orbit_height;        // above the target, ft
extern float free_camera_speed;   // along the free camera's heading, ft/s, -100..100
extern float previous_dab_value;  // Sit/Dab of the previous step
extern int auto_camera;           // the TV view follows the viewed rider's gate camera
extern int camera_index;          // trackside camera; -1 = the free camera

// One fixed step of the spectator's controls in the chase view and in the
// TV view.
void chase_camera_controls(const ControlInputs& controls);
void tv_camera_controls(const ControlInputs& controls);
// The trackside camera that takes over at the gate a rider with `passed`
// gate positions is heading for, or -1.
int gate_camera_for(int passed);
