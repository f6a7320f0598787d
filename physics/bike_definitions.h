// The built-in bike models: one read-only BikeDefinition per bike that can
// be ridden, compiled into the program.  create_bike copies the chosen row
// into the BikeInstance, so the physics reads its own copy; the setup page
// reads a row directly through the accessors below.
//
// Units: feet, slugs, seconds, radians; forces lbf, torques lbf ft, spring
// rates lbf/ft, engine speeds rpm where named so.  Points are in the bike's
// build frame: upright, y up, the front wheel toward -z, the rider's right
// toward +x ("left" is -x).  Every body starts at its listed position with
// identity orientation, so listed points are world points of a new bike.
#pragma once

enum {
    BIKE_DEFINITION_COUNT = 55,
    BIKE_GEARS = 6,                  // gearbox slots; -1 marks a missing gear
    TORQUE_POINTS = 50,              // torque table: 0, 500, ... 24500 rpm
    RIDER_BONES = 9,
};

struct BikeDefinition {
    const char* name;                // unique model name, e.g. "yz250f(2016)"
    const char* class_name;          // "450f", "250f", "250", "125" or "50"

    float front_axle[3];             // front wheel start, front axle anchor
    float front_tyre_radius;         // torus major radius
    float front_tyre_section_radius; // torus minor radius
    float front_tyre_mass;
    float front_hub_radius;
    float front_hub_mass;
    float rear_axle[3];
    float rear_tyre_radius;
    float rear_tyre_section_radius;
    float rear_tyre_mass;
    float rear_hub_radius;
    float rear_hub_mass;

    float frame_position[3];
    float frame_mass;                // without the rider
    float frame_box[3];              // edges of the frame's inertia box
    float fork_upper_position[3];    // handlebar body; top of the steering axis
    float swingarm_position[3];
    float swingarm_pivot[3];
    float fork_lower_position[3];    // bottom of the steering axis
    float fork_spacing;
    float fork_length;
    float fork_mass;                 // each of the two fork bodies
    float fork_spring_rate_min, fork_spring_rate_max;   // both legs
    float fork_preload_min, fork_preload_max;           // ft
    float fork_oil_level_min, fork_oil_level_max;       // air length, ft
    float fork_compression_base;     // lbf per ft/s at adjustment 1
    float fork_slow_compression_base;// lbf per unit of adjustment
    float fork_rebound_base;
    float fork_slow_rebound_base;
    float fork_travel;               // slider works in -travel .. 0
    float swingarm_mass;             // each of the two swingarm boxes
    float shock_spring_rate_min, shock_spring_rate_max;
    float shock_preload_min, shock_preload_max;
    float shock_compression_base;
    float shock_slow_compression_base;
    float shock_rebound_base;
    float shock_slow_rebound_base;
    float linkage_split_travel;      // shock travel at the split point
    float linkage_full_travel;       // shock travel at full swingarm travel
    float swingarm_travel_angle;     // hinge works in -angle .. 0
    float linkage_split;             // split, fraction of swingarm travel
    float linkage_slope_start, linkage_slope_split, linkage_slope_end;

    float primary_ratio;
    float front_sprocket;            // countershaft teeth
    float rear_sprocket;
    float gear_ratios[BIKE_GEARS];   // index 0 = first gear; -1 = none
    float engine_inertia;            // slug ft^2
    float clutch_stiffness;
    float clutch_damping;
    float closed_throttle_torque[TORQUE_POINTS];
    float full_throttle_torque[TORQUE_POINTS];
    float shift_down_rpm;
    float shift_up_rpm;
    float max_rpm;

    float rider_slide_axis[3];
    float rider_position[3];         // rider body on the seat
    float rider_slide_min, rider_slide_max;
    float rider_mass;

    const char* frame_model_file;
    const char* frame_shape_file;
    const char* bike_skin_file;
    const char* fork_upper_model_file;
    const char* fork_upper_shape_file;
    const char* fork_lower_model_file;
    const char* fork_lower_shape_file;
    const char* swingarm_model_file;
    const char* swingarm_shape_file;
    const char* front_wheel_model_file;
    const char* front_wheel_shape_file;
    const char* rear_wheel_model_file;
    const char* rear_wheel_shape_file;
    const char* wheels_skin_file;
    const char* head_model_file;
    const char* head_skin_file;
    const char* rider_model_file;
    const char* rider_fp_model_file;
    const char* rider_shape_file;
    const char* rider_skin_file;
    const char* side_plates_model_file;
    const char* front_plate_model_file;
    const char* rider_plate_model_file;

    float head_point[3];             // rider body frame
    float left_shoulder[3], right_shoulder[3];
    float left_hip[3], right_hip[3];
    float left_grip[3], right_grip[3];   // handlebar body frame
    float left_peg[3], right_peg[3];     // frame body frame
    float upper_arm_length, forearm_length, thigh_length, shin_length;
    const float (*rider_bone_rest_points)[3];   // RIDER_BONES centres
};

// The 55 rows in list order, then a null pointer.
extern const BikeDefinition* const bike_definitions[BIKE_DEFINITION_COUNT + 1];
// The names the Bike choice offers (list order) and, parallel to them, the
// skin file-name prefixes of each bike's own skins (e.g. "yz125-").
extern const char* const bike_names[BIKE_DEFINITION_COUNT];
extern const char* const bike_texture_prefixes[BIKE_DEFINITION_COUNT];
// Old bike names of stored settings and demos and the names with the model
// year that replaced them.
enum { BIKE_ALIASES = 4 };
struct BikeAlias {
    const char* old_name;
    const char* new_name;
};
extern const BikeAlias bike_aliases[BIKE_ALIASES];
// The new name when name is exactly one of the old ones, else name itself.
const char* alias_bike_name(const char* name);
// The nine bone centres of the rider body model, shared by every row.
extern const float rider_bone_centres[RIDER_BONES][3];

// The first row whose name equals `name` exactly (case-sensitive); NULL
// when none (or name is NULL).
const BikeDefinition* find_bike_definition(const char* name);
// The row create_bike uses: the last exact match; else the first row whose
// name holds "125" when the request does, else the first holding "250f",
// else the first row; a fallback logs "bike info for '%.20s' not found
// using '%.20s' instead".  Never NULL.
const BikeDefinition* choose_bike_definition(const char* name);

// Setup page values at setting t (clamped to 0..1).
float fork_spring_rate_kgmm(const BikeDefinition* def, float t);
float fork_preload_mm(const BikeDefinition* def, float t);
float fork_oil_level_mm(const BikeDefinition* def, float t);
float shock_spring_rate_kgmm(const BikeDefinition* def, float t);
float shock_preload_mm(const BikeDefinition* def, float t);
float countershaft_teeth(const BikeDefinition* def);
float rear_sprocket_teeth(const BikeDefinition* def);

// Engine torque (lbf ft) at an engine speed in rad/s and a throttle 0..1,
// the two tables read linearly between their 500 rpm points.  Non-finite
// speeds read the first point.
float engine_torque_at(const BikeDefinition* def, float engine_speed, float throttle);
// Gearbox to wheel: engine speed (rad/s) of a wheel turning at wheel_speed
// (rad/s) in gear with the given final drive; 0 for a gear the bike lacks.
float engine_speed_from_wheel(const BikeDefinition* def, float wheel_speed, int gear, float final_drive);
// The final drive with the sprocket adjustments (teeth added, each floored
// and at least 3 teeth).
float adjusted_final_drive(const BikeDefinition* def, float front_adjust, float rear_adjust);
// The rear linkage: shock travel (ft) and its slope dL/dt at the swingarm
// travel fraction t (clamped to 0..1).  Either output may be NULL.
void linkage_travel(const BikeDefinition* def, float t, float* travel, float* slope);
