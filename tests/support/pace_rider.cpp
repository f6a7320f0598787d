#include "tests/support/pace_rider.h"

#include <math.h>
#include <string.h>

#include "race/line_files.h"
#include "race/race_start.h"
#include "race/timing.h"
#include "tests/support/course_follower.h"
#include "engine/game_clock.h"
#include "track/timing_gates.h"

static void append_slot(PaceRider* r, const LineSlot* slot) {
    if (!slot || !slot->points) return;
    r->line.insert(r->line.end(), slot->points, slot->points + slot->count);
}

int pace_rider_init(PaceRider* r, const BikeInstance* bike, int laps) {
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
    r->lane = best % 5;
    append_slot(r, &first[best]);
    for (int s = 1; s < first_lap_segments; s++) append_slot(r, line_segment(s) + r->lane);
    for (int lap = 1; lap <= laps; lap++)
        for (int j = 0; j < normal_lap_segments; j++) append_slot(r, line_segment(first_lap_segments + j) + r->lane);
    return !r->line.empty();
}

static float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void pace_rider_controls(PaceRider* r, const BikeInstance* bike, ControlInputs* out) {
    memset(out, 0, sizeof *out);
    if (race_tick <= race_start_tick) {
        out->front_brake = 1;
        out->rear_brake = 1;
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
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    const dReal* vel = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    const float v = (float)-(vel[0] * R[2] + vel[1] * R[6] + vel[2] * R[10]);
    const float ahead = fmaxf(10.0f, 0.45f * fabsf(v));
    // Where he is on the line: the nearest of the next points; then he aims
    // at the first point at least `ahead` feet away.
    auto d2 = [&](int k) {
        float dx = r->line[k].x - (float)p[0], dz = r->line[k].z - (float)p[2];
        return dx * dx + dz * dz;
    };
    int nearest = r->next;
    for (int k = r->next; k < n && k < r->next + 40; k++)
        if (d2(k) < d2(nearest)) nearest = k;
    r->next = nearest;
    int aim_at = nearest;
    while (aim_at < n - 1 && aim_at < nearest + 20 && d2(aim_at) < ahead * ahead) aim_at++;
    const LinePoint& aim = r->line[aim_at];
    float dx = aim.x - (float)p[0], dz = aim.z - (float)p[2];
    float heading = (float)atan2(R[2], R[10]);
    float turn = remainderf(atan2f(-dx, -dz) - heading, 6.2831855f);
    out->steer = clampf(-0.6f * turn, -0.5f, 0.5f);
    // The slowest the line goes in the next second and a half: its speeds
    // brake for what follows, and he brakes in time for them.
    float target = 1e9f;
    for (int k = nearest + 1; k < n && k <= nearest + 6; k++)
        target = fminf(target, fabsf(r->line[k].speed));
    target = fmaxf(5.0f, target);
    if (r->next >= n - 1) target = 0;
    if (fabsf(v) < 6.0f) out->sit_dab = 1;     // a foot down when slow
    if (v < target) {
        out->throttle = clampf(0.35f + 0.15f * (target - v), 0, 1);
    } else if (v > target + 2) {
        out->front_brake = clampf(0.2f * (v - target), 0, 0.7f);
        out->rear_brake = clampf(1.2f * 0.2f * (v - target), 0, 0.8f);
    } else {
        out->throttle = 0.25f;
    }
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
