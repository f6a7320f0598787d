// The parts of the physics step that the feet, knock-out, dab assist and
// collision code provide.  Until those are built these are their least
// forms: the feet, the ejection check, the knock-out phase, the foot-down
// phase and the low-speed assist do nothing, and the terrain collision of a
// bike makes its two tyre contacts only.
#pragma once

struct BikeInstance;

void step_feet(BikeInstance* bike);
void check_ejection(BikeInstance* bike);
void knockout_phase(BikeInstance* bike);
void foot_down_phase(BikeInstance* bike);
void low_speed_assist(BikeInstance* bike);
// Non-zero when a tyre (or part) of the bike touches the ground; makes the
// contact joints for the next world step.
int collide_bike_with_terrain(BikeInstance* bike);
