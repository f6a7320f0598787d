/*
 * Turns a robot's active line into one tick of steering, throttle, clutch and brakes. follow_line
 * takes a target speed and a target point from the line, turns the point into a turn radius, then
 * a lean, a lean rate and a steering value, and lets control_robot_speed set the pedals before it
 * smooths the throttle. traffic_ahead and traffic_speed_limit lower the target speed behind other
 * riders. The traffic table is shared by the robots: begin_traffic_table fills it before the
 * riders are stepped, refresh_traffic_rider renews one entry after that rider's step, and
 * end_traffic_table closes it. Most of the geometry uses velocity_frame, whose B axis points
 * backward, so ahead is negative along B.
 */
#include "race/line_following.h"

#include <math.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "physics/rider_slots.h"
#include "physics/steering.h"
#include "race/robot_driver.h"
#include "track/line_store.h"
#include "track/terrain.h"

namespace {

const double GRAVITY = 32;
const double PI = 3.14159265358979323846;

double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Indexes outside the line give its first or last point, so callers may look ahead freely. The
// line must have at least one point.
const LinePoint& line_point(const BikeInstance* bike, int i) {
    const int n = bike->active_line.count;
    i = i < 0 ? 0 : (i >= n ? n - 1 : i);
    return ((const LinePoint*)bike->active_line.data)[i];
}

// A position of 3.25 lies a quarter of the way from point 3 to point 4. Beyond the end both
// neighbours are the last point, so the target stays there.
void point_at(const BikeInstance* bike, double t, double out[3]) {
    const int i = (int)t;
    const LinePoint& a = line_point(bike, i);
    const LinePoint& b = line_point(bike, i + 1);
    const double f = t - i;
    out[0] = a.x + (b.x - a.x) * f;
    out[1] = a.y + (b.y - a.y) * f;
    out[2] = a.z + (b.z - a.z) * f;
}


// Lateral (along A) and ahead (along -B) of a point from the frame body.
void frame_coordinates(const BikeInstance* bike, const VelocityFrame& f, const double p[3], double* lateral,
                       double* ahead) {
    const dReal* x = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const double d[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
    *lateral = d[0] * f.A[0] + d[1] * f.A[1] + d[2] * f.A[2];
    *ahead = -(d[0] * f.B[0] + d[1] * f.B[1] + d[2] * f.B[2]);
}

// 1 when the ends of segment q lie strictly on both sides of line p and back.
bool sides_cross(const double p0[2], const double p1[2], const double q0[2], const double q1[2]) {
    auto side = [](const double a[2], const double b[2], const double c[2]) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    // The products must be below zero, so sides that merely touch, or that lie along each other,
    // do not count as crossing.
    return side(p0, p1, q0) * side(p0, p1, q1) < 0 && side(q0, q1, p0) * side(q0, q1, p1) < 0;
}

double speed_of(const BikeInstance* rider) {
    const dReal* v = dBodyGetLinearVel(rider->bodies[BODY_FRAME]);
    return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The box runs from 4 ft behind the frame to 4 ft plus one second's travel ahead: at 30 ft/s it
// reaches 34 ft forward. Height is left out.
void rider_box(const BikeInstance* rider, double out[4][2]) {
    const dReal* x = dBodyGetPosition(rider->bodies[BODY_FRAME]);
    const double c[3] = {x[0], 0, x[2]};
    box_corners(c, velocity_frame(rider), -2, -(4 + speed_of(rider)), 2, 4, out);
}

// How far a rider's box reaches from its centre: the far corner 2 ft to the
// side and 4 + v ft ahead.
double box_reach(double speed) { return sqrt(4 + (4 + speed) * (4 + speed)); }

}  // namespace

// Each rider's box, its reach and its velocity frame, worked out once a
// tick for every robot's traffic scan while the riders are stepped; what a
// rider's own step changes is taken again after it.
struct TrafficRider {
    double box[4][2];
    double x, z, reach;
    VelocityFrame frame;
};
static TrafficRider traffic_riders[MAX_RIDERS];
static bool traffic_table_live = false;

static void traffic_rider_of(const BikeInstance* r, TrafficRider* t) {
    rider_box(r, t->box);
    const dReal* y = dBodyGetPosition(r->bodies[BODY_FRAME]);
    t->x = y[0], t->z = y[2];
    t->reach = box_reach(speed_of(r));
    t->frame = velocity_frame(r);
}

// Empty rider slots keep stale entries, which does no harm because traffic_ahead skips those slots
// before using them.
void begin_traffic_table() {
    for (int k = 0; k < MAX_RIDERS; k++)
        if (riders[k]) traffic_rider_of(riders[k], &traffic_riders[k]);
    traffic_table_live = true;
}

void refresh_traffic_rider(int slot) {
    if (traffic_table_live && slot >= 0 && slot < MAX_RIDERS && riders[slot])
        traffic_rider_of(riders[slot], &traffic_riders[slot]);
}

void end_traffic_table() { traffic_table_live = false; }

// Returns the nearest rider that passes the box test and is ahead in the sense of the last check.
// A bike not found in the live table gets its own box worked out on the spot.
const BikeInstance* traffic_ahead(const BikeInstance* bike) {
    TrafficRider mine_now;
    const TrafficRider* own = nullptr;
    if (traffic_table_live)
        for (int k = 0; k < MAX_RIDERS && !own; k++)
            if (riders[k] == bike) own = &traffic_riders[k];
    if (!own) {
        traffic_rider_of(bike, &mine_now);
        own = &mine_now;
    }
    const VelocityFrame& mine = own->frame;
    const BikeInstance* best = nullptr;
    double best_d = 0;
    for (int k = 0; k < MAX_RIDERS; k++) {
        const BikeInstance* r = riders[k];
        if (!r || r == bike) continue;
        // Outside the race step (tests) each rider is worked out here.
        TrafficRider them_now;
        const TrafficRider* them = &traffic_riders[k];
        if (!traffic_table_live) {
            traffic_rider_of(r, &them_now);
            them = &them_now;
        }
        const double dx = them->x - own->x, dz = them->z - own->z;
        // The range test after this is written as a negation so that a NaN distance also skips the
        // rider.
        const double d = sqrt(dx * dx + dz * dz);
        // Boxes whose centres lie farther apart than their reaches can't meet.
        if (!(d <= own->reach + them->reach)) continue;
        bool meets = false;
        for (int s = 0; s < 4 && !meets; s++)
            meets = sides_cross(own->box[s], own->box[(s + 1) & 3], them->box[s], them->box[(s + 1) & 3]);
        if (!meets) continue;
        const VelocityFrame& theirs = them->frame;
        const double mine_b = dx * mine.B[0] + dz * mine.B[2];
        const double theirs_b = -dx * theirs.B[0] - dz * theirs.B[2];
        // The other must be farther ahead of this bike than this bike is ahead of him. With both
        // going the same way and him 10 ft in front, -10 < 10 holds. Two riders head on both get
        // -10, so neither counts, and from the same positions two riders can't both yield to each
        // other.
        if (!(mine_b < theirs_b)) continue;
        if (!best || d < best_d) {
            best = r;
            best_d = d;
        }
    }
    return best;
}

namespace {

// Map cells are twice cell_size wide and stored row by row along z. Positions off the map take the
// nearest edge cell, and without a usable map the friction is 1.
float tile_friction_at(double x, double z) {
    const Terrain* t = current_terrain;
    if (!t || !t->tile_map || !(t->cell_size > 0)) return 1;
    const int size = 1 << t->level;
    double ix = x / (2 * t->cell_size), iz = z / (2 * t->cell_size);
    const int i = (int)clampd(ix, 0, size - 1), j = (int)clampd(iz, 0, size - 1);
    const int type = t->tile_map[(size_t)j * size + i];
    return t->friction_value[type % TILE_TYPES][0];
}

}  // namespace

VelocityFrame velocity_frame(const BikeInstance* bike) {
    VelocityFrame f = {{0, 0, 0}, {0, 0, 1}};
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    const double s = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A bike at rest has no direction, so it keeps the default frame. Its A is zero: sideways
    // offsets come out as 0 and its box flattens to a line along z.
    if (!(s > 0) || !isfinite(s)) return f;
    f.A[0] = -v[2] / s, f.A[1] = 0, f.A[2] = v[0] / s;
    f.B[0] = -v[0] / s, f.B[1] = -v[1] / s, f.B[2] = -v[2] / s;
    return f;
}

void box_corners(const double c[3], const VelocityFrame& f, double a1, double b1, double a2, double b2,
                 double out[4][2]) {
    // The corners go round the box, so neighbours in the array share a side; traffic_ahead relies
    // on this when it walks the sides.
    const double sq[4][2] = {{a1, b1}, {a1, b2}, {a2, b2}, {a2, b1}};
    for (int k = 0; k < 4; k++) {
        out[k][0] = c[0] + sq[k][0] * f.A[0] + sq[k][1] * f.B[0];
        out[k][1] = c[2] + sq[k][0] * f.A[2] + sq[k][1] * f.B[2];
    }
}

// Finds the point of the current turning circle nearest the target, triples the target's offset
// from it, and returns the circle that leaves along the present heading and passes through the
// result. Going almost straight with the target 20 ahead and 1 to the right, the offset grows to 3
// and the radius is (9 + 400) / 6, about 68 instead of 200.
double turn_radius_to(const BikeInstance* bike, const double target[3], double o, const VelocityFrame& f) {
    double X, Y;
    frame_coordinates(bike, f, target, &X, &Y);
    // A target abreast or behind can't be reached by such an arc, so a tight turn of radius 10
    // toward its side is used.
    if (Y <= 0) return X >= 0 ? 10 : -10;
    const double r = fabs(o);
    double qx = 0, qy = 0;      // at the turn centre: the bike's own position
    const double lx = X - o, ly = Y, l = sqrt(lx * lx + ly * ly);
    if (l > 0) {
        qx = o + r * lx / l;
        qy = r * ly / l;
    }
    double tx = qx + 3 * (X - qx), ty = qy + 3 * (Y - qy);
    // Keeps the sign but avoids dividing by zero: a target dead ahead gives a huge radius, in
    // effect a straight line.
    if (fabs(tx) < 0.000001) tx = tx < 0 ? -0.000001 : 0.000001;
    return (tx * tx + ty * ty) / (2 * tx);
}

double traffic_speed_limit(BikeInstance* bike, double o, const VelocityFrame& f, double v, double limit,
                           const BikeInstance* other) {
    const double t = fmin((race_tick - race_start_tick) * tick_dt, 100.0);
    // k climbs from 0 to 1 between 3 and 5 seconds into the race, stays there until 20 seconds,
    // then falls to 0.2 at 100 seconds. The gap R is therefore 12 at the start, 20 at its widest
    // and 13.6 late in the race.
    const double k = clampd((t - 3) / 2, 0, 1) * clampd((120 - t) / 100, 0, 1);
    const double R = 12 + 8 * k;
    const dReal* x = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* y = dBodyGetPosition(other->bodies[BODY_FRAME]);
    const dReal* ov = dBodyGetLinearVel(other->bodies[BODY_FRAME]);
    double L[3], w[3] = {ov[0], ov[1], ov[2]};
    for (int i = 0; i < 3; i++) L[i] = y[i] - (x[i] + o * f.A[i]);
    const double ll = L[0] * L[0] + L[1] * L[1] + L[2] * L[2];
    if (ll > 0) {
        // Removes the part of the other rider's velocity that points to or from this bike's turn
        // centre. What remains is his speed along the same bend, and if that points backward he
        // counts as standing.
        const double along = (w[0] * L[0] + w[1] * L[1] + w[2] * L[2]) / ll;
        for (int i = 0; i < 3; i++) w[i] -= along * L[i];
    }
    const double s = w[0] * f.B[0] + w[1] * f.B[1] + w[2] * f.B[2] < 0 ? sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) : 0;
    const double d = sqrt((y[0] - x[0]) * (y[0] - x[0]) + (y[1] - x[1]) * (y[1] - x[1]) + (y[2] - x[2]) * (y[2] - x[2]));
    if (d >= R && s < limit) {
        // e is the time to slow to his speed at 5 ft/s per second, and g is how far past him that
        // would end. With v 40, s 20 and d 51, e is 4 and g is 120 - 131 = -11; with R 12 that
        // moves the limit a third of the way to s.
        const float e = (float)((v - s) / 5);
        const float g = (float)((v * e - 2.5f * e * e) - (s * e + d));
        if (g > -R) {
            limit = limit + (s - limit) * clampd((g + R) / 3, 0, 1);
            for (int i = 0; i < 4; i++) bike->robot_state.driven_line_ids[i] = 0;
        }
        return limit;
    }
    if (d < R) {
        // Inside the gap the robot goes up to a quarter slower than the other rider to drop back,
        // 30 behind a 40 when k is 1. The limit is never raised here.
        const double slowed = (1 - 0.25 * k) * s;
        if (slowed <= limit) return slowed;
    }
    return limit;
}

void control_robot_speed(BikeInstance* bike, float v, float u) {
    if (bike->rear_contact.depth > 0) {
        // Full throttle with the brakes off: brakes left on from braking
        // would hold the bike against its own throttle until it stopped.
        if (v < u - 1) {
            set_throttle(bike, 1);
            set_front_brake(bike, 0);
            set_rear_brake(bike, 0);
        } else {
            // Throttle fades out over the last 1 ft/s below the target and the brakes come in
            // above it. For u = 30, a speed of 29.25 gives throttle 0.75 and 30.5 gives brakes at
            // 0.5.
            const float e = v - (u - 1);
            if (e < 1) {
                set_throttle(bike, 1 - e);
                set_front_brake(bike, 0);
                set_rear_brake(bike, 0);
            } else {
                set_throttle(bike, 0);
                set_front_brake(bike, e - 1);
                set_rear_brake(bike, e - 1);
            }
        }
        if (bike->gear > 0) {
            set_clutch(bike, 1);
        } else {
            // Converts rad/s to rpm. In the lowest gear the clutch value rises over the 1000 rpm
            // below shift_down_rpm: with that at 6000, 5500 rpm gives 0.5.
            const double rpm = bike->engine_speed * 9.549296585513721;
            set_clutch(bike, (float)clampd((rpm - (bike->definition.shift_down_rpm - 1000)) / 1000, 0, 1));
        }
        return;
    }
    set_front_brake(bike, 0);
    set_rear_brake(bike, 0);
    dVector3 w;
    const dReal* aw = dBodyGetAngularVel(bike->bodies[BODY_FRAME]);
    dBodyVectorFromWorld(bike->bodies[BODY_FRAME], aw[0], aw[1], aw[2], w);
    // This is the turning rate about the body's x axis in rad/s, not an angle. In the air the rear
    // wheel trims the bike: spinning it up lifts the nose and braking it drops the nose, and the
    // branches choose between the two by wheel heights and this rate.
    const double pitch = w[0];
    const double yf = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL])[1];
    const double yr = dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL])[1];
    if ((yr <= yf || pitch >= 0) && pitch >= -PI / 4) {
        set_throttle(bike, 0);
        if (yf > yr + 1 && pitch >= -PI / 8) {
            set_clutch(bike, 0);
            set_rear_brake(bike, 1);
        } else {
            set_clutch(bike, 0.125f);
        }
    } else {
        set_throttle(bike, 1);
        set_clutch(bike, 0.125f);
    }
}

void follow_line(BikeInstance* bike, FollowTrace* trace) {
    RobotState& st = bike->robot_state;
    // After 3 seconds without progress the robot asks for recovery and returns, leaving this
    // tick's controls as they were.
    if ((race_tick - st.last_progress_tick) * tick_dt > 3) {
        st.recovery_count = 3;
        return;
    }
    set_sit_dab(bike, 0);
    const int n = bike->active_line.count;
    if (n <= 0) return;
    const double pos = line_position(bike);
    const int j = (int)pos;
    const dReal* x = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* vel = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    const double v = sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
    // The sign of a point's speed marks jumps, so just its size is blended: -40 and 44 halfway
    // between give 42.
    double s = fabs(line_point(bike, j).speed) + (fabs(line_point(bike, j + 1).speed) - fabs(line_point(bike, j).speed)) * (pos - j);
    // Next jump.
    int jump = -1;
    const int jump_end = j + 20 < n ? j + 20 : n;
    // A jump begins at two marked points in a row, sought in the next 20; a single marked point is
    // passed over.
    for (int i = j; i < jump_end && i + 1 < n; i++)
        if (line_point(bike, i).speed < 0 && line_point(bike, i + 1).speed < 0) {
            jump = i;
            break;
        }
    double T = 1000000;
    if (jump >= 0 && v > 0) {
        const LinePoint& pj = line_point(bike, j);
        const double dx = pj.x - x[0], dy = pj.y - x[1], dz = pj.z - x[2];
        // Counts a quarter second per line point plus the time to cover the distance to point j. A
        // jump 6 points on, with point j 10 ft away at 40 ft/s, gives 1.75 seconds.
        T = (jump - j) * 0.25 + sqrt(dx * dx + dy * dy + dz * dz) / v;
    }
    // Own state.
    const double lambda = bike_lean_angle(bike->bodies[BODY_FRAME]);
    dVector3 w;
    const dReal* aw = dBodyGetAngularVel(bike->bodies[BODY_FRAME]);
    dBodyVectorFromWorld(bike->bodies[BODY_FRAME], aw[0], aw[1], aw[2], w);
    const VelocityFrame f = velocity_frame(bike);
    const double load = (bike->front_contact.contact_feedback.f1[1] + bike->rear_contact.contact_feedback.f1[1]) /
                        (GRAVITY * (bike->total_mass > 0 ? bike->total_mass : 1));
    const double g = isfinite(load) ? fmax(1, load - 1) : 1;
    double Lr = PI / g;
    double Rc = 1e6;
    const double tl = tan(lambda);
    // Radius of the steady turn that the present lean would hold. Upright or standing bikes keep
    // 1e6, which stands for straight on.
    if (v > 0 && tl != 0) Rc = clampd(-v * v / (GRAVITY * g * tl), -1e6, 1e6);
    // Traffic.
    if (const BikeInstance* other = traffic_ahead(bike)) s = traffic_speed_limit(bike, Rc, f, v, s, other);
    // Target point.
    double target[3], K = 4;
    if (bike->gates_passed <= 0) {
        point_at(bike, pos + 4, target);
    } else {
        int count = 0;
        for (int i = j + 1; i <= j + 6; i++) {
            const LinePoint& q = line_point(bike, i);
            const double p[3] = {q.x, q.y, q.z};
            double lat, ahead;
            frame_coordinates(bike, f, p, &lat, &ahead);
            // Counts how many of the next points lie in a narrow cone ahead, up to 5 ft aside at
            // 40 ft. From four such points on, the lean gain and rate limit shrink, so the bike is
            // steered more gently on straights.
            if (!(ahead > 0 && fabs(lat) <= ahead / 8)) break;
            count++;
        }
        const double f4 = clampd((20.0 - count) / 17, 0, 1);
        K = 4 * f4;
        Lr *= f4;
        if (T >= 2) {
            point_at(bike, pos + (count > 4 && fabs(lambda) < PI / 8 ? 3 : 2), target);
        } else {
            // In the last 2 seconds before the jump, the aim shifts from the line to a point
            // offset from the bike as the line runs at take-off. At T = 1.75 it is half way, and
            // from 1.5 on the bike flies parallel to the line instead of swerving back to it. T
            // below 2 implies that jump was found.
            const double ft = clampd(2 * (2 - T), 0, 1);
            const LinePoint& a = line_point(bike, j + 3);
            const LinePoint& b = line_point(bike, jump + 3);
            const LinePoint& c = line_point(bike, jump);
            const double aim[3] = {x[0] + b.x - c.x, x[1] + b.y - c.y, x[2] + b.z - c.z};
            target[0] = a.x + ft * (aim[0] - a.x);
            target[1] = a.y + ft * (aim[1] - a.y);
            target[2] = a.z + ft * (aim[2] - a.z);
        }
    }
    // Lean target, clamped by the ground's tilt and grip.
    const double Rt = turn_radius_to(bike, target, Rc, f);
    double phi = atan2(-v * v / Rt, GRAVITY * g);
    const double unclamped = phi;
    const dReal* fw = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
    const dReal* fv = dBodyGetLinearVel(bike->bodies[BODY_FRONT_WHEEL]);
    // Checks the five points from j + 4 back to j, then where the front wheel will be in a quarter
    // second. Each clamp acts on the result of the one before, so the wheel's own ground has the
    // last word.
    for (int k = 0; k <= 5; k++) {
        double p[3];
        if (k < 5) {
            const LinePoint& q = line_point(bike, j + 4 - k);
            p[0] = q.x, p[1] = q.y, p[2] = q.z;
        } else {
            p[0] = fw[0] + 0.25 * fv[0], p[1] = fw[1] + 0.25 * fv[1], p[2] = fw[2] + 0.25 * fv[2];
        }
        float normal[3] = {0, 1, 0};
        if (current_terrain) terrain_normal_at(current_terrain, (float)p[0], (float)p[2], normal);
        dVector3 nb;
        dBodyVectorFromWorld(bike->bodies[BODY_FRAME], normal[0], normal[1], normal[2], nb);
        const double alpha = atan2(nb[0], nb[1]);
        // The angle whose tangent is the friction is the most the bike may lean from the ground's
        // own normal: 45 degrees for friction 1, capped at 67.5.
        const double beta = fmin(atan(fmax(tile_friction_at(p[0], p[2]), 0.0f)), 3 * PI / 8);
        phi = clampd(phi, (lambda - alpha) - beta, (lambda - alpha) + beta);
    }
    if (phi != unclamped) {
        // The speed at which the clamped lean still makes the turn: a lean with tangent 0.5 on a
        // radius of 100 at g = 1 gives 40 ft/s. The cap of 1.5 keeps the tangent finite.
        const double cut = sqrt(tan(fmin(fabs(phi), 1.5)) * g * fabs(Rt) * GRAVITY);
        if (cut < s) s = cut;
        st.grip_limit_tick = race_tick;
    }
    // Grip factor.
    double h = 1, uf = 0;
    if (bike->front_contact.depth >= 0) {
        const float* cv = bike->front_contact.contact_velocity;
        uf = sqrt(cv[0] * cv[0] + cv[1] * cv[1] + cv[2] * cv[2]);
        h = clampd((16 - uf) / 16, 0, 1);
    }
    // Leaning needs speed, so the bike is held upright below 7.5 and the lean is blended in up to
    // 10; at 8.75 half of it applies.
    if (v < 7.5) {
        phi = 0;
        h = 1;
    } else if (v < 10) {
        const double fl = (v - 7.5) * 0.4;
        phi *= fl;
        h = 1 - (1 - h) * fl;
    }
    // Near a jump, speed and stability outrank the earlier cuts. From 3 seconds to 1 second before
    // it, the grip factor returns to 1, the target speed rises to at least the line's plus 2, and
    // the lean is held to 11.25 degrees.
    if (T < 3) {
        const double fj = clampd((3 - T) / 2, 0, 1);
        h += (1 - h) * fj;
        s += (fmax(v, fabs(line_point(bike, j).speed) + 2) - s) * fj;
        const double lim = PI / 2 - 1.3744469 * fj;
        phi = clampd(phi, -lim, lim);
        Lr += (PI / 8 - Lr) * clampd((3 - T) / 3, 0, 1);
    }
    double r = (phi - lambda) * K;
    // Coming back toward upright may go twice as fast as leaning further over.
    const double limit = (lambda >= 0 && r < 0) || (lambda < 0 && r >= 0) ? 2 * Lr : Lr;
    r = clampd(r, -limit, limit);
    bike->full_lock_speed = 1;
    bike->restricted_lock_speed = 50;
    bike->restricted_lock_angle = (float)((1 + 4 * fmin(fabs(r) / PI, 1)) * PI / 180);
    // Lean rate errors within 0.125 are ignored. Beyond that, four times the rest steers the bike,
    // fading into the slip controller's value as front wheel slip nears 4 ft/s.
    const double e = clampd(r - w[2], -0.125, 0.125);
    const double base = steer_angle_controller(bike, front_slip_angle(bike));
    double steer = base;
    if (bike->front_contact.depth > 0) steer = base + (4 * (w[2] - (r - e)) - base) * clampd((4 - uf) / 4, 0, 1);
    set_steering(bike, (float)clampd(isfinite(steer) ? steer : 0, -1, 1));
    control_robot_speed(bike, (float)v, (float)(isfinite(s) ? s : 0));
    if (trace) *trace = FollowTrace{s, T, phi, r, h};
    // Must follow control_robot_speed, whose throttle it scales. For 16 ticks after a grip cut the
    // throttle may rise by just 1/32 a tick but drop at once; otherwise it may rise at once but
    // falls gradually.
    double th = h * bike->throttle;
    if (race_tick - st.grip_limit_tick >= 16)
        th = clampd(th, st.last_throttle - 1.0 / 32, 1);
    else
        th = clampd(th, 0, st.last_throttle + 1.0 / 32);
    if (!isfinite(th)) th = 0;
    st.last_throttle = (float)th;
    set_throttle(bike, (float)th);
}
