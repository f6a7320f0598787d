#include "frontend/camera_keys.h"

GrowArray camera_keys = {nullptr, 0, 0, sizeof(CameraKeyframe)};
int keycam_mode = 0;
