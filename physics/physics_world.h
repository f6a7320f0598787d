// The physics world of the race: an ODE world with gravity (0, -32, 0) ft/s^2
// and the joint group that holds each tick's contact joints (emptied after
// every world step).  The front end opens it at start-up and closes it at
// shutdown; tests open it themselves.
#pragma once
#include <ode/ode.h>
#include <string.h>

extern dWorldID world;
extern dJointGroupID contact_group;

// Modes of the contact joints: the game's contacts with the ground and the
// objects (the friction pyramid in both directions, soft ERP and CFM), and
// the soft frictionless rows of springs, ropes and the rider's seat.
enum {
    CONTACT_MODE_FRICTION = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM,
    CONTACT_MODE_SOFT = dContactSoftERP | dContactSoftCFM,
};

// One soft contact joint in contact_group, attached to b1 and b2 (either may
// be 0, the static world): at position, with the normal (the way b1 must
// move; its length scales the row) and depth, the mode, friction mu and the
// softness erp and cfm; every other field 0.  The caller keeps non-finite
// values out and works the softness out in its own precision.
template <class T>
dJointID add_soft_contact(dBodyID b1, dBodyID b2, const T position[3], const T normal[3], dReal depth, int mode,
                          dReal mu, dReal erp, dReal cfm) {
    dContact contact;
    memset(&contact, 0, sizeof contact);
    contact.surface.mode = mode;
    contact.surface.mu = mu;
    contact.surface.soft_erp = erp;
    contact.surface.soft_cfm = cfm;
    for (int q = 0; q < 3; q++) {
        contact.geom.pos[q] = position[q];
        contact.geom.normal[q] = normal[q];
    }
    contact.geom.depth = depth;
    dJointID joint = dJointCreateContact(world, contact_group, &contact);
    dJointAttach(joint, b1, b2);
    return joint;
}

// Opens ODE and creates the world and the contact group (once; a second
// call keeps them).
void init_physics_world();
// Destroys the contact group and the world and closes ODE.  Free the bikes
// first.
void close_physics_world();
