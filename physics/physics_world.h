// The physics world of the race: an ODE world with gravity (0, -32, 0) ft/s^2
// and the joint group that holds each tick's contact joints (emptied after
// every world step).  The front end opens it at start-up and closes it at
// shutdown; tests open it themselves.
#pragma once
#include <ode/ode.h>

extern dWorldID world;
extern dJointGroupID contact_group;

// Opens ODE and creates the world and the contact group (once; a second
// call keeps them).
void init_physics_world();
// Destroys the contact group and the world and closes ODE.  Free the bikes
// first.
void close_physics_world();
