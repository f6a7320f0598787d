// The three-dimensional scene of one frame for one camera: the flaggers
// brought up to date, then the sky box, lights, fog, terrain, riders,
// statues, billboards and roost particles, faded riders, the debug racing
// lines and the lens flares, in that order.  Every view ends in one call;
// the HUD and menus are drawn over the result.
//
// Left for the caller: identity modelview, the frame's projection, depth
// test on with the function ALWAYS, alpha test off.
#pragma once

struct StandingsEntry;

// Draws the world seen from eye with rotation (row-major; columns right,
// up, back) and a field of view in degrees; followed_slot is the rider seen
// from its own helmet, -1 none.  Publishes the camera as the listener and
// hands it to the terrain.
void render_world(const float eye[3], const float rotation[9], float fov, int followed_slot);

// The sky cube's half size for a far plane: its corners stay inside it.
float sky_box_half_size(float far_plane);

// The timing gate of the lap position a rider with `passed` positions
// reached last (positions past the first lap taken into the normal lap;
// without a normal lap they stay at the first lap's last), -1 none.
int passed_position_gate(int passed);

// The race-state textures of the flaggers.
// The start flagger's state texture 0..4 at t seconds for a flagger start
// at s whole seconds and a walk of duration seconds.
int start_flagger_state(float t, float s, float duration);
// The walk's fraction done, 0..1.
float start_flagger_walk(float t, float s, float duration);
// The lap flagger's texture 0..3 (normal, halfway, last lap, finished) for
// the leader's standings entry (NULL: no entries).
int lap_flagger_state(const StandingsEntry* leader);
// Brings the start, lap and checkpoint flaggers up to the race clock.
void update_flaggers();
