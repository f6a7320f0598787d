/*
 * Rides bikes round the checkpoint course on seeded noise, so the same seed and bike states give
 * the same inputs. A CourseRider carries the target position, progress, riding mode and seed from
 * tick to tick. After course_rider_init, course_rider_controls advances that state once per call
 * and fills the inputs; course_rider_reset_if_stuck then reads the still_ticks it counted. The
 * last two functions judge the physics state: a digest for comparing runs and a plausibility
 * check.
 */
#include "tests/support/course_follower.h"

#include <math.h>
#include <string.h>

#include "race/race_start.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

void put_rider_back(BikeInstance* bike, float x, float z, float heading) {
    GrowArray ticks = bike->gate_ticks;
    const int passed = bike->gates_passed, run_state = bike->run_state;
    place_bike_at(bike, x, z, heading);
    bike->gate_ticks = ticks;       // the drop test emptied the record; its storage stayed
    bike->gates_passed = passed;
    bike->run_state = run_state;
}

// Positions beyond the first lap wrap round the normal lap: with lengths 3 and 4, n = 9 reads
// entry 3 + 6 % 4 = 5. A negative n reads entry 0; -1 means no usable checkpoint.
int course_checkpoint(int n) {
    if (checkpoint_count <= 0 || !lap_sequence) return -1;
    int entry;
    if (n < first_lap_length)
        entry = lap_sequence[n < 0 ? 0 : n];
    else if (normal_lap_length > 0)
        entry = lap_sequence[first_lap_length + (n - first_lap_length) % normal_lap_length];
    else if (first_lap_length > 0)
        entry = lap_sequence[first_lap_length - 1];
    else
        return -1;
    int index = entry % LAP_UNCOUNTED;
    return index >= 0 && index < checkpoint_count ? index : -1;
}

static uint32_t noise_next(uint32_t* seed) {
    // xorshift32: the test's own sequence, apart from the game's generator.
    uint32_t x = *seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *seed = x;
}

// Uniform in [0, 1).
static float noise01(uint32_t* seed) { return (float)(noise_next(seed) >> 8) * (1.0f / 16777216.0f); }

void course_rider_init(CourseRider* r, uint32_t seed) {
    memset(r, 0, sizeof *r);
    // Zero maps to itself under xorshift, so every draw would be 0.
    r->seed = seed ? seed : 1;
    // Larger than any real distance, so the first one measured counts as progress.
    r->best = 1e30f;
}

static float bike_heading(const BikeInstance* bike) {
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    return (float)atan2(R[2], R[10]);   // forward is the frame's -z
}

static float forward_speed(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    return (float)-(v[0] * R[2] + v[1] * R[6] + v[2] * R[10]);
}

// Needs one call per tick, since still_ticks and mode_ticks count calls. Without a course the
// inputs stay neutral.
void course_rider_controls(CourseRider* r, BikeInstance* bike, float aggression, ControlInputs* out) {
    memset(out, 0, sizeof *out);
    int index = course_checkpoint(r->next);
    if (index < 0) return;
    const TimingGate& g = track_checkpoints[index];
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    float dx = g.x - (float)p[0], dz = g.z - (float)p[2];
    float d2 = dx * dx + dz * dz;
    while (r->next == 0 && r->lead_in_done < r->lead_in_count) {
        const float* w = r->lead_in[r->lead_in_done];
        float wx = w[0] - (float)p[0], wz = w[1] - (float)p[2];
        if (wx * wx + wz * wz < 35.0f * 35.0f) {
            r->lead_in_done++;
            r->best = 1e30f;
            continue;
        }
        dx = wx;
        dz = wz;
        break;
    }
    // Passed: near the centre, or beyond the gate's plane within reach of it.
    float ahead = -(dx * g.nx + dz * g.nz);
    // For a unit normal, ahead is the distance beyond the gate's plane and side the offset along
    // it. A bike at (5, -3) from a gate with normal (0, -1) has ahead 3 and side 5.
    float side = fabsf(dx * g.nz - dz * g.nx);
    if (d2 < (g.radius + 10) * (g.radius + 10) || (ahead > 0 && side < g.radius + 20)) {
        r->next++;
        r->passed++;
        r->best = 1e30f;
        r->still_ticks = 0;
        index = course_checkpoint(r->next);
        if (index < 0) return;
        const TimingGate& h = track_checkpoints[index];
        dx = h.x - (float)p[0];
        dz = h.z - (float)p[2];
        d2 = dx * dx + dz * dz;
    }
    float d = sqrtf(d2);
    // Gains under half a unit don't count, so jitter can't hide a stuck bike: from a best of 40,
    // 39.6 still counts as still, 39.4 clears the count.
    if (d < r->best - 0.5f) {
        r->best = d;
        r->still_ticks = 0;
    } else {
        r->still_ticks++;
    }

    if (--r->mode_ticks <= 0) {
        float u = noise01(&r->seed);
        // 1 is full throttle, 0 cruising, 2 braking. At aggression 0.5 the draw splits at 0.35 and
        // 0.85.
        r->mode = u < 0.25f + 0.2f * aggression ? 1 : (u < 0.85f ? 0 : 2);
        static const float seconds[3][2] = {{1.0f, 3.0f}, {0.5f, 2.0f}, {0.25f, 1.0f}};
        float s = seconds[r->mode][0] + (seconds[r->mode][1] - seconds[r->mode][0]) * noise01(&r->seed);
        r->mode_ticks = (int)(s * 128);
        r->steer_noise = (noise01(&r->seed) - 0.5f) * 0.06f * (0.5f + aggression);
        r->lean_noise = (noise01(&r->seed) - 0.5f) * 0.3f * (0.5f + aggression);
    }
    // remainderf picks the shorter way round: bearing 3.0 against heading -3.0 gives about -0.28,
    // not 6.0.
    float turn = remainderf(atan2f(-dx, -dz) - bike_heading(bike), 6.2831855f);
    float steer = -0.15f * turn + r->steer_noise + 0.02f * (noise01(&r->seed) - 0.5f);
    out->steer = fmaxf(-0.3f, fminf(0.3f, steer));
    out->lean = fmaxf(-1.0f, fminf(1.0f, r->lean_noise));
    // Speed for the turn ahead: flat out only on the straights, and
    // braking when far too fast for the turn.
    float v = forward_speed(bike);
    float bend = fminf(1.0f, fabsf(turn));
    float target = fmaxf(12.0f, 25.0f + 15.0f * aggression - 15.0f * bend);
    // Overrides stay local, so the drawn mode resumes once the bend or excess speed is gone.
    int mode = r->mode;
    if (mode == 1 && (bend > 0.3f || v > target + 10.0f)) mode = 0;
    if (v > target + 25.0f) mode = 2;
    switch (mode) {
    case 1:
        out->throttle = 1.0f;
        break;
    case 2:
        out->front_brake = 0.3f + 0.3f * aggression;
        out->rear_brake = 0.4f;
        break;
    default:
        out->throttle = v < target ? 0.5f + 0.4f * aggression : 0.1f;
        break;
    }
}

int course_rider_reset_if_stuck(CourseRider* r, BikeInstance* bike, const float start[3], float start_heading,
                                int patience) {
    if (bike->knockout_timer > 0) {
        r->still_ticks = 0;   // the knock-out brings him back
        return 0;
    }
    if (r->still_ticks < patience) return 0;
    r->lead_in_done = 0;
    int index = r->passed > 0 ? course_checkpoint(r->next - 1) : -1;
    // next is left alone, so he rides at the same gate again from the one before it.
    if (index >= 0) {
        const TimingGate& g = track_checkpoints[index];
        put_rider_back(bike, g.x, g.z, atan2f(-g.nx, -g.nz));
    } else {
        put_rider_back(bike, start[0], start[2], start_heading);
    }
    r->still_ticks = 0;
    r->best = 1e30f;
    r->resets++;
    return 1;
}

// FNV-1a over the raw bytes, so even last-bit differences count. Empty slots add nothing;
// velocities are left out.
uint64_t field_digest(BikeInstance* const* riders, int count) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const dReal* v, int n) {
        const unsigned char* bytes = (const unsigned char*)v;
        for (size_t i = 0; i < n * sizeof(dReal); i++) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    };
    for (int i = 0; i < count; i++) {
        if (!riders[i]) continue;
        for (int k = 0; k < BIKE_BODIES; k++) {
            // ODE vectors have a fourth, padding element, which must stay out of the digest.
            add(dBodyGetPosition(riders[i]->bodies[k]), 3);
            add(dBodyGetQuaternion(riders[i]->bodies[k]), 4);
        }
    }
    return h;
}

int rider_is_sound(const BikeInstance* bike, float sink) {
    // Checked first, so that no NaN position reaches the terrain lookup.
    if (!bike_state_finite(bike)) return 0;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    return p[1] > height_grid_sample(current_terrain, (float)p[0], (float)p[2]) - sink;
}
