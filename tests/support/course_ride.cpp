#include "tests/support/course_ride.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/random.h"
#include "engine/vector_math.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_setup_options.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "physics/roost.h"
#include "race/race_step.h"
#include "tests/support/ride_harness.h"
#include "tests/support/track_fakes.h"
#include "track/terrain.h"
#include "track/track_loader.h"

namespace {

const double TWO_PI = 6.283185307179586;
const float GRAVITY = 32.0f;
// A landing is level within this much pitch of the ground's slope (rad).
const float LEVEL_LANDING = 0.3f;
// The share of the ground's grip the lap plan turns on.
const float PLAN_GRIP_SHARE = 0.85f;

sample::Course the_course;

double wrap_s(double s) {
    double L = the_course.loop.length;
    s = fmod(s, L);
    return s < 0 ? s + L : s;
}

float wrap_angle(float a) { return remainderf(a, (float)TWO_PI); }

// The span of the lean target the steering model gives a full steering
// input at this squared speed (the indirect steering's table).
float lean_span(const BikeInstance* b, float s2) {
    float M = b->max_dab_speed, limit = b->roll_limit_angle;
    if (s2 <= 0.0f) return 0.0f;
    if (s2 >= M * M) return (float)TWO_PI;
    if (s2 <= 225.0f) {
        float u = 1.0f - clampf(s2 / (M * M), 0.0f, 1.0f);
        return limit * (1.0f - u * u * u * u);
    }
    return limit + clampf((s2 - 225.0f) / (M * M - 225.0f), 0.0f, 1.0f) * ((float)TWO_PI - limit);
}

// The grip of the tile under (x, z) for a tyre sliding at `speed`.
float tile_grip(double x, double z, float speed) {
    const Terrain* t = current_terrain;
    int tiles = 1 << t->level;
    int i = std::max(0, std::min(tiles - 1, (int)floor(x / t->tile_size)));
    int j = std::max(0, std::min(tiles - 1, (int)floor(z / t->tile_size)));
    return tile_friction(t, t->tile_map[(size_t)j * tiles + i], speed * speed);
}

// What a race start does before its riders, for rides of a bike the test
// makes itself: the world, the loaded terrain, the clock, the roost pool,
// the Sticky Sit/Dab state, and no riders in the slots.  The course loop
// does not pass the starting gates, so their arms stay as loaded.
void open_ride_session() {
    init_physics_world();
    // The riders' controls steer in the bike's own sense.
    reverse_steering_option.selected = 0;
    current_terrain = &terrain_store;
    race_tick = 0;
    race_start_tick = 0;
    seed_random((uint32_t)race_tick);
    reset_roost_particles();
    dab_held = 0;
    previous_sit_dab_input = 0;
    for (int s = 0; s < MAX_RIDERS; s++) riders[s] = nullptr;
}

}  // namespace

int load_sample_track_for_race(const char* data_dir, const char* tmp_dir) {
    std::string path = std::string(data_dir) + "sample/terrain.hf";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    fclose(f);
    std::string user = std::string(tmp_dir) + "user";
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("DV_HOME", data_dir, 1);
    reset_file_system_for_tests();
    // Textures and models by name only (headless); the statues' collision
    // shapes are the real ones from the shape cache: a rider can hit them.
    free_track();
    install_fake_art_services();
    track_folder = "sample";
    if (load_track() != 1) return 0;
    open_ride_session();
    return 1;
}

int course_ride_load(const char* data_dir, const char* tmp_dir) {
    if (!load_sample_track_for_race(data_dir, tmp_dir)) return 0;
    the_course = sample::Course();
    sample::build_course(&the_course);
    return 1;
}

void course_ride_unload() {
    free_track();
    track_folder = nullptr;
}

const sample::Course& course_line() { return the_course; }

double course_nearest_s(double x, double z, double hint) {
    const sample::CoursePath& p = the_course.loop;
    int n = p.count(), best = 0;
    double best_d = 1e30;
    int from = 0, to = n - 1;
    if (hint >= 0) {
        from = (int)floor(hint / sample::STEP) - 40;
        to = from + 80;
    }
    for (int k = from; k <= to; k++) {
        int i = ((k % n) + n) % n;
        double dx = p.pos[i].x - x, dz = p.pos[i].z - z;
        double d = dx * dx + dz * dz;
        if (d < best_d) best_d = d, best = i;
    }
    // Between the nearest sample and its neighbours.
    sample::Point t = p.tangent[best];
    double along = (x - p.pos[best].x) * t.x + (z - p.pos[best].z) * t.z;
    return wrap_s(best * sample::STEP + along);
}

double course_offset(double s, double x, double z) {
    sample::Point c = sample::path_point(the_course.loop, s), t = sample::path_tangent(the_course.loop, s);
    return -(x - c.x) * t.z + (z - c.z) * t.x;
}

double course_ground(double s) {
    sample::Point c = sample::path_point(the_course.loop, s);
    return height_grid_sample(current_terrain, (float)c.x, (float)c.z);
}

double course_ground_slope(double s) { return (course_ground(s + 1.0) - course_ground(s - 1.0)) / 2.0; }

float course_heading(double s) {
    sample::Point t = sample::path_tangent(the_course.loop, s);
    return (float)atan2(-t.x, -t.z);
}

double course_ahead(double a, double b) { return wrap_s(b - a); }

void rider_setup(BikeInstance* bike, int suspension) {
    set_direct_steering(bike, 0);
    set_auto_shift(bike, 1);
    set_stop_wheelies(bike, 3);
    if (suspension) {
        set_fork_setup(bike, 2, 0.5f, 4, 0.5f, 0.5f, 0.5f, 0);
        set_shock_setup(bike, 2, 0.5f, 4, 0.5f, 1, 0.5f);
    }
}

void line_rider_place(LineRider* r, BikeInstance* bike, double s, float speed) {
    sample::Point c = sample::path_point(the_course.loop, s);
    ride_place_bike(bike, (float)c.x, (float)c.z, course_heading(s));
    r->s = wrap_s(s);
    r->integral = 0.3f;
    r->last_throttle = 0;
    r->airborne_ticks = 0;
    ride_set_rolling(bike, speed);
}

float pursuit_look_ahead(float speed) { return clampf(0.8f * speed + 8.0f, 12.0f, 50.0f); }

float pursuit_steer(const BikeInstance* bike, double dx, double dz, float grip_share, float* most_lean) {
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    float speed = fmaxf(ride_forward_speed(bike), 0.0f);
    float want = (float)atan2(-dx, -dz);
    float alpha = wrap_angle(want - ride_heading(bike));
    float curvature = 2.0f * sinf(alpha) / fmaxf((float)sqrt(dx * dx + dz * dz), 1.0f);
    float lean = atanf(speed * speed * curvature / GRAVITY);
    // No more lean than the ground's grip carries.
    float most = fminf(0.9f, atanf(grip_share * tile_grip(p[0], p[2], speed)));
    if (most_lean) *most_lean = most;
    lean = clampf(lean, -most, most);
    float span = lean_span(bike, speed * speed);
    return span > 0.05f ? clampf(-lean / span, -1.0f, 1.0f) : clampf(-alpha, -1.0f, 1.0f);
}

float leaned_throttle_limit(const BikeInstance* bike, float most_lean) {
    float lean_now = fabsf(bike_lean_angle(bike->bodies[BODY_FRAME]));
    return clampf(1.0f - 0.8f * lean_now / most_lean, 0.2f, 1.0f);
}

void line_rider_controls(LineRider* r, BikeInstance* bike, ControlInputs* out) {
    *out = ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0};
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    r->s = course_nearest_s(p[0], p[2], r->s);
    float v = ride_forward_speed(bike);
    float speed = fmaxf(v, 0.0f);

    sample::Point aim = sample::path_point(the_course.loop, r->s + pursuit_look_ahead(speed));
    float most = 0;
    out->steer = pursuit_steer(bike, aim.x - p[0], aim.z - p[2], r->grip_share, &most);

    // Speed: throttle from a PI controller, brakes above the speed.
    float target = r->speed;
    if (r->plan && !r->plan->empty()) {
        // The plan a little ahead, so the brakes come on in time.
        int i = (int)floor(wrap_s(r->s + 0.3 * speed) / sample::STEP) % (int)r->plan->size();
        target = (*r->plan)[i];
    }
    float err = target - v;
    int touching = wheels_touching(bike);
    if (touching == 0) {
        r->airborne_ticks++;
        if (r->airborne_ticks > 4) {
            out->throttle = r->roll_off ? 0.0f : (r->air_throttle >= 0 ? r->air_throttle : r->last_throttle);
            return;
        }
    } else {
        r->airborne_ticks = 0;
    }
    r->integral = clampf(r->integral + 0.4f * err * (float)tick_dt, 0.0f, 1.0f);
    float throttle = clampf(0.15f * err + r->integral, 0.0f, 1.0f);
    if (err < -2.0f) {
        float brake = clampf(-0.12f * (err + 2.0f), 0.0f, 1.0f);
        out->front_brake = brake;
        out->rear_brake = 0.6f * brake;
        throttle = 0;
        r->integral = fminf(r->integral, 0.2f);
    }
    out->throttle = fminf(throttle, leaned_throttle_limit(bike, most));
    r->last_throttle = throttle;
}

float bike_pitch(const BikeInstance* bike) {
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    return (float)asin(clampf((float)-R[6], -1.0f, 1.0f));
}

float fork_travel_used(const BikeInstance* bike) {
    return (float)(-dJointGetSliderPosition(bike->joints[JOINT_FORK]) / bike->definition.fork_travel);
}

float shock_travel_used(const BikeInstance* bike) {
    return (float)(-dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]) / bike->definition.swingarm_travel_angle);
}

int wheels_touching(const BikeInstance* bike) {
    return (bike->front_contact.depth > 0.0f) + (bike->rear_contact.depth > 0.0f);
}

FeatureRun ride_feature(BikeInstance* bike, int index, float speed, int throttle_held) {
    const sample::Feature& f = the_course.features[(size_t)index];
    FeatureRun run;
    LineRider r;
    r.speed = speed;
    double lip = f.s0 + f.lip;
    // Settle on the approach for about two seconds (at most 120 ft; the
    // run-up before the whoops is shorter).
    double approach = std::min(120.0, std::max(60.0, 2.0 * speed));
    line_rider_place(&r, bike, lip - approach, speed);
    int crashes = bike->crash_count;
    int flight = 0, jump = 0, over_lip = 0;   // ticks of this flight and of the jump's
    double end = f.s0 + (f.land1 > 0 ? f.land1 : f.s1 - f.s0) + 20;
    ControlInputs in;
    int after = -1;   // ticks since passing the end (or landing)
    for (int t = 0; t < 128 * 20; t++) {
        line_rider_controls(&r, bike, &in);
        double ahead_of_lip = course_ahead(lip, r.s);
        bool past_lip = ahead_of_lip < 400;
        if (past_lip && !over_lip) {
            over_lip = 1;
            run.lip_speed = ride_forward_speed(bike);
        }
        if (over_lip) r.roll_off = !throttle_held;
        ride_tick(bike, &in);
        float fork = fork_travel_used(bike), shock = shock_travel_used(bike);
        run.fork_max = fmaxf(run.fork_max, fork);
        run.shock_max = fmaxf(run.shock_max, shock);
        if (!over_lip) {
            run.fork_max_ground = fmaxf(run.fork_max_ground, fork);
            run.shock_max_ground = fmaxf(run.shock_max_ground, shock);
        }
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        if (fabs(course_offset(r.s, p[0], p[2])) > sample::path_width(the_course.loop, r.s) / 2) run.wide = 1;
        int touching = wheels_touching(bike);
        if (over_lip && touching == 0) {
            flight++;
        } else if (flight > 0) {
            // The first real flight after the lip is the jump.
            if (jump == 0 && flight > 12) {
                jump = flight;
                run.landing_pitch = bike_pitch(bike);
                run.landing_slope = (float)atan(course_ground_slope(r.s));
                run.landing_at = course_ahead(f.s0, r.s);
            }
            flight = 0;
        }
        if (bike->crash_count != crashes || fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])) > 1.2f) {
            run.crashed = 1;
            break;
        }
        if (after < 0 && over_lip && course_ahead(f.s0, r.s) > end - f.s0 && course_ahead(f.s0, r.s) < 1000)
            after = 0;
        if (after >= 0 && ++after > 128 * 2) break;
    }
    run.airtime = (float)(jump * tick_dt);
    bool upright = !run.crashed && fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])) < 0.6f && after > 0;
    bool level = true, on_target = true;
    // A jump lands level with the ground where it is meant to; over bumps
    // (no lip) only a real flight has to come down level.
    if (jump > 0 && (f.lip > 0 || run.airtime > 0.3f))
        level = fabsf(run.landing_pitch - run.landing_slope) <= LEVEL_LANDING;
    // The frame is ahead of the rear wheel that touches first.
    if (f.lip > 0 && jump > 0) on_target = run.landing_at >= f.land0 - 3 && run.landing_at <= f.land1;
    run.clean = upright && level && on_target && !run.wide;
    return run;
}

std::vector<float> course_speed_plan(const std::vector<float>& feature_speeds, float top_speed, float braking,
                                     float acceleration, float lateral_g) {
    const sample::CoursePath& p = the_course.loop;
    int n = p.count();
    std::vector<float> v(n, top_speed);
    for (int i = 0; i < n; i++) {
        float k = fabsf(p.curvature[i]);
        if (k < 1e-4f) continue;
        // The grip falls with speed: the speed that the grip at that speed carries.
        float speed = top_speed;
        for (int pass = 0; pass < 4; pass++) {
            float mu = fminf(lateral_g, PLAN_GRIP_SHARE * tile_grip(p.pos[i].x, p.pos[i].z, speed));
            speed = sqrtf(mu * GRAVITY / k);
        }
        v[i] = fminf(v[i], speed);
    }
    for (size_t k = 0; k < feature_speeds.size() && k < the_course.features.size(); k++) {
        if (feature_speeds[k] <= 0) continue;
        const sample::Feature& f = the_course.features[k];
        for (double s = f.s0 - 30; s <= f.s1; s += sample::STEP) {
            int i = (int)floor(wrap_s(s) / sample::STEP) % n;
            v[i] = fminf(v[i], feature_speeds[k]);
        }
        // The lip itself at the speed, not slower.
        int lip = (int)floor(wrap_s(f.s0 + f.lip) / sample::STEP) % n;
        v[lip] = feature_speeds[k];
    }
    // Reachable: braking backwards, accelerating forwards, twice round.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 2 * n - 1; i >= 0; i--) {
            int a = i % n, b = (i + 1) % n;
            v[a] = fminf(v[a], sqrtf(v[b] * v[b] + 2 * braking * (float)sample::STEP));
        }
        for (int i = 0; i < 2 * n; i++) {
            int a = i % n, b = (i + 1) % n;
            v[b] = fminf(v[b], sqrtf(v[a] * v[a] + 2 * acceleration * (float)sample::STEP));
        }
    }
    return v;
}

std::vector<float> lap_speed_plan() {
    // Table-top, double, whoops, double, rollers, step-up, table-top.
    const std::vector<float> features = {40, 37, 35, 37, 30, 40, 38};
    return course_speed_plan(features, 75, 14, 10, 0.6f);
}

LapRun ride_course_laps(BikeInstance* bike, int laps, double seconds) {
    LapRun run;
    std::vector<float> plan = lap_speed_plan();
    LineRider r;
    r.plan = &plan;
    line_rider_place(&r, bike, the_course.finish_s, 20);
    double last = r.s, along = 0;
    int lap_start = race_tick, start = race_tick;
    ControlInputs in;
    while ((int)run.lap_seconds.size() < laps && (race_tick - start) * tick_dt < seconds) {
        line_rider_controls(&r, bike, &in);
        apply_controls(bike, in);
        riders[0] = bike;
        rider_kinds[0] = SLOT_LOCAL;
        step_race();
        run.fork_max = fmaxf(run.fork_max, fork_travel_used(bike));
        run.shock_max = fmaxf(run.shock_max, shock_travel_used(bike));
        double d = course_ahead(last, r.s);
        if (d < 100) along += d;
        last = r.s;
        if (along >= the_course.loop.length) {
            along -= the_course.loop.length;
            run.lap_seconds.push_back((float)((race_tick - lap_start) * tick_dt));
            lap_start = race_tick;
        }
        if (bike->crash_count > 0 || fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])) > 1.2f) {
            run.crashes = 1;
            run.crash_s = r.s;
            break;
        }
    }
    riders[0] = nullptr;
    run.seconds = (race_tick - start) * tick_dt;
    return run;
}
