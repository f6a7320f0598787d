#include "frontend/spectator_cameras.h"

int auto_camera = 0;
int camera_index = -1;

// The cameras do not move yet.
void chase_camera_controls(const ControlInputs&) {}
void tv_camera_controls(const ControlInputs&) {}
