// The least forms of the feet and dab-assist phases of the physics step
// (see step_seams.h).
#include "physics/step_seams.h"

__attribute__((weak)) void step_feet(BikeInstance*) {}
__attribute__((weak)) void foot_down_phase(BikeInstance*) {}
__attribute__((weak)) void low_speed_assist(BikeInstance*) {}
