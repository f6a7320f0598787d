// "@front_wheel.zm" and "@rear_wheel.zm": a knobbed tyre on the
// definition's torus (its knobs reach R + r), the rim, spokes from the hub
// flanges to the rim, the hub and the brake disc (front on the left, rear
// on the right), in the wheel body's frame: the axle along x through the
// origin.  Skin "@wheels.png".
#include <string>
#include <vector>

#include "datagen.h"
#include "game_models.h"
#include "physics/bike_definitions.h"
#include "skin_atlas.h"

namespace {

using namespace mesh;
using models::Level;

const double KNOB_HEIGHT = 0.05;      // proud of the carcass; the carcass is this much inside the torus
const double KNOB_OVERSHOOT = 0.01;   // the knobs' tops lie this far beyond R + r

// A ring of the wheel plane (x = offset) at a radius and an angle.
Vec in_plane(double x, double radius, double angle) { return {x, radius * cos_of(angle), radius * sin_of(angle)}; }

Model wheel_model(double tyre_radius, double section, double disc_radius, double disc_side, const Detail& q) {
    Model m;
    Part& metal = m.part(METAL);
    Part& rubber = m.part(RUBBER);
    Part& shine = m.part(POLISHED);
    const Vec centre = {0, 0, 0}, axis = {1, 0, 0};
    const Rect tyre = inset(atlas::WHEEL_TYRE), knob = inset(atlas::WHEEL_KNOB), rim = inset(atlas::WHEEL_RIM);
    // The carcass: the torus, a little inside, so that the knobs end at R + r.
    const double carcass = section - KNOB_HEIGHT + KNOB_OVERSHOOT;
    std::vector<ProfilePoint> circle;
    const int around = q.segments(14, 6);
    for (int i = 0; i <= around; i++) {
        const double t = 2 * PI * i / around;
        circle.push_back({tyre_radius + carcass * cos_of(t), carcass * sin_of(t)});
    }
    lathe(rubber, circle, centre, axis, q.segments(44, 10), tyre);
    // Knobs: two staggered side rows and a centre row on the tread.
    const int knobs = q.scale < 0.5 ? 0 : q.segments(32);
    for (int k = 0; k < knobs; k++) {
        const double a = 2 * PI * k / knobs;
        for (int row = 0; row < 3; row++) {
            if (row == 1 && k % 2) continue;
            const double x = (row - 1) * carcass * 0.55;
            const double lean = (row - 1) * 0.5;   // side knobs follow the carcass round
            const double at_radius = tyre_radius + carcass * (row == 1 ? 1.0 : 0.86) + KNOB_HEIGHT * 0.5 -
                                     (row == 1 ? 0 : 0.004);
            const double aa = a + (row == 1 ? 0 : PI / knobs);
            const Vec radial = {0, cos_of(aa), sin_of(aa)};
            const Vec ay = normalised(radial + axis * lean * 0.35), ax = normalised(cross(ay, cross(axis, ay)));
            const Vec az = cross(ax, ay);
            box_axes(rubber, in_plane(x, at_radius, aa), ax, ay, az, {0.055, KNOB_HEIGHT * 0.5, 0.045}, knob);
        }
    }
    // Rim: a channel section turned about the axle; its polished copy.
    const double rim_radius = tyre_radius - section * 0.62;
    const std::vector<ProfilePoint> channel = {{rim_radius - 0.03, 0.0},
                                               {rim_radius - 0.03, 0.11, true},
                                               {rim_radius + 0.04, 0.11, true},
                                               {rim_radius + 0.02, 0.0},
                                               {rim_radius + 0.04, -0.11, true},
                                               {rim_radius - 0.03, -0.11, true},
                                               {rim_radius - 0.03, 0.0}};
    // Counter-clockwise in (r, h), so that its normals face out.
    std::vector<ProfilePoint> rim_profile(channel.rbegin(), channel.rend());
    lathe(metal, rim_profile, centre, axis, q.segments(40, 8), rim);
    if (q.details()) lathe(shine, rim_profile, centre, axis, q.segments(40, 8), rim);
    // Hub with its two flanges.
    const std::vector<ProfilePoint> hub = {{0.0, -0.24},       {0.09, -0.24, true}, {0.14, -0.17, true},
                                           {0.14, -0.13, true}, {0.08, -0.1, true},  {0.08, 0.1, true},
                                           {0.14, 0.13, true},  {0.14, 0.17, true},  {0.09, 0.24, true},
                                           {0.0, 0.24}};
    lathe(metal, hub, centre, axis, q.segments(16, 6), inset(atlas::WHEEL_HUB));
    // Spokes, crossing from each flange to the far side of the rim.
    const int spokes = q.details() ? q.segments(32, 8) : 0;
    for (int k = 0; k < spokes; k++) {
        const double a = 2 * PI * k / spokes;
        const double side = k % 2 ? 1 : -1;
        const double twist = side * 0.35 * (k % 4 < 2 ? 1 : -1);
        tube(metal, {in_plane(0.15 * side, 0.13, a), in_plane(0.04 * side, rim_radius - 0.02, a + twist)},
             {0.012, 0.012}, 3, inset(atlas::WHEEL_SPOKE), {1, 0, 0}, 1.0, true);
    }
    // Brake disc and its polished copy.
    const double x = disc_side * 0.2;
    const std::vector<ProfilePoint> disc = {{0.11, x},          {0.11, x - 0.012, true}, {disc_radius, x - 0.012, true},
                                            {disc_radius, x + 0.012, true}, {0.11, x + 0.012, true}, {0.11, x}};
    lathe(metal, disc, centre, axis, q.segments(32, 8), inset(atlas::WHEEL_DISC));
    if (q.details()) lathe(shine, disc, centre, axis, q.segments(32, 8), inset(atlas::WHEEL_DISC));
    return m;
}

bool write_wheel_models(const std::string&) {
    const BikeDefinition& d = *bike_definitions[0];
    for (const Level& level : models::LEVELS) {
        const Detail q{level.scale};
        models::add_model("front_wheel", level,
                          wheel_model(d.front_tyre_radius, d.front_tyre_section_radius, 0.45, -1, q));
        models::add_model("rear_wheel", level, wheel_model(d.rear_tyre_radius, d.rear_tyre_section_radius, 0.38, 1, q));
    }
    return true;
}

}  // namespace

DATAGEN_STEP("wheel models", 50, write_wheel_models);
