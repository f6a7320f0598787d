// The views of the race: first person from a rider's helmet, the look-at
// camera of the chase view, and the TV view from the trackside cameras,
// the keyframe path and the free camera.  A view turns its camera into an
// eye, a rotation and a field of view for render_world and fills the
// velocity of the sound listener.
//
// A rotation is a row-major 3 x 3 matrix whose columns are the camera's
// right, up and back axes in world coordinates; the camera looks along
// minus the back axis.  World y is up, yaw 0 looks along +z, positive yaw
// turns toward +x and positive pitch looks up.
#pragma once
#include <ode/ode.h>

struct BikeInstance;
struct ControlInputs;
struct GrowArray;
struct TrackCamera;

// Fields of view outside this range break the frustum.
constexpr float MIN_FIELD_OF_VIEW = 1.0f;
constexpr float MAX_FIELD_OF_VIEW = 170.0f;

// The rotation of a camera turned by yaw, then pitched.
void yaw_pitch_rotation(float out[9], float pitch, float yaw);
// The rotation matrix of the quaternion (w, x, y, z), not normalised here.
void quaternion_rotation(float out[9], float w, float x, float y, float z);
// The rotation of a camera at eye looking at target.  With the eye straight
// above or below the target the horizontal direction of the previous call
// is kept (+z before any).
void look_at_rotation(float out[9], const float eye[3], const float target[3]);

// The camera of the keyframe path at a race tick: position, rotation and
// field of view.  0 (nothing written) when the list is empty.
int keyframe_camera(const GrowArray* keys, int tick, float position[3], float rotation[9], float* fov);

// One race step of a TV camera's aim: the automatic turn toward the target
// (with auto_camera) or the steer and shift controls.  snap is non-zero on
// the first step after a camera change.
void aim_trackside_camera(TrackCamera* camera, const ControlInputs& controls, const float target_position[3],
                          const float target_velocity[3], int snap);

// The helmet view of a rider body; followed_slot is the rider seen from it.
void render_first_person(dBodyID body, int followed_slot);
// The view from eye looking at target.
void render_look_at(const float eye[3], const float target[3]);
// The TV view: the chosen trackside camera with the running order and the
// lap box, the keyframe path, or the free camera.
void render_tv_view();
// The TV view's running order scrolling along the top, two seconds a rider,
// and the lap box in the top right corner (chequered after the finish),
// over the picture drawn.
void draw_ticker_and_lap_box();

// The main loop's views: first person from the viewed rider and the chase
// camera behind the viewed bike.
void render_rider_view(BikeInstance* rider);
void render_chase_view(int slot);

