// The editor's object tools: picking, moving and turning timing gates,
// statues and decals, the billboard tool, the gradient drags, and the
// statue and decal keys.  All read the cursor through mouse_world and run
// headless inside editor_key and editor_update.
#pragma once

struct Decal;

// Below this many feet a drag direction has no heading: the object keeps
// the one it has.
constexpr float TOOL_MIN_REACH = 1.0f / 1024;

// True when (x, z) lies closer than r to the point p.
bool within(float x, float z, const float p[2], float r);
// An angle brought into [-pi, pi) in single precision.
float wrap_angle(float a);

// ---- Gates, statues, billboards ----------------------------------------------------

struct Statue;
struct TimingGate;
// The gate's handle: its centre plus the unit direction times its radius;
// false for a gate without a horizontal direction.
bool gate_handle(const TimingGate& g, float out[2]);
// Turns the statue to the heading, brought into [-pi, pi): an unturned
// statue keeps its angle, an upright one (angle <= -2 pi) stays upright.
void turn_statue(Statue* s, float heading);

void press_timing_gate();
void press_statue();
// Removes the first statue from first_file_statue on under the cursor.
void delete_statue();
// Spreads the statues after the selected one evenly towards the last one.
void interpolate_statues();
// Appends a copy of the selected statue at the cursor (key 'd').
void copy_statue();
// The first billboard after the selected one (cyclically) whose horizontal
// distance from (x, z) is below limit; -1 when none.
int cyclic_billboard_search(float x, float z, float limit);
void press_billboard();
// Removes the file billboard under the cursor (keys DEL and 'x').
void delete_billboard();
void press_gradient_placement();
void release_gradient_placement();

// ---- Decals -------------------------------------------------------------------------

void press_decal();
// mode 0: a copy of the current decal at the cursor; 1: one spacing on from
// the current decal towards the cursor.
void place_decal(int mode);
int decal_insert_index(int c);
void transform_selected_decals(const Decal* old_ref, const Decal* new_ref, float scale);
void select_decals_near(int toggle, float radius);
void delete_decals(float radius);
// Keys '{' and '}': the selection closer to or further from the current decal.
void scale_selected_decals(float scale);
// The held button over the point p in Decals mode: move, turn or paint.
void drag_decal(const float p[2]);

// The held left button's action in the object and gradient modes, each tick.
void object_tool_update();
// The object and decal keys ('i', 'x', DEL, 'd', 'X', 'M', 'm', '{', '}'):
// 1 when the key belongs to the current mode.
int object_tool_key(int code);
