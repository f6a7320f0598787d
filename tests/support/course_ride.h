// Riding the generated sample track the way a rider would: along its
// course line (the generator's own centre line, features and surfaces),
// with a rider who steers for a point ahead on the line, holds a speed with
// throttle and brakes, and leans on the bike; steady-speed approaches to
// each feature with the measures a rider would judge a jump by (airtime,
// landing pitch against the landing slope, suspension travel used, how it
// ended); and a speed plan for whole laps.
//
// The track is loaded from the test data folder into the physics world of
// the race step (race/race_step.h); one track at a time.
#pragma once
#include <vector>

#include "physics/bike_instance.h"
#include "tools/datagen/sample_track.h"

// A fresh copy of "sample" from the game data folder data_dir (ending in
// '/'), the user folder under tmp_dir: textures and models by name only,
// the statues' real collision shapes; then a race start on it with the
// gate arms down (race/race_step.h).  0 when the track is not there or
// does not load.
int load_sample_track_for_race(const char* data_dir, const char* tmp_dir);
// Loads "sample" from the game data folder data_dir (ending in '/') with
// the user folder under tmp_dir, and builds its course.  0 when the sample
// track is not there (nothing is loaded).
int course_ride_load(const char* data_dir, const char* tmp_dir);
void course_ride_unload();
const sample::Course& course_line();

// ---- The course line ---------------------------------------------------------

// Distance along the loop of the centre sample nearest (x, z); with
// hint >= 0 only within 40 ft of it along the loop.
double course_nearest_s(double x, double z, double hint);
// Signed distance from the centre line at s (> 0 on the side the tangent's
// left normal (-t.z, t.x) points to).
double course_offset(double s, double x, double z);
// Height of the ground on the centre line, and its slope along the line
// (rise per foot) from the loaded terrain.
double course_ground(double s);
double course_ground_slope(double s);
// Heading (rad, 0 faces -z, growing to the left) of the line at s.
float course_heading(double s);
// Distance from a to b along the loop (0 .. loop length).
double course_ahead(double a, double b);

// ---- The test rider -----------------------------------------------------------

// The setup the test rider rides, within the setup ranges: lean-controlled
// steering (direct steering 0), automatic shifting, "Stop Wheelies" Yes;
// and (with suspension 1) firmer damping: fork and shock compression x2,
// low-speed compression +0.5, rebound x4, low-speed rebound +0.5, shock
// spring at the top of its range.  With suspension 0 the stock fork and
// shock.
void rider_setup(BikeInstance* bike, int suspension = 1);

struct LineRider {
    double s = 0;               // where along the loop
    float speed = 30;           // speed to hold (ft/s) when no plan is given
    const std::vector<float>* plan = nullptr;   // speed per loop sample (ft/s)
    float grip_share = 0.85f;   // the share of the ground's grip he leans on
    int roll_off = 0;           // 1 closes the throttle while both wheels are off
    float air_throttle = -1;    // throttle held in the air (< 0: the last one)
    float integral = 0.3f;      // throttle integrator
    float last_throttle = 0;
    int airborne_ticks = 0;
};
// Puts the bike on the line at s, facing along it, rolling at `speed`
// (every body moving with the frame, wheels turning, the engine in the gear
// that suits the speed), and the rider there.
void line_rider_place(LineRider* r, BikeInstance* bike, double s, float speed);
// This tick's controls: steering for a point ahead on the line through the
// lean target, throttle and brakes for the speed, the throttle held or
// rolled off in the air.
void line_rider_controls(LineRider* r, BikeInstance* bike, ControlInputs* out);

// Pure pursuit through the lean target (indirect steering, see
// rider_setup): the look-ahead at this speed (ft), and the steering input
// that carries the bike along the arc through the point (dx, dz) ahead of
// its frame, its lean no more than `grip_share` of the ground's grip
// carries (that lean in *most_lean when given).
float pursuit_look_ahead(float speed);
float pursuit_steer(const BikeInstance* bike, double dx, double dz, float grip_share, float* most_lean);
// The tyres' grip is shared between turning and driving: leaned over, a
// rider opens the throttle only part way (the most of it, 0.2..1).
float leaned_throttle_limit(const BikeInstance* bike, float most_lean);

// ---- Readings -----------------------------------------------------------------

float bike_pitch(const BikeInstance* bike);         // nose up > 0 (rad)
float fork_travel_used(const BikeInstance* bike);   // fraction of the fork travel
float shock_travel_used(const BikeInstance* bike);  // fraction of the swingarm angle
int wheels_touching(const BikeInstance* bike);      // 0, 1 or 2

// ---- Feature runs -------------------------------------------------------------

struct FeatureRun {
    float lip_speed = 0;        // speed over the lip (entry of whoops) ft/s
    float airtime = 0;          // the jump's flight (the first after the lip), s
    float landing_pitch = 0;    // at its first touch, rad
    float landing_slope = 0;    // slope angle of the line there, rad
    double landing_at = 0;      // feet after the feature's start
    float fork_max = 0, shock_max = 0;      // travel used
    float fork_max_ground = 0, shock_max_ground = 0;   // before the lip
    int crashed = 0;            // knocked off or down
    int wide = 0;               // left the track's width
    int clean = 0;              // landed where it should, level, upright 2 s on
};
// One steady-speed approach to feature `index` of the course at `speed`
// (ft/s), the throttle held (1) or rolled off (0) over the lip.
FeatureRun ride_feature(BikeInstance* bike, int index, float speed, int throttle_held);

// The speeds a rider plans per loop sample: corners at the grip the tile
// allows, each feature at the speed given for it (features[] by index,
// <= 0 for none), braking and accelerating between them at the rates given.
std::vector<float> course_speed_plan(const std::vector<float>& feature_speeds, float top_speed, float braking,
                                     float acceleration, float lateral_g);
// The test rider's plan for laps: every feature at a speed inside its
// landing window, 0.6 g in the corners (less where the grip is less),
// 14 ft/s^2 of braking, 10 ft/s^2 of acceleration.
std::vector<float> lap_speed_plan();

// ---- Laps ----------------------------------------------------------------------

struct LapRun {
    std::vector<float> lap_seconds;
    int crashes = 0;            // knocked off or down (the ride stops there)
    double crash_s = -1;        // where along the loop
    float fork_max = 0, shock_max = 0;   // travel used
    double seconds = 0;         // ridden
};
// The test rider from the finish line, rolling at 20 ft/s, on the lap plan,
// in race ticks (objects, ruts and all), until `laps` laps are done,
// `seconds` have passed or he is down.
LapRun ride_course_laps(BikeInstance* bike, int laps, double seconds);
