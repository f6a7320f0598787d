// The track's placed models: a lit, blended pass with normal and specular
// maps when shaders are active, then an additive environment-map pass for
// their reflective parts.  Low model detail culls far statues; statues
// with a facing distance turn about the vertical toward the eye.
#pragma once

struct Statue;

// Both passes over track_statues seen from eye.
void draw_statues(const float eye[3]);
// One statue: the lit pass (reflection_pass 0) or its reflective parts (1).
void draw_statue(Statue* statue, const float eye[3], int reflection_pass);
// 1 when Model Geometric Detail `detail` hides a statue at distance ft
// (detail 10 or less: beyond 20 x detail^2 ft).
int statue_culled(int detail, float distance);
// Turns a camera-facing statue toward eye when it is far enough away for
// its facing distance; keeps the last facing when nearer, or when the eye
// is straight above it.  1 when the matrix changed.
int face_statue_to_eye(Statue* statue, const float eye[3]);
