// The Snapshot codec, posing bikes from Snapshots, steering simulated
// remote bikes toward them, and the physics fade.
//
// Codes are computed in double precision from the single-precision
// constants below, so that for example a steering angle of pi/4 scales to
// 254.99999 and packs as 254.
#include "physics/snapshot.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include <ode/ode.h>

#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/rider_pose.h"
#include "track/terrain.h"

namespace {

const double QUARTER_PI = 0.7853982f;
const double HALF_PI = 1.5707964f;
const double PI_F = 3.1415927f;
const double TWO_PI_F = 6.2831855f;
const double STEER_SCALE = 0.63661975f;   // 2 / pi
const double WHEEL_SCALE = 0.15915494f;   // 1 / (2 pi)
const double RAD_S_TO_RPM = 9.549296585513721;
const double RPM_TO_RAD_S = 0.10471975511965977;
const double THROTTLE_STEP = 0.06666667f;
const float STEER_LIMIT = 2500.0f;   // largest corrective force and torque

// Clamped to lo..hi; NaN counts as lo.
double clampd(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// Rounds down, so a decoded value does not exceed the encoded one beyond float rounding, and the
// largest code stands for the full fraction alone: 0.5 of 255 becomes 127, which reads back as
// 0.498.
unsigned code_of(double fraction, unsigned largest) {
    double v = floor(clampd(fraction, 0.0, 1.0) * largest);
    return (unsigned)v;
}

// Low byte first, whatever the byte order of the machine; v must fit in 16 bits.
void put16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)(v & 0xff);
    p[1] = (uint8_t)(v >> 8);
}
void put24(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)(v & 0xff);
    p[1] = (uint8_t)((v >> 8) & 0xff);
    p[2] = (uint8_t)(v >> 16);
}
unsigned get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
unsigned get24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Components from -1..1 map to 0..65535. Zero falls between two codes and becomes 32767, which
// reads back as about -0.000015.
void put_quaternion(uint8_t* p, const float q[4]) {
    for (int i = 0; i < 4; i++) put16(p + 2 * i, (unsigned)floor((clampd(q[i], -1, 1) + 1) * 0.5 * 65535));
}

void get_quaternion(const uint8_t* p, float q[4]) {
    double v[4], len2 = 0;
    for (int i = 0; i < 4; i++) {
        v[i] = get16(p + 2 * i) / 65535.0 * 2 - 1;
        len2 += v[i] * v[i];
    }
    if (!(len2 > 1e-12)) {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
        return;
    }
    // Rounding each component by itself changes the length slightly, so the result is brought back
    // to unit length before it is used as a rotation.
    const double len = sqrt(len2);
    for (int i = 0; i < 4; i++) q[i] = (float)(v[i] / len);
}

// ---- Rotations --------------------------------------------------------------

void quaternion_to_matrix(const float q[4], dMatrix3 r) {
    dQuaternion dq = {q[0], q[1], q[2], q[3]};
    dRfromQ(r, dq);
}

void body_point(dBodyID body, const float v[3], dReal out[3]) {
    dVector3 w;
    dBodyGetRelPointPos(body, v[0], v[1], v[2], w);
    out[0] = w[0];
    out[1] = w[1];
    out[2] = w[2];
}

// r = base x R(axis, angle)
void turned(const dReal* base, const float axis[3], double angle, dMatrix3 r) {
    dMatrix3 turn;
    dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
    // The turn is applied first, in the body's own axes, and base then takes the result to the
    // world. ODE normalizes the axis, so callers may pass one of another length.
    dMultiply0_333(r, base, turn);
}

void sub3(const float a[3], const float b[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}

void unit3(float v[3]) {
    const double len = sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
    // A zero vector is left as it is.
    if (len > 0)
        for (int i = 0; i < 3; i++) v[i] = (float)(v[i] / len);
}

// ODE keeps added forces until a body is stepped. Clearing them stops what was gathered while a
// bike was posed from acting when its bodies are enabled again.
void clear_forces(BikeInstance* bike) {
    for (dBodyID b : bike->bodies) {
        dBodySetForce(b, 0, 0, 0);
        dBodySetTorque(b, 0, 0, 0);
    }
}

void enable_all(BikeInstance* bike, bool on) {
    for (dBodyID b : bike->bodies) {
        if (on)
            dBodyEnable(b);
        else
            dBodyDisable(b);
    }
}

// Starts the feet for a fall: where they belong on the bike now, moving
// with the rider's body.
void start_feet(BikeInstance* bike) {
    const int timer = bike->knockout_timer;
    // With a running timer rider_pose_targets spreads the feet and pulls them toward the simulated
    // positions, which are the very values being set here. Zero for the length of the call gives
    // the riding pose; the timer is restored right after.
    bike->knockout_timer = 0;
    rider_pose_targets(bike, bike->left_foot.position, nullptr, bike->right_foot.position, nullptr);
    bike->knockout_timer = timer;
    for (RiderFoot* foot : {&bike->left_foot, &bike->right_foot}) {
        dVector3 v;
        // The feet start with the velocity of the rider's body at their own place, so a spinning
        // rider swings them along.
        dBodyGetPointVel(bike->bodies[BODY_RIDER], foot->position[0], foot->position[1], foot->position[2], v);
        for (int i = 0; i < 3; i++) foot->velocity[i] = (float)v[i];
    }
}

// The body-frame pose of the rider on the seat.
void seat_rider(BikeInstance* bike) {
    const BikeDefinition& d = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
    float seat[3];
    sub3(d.rider_position, d.frame_position, seat);
    dReal p[3];
    body_point(frame, seat, p);
    dBodySetPosition(rider, p[0], p[1], p[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // The joint is attached while the rider is exactly on the seat; remount_rider moves him to the
    // decoded pose afterwards.
    dJointAttach(bike->joints[JOINT_RIDER], rider, frame);
}

// The gear, throttle and knock-out of a state byte.  remount(bike) runs
// when a knocked-out bike is seen riding again, before the timer clears.
void apply_state_byte(BikeInstance* bike, uint8_t state, void (*remount)(BikeInstance*, const SnapshotPose*),
                      const SnapshotPose* pose) {
    // Bits 0 to 2 hold the gear or the knocked-out mark, and bits 4 to 7 the throttle or, when
    // knocked out, the timer. Bit 3 is the foot-down flag, which the callers read themselves.
    const int low = state & 7, high = state >> 4;
    if (low == SNAPSHOT_KNOCKED_OUT) {
        // Attaching to no bodies takes the rider off the bike.
        dJointAttach(bike->joints[JOINT_RIDER], 0, 0);
        bike->throttle = 0;
        // Spreads 0..15 over 1..128 ticks. The added 1 keeps the timer above zero for the smallest
        // code, since zero means riding.
        bike->knockout_timer = (high * 127) / 15 + 1;
        return;
    }
    // This has to see the old timer, which is the sign that the rider was off the bike until now.
    if (bike->knockout_timer != 0) remount(bike, pose);
    bike->knockout_timer = 0;
    // Gears stop at 5, and the loop steps down past gears without a positive ratio. On a bike with
    // ratios up to 4, a received 5 becomes 4; at worst the result is 0.
    int gear = low < 5 ? low : 5;
    while (gear > 0 && !(bike->definition.gear_ratios[gear] > 0)) gear--;
    bike->gear = gear;
    bike->throttle = (float)(high * THROTTLE_STEP);
}

void place_rider(BikeInstance* bike, const SnapshotPose* pose) {
    dBodyID rider = bike->bodies[BODY_RIDER];
    // The offset is in world axes and counts from the frame position in the snapshot, not from
    // where the frame body is now.
    dBodySetPosition(rider, pose->frame_position[0] + pose->rider_offset[0],
                     pose->frame_position[1] + pose->rider_offset[1], pose->frame_position[2] + pose->rider_offset[2]);
    dQuaternion q = {pose->rider_quaternion[0], pose->rider_quaternion[1], pose->rider_quaternion[2],
                     pose->rider_quaternion[3]};
    dBodySetQuaternion(rider, q);
}

// Back on the seat, joined to the frame, then at the decoded pose.
void remount_rider(BikeInstance* bike, const SnapshotPose* pose) {
    seat_rider(bike);
    place_rider(bike, pose);
}

// The result of decode_snapshot is not passed on, so callers check the format first; with an
// unknown one the pose would stay unset.
void decode_for(const BikeInstance* bike, const uint8_t* bytes, int format, SnapshotPose* pose) {
    SnapshotScale scale;
    snapshot_scale_of(bike, &scale);
    decode_snapshot(bytes, format, &scale, pose);
}

void limit_length(float v[3], float limit) {
    const double len = sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
    // Keeps the direction. Values that are not finite come out not finite, so the callers test the
    // vector again before using it.
    if (len > limit)
        for (int i = 0; i < 3; i++) v[i] = (float)(v[i] * (limit / len));
}


}  // namespace

// ---- The codec ----------------------------------------------------------------

int snapshot_format_known(int format) {
    return format == SNAPSHOT_OLD_FORMAT || format == SNAPSHOT_FORMAT || format == SNAPSHOT_DEMO6_FORMAT;
}

uint8_t snapshot_state_byte(int knockout_timer, int gear, float crash_pose_blend, float throttle) {
    if (knockout_timer > 0) {
        // The reverse of the decoding: timer 1 gives 0 and timer 128 gives 1905 / 127 = 15, with
        // longer ones held at 15. long long keeps the product from overflowing.
        long long t = ((long long)15 * knockout_timer - 15) / 127;
        if (t > 15) t = 15;
        return (uint8_t)(SNAPSHOT_KNOCKED_OUT | (t << 4));
    }
    int g = gear < 0 ? 0 : (gear > 6 ? 6 : gear);
    int t = (int)clampd(trunc((double)throttle * 15), 0, 15);
    // Gear 3 with a foot down and the throttle at 0.5 gives 3 + 8 + 7 * 16 = 123, as 7.5 is cut to
    // 7.
    return (uint8_t)(g | (crash_pose_blend > 0 ? 8 : 0) | (t << 4));
}

void encode_snapshot(const SnapshotPose* p, const SnapshotScale* s, uint8_t out[SNAPSHOT_BYTES]) {
    // A missing or bad world size becomes 1, which avoids a division by zero. decode_snapshot has
    // the same fallbacks, so both ends agree on the range.
    const double w = (s->world_size > 0 && isfinite(s->world_size)) ? s->world_size : 1.0;
    const double m = isfinite(s->min_height) ? s->min_height : 0.0;
    put24(out + 0, code_of(clampd(p->frame_position[0], 0, w) / w, 16777215));
    // Height uses the world size as its range too, counted up from min_height.
    put24(out + 3, code_of((clampd(p->frame_position[1], m, m + w) - m) / w, 16777215));
    put24(out + 6, code_of(clampd(p->frame_position[2], 0, w) / w, 16777215));
    put_quaternion(out + 9, p->frame_quaternion);
    out[17] = (uint8_t)floor((clampd(p->steering_angle, -QUARTER_PI, QUARTER_PI) + QUARTER_PI) * STEER_SCALE * 255);
    const double sw = s->swingarm_travel > 0 ? s->swingarm_travel : 1.0;
    const double ft = s->fork_travel > 0 ? s->fork_travel : 1.0;
    // Swingarm angle and fork position run from minus the travel up to 0, so 0 is stored as 255
    // and full travel as 0.
    out[18] = (uint8_t)code_of((clampd(p->swingarm_angle, -sw, 0) + sw) / sw, 255);
    out[19] = (uint8_t)code_of((clampd(p->fork_position, -ft, 0) + ft) / ft, 255);
    // The offset from the frame is held within 16 on each axis, which gives steps of about 0.0005.
    for (int i = 0; i < 3; i++)
        put16(out + 20 + 2 * i, (unsigned)floor((clampd(p->rider_offset[i], -16, 16) + 16) * 0.03125 * 65535));
    put_quaternion(out + 26, p->rider_quaternion);
    // A whole turn fits in one byte, so wheel angles are stored in steps of about 1.4 degrees.
    out[34] = (uint8_t)floor((clampd(p->front_wheel_angle, -PI_F, PI_F) + PI_F) * WHEEL_SCALE * 255);
    out[35] = (uint8_t)floor((clampd(p->rear_wheel_angle, -PI_F, PI_F) + PI_F) * WHEEL_SCALE * 255);
    out[36] = p->state;
    // Engine speed is held to 32768 rpm and stored in steps of about half an rpm.
    put16(out + 37, code_of(clampd(p->engine_rpm, 0, 32768) / 32768, 65535));
}

int decode_snapshot(const uint8_t* b, int format, const SnapshotScale* s, SnapshotPose* p) {
    // Returns before anything is written, so an unknown format leaves the pose as it was.
    if (!snapshot_format_known(format)) return 0;
    const double w = (s->world_size > 0 && isfinite(s->world_size)) ? s->world_size : 1.0;
    const double m = isfinite(s->min_height) ? s->min_height : 0.0;
    p->frame_position[0] = (float)(w * get24(b + 0) / 16777215.0);
    p->frame_position[1] = (float)(m + w * get24(b + 3) / 16777215.0);
    p->frame_position[2] = (float)(w * get24(b + 6) / 16777215.0);
    get_quaternion(b + 9, p->frame_quaternion);
    p->steering_angle = (float)(b[17] / 255.0 * HALF_PI - QUARTER_PI);
    p->swingarm_angle = (float)(s->swingarm_travel * (b[18] / 255.0) - s->swingarm_travel);
    p->fork_position = (float)(s->fork_travel * (b[19] / 255.0) - s->fork_travel);
    const uint8_t* tail;   // the wheel angles, state and engine speed
    // The newer records hold the rider's offset and turn in 14 bytes where the old one has a
    // single slide byte. All that follows therefore sits 13 bytes earlier in an old record, and
    // tail hides the difference.
    if (format != SNAPSHOT_OLD_FORMAT) {
        for (int i = 0; i < 3; i++) p->rider_offset[i] = (float)(get16(b + 20 + 2 * i) / 65535.0 * 32 - 16);
        get_quaternion(b + 26, p->rider_quaternion);
        p->rider_slide = 0;
        tail = b + 34;
    } else {
        // The rider sits turned like the frame, along the slide axis.
        p->rider_slide = (float)(s->rider_slide_min + (s->rider_slide_max - s->rider_slide_min) * (b[20] / 255.0));
        float axis[3] = {s->rider_slide_axis[0], s->rider_slide_axis[1], s->rider_slide_axis[2]};
        // Made a unit axis so that the slide is a true distance whatever the length of the axis in
        // the definition.
        unit3(axis);
        float local[3];
        for (int i = 0; i < 3; i++) local[i] = s->rider_seat_offset[i] + p->rider_slide * axis[i];
        dMatrix3 r;
        quaternion_to_matrix(p->frame_quaternion, r);
        // The local offset is turned by the frame's rotation because rider_offset is kept in world
        // axes. ODE matrices have four values per row, hence the step of 4.
        for (int i = 0; i < 3; i++)
            p->rider_offset[i] = (float)(r[i * 4] * local[0] + r[i * 4 + 1] * local[1] + r[i * 4 + 2] * local[2]);
        memcpy(p->rider_quaternion, p->frame_quaternion, sizeof p->rider_quaternion);
        tail = b + 21;
    }
    p->front_wheel_angle = (float)(tail[0] / 255.0 * TWO_PI_F - PI_F);
    p->rear_wheel_angle = (float)(tail[1] / 255.0 * TWO_PI_F - PI_F);
    p->state = tail[2];
    p->engine_rpm = (float)(get16(tail + 3) / 65535.0 * 32768);
    return 1;
}

// Positions are stored as fractions of the world and travels as fractions of the bike's own, so a
// record decodes correctly just with the scale it was encoded with. Without a loaded terrain the
// world is 1 wide and begins at height 0.
void snapshot_scale_of(const BikeInstance* bike, SnapshotScale* s) {
    const Terrain* t = current_terrain;
    const bool loaded = t && t->heights && t->world_size > 0;
    s->world_size = loaded ? t->world_size : 1.0f;
    s->min_height = loaded ? t->min_height : 0.0f;
    const BikeDefinition& d = bike->definition;
    s->swingarm_travel = d.swingarm_travel_angle;
    s->fork_travel = d.fork_travel;
    s->rider_slide_min = d.rider_slide_min;
    s->rider_slide_max = d.rider_slide_max;
    memcpy(s->rider_slide_axis, d.rider_slide_axis, sizeof s->rider_slide_axis);
    sub3(d.rider_position, d.frame_position, s->rider_seat_offset);
}

void angular_step(const float a[4], const float b[4], float out[3]) {
    // d = b * conj(a), the turn from a to b in world axes.
    const double aw = a[0], ax = -a[1], ay = -a[2], az = -a[3];
    const double bw = b[0], bx = b[1], by = b[2], bz = b[3];
    double w = bw * aw - bx * ax - by * ay - bz * az;
    double x = bw * ax + bx * aw + by * az - bz * ay;
    double y = bw * ay - bx * az + by * aw + bz * ax;
    double z = bw * az + bx * ay - by * ax + bz * aw;
    // q and -q are the same rotation. Making w positive picks the shorter way round, so the turn
    // is at most half a circle.
    if (w < 0) {
        w = -w;
        x = -x;
        y = -y;
        z = -z;
    }
    const double s = sqrt(x * x + y * y + z * z);
    // Equal orientations give no axis to turn about, and the result is then zero, as it is for
    // values that are not finite.
    if (!(s > 0) || !isfinite(s) || !isfinite(w)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // s is the sine of half the angle and w its cosine. For a quarter turn both are 0.707, atan2
    // gives pi/4 and the angle is pi/2. The result is the angular velocity that makes the whole
    // turn within one tick.
    const double angle = 2 * atan2(s, w);
    const double k = angle / s / tick_dt;
    out[0] = (float)(x * k);
    out[1] = (float)(y * k);
    out[2] = (float)(z * k);
}

// ---- Bikes and Snapshots ----------------------------------------------------------

void pack_snapshot(const BikeInstance* bike, uint8_t out[SNAPSHOT_BYTES]) {
    SnapshotPose p;
    const dReal* fp = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* fq = dBodyGetQuaternion(bike->bodies[BODY_FRAME]);
    const dReal* rp = dBodyGetPosition(bike->bodies[BODY_RIDER]);
    const dReal* rq = dBodyGetQuaternion(bike->bodies[BODY_RIDER]);
    for (int i = 0; i < 3; i++) {
        p.frame_position[i] = (float)fp[i];
        // The difference is left in world axes, as place_rider expects it.
        p.rider_offset[i] = (float)(rp[i] - fp[i]);
    }
    for (int i = 0; i < 4; i++) {
        p.frame_quaternion[i] = (float)fq[i];
        p.rider_quaternion[i] = (float)rq[i];
    }
    p.steering_angle = (float)dJointGetHingeAngle(bike->joints[JOINT_STEERING]);
    p.swingarm_angle = (float)dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]);
    p.fork_position = (float)dJointGetSliderPosition(bike->joints[JOINT_FORK]);
    // encode_snapshot does not store the slide; it is set so that the pose has no undefined field.
    p.rider_slide = 0;
    p.front_wheel_angle = (float)dJointGetHingeAngle(bike->joints[JOINT_FRONT_AXLE]);
    p.rear_wheel_angle = (float)dJointGetHingeAngle(bike->joints[JOINT_REAR_AXLE]);
    p.state = snapshot_state_byte(bike->knockout_timer, bike->gear, bike->crash_pose_blend, bike->throttle);
    p.engine_rpm = (float)(bike->engine_speed * RAD_S_TO_RPM);
    SnapshotScale s;
    snapshot_scale_of(bike, &s);
    encode_snapshot(&p, &s, out);
    out[18] |= 1;   // marks a packed record; interpolation clears it
}

// Sets the poses of the bodies from the frame outward, and leaves their velocities alone. The
// order matters: the handlebar and swingarm are placed through the frame, the lower fork through
// the handlebar, and the wheels through the lower fork and the swingarm, so a part moved earlier
// would use its carrier's old pose.
void unpack_snapshot(BikeInstance* bike, const uint8_t* bytes, int format) {
    if (!snapshot_format_known(format)) return;
    SnapshotPose pose;
    decode_for(bike, bytes, format, &pose);
    const BikeDefinition& d = bike->definition;
    dBodyID* body = bike->bodies;
    float v[3];

    // Frame.
    dBodySetPosition(body[BODY_FRAME], pose.frame_position[0], pose.frame_position[1], pose.frame_position[2]);
    dQuaternion fq = {pose.frame_quaternion[0], pose.frame_quaternion[1], pose.frame_quaternion[2],
                      pose.frame_quaternion[3]};
    dBodySetQuaternion(body[BODY_FRAME], fq);
    const dReal* frame_r = dBodyGetRotation(body[BODY_FRAME]);
    dReal p[3];
    dMatrix3 r;

    // Handlebar, turned about the steering axis.
    sub3(d.fork_upper_position, d.frame_position, v);
    body_point(body[BODY_FRAME], v, p);
    dBodySetPosition(body[BODY_FORK_UPPER], p[0], p[1], p[2]);
    // Its length does not matter, as it is used just for the direction of the turn.
    float steer_axis[3];
    sub3(d.fork_upper_position, d.fork_lower_position, steer_axis);
    turned(frame_r, steer_axis, pose.steering_angle, r);
    dBodySetRotation(body[BODY_FORK_UPPER], r);

    // Swingarm about its pivot.
    const float x_axis[3] = {1, 0, 0};
    dMatrix3 arm_turn;
    dRFromAxisAndAngle(arm_turn, 1, 0, 0, pose.swingarm_angle);
    float arm[3];
    sub3(d.swingarm_position, d.swingarm_pivot, arm);
    sub3(d.swingarm_pivot, d.frame_position, v);
    // The arm's centre swings around the pivot, so the turned arm vector is added to the pivot's
    // place in the frame.
    for (int i = 0; i < 3; i++)
        v[i] += (float)(arm_turn[i * 4] * arm[0] + arm_turn[i * 4 + 1] * arm[1] + arm_turn[i * 4 + 2] * arm[2]);
    body_point(body[BODY_FRAME], v, p);
    dBodySetPosition(body[BODY_SWINGARM], p[0], p[1], p[2]);
    turned(frame_r, x_axis, pose.swingarm_angle, r);
    dBodySetRotation(body[BODY_SWINGARM], r);

    // Fork lower, slid along the fork.
    float fork_dir[3];
    sub3(d.fork_lower_position, d.fork_upper_position, fork_dir);
    unit3(fork_dir);
    sub3(d.fork_lower_position, d.fork_upper_position, v);
    // fork_dir points away from the handlebar and fork_position is zero or negative, so the slide
    // shortens the fork: a distance of 3 with a position of -0.5 becomes 2.5.
    for (int i = 0; i < 3; i++) v[i] += pose.fork_position * fork_dir[i];
    body_point(body[BODY_FORK_UPPER], v, p);
    dBodySetPosition(body[BODY_FORK_LOWER], p[0], p[1], p[2]);
    dBodySetRotation(body[BODY_FORK_LOWER], dBodyGetRotation(body[BODY_FORK_UPPER]));

    // Rider.
    place_rider(bike, &pose);

    // Wheels.
    const float back_axis[3] = {-1, 0, 0};
    sub3(d.front_axle, d.fork_lower_position, v);
    body_point(body[BODY_FORK_LOWER], v, p);
    dBodySetPosition(body[BODY_FRONT_WHEEL], p[0], p[1], p[2]);
    // Wheel angles count about -x, while the swingarm angle above counts about +x.
    turned(dBodyGetRotation(body[BODY_FORK_LOWER]), back_axis, pose.front_wheel_angle, r);
    dBodySetRotation(body[BODY_FRONT_WHEEL], r);
    sub3(d.rear_axle, d.swingarm_position, v);
    body_point(body[BODY_SWINGARM], v, p);
    dBodySetPosition(body[BODY_REAR_WHEEL], p[0], p[1], p[2]);
    turned(dBodyGetRotation(body[BODY_SWINGARM]), back_axis, pose.rear_wheel_angle, r);
    dBodySetRotation(body[BODY_REAR_WHEEL], r);

    // Comes after the bodies are placed because a remount seats the rider through the frame's new
    // pose before moving him to the decoded one.
    apply_state_byte(bike, pose.state, remount_rider, &pose);
    bike->engine_speed = (float)(pose.engine_rpm * RPM_TO_RAD_S);
}

void apply_remote_snapshots(BikeInstance* bike, const uint8_t* current, const uint8_t* previous,
                            const uint8_t* next, int span, int format) {
    if (!snapshot_format_known(format)) return;
    // Above 0.25 the bike is simulated and is pushed toward the snapshots with forces; setting its
    // pose would fight the physics step.
    if (bike->physics_fade > 0.25f) {
        steer_bike_to_snapshots(bike, current, previous, next, span, format);
        return;
    }
    // Kept because the three unpack calls below overwrite the timer.
    const int timer_before = bike->knockout_timer;
    dReal before_p[BIKE_BODIES][3];
    float before_q[BIKE_BODIES][4];
    // The bike is posed at the previous and then at the next record just to measure how far its
    // bodies move between them. The current record comes last, so its pose and state are what
    // remains.
    unpack_snapshot(bike, previous, format);
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal* p = dBodyGetPosition(bike->bodies[i]);
        const dReal* q = dBodyGetQuaternion(bike->bodies[i]);
        for (int k = 0; k < 3; k++) before_p[i][k] = p[k];
        for (int k = 0; k < 4; k++) before_q[i][k] = (float)q[k];
    }
    unpack_snapshot(bike, next, format);
    const int n = span < 2 ? 1 : span;
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodyID b = bike->bodies[i];
        const dReal* p = dBodyGetPosition(b);
        const dReal* q = dBodyGetQuaternion(b);
        const float after_q[4] = {(float)q[0], (float)q[1], (float)q[2], (float)q[3]};
        float w[3];
        // This is the turn over the whole span expressed as a speed for one tick, so it is divided
        // by n below.
        angular_step(before_q[i], after_q, w);
        const double k = 1.0 / (n * tick_dt);
        dBodySetLinearVel(b, (p[0] - before_p[i][0]) * k, (p[1] - before_p[i][1]) * k, (p[2] - before_p[i][2]) * k);
        dBodySetAngularVel(b, w[0] / n, w[1] / n, w[2] / n);
    }
    // Unpacking changes poses but not velocities, so those set in the loop stay with the bodies.
    unpack_snapshot(bike, current, format);

    // Never below the ground: the rear tyre's lowest point.
    const Terrain* t = current_terrain;
    if (t && t->heights) {
        dVector3 down;
        // The radius is taken along the frame's own down direction, so on a leaning bike the
        // tested point leans with it.
        dBodyVectorToWorld(bike->bodies[BODY_FRAME], 0, -bike->rear_contact.tyre_radius, 0, down);
        const dReal* rw = dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL]);
        const float px = (float)(rw[0] + down[0]), py = (float)(rw[1] + down[1]), pz = (float)(rw[2] + down[2]);
        const float h = height_grid_sample(t, px, pz);
        // The whole bike is moved, which keeps its parts in place to each other. It is lifted when
        // too low but not pulled down when in the air.
        if (isfinite(h) && h > py) translate_bike(bike, 0, h - py, 0);
    }
    // Waits for the final pose and the lift, so that the feet start where the rider is now shown.
    if (timer_before == 0 && bike->knockout_timer != 0) start_feet(bike);
    // The state byte follows the two wheel angles: 34 + 2, or 21 + 2 in an old record.
    const uint8_t state = current[format != SNAPSHOT_OLD_FORMAT ? 36 : 23];
    if ((state & 7) == SNAPSHOT_KNOCKED_OUT || (state & 8)) {
        // Rises from 0 to 1 in an eighth of a second; nothing here lowers it again.
        bike->crash_pose_blend += (float)(8 * tick_dt);
        if (bike->crash_pose_blend > 1) bike->crash_pose_blend = 1;
    }
}

void steer_bike_to_snapshots(BikeInstance* bike, const uint8_t* current, const uint8_t* previous,
                             const uint8_t* next, int span, int format) {
    if (!snapshot_format_known(format)) return;
    const float f = bike->physics_fade;
    // k is the spring and c the damping, both growing as the fade falls. Above 0.75 the bike is
    // left to the physics; at 0.625, k is 2500 and c is -250; at 0.5 the two formulas meet at 5000
    // and -500; at 0.25, k has reached 27500.
    float k, c;
    if (f > 0.75f) {
        k = 0;
        c = 0;
    } else if (f > 0.5f) {
        const float s = (float)clampd((0.75f - f) * 4, 0, 1);
        k = 5000 * s;
        c = -500 * s;
    } else {
        const float s = (float)clampd((0.5f - f) * 2, 0, 1);
        k = 5000 + 45000 * s;
        c = -500;
    }
    SnapshotPose cur, prev, nxt;
    decode_for(bike, current, format, &cur);
    decode_for(bike, previous, format, &prev);
    decode_for(bike, next, format, &nxt);
    dBodyID frame = bike->bodies[BODY_FRAME];
    const double n = span < 1 ? 1 : span;

    const dReal* fp = dBodyGetPosition(frame);
    const dReal* fv = dBodyGetLinearVel(frame);
    float force[3];
    for (int i = 0; i < 3; i++) {
        const double target_v = (nxt.frame_position[i] - prev.frame_position[i]) / (n * tick_dt);
        // c is negative, so the first part slows the frame toward the speed the snapshots show,
        // and the second pulls it to the current position.
        force[i] = (float)(c * (fv[i] - target_v) + k * (cur.frame_position[i] - fp[i]));
    }
    // Limits the push for a bike far off its place: with k = 5000 an error of 1 would ask for 5000
    // and gets 2500.
    limit_length(force, STEER_LIMIT);
    if (finite3(force)) dBodyAddForce(frame, force[0], force[1], force[2]);

    const dReal* fq = dBodyGetQuaternion(frame);
    const float frame_q[4] = {(float)fq[0], (float)fq[1], (float)fq[2], (float)fq[3]};
    float turn[3];
    angular_step(frame_q, cur.frame_quaternion, turn);
    const dReal* av = dBodyGetAngularVel(frame);
    float torque[3];
    // angular_step returns a speed, and multiplying by tick_dt turns it back into the angle still
    // missing. The damping works against all spin of the frame, not toward a target rate as for
    // the position.
    for (int i = 0; i < 3; i++) torque[i] = (float)(k * tick_dt * turn[i] + c * av[i]);
    limit_length(torque, STEER_LIMIT);
    if (finite3(torque)) dBodyAddTorque(frame, torque[0], torque[1], torque[2]);

    dJointID steering = bike->joints[JOINT_STEERING];
    // Subtracting the current rate makes the steering ease off before it reaches the angle, which
    // damps overshoot.
    const double steer =
        (cur.steering_angle - dJointGetHingeAngle(steering) - dJointGetHingeAngleRate(steering)) * 0.25;
    bike->steer = (float)clampd(steer, -1, 1);

    const bool knocked_out = (cur.state & 7) == SNAPSHOT_KNOCKED_OUT;
    // Has to come before apply_state_byte, which sets the timer and so hides that the fall begins
    // now.
    if (knocked_out && bike->knockout_timer == 0) start_feet(bike);
    apply_state_byte(bike, cur.state, remount_rider, &cur);
    if (knocked_out) {
        bike->sit_dab = 0;
        bike->lean = 0;
    } else {
        bike->sit_dab = (cur.state & 8) ? 1.0f : 0.0f;
        // The rider's offset in the frame's own axes (cur's orientation).
        dMatrix3 r;
        quaternion_to_matrix(cur.frame_quaternion, r);
        float local[3];
        // The matrix is read by columns, which is its transpose and so its inverse: a world offset
        // becomes one in the frame's axes.
        for (int i = 0; i < 3; i++)
            local[i] = (float)(r[i] * cur.rider_offset[0] + r[4 + i] * cur.rider_offset[1] +
                               r[8 + i] * cur.rider_offset[2]);
        const BikeDefinition& d = bike->definition;
        // Estimates the lean from how far the rider is from his seat. Being lower counts half
        // while riding and fully with a foot down: 0.4 below the seat gives 0.2 or 0.4, less the
        // part from the z distance.
        const double lean = ((d.rider_position[1] - d.frame_position[1]) - local[1]) * (0.5 * bike->sit_dab + 0.5) -
                            ((d.rider_position[2] - d.frame_position[2]) - local[2]);
        bike->lean = (float)clampd(lean, -1, 1);
    }
    bike->engine_speed = (float)(cur.engine_rpm * RPM_TO_RAD_S);
}

// ---- The physics fade --------------------------------------------------------------

void enable_bike_physics(BikeInstance* bike) {
    // At or below 0.25 the bike was posed and not simulated, so leftover forces are removed before
    // the bodies are enabled.
    if (bike->physics_fade <= 0.25f) clear_forces(bike);
    bike->physics_fade = 1.0f;
    enable_all(bike, true);
}

void disable_bike_physics(BikeInstance* bike) {
    if (bike->physics_fade <= 0.25f) clear_forces(bike);
    bike->physics_fade = 0.0f;
    enable_all(bike, false);
}

void wake_bike_physics(BikeInstance* bike) {
    // A bike still being simulated keeps its fade and its forces.
    if (bike->physics_fade > 0.25f) return;
    clear_forces(bike);
    // A fully faded bike starts again at full physics. One in the last quarter goes to 0.25, which
    // still counts as posed, so its bodies stay disabled.
    if (bike->physics_fade <= 0.0f) {
        bike->physics_fade = 1.0f;
        enable_all(bike, true);
    } else {
        bike->physics_fade = 0.25f;
        enable_all(bike, false);
    }
}

void fade_bike_physics(BikeInstance* bike) {
    if (bike->physics_fade <= 0.0f) return;
    if (bike->physics_fade <= 0.25f) clear_forces(bike);
    // Called once per tick, the fade takes one second from 1 to 0: simulated for the first three
    // quarters, posed from snapshots for the last.
    bike->physics_fade = (float)clampd(bike->physics_fade - tick_dt, 0, 1);
    // The same limit of 0.25 decides in apply_remote_snapshots between steering and posing, so the
    // two must change together.
    enable_all(bike, bike->physics_fade > 0.25f);
}
