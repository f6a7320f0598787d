// The Snapshot: the compact, fixed-size record of one bike's pose and
// visible controls that the rider history, demo files and the network carry,
// and the posing of bikes that are not simulated here from Snapshots (with
// the physics fade that chooses between posing and steering them).
//
// Format 5, 39 bytes, little-endian, no header (W = the terrain's
// world_size, M its min_height; every code is floor(clamped value scaled to
// the code's range) and decodes as code / largest code):
//    0  3  frame x in 0..W              20  6  rider body minus frame body
//    3  3  frame y in M..M+W                   (world axes), 3 x u16, -16..16
//    6  3  frame z in 0..W              26  8  rider quaternion, as 9-16
//    9  8  frame quaternion w x y z,    34  1  front wheel angle, -pi..pi
//          4 x u16, -1..1               35  1  rear wheel angle
//   17  1  steering angle, -pi/4..pi/4  36  1  state (gear, crash, throttle,
//   18  1  swingarm angle, -S..0               or the knock-out time)
//          (bit 0 set by pack_snapshot) 37  2  engine rpm, 0..32768
//   19  1  fork position, -T..0
// Format 4 (26 bytes, read only, from old demos): bytes 0-19 as above, byte
// 20 the rider's place along the slide axis, bytes 21-25 = bytes 34-38.
// The readers take the demo version as the format: 6 reads as 5.
#pragma once
#include <stdint.h>

struct BikeInstance;

enum {
    SNAPSHOT_BYTES = 39,
    SNAPSHOT_FORMAT4_BYTES = 26,
    SNAPSHOT_FORMAT = 5,
    SNAPSHOT_OLD_FORMAT = 4,
    SNAPSHOT_DEMO6_FORMAT = 6,    // demos of version 6 carry format-5 records
    SNAPSHOT_KNOCKED_OUT = 7,     // gear bits of the state byte while knocked out
};

// A Snapshot's values, decoded.
struct SnapshotPose {
    float frame_position[3];
    float frame_quaternion[4];    // w, x, y, z; unit length
    float steering_angle;         // rad
    float swingarm_angle;         // rad, -S..0
    float fork_position;          // ft, -T..0
    float rider_offset[3];        // rider body minus frame body, world axes
    float rider_quaternion[4];    // format 5 (format 4: the frame's)
    float rider_slide;            // format 4: offset along the slide axis
    float front_wheel_angle;      // rad
    float rear_wheel_angle;
    uint8_t state;
    float engine_rpm;
};

// What the codes are scaled by: the terrain's box and the bike's travels.
struct SnapshotScale {
    float world_size;             // W (a box that isn't positive counts as 1)
    float min_height;             // M
    float swingarm_travel;        // S, swingarm_travel_angle
    float fork_travel;            // T
    float rider_slide_min, rider_slide_max;   // format 4
    float rider_slide_axis[3];    // format 4, frame body axes
    float rider_seat_offset[3];   // rider_position - frame_position
};

// The state byte of a bike: riding, gear 0..6 in bits 0-2, bit 3 while the
// crash pose shows, throttle x 15 in bits 4-7; knocked out, 7 and the
// knock-out time in sixteenths of 128 ticks.
uint8_t snapshot_state_byte(int knockout_timer, int gear, float crash_pose_blend, float throttle);
// Writes the 39 bytes (bit 0 of byte 18 not touched).  Values outside
// their ranges are clamped, non-finite ones count as the low end.
void encode_snapshot(const SnapshotPose* pose, const SnapshotScale* scale, uint8_t out[SNAPSHOT_BYTES]);
// 1 for the formats the readers take: 4, 5 and 6 (the same 39 bytes as 5).
int snapshot_format_known(int format);
// Decodes a record of format 5 or 6 (39 bytes) or 4 (26 bytes).  A quaternion
// that decodes to (almost) zero length becomes the identity.  0 for another
// format (pose untouched).
int decode_snapshot(const uint8_t* bytes, int format, const SnapshotScale* scale, SnapshotPose* pose);
// The scale of the bike on current_terrain.
void snapshot_scale_of(const BikeInstance* bike, SnapshotScale* scale);

// The angular velocity (world axes, rad/s) that turns orientation a into b
// in one tick (shortest way); 0 for equal orientations.  Quaternions w x y z.
void angular_step(const float a[4], const float b[4], float out[3]);

// Packs the bike's pose and controls (format 5, bit 0 of byte 18 set).
void pack_snapshot(const BikeInstance* bike, uint8_t out[SNAPSHOT_BYTES]);
// Poses all seven bodies from a record and sets the state fields (gear,
// throttle, knock-out, engine speed); sets no velocities.  A format other
// than 4, 5 or 6 is ignored.
void unpack_snapshot(BikeInstance* bike, const uint8_t* bytes, int format);
// Drives a bike from the Snapshot of this tick and the two recorded ones
// around it (span ticks apart): posed with velocities from previous to next
// while its physics is faded out, else steered toward them.
void apply_remote_snapshots(BikeInstance* bike, const uint8_t* current, const uint8_t* previous,
                            const uint8_t* next, int span, int format);
// The simulated variant: forces and torques on the frame toward the
// Snapshots, and the steering, lean, sit/dab and engine from them.
void steer_bike_to_snapshots(BikeInstance* bike, const uint8_t* current, const uint8_t* previous,
                             const uint8_t* next, int span, int format = SNAPSHOT_FORMAT);

// The physics fade: above 0.25 the bike's bodies are simulated, at or below
// they are disabled and posed from Snapshots.
void enable_bike_physics(BikeInstance* bike);    // fade 1, simulated
void disable_bike_physics(BikeInstance* bike);   // fade 0, posed
// A remote bike was touched: fully simulated again (from fade 0), or held
// just below the line (from a fade at or below 0.25).
void wake_bike_physics(BikeInstance* bike);
// Once per tick for remote bikes: the fade runs down by one tick.
void fade_bike_physics(BikeInstance* bike);
