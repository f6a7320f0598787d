#include "tests/support/pace_rider.h"

#include <math.h>
#include <string.h>

#include "race/line_files.h"
#include "race/race_start.h"
#include "race/timing.h"
#include "tests/support/course_follower.h"
#include "tests/support/course_ride.h"
#include "tests/support/ride_harness.h"
#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_controls.h"
#include "track/timing_gates.h"

static void append_slot(PaceRider* r, const LineSlot* slot) {
    if (!slot || !slot->points) return;
    r->line.insert(r->line.end(), slot->points, slot->points + slot->count);
}

int pace_rider_init(PaceRider* r, BikeInstance* bike, int laps) {
    r->line.clear();
    r->next = 0;
    const LineSlot* first = line_segment(0);
    if (!first) return 0;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    int best = -1;
    double best_d2 = 1e30;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        if (!first[i].points) continue;
        double dx = first[i].points[0].x - p[0], dz = first[i].points[0].z - p[2];
        if (dx * dx + dz * dz < best_d2) best_d2 = dx * dx + dz * dz, best = i;
    }
    if (best < 0) return 0;
    apply_stock_setup(bike);
    rider_setup(bike, 0);
    r->lane = best % 5;
    append_slot(r, &first[best]);
    for (int s = 1; s < first_lap_segments; s++) append_slot(r, line_segment(s) + r->lane);
    for (int lap = 1; lap <= laps; lap++)
        for (int j = 0; j < normal_lap_segments; j++) append_slot(r, line_segment(first_lap_segments + j) + r->lane);
    return !r->line.empty();
}

// The lane's first lap and `laps` normal laps.
static void chain_lane(PaceRider* r, int lane, int laps) {
    r->line.clear();
    for (int s = 0; s < first_lap_segments; s++) append_slot(r, line_segment(s) + lane);
    for (int lap = 1; lap <= laps; lap++)
        for (int j = 0; j < normal_lap_segments; j++) append_slot(r, line_segment(first_lap_segments + j) + lane);
}

int pace_rider_init_flying(PaceRider* r, BikeInstance* bike, int laps) {
    if (!line_segment(0)) return 0;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    int best_lane = -1, best_point = 0;
    double best_d2 = 1e30;
    for (int lane = 0; lane < 5; lane++) {
        chain_lane(r, lane, 0);
        for (size_t k = 0; k < r->line.size(); k++) {
            double dx = r->line[k].x - p[0], dz = r->line[k].z - p[2];
            if (dx * dx + dz * dz < best_d2) best_d2 = dx * dx + dz * dz, best_lane = lane, best_point = (int)k;
        }
    }
    if (best_lane < 0) return 0;
    apply_stock_setup(bike);
    rider_setup(bike, 0);
    r->lane = best_lane;
    chain_lane(r, best_lane, laps);
    r->next = best_point;
    return !r->line.empty();
}

// The share of the ground's grip he leans on.
static const float PACE_GRIP_SHARE = 0.85f;
// The share of the line's speeds he rides at: nearer their full speed he
// runs wide out of the mud hairpin's exit on the inside lane, and falls or
// misses the gate after it.
static const float PACE_SPEED_SHARE = 0.9f;

void pace_rider_controls(PaceRider* r, const BikeInstance* bike, ControlInputs* out) {
    memset(out, 0, sizeof *out);
    if (race_tick <= race_start_tick) {
        out->front_brake = 1;
        out->rear_brake = 1;
        out->sit_dab = 1;       // a foot down: a bike left to itself tips over at the gate
        return;
    }
    if (r->crash_at >= 0 && race_tick >= r->crash_at && race_tick < r->crash_at + 256) {
        out->throttle = 1;
        out->steer = 1;     // full lock at speed: down he goes
        return;
    }
    const int n = (int)r->line.size();
    if (n == 0) return;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const float v = ride_forward_speed(bike);
    // Where he is on the line: the nearest of the next points, and how far
    // past it along the line; then he aims at the point of the line the
    // look-ahead further on.
    auto d2 = [&](int k) {
        float dx = r->line[k].x - (float)p[0], dz = r->line[k].z - (float)p[2];
        return dx * dx + dz * dz;
    };
    int nearest = r->next;
    for (int k = r->next; k < n && k < r->next + 40; k++)
        if (d2(k) < d2(nearest)) nearest = k;
    r->next = nearest;
    float ahead = pursuit_look_ahead(fmaxf(v, 0.0f));
    if (nearest < n - 1) {
        const LinePoint &a = r->line[nearest], &b = r->line[nearest + 1];
        float ex = b.x - a.x, ez = b.z - a.z, len = sqrtf(ex * ex + ez * ez);
        if (len > 1e-3f) ahead += clampf(((float)p[0] - a.x) * ex / len + ((float)p[2] - a.z) * ez / len, 0, len);
    }
    int k = nearest;
    float ax = r->line[k].x, az = r->line[k].z;
    while (k < n - 1) {
        const LinePoint &a = r->line[k], &b = r->line[k + 1];
        float len = sqrtf((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
        if (len >= ahead) {
            float f = len > 1e-3f ? ahead / len : 0;
            ax = a.x + f * (b.x - a.x);
            az = a.z + f * (b.z - a.z);
            break;
        }
        ahead -= len;
        k++;
        ax = b.x;
        az = b.z;
    }
    float most = 0;
    out->steer = pursuit_steer(bike, ax - p[0], az - p[2], PACE_GRIP_SHARE, &most);
    // The slowest the line goes in the next second and a half (a share of
    // it): its speeds brake for what follows, and he brakes in time for them.
    float target = 1e9f;
    for (int k = nearest + 1; k < n && k <= nearest + 6; k++)
        target = fminf(target, fabsf(r->line[k].speed));
    target = fmaxf(5.0f, PACE_SPEED_SHARE * r->speed_scale * target);
    if (r->next >= n - 1) target = 0;
    // In the air he holds the throttle he took off with: opening or closing
    // it, or braking, would pitch the bike for the landing.
    r->airborne_ticks = wheels_touching(bike) ? 0 : r->airborne_ticks + 1;
    if (r->airborne_ticks > 4) {
        out->throttle = r->last_throttle;
        return;
    }
    if (fabsf(v) < 6.0f) out->sit_dab = 1;     // a foot down when slow
    if (v < target) {
        out->throttle = fminf(clampf(0.35f + 0.15f * (target - v), 0, 1), leaned_throttle_limit(bike, most));
    } else if (v > target + 2) {
        out->front_brake = clampf(0.2f * (v - target), 0, 0.7f);
        out->rear_brake = clampf(1.2f * 0.2f * (v - target), 0, 0.8f);
    } else {
        out->throttle = 0.25f;
    }
    r->last_throttle = out->throttle;
}

int pace_rider_reset_if_stuck(PaceRider* r, BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    bool still = race_tick > race_start_tick + 128 && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 4;
    r->still_ticks = still && bike->knockout_timer <= 0 ? r->still_ticks + 1 : 0;
    if (r->still_ticks < PACE_STUCK_TICKS) return 0;
    // Back at the last gate he passed (his gate before any), facing on.
    r->still_ticks = 0;
    r->resets++;
    int k = bike->gates_passed - 1;
    int gate = k >= 0 ? position_gate(k, nullptr) : -1;
    float x, z, heading;
    if (gate >= 0) {
        const TimingGate& g = track_checkpoints[gate];
        x = g.x;
        z = g.z;
        heading = atan2f(-g.nx, -g.nz);
    } else {
        const LinePoint& p = r->line[0];
        x = p.x;
        z = p.z;
        heading = start_gates.angle[0];
    }
    put_rider_back(bike, x, z, heading);
    return 1;
}
