// Where a bike touches the ground: each tyre (a torus) finds its deepest
// contact with the triangles of the height field, records it in its
// WheelContact and becomes one contact joint in contact_group for the next
// world step, with the tile's friction and a softness that stiffens as the
// tyre sinks in; the tile's rolling resistance is added as a force on the
// wheel.  A cheaper search finds the first contact for the roost emitter.
#pragma once

struct Terrain;
struct WheelContact;
struct BikeInstance;

// The deepest contact of the tyre with the terrain: 1 with point, unit
// normal (from the ground into the wheel) and depth (> 0); else 0 and the
// outputs untouched.
int wheel_terrain_query(const Terrain* terrain, const WheelContact* wheel, float point[3], float normal[3],
                        float* depth);
// The first contact met searching outward from the middle of the wheel's
// window (the quick kernel, no edge or corner search).
int wheel_terrain_first_contact(const Terrain* terrain, const WheelContact* wheel, float point[3],
                                float normal[3], float* depth);
// Finds the contact, records it in the wheel, makes its contact joint with
// friction x grip and adds the rolling resistance.  1 when the wheel
// touches; 0 (depth set to 0, no joint) when not.
int wheel_contact(const Terrain* terrain, WheelContact* wheel, float grip);

// The tyre grip of a bike: 1, or with arcade physics falling from 1 upright
// to 0.625 at a lean of 45 degrees and beyond.
float wheel_grip_factor(const BikeInstance* bike);

// The contact softness of a spring k (lbf/ft) and damping c (lbf s/ft) for
// one tick: ERP = h k / (h k + c), CFM = 1 / (h k + c).  0 and 0 when
// h k + c is not positive.
void contact_softness(double k, double c, double* erp, double* cfm);
// Tyre spring and damping at a depth with section radius r.
void tyre_softness(float depth, float section_radius, double* k, double* c);
