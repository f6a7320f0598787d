// The race's ODE world and its contact group.
#include "physics/physics_world.h"

// Opens and closes the shared ODE world; a non-null world marks it as open.
dWorldID world = nullptr;
dJointGroupID contact_group = nullptr;

void init_physics_world() {
    if (world) return;
    dInitODE2(0);
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
}

void close_physics_world() {
    if (!world) return;
    dJointGroupDestroy(contact_group);
    contact_group = nullptr;
    dWorldDestroy(world);
    // Cleared so that a second close does nothing and init can open again.
    world = nullptr;
    dCloseODE();
}
