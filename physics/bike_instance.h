// BikeInstance: one rider on one bike in the physics world.  A copy of the
// bike's BikeDefinition, seven ODE bodies joined by six joints, the two tyre
// contact records, the controls and setup, the drawing attachments (models,
// skins, number plate; loaded through a seam so bikes build headless), the
// collision shape copies and the per-ride race, crash, foot and rut state.
//
// The rider slot owns its instance: create_bike makes it, reset_ride_state
// puts it back into its build pose at the origin, free_bike releases it.
// Only the main thread touches it.
#pragma once
#include <stdint.h>

#include <ode/ode.h>

#include "engine/core_utils.h"
#include "physics/bike_definitions.h"

struct Model;
struct CollisionShape;

enum {
    BODY_FRAME = 0,
    BODY_FRONT_WHEEL = 1,
    BODY_REAR_WHEEL = 2,
    BODY_FORK_UPPER = 3,     // handlebar, clamps and upper fork tubes
    BODY_FORK_LOWER = 4,
    BODY_SWINGARM = 5,
    BODY_RIDER = 6,
    BIKE_BODIES = 7,
};

enum {
    JOINT_FRONT_AXLE = 0,    // hinge: fork lower, front wheel
    JOINT_REAR_AXLE = 1,     // hinge: swingarm, rear wheel
    JOINT_STEERING = 2,      // hinge: fork upper, frame
    JOINT_FORK = 3,          // slider: fork upper, fork lower
    JOINT_SWINGARM = 4,      // hinge: swingarm, frame
    JOINT_RIDER = 5,         // hinge-2: rider, frame
    BIKE_JOINTS = 6,
};

enum {
    RUT_QUEUE_SIZE = 1024,
    BIKE_NUMBER_CHARS = 7,
    NUMBER_TEXTURE_SIZE = 128,
    NUMBER_TEXTURE_BYTES = 87380,    // 128 x 128 RGBA with its mip chain: 21845 pixels
};

// Stability-aid bits of setup_flags.
enum {
    SETUP_ALWAYS = 0x01,
    SETUP_STOP_WHEELIES_ENGINE = 0x02,
    SETUP_STOP_WHEELIES_BRAKE = 0x04,
    SETUP_FRONT_ANTILOCK = 0x08,
    SETUP_REAR_ANTILOCK = 0x10,
    SETUP_AUTO_SHIFT = 0x20,
    SETUP_AUTO_DAB = 0x40,
    SETUP_AUTO_REALIGN = 0x80,
    SETUP_STOCK_FLAGS = 0x8d,
    SETUP2_ARCADE = 0x01,            // setup_flags2
};

// The nine control inputs handed to apply_controls once per tick.
struct ControlInputs {
    float steer;          // -1..1
    float throttle;       // 0..1
    float front_brake;    // 0..1
    float rear_brake;     // 0..1
    float shift;          // -1..1
    float clutch_lever;   // 0..1, 1 = lever pulled
    float sit_dab;        // 0..1
    float back_up;        // 0..1
    float lean;           // -1..1
};

// One tyre: the torus and its last contact with the ground.
struct WheelContact {
    dBodyID wheel_body;
    float axle_axis[3];          // in the wheel body's frame: (1, 0, 0)
    float tyre_radius;           // torus major radius
    float tyre_section_radius;   // torus minor radius
    float contact_point[3];
    float contact_velocity[3];   // ground-relative velocity at the point
    float contact_normal[3];
    float depth;                 // > 0 while the tyre touches
    dJointFeedback contact_feedback;
};

// One queued rut: where and how hard a tyre pushed the ground.
struct RutSample {
    float x, z;
    float force_x, force_z;
};

// The robot driver's values.  All 0 for a human rider;
// driven_line_ids is cleared by every rider-rider contact.
struct RobotState {
    int recovery_count;
    int point_index;             // current point of active_line
    int next_pick_segment;
    int last_progress_tick;
    int personality;             // row of autopilot_personalities, 0 = not a robot
    float start_timer;
    float last_throttle;
    int grip_limit_tick;         // -1000000 after a reset
    int driven_line_ids[4];
};

// A foot of the rider: world position then velocity.
struct RiderFoot {
    float position[3];
    float velocity[3];
};

struct BikeInstance {
    BikeDefinition definition;
    dBodyID bodies[BIKE_BODIES];
    dJointID joints[BIKE_JOINTS];
    dJointFeedback joint_feedback[BIKE_JOINTS];
    WheelContact front_contact;
    WheelContact rear_contact;

    // Controls.
    float throttle;              // 0..1
    float clutch;                // engagement 0..1, 1 = engaged
    float front_brake, rear_brake;
    float steer;                 // -1..1
    float sit_dab;               // 0..1
    float crash_pose_blend;      // 0..1, rider drawing toward the crash pose
    float back_up;               // 0..1
    float lean;                  // -1..1
    int gear;                    // 0..5, 0 = first
    int last_shift;              // last shift request -1, 0, +1

    // Engine.
    float clutch_slip_angle;     // rad, wrapped to -pi..pi
    float engine_speed;          // rad/s
    float engine_inertia;
    float final_drive;           // rear / front sprocket teeth

    // Effective suspension values.
    float fork_compression, fork_slow_compression, fork_rebound, fork_slow_rebound;
    float fork_spring_rate, fork_preload, fork_oil_level;
    float shock_compression, shock_slow_compression, shock_rebound, shock_slow_rebound;
    float shock_spring_rate, shock_preload;
    float rider_y_spring, rider_y_damping, rider_z_spring, rider_z_damping;   // 0..1

    // Race and robot state.
    int gates_passed;
    GrowArray gate_ticks;        // int per gate position, -1 = missed
    GrowArray recordings[2];     // LinePoint, kept by the line recorder
    int recording_cancelled;
    GrowArray active_line;       // LinePoint, the line a robot follows
    RobotState robot_state;
    float total_mass;            // slugs

    // Stability settings.
    float roll_damping;
    float leveling;
    float roll_limit_factor;
    float roll_limit_angle;      // rad
    float steering_damping;
    float steering_strength;
    float max_steering_force;
    float direct_steering;
    float slow_damping_speed;
    float slow_damping_factor;
    float land_damping_falloff;
    float land_damping_factor;
    float auto_clutch_rpm;
    float front_brake_torque;    // lbf ft
    float rear_brake_torque;     // lbf ft
    float max_dab_speed;         // ft/s
    float full_lock_speed;
    float restricted_lock_speed;
    float restricted_lock_angle; // rad

    // Drawing attachments and collision shapes (models and textures belong
    // to their caches; the shapes are the bike's own copies).
    Model* frame_model;
    CollisionShape* frame_shape;
    int bike_texture, bike_normal_map, bike_specular_map;
    Model* fork_upper_model;
    CollisionShape* fork_upper_shape;
    Model* fork_lower_model;
    CollisionShape* fork_lower_shape;
    Model* swingarm_model;
    CollisionShape* swingarm_shape;
    Model* front_wheel_model;
    CollisionShape* front_wheel_shape;
    Model* rear_wheel_model;
    CollisionShape* rear_wheel_shape;
    int wheels_texture, wheels_normal_map, wheels_specular_map;
    Model* head_model;
    Model* rider_model;
    Model* rider_fp_model;       // drawn in the rider's-eye view
    CollisionShape* rider_shape;
    int head_texture, head_normal_map, head_specular_map;
    int rider_texture, rider_normal_map, rider_specular_map;
    Model* side_plates_model;
    Model* front_plate_model;
    Model* rider_plate_model;
    unsigned int number_texture; // GL texture name, 0 = none
    char number[BIKE_NUMBER_CHARS + 1];
    int rider_id;                // the rider's slot

    // Per-ride state.
    int last_rider_contact_tick; // -1 = none
    int run_state;               // 0 clean, 1 spoiled, 2 spoiled and seen
    float landing_damping;
    int takeoff_tick, landing_tick;
    int knockout_timer;          // ticks; > 0 = knocked out
    int crash_count;
    RiderFoot left_foot, right_foot;
    float rider_velocity_ring[4][3];
    int finished;
    float bump_timer;            // ticks
    float steering_share;
    float physics_fade;          // above 0.25 the bike is simulated
    int first_rider_contact_tick;// -1 = none
    RutSample rut_queue[RUT_QUEUE_SIZE];
    int rut_read, rut_write;
    uint8_t setup_flags;         // SETUP_* bits
    uint8_t setup_flags2;        // SETUP2_ARCADE
};

// Builds a rider and bike in `world` (physics/physics_world.h).  name picks
// the definition (choose_bike_definition); any skin may be NULL; number is
// cut to 7 characters (NULL = empty).  Never returns NULL.
BikeInstance* create_bike(const char* name, int rider_id, const char* number,
                          const char* rider_skin, const char* head_skin,
                          const char* bike_skin, const char* wheels_skin);
// Releases the bodies, joints, arrays, number texture, shape copies and the
// instance.  NULL is ignored.
void free_bike(BikeInstance* bike);
// The just-created pose at the origin and the per-ride defaults; setup and
// stability values are kept.
void reset_ride_state(BikeInstance* bike);
// The mass of a wheel body: the hub sphere and a tyre ring of 16 spheres,
// from the front (front = 1) or rear wheel block of the definition.
void set_wheel_mass(dBodyID wheel, const BikeDefinition* def, int front);
// Moves every body of the bike by (dx, dy, dz) feet.
void translate_bike(BikeInstance* bike, float dx, float dy, float dz);
// Turns the bike about the world origin: every body's rotation becomes
// R(axis, angle) and its position p becomes R p (meant for a bike in its
// build pose).  A zero or non-finite axis or angle gives R = identity.
void rotate_bike(BikeInstance* bike, float x, float y, float z, float angle);
// 1 when every body's position, orientation and velocities are finite.
int bike_state_finite(const BikeInstance* bike);
// Puts a bike whose state is no longer finite back into its build pose at
// the origin (reset_ride_state); returns 1 when it had to.
int reset_bike_if_not_finite(BikeInstance* bike);

// Skin variants: the file cut at the first '-' of its file name (or at its
// last '.'), plus the skin's variant part (its file name from the first to
// the second '-'), plus ending; a new text (free it) or NULL.
char* skin_variant_path(const char* file, const char* skin, const char* ending);
// Reads "[numberbackground:r,g,b]" and "[numberforeground:r,g,b]" from a
// texture's text (each of three numbers clamped to 0..1 and scaled to 255);
// colours without a valid entry keep their values.
void parse_number_colours(const char* text, uint8_t background[3], uint8_t foreground[3]);

