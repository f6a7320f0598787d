// The chase camera of the chase view: behind the player's own bike (its
// rear axis when slow, behind the direction of travel from 10 to 30 ft/s),
// or on a spectator's orbit around any other viewed bike.
#pragma once

struct BikeInstance;

// The eye and the point it looks at, both in world feet, for a bike; local
// is 1 for the player's own bike.  Headless: the ground is that of
// current_terrain, none when there is no terrain.
void chase_eye(const BikeInstance* bike, int local, float eye[3], float target[3]);
// Draws the chase view of a bike; the listener moves with its frame.
void chase_camera(const BikeInstance* bike, int local);
