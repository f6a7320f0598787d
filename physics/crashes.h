// What a simulated rider and bike touch each tick, and the rules of racing
// contact on top of the physics: the tyres and every collision shape of the
// bike and rider against the ground, the track objects near the bike and
// the other riders; a rider is knocked off when his body hits the ground
// upside down or hits an object hard, and riders who push each other with
// the front of their bikes get bump timers.  Contacts between riders never
// knock anyone off.
//
// Then the knock-out: once the rider has parted from the bike (a crash or an
// ejection) he is a free sphere tied to the bars by soft ropes while he is
// still moving, and in the last part of the timer he is pulled back onto the
// seat by shrinking ropes while one foot swings over; at 0 he sits again.
//
// The race step calls the collisions once per tick for every simulated
// rider, before the world step; the physics step calls check_ejection and
// knockout_phase (declared here and with the other phases of the step).
// Main thread only.
#pragma once
#include <ode/ode.h>

struct BikeInstance;
struct CollisionShape;

// Bits naming the parts of a bike in the results of the tests below.
enum {
    BIKE_PART_FRAME = 0x01,
    BIKE_PART_FRONT_WHEEL = 0x02,
    BIKE_PART_REAR_WHEEL = 0x04,
    BIKE_PART_FORK_UPPER = 0x08,     // handlebar assembly
    BIKE_PART_FORK_LOWER = 0x10,
    BIKE_PART_SWINGARM = 0x20,
    BIKE_PART_RIDER = 0x40,
    BIKE_PART_FRONT_END = 0x12,      // front wheel or lower fork
};

enum {
    KNOCKOUT_BASE_TICKS = 512,
    // The server's "knockout" command adds ticks per crash number; what it
    // can add is held to 0 .. one minute so that a rider always remounts.
    KNOCKOUT_MAX_EXTRA_TICKS = 128 * 60,
};

// ---- Collisions --------------------------------------------------------------

// Both tyres and every shape of the bike against current_terrain (contact
// joints for the coming world step); knocks the rider off when his body
// lands upside down faster than 5 ft/s; marks the run spoiled (run_state 1)
// on the first ground contact of a body part.  Non-zero when anything
// touched the ground; 0 without a terrain.
int collide_bike_with_terrain(BikeInstance* bike);
// Sets the bike down clear of current_terrain at (x, z): moved there at the
// ground's height, then raised 0.25 ft at a time (at most 100 ft) while it
// touches the ground; the test contacts are thrown away.  Turn the bike
// first (reset_ride_state, rotate_bike): it keeps its orientation.  The
// joints its own last step left in contact_group are let go; the other
// riders' stay, so any rider may be set down between ticks (a reset).
void place_bike_on_ground(BikeInstance* bike, float x, float z);
// Raises the bike a quarter foot at a time (at most 100 ft) until it no
// longer touches the ground, probing in a contact group of its own, so the
// other riders' joints of the coming step stay.
void raise_bike_clear_of_ground(BikeInstance* bike);
// Riders driven from the history make no contacts: 0.
int remote_bike_contacts(BikeInstance* bike);
// The bike's parts against one shape copy (with its body, or 0 for a static
// object) at position / rotation (rows).  Mode 0 contact joints, -1 only
// detect, other penalty forces; with detect_front the front wheel, the
// handlebar assembly and the lower fork only detect.  The BIKE_PART_* bits
// of the parts that touched.
int collide_bike_with_shape(BikeInstance* bike, CollisionShape* shape, dBodyID body, const float position[3],
                            const float rotation[3][3], int mode, int detect_front);
// A track object (or any shape) against the bike with contact joints; the
// rider is knocked off when his body hits it faster than 20 ft/s relative
// to it, in any attitude.  The bits of the parts that touched.
int collide_rider_with_object(BikeInstance* bike, CollisionShape* shape, dBodyID body, const float position[3],
                              const float rotation[3][3]);
// Rider a's parts against rider b's (a the faster of the two); gives bump
// timers for front-end pushes and stamps both riders' contact ticks.  flag
// makes a's rear wheel, frame, swingarm and rider only detect (online: the
// remote bike b is the one pushed).  The bits of b's parts that a touched.
int collide_riders(BikeInstance* a, BikeInstance* b, int flag);

// ---- Knock-out, remount and ejection ------------------------------------------

// Sets the rider free of the bike: detaches the seat joint, starts the feet
// at the pose's foot points with the rider's velocity there, starts the
// knock-out timer and counts the crash.
void knock_rider_off(BikeInstance* bike);
// The knock-out ticks of a crash with this crash count: 512 plus the
// server's extra ticks for that crash number (rows 0 .. 15, the last serving
// every later crash), the extra held to 0 .. KNOCKOUT_MAX_EXTRA_TICKS.
int knockout_ticks_for_crash(int crash_count);
// Throws the rider off when his body moves or accelerates too violently
// relative to the bike (limits lowered just after a long jump's landing).
// Nothing while knocked out or while bump_timer is negative.
void check_ejection(BikeInstance* bike);
// The knock-out phase of the physics step (does nothing unless
// knockout_timer > 0): ropes to the bars while the rider still moves, the
// count-down once he lies still, the remount ropes in the last 512 ticks
// and, at 0, the rider back on the seat with the joint attached again.
void knockout_phase(BikeInstance* bike);
// The remount ropes and the swinging foot of the last part of the timer.
void pull_rider_to_seat(BikeInstance* bike);
// A soft rope (k 5000, c 500) from point p1 of b1 to point p2 of b2 (body
// coordinates; a 0 body is the static world and its point a world point):
// a contact joint pulling b1 toward b2 when the points are farther apart
// than length.  Nothing when they are not, or when anything is not finite.
void rope_limit(dBodyID b1, const float p1[3], dBodyID b2, const float p2[3], float length);

// ---- Small shared helpers ----------------------------------------------------

// A body's position and rotation (rows) as floats.
void body_pose_floats(dBodyID body, float position[3], float rotation[3][3]);
