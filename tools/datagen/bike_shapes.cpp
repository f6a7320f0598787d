// The seven collision shapes every bike and rider share (".shp" files in the
// base archive), made from the geometry of the built-in bike definitions,
// and the digest of the seven that the game checks at start-up.  The
// spheres of the bike's bodies come from the geometry the bike models are
// made from (bike_geometry.h).
//
// Spheres are placed in the bike's build frame (upright, y up, front toward
// -z, right toward +x) and written in the frame of the body that carries
// them.  At rest only the tyres touch the ground; leaned over, the first
// part to reach the ground is a foot peg (a sphere of the frame shape),
// well before the handlebar, the fork legs, the swingarm or the rider.  The
// wheels' shapes are for touching other bikes: a ring of spheres filling
// the tyre's torus, and the hub.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bike_geometry.h"
#include "datagen.h"
#include "engine/digest.h"
#include "physics/bike_definitions.h"
#include "physics/collision_shapes.h"

namespace {

struct Material {
    float mu, k, c;
};
const Material METAL = {0.4f, 20000.0f, 400.0f};
const Material PLASTIC = {0.5f, 10000.0f, 200.0f};
const Material BODY = {0.8f, 5000.0f, 100.0f};
const Material RUBBER = {1.0f, 25000.0f, 2500.0f};

struct ShapeText {
    std::string text;
    int count = 0;
    std::string lines;
    const float* origin;    // the body's start position (build frame)
    explicit ShapeText(const float* body_position) : origin(body_position) {}

    // A sphere at a build-frame point, written relative to the body.
    void add(float x, float y, float z, float radius, const Material& m) {
        add_local(x - origin[0], y - origin[1], z - origin[2], radius, m);
    }
    void add_local(float x, float y, float z, float radius, const Material& m) {
        // Rounded first, so that a tiny negative never prints as "-0.0000".
        auto tidy = [](float v) { return roundf(v * 10000.0f) / 10000.0f + 0.0f; };
        char line[160];
        snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.2f %.1f %.1f\n", tidy(x), tidy(y), tidy(z), radius,
                 m.mu, m.k, m.c);
        lines += line;
        count++;
    }
    std::string finish() const { return std::to_string(count) + "\n" + lines; }
};

// A point at fraction t of the way from a to b, moved sideways to x.
void lerp_point(float out[3], const float a[3], const float b[3], float t, float x) {
    for (int i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * t;
    out[0] = x;
}

void add_ball(ShapeText& s, const Ball& b, const Material& m) { s.add(b.centre[0], b.centre[1], b.centre[2], b.radius, m); }

std::string frame_shape(const BikeDefinition& d, const BikeGeometry& g) {
    ShapeText s(d.frame_position);
    // Foot pegs, where the definition puts them (frame body frame).
    s.add_local(d.left_peg[0], d.left_peg[1], d.left_peg[2], 0.12f, METAL);
    s.add_local(d.right_peg[0], d.right_peg[1], d.right_peg[2], 0.12f, METAL);
    // Engine cases, below and ahead of the frame body's centre.
    add_ball(s, g.engine, METAL);
    // Fuel tank and head tube.
    add_ball(s, g.tank, PLASTIC);
    add_ball(s, g.head_tube, METAL);
    // Radiator shrouds.
    add_ball(s, g.shrouds[0], PLASTIC);
    add_ball(s, g.shrouds[1], PLASTIC);
    // Seat, side panels and rear fender.
    add_ball(s, g.seat_front, PLASTIC);
    add_ball(s, g.seat_rear, PLASTIC);
    add_ball(s, g.side_panels[0], PLASTIC);
    add_ball(s, g.side_panels[1], PLASTIC);
    add_ball(s, g.rear_fender, PLASTIC);
    return s.finish();
}

std::string fork_upper_shape(const BikeDefinition& d, const BikeGeometry& g) {
    ShapeText s(d.fork_upper_position);
    // Triple clamp and number plate.
    add_ball(s, g.top_clamp, METAL);
    add_ball(s, g.front_plate, PLASTIC);
    // The bar: its middle and, inboard of the grips, its ends.
    add_ball(s, g.bar_middle, METAL);
    add_ball(s, g.bar_ends[0], METAL);
    add_ball(s, g.bar_ends[1], METAL);
    return s.finish();
}

std::string fork_lower_shape(const BikeDefinition& d, const BikeGeometry& g) {
    ShapeText s(d.fork_lower_position);
    // Two sliders per leg, from the lower body's position toward the axle.
    for (float t : g.slider_marks) {
        float p[3];
        lerp_point(p, d.fork_lower_position, d.front_axle, t, 0.0f);
        s.add(-g.slider_x, p[1], p[2], g.slider_radius, METAL);
        s.add(g.slider_x, p[1], p[2], g.slider_radius, METAL);
    }
    return s.finish();
}

std::string swingarm_shape(const BikeDefinition& d, const BikeGeometry& g) {
    ShapeText s(d.swingarm_position);
    // The two arms from the pivot to the axle, and the shock linkage.
    for (float t : g.arm_marks) {
        float p[3];
        lerp_point(p, d.swingarm_pivot, d.rear_axle, t, 0.0f);
        s.add(-g.arm_x, p[1], p[2], g.arm_radius, METAL);
        s.add(g.arm_x, p[1], p[2], g.arm_radius, METAL);
    }
    add_ball(s, g.linkage, METAL);
    return s.finish();
}

// Eight spheres around the tyre's centre circle (the wheel plane is normal
// to x) with the tube's radius, and the hub.
std::string wheel_shape(float radius, float section, float hub) {
    const float none[3] = {0.0f, 0.0f, 0.0f};
    ShapeText s(none);
    for (int i = 0; i < 8; i++) {
        const double a = i * (M_PI / 4.0);
        s.add_local(0.0f, (float)(radius * cos(a)), (float)(radius * sin(a)), section, RUBBER);
    }
    s.add_local(0.0f, 0.0f, 0.0f, hub, RUBBER);
    return s.finish();
}

std::string rider_shape(const BikeDefinition& d) {
    ShapeText s(d.rider_position);
    // Torso, chest at the shoulders, head above the neck point.
    s.add_local(0.0f, 0.1f, 0.0f, 0.6f, BODY);
    s.add_local(0.0f, d.left_shoulder[1], d.left_shoulder[2], 0.5f, BODY);
    s.add_local(0.0f, d.head_point[1] + 0.35f, d.head_point[2] - 0.05f, 0.45f, BODY);
    // Hips and knees (the knees between the hips and the pegs, turned out).
    const float* hips[2] = {d.left_hip, d.right_hip};
    const float* pegs[2] = {d.left_peg, d.right_peg};
    for (int side = 0; side < 2; side++) {
        const float* h = hips[side];
        s.add_local(h[0], h[1], h[2], 0.35f, BODY);
        // The peg in the rider body's frame at rest.
        float peg[3];
        for (int i = 0; i < 3; i++) peg[i] = pegs[side][i] + d.frame_position[i] - d.rider_position[i];
        const float knee_x = (h[0] < 0.0f ? -1.0f : 1.0f) * 0.55f;
        s.add_local(knee_x, (h[1] + peg[1]) * 0.5f + 0.1f, (h[2] + peg[2]) * 0.5f - 0.75f, 0.25f, BODY);
    }
    return s.finish();
}

bool write_bike_shapes(const std::string&) {
    const BikeDefinition* def = bike_definitions[0];
    if (!def) {
        fprintf(stderr, "datagen: no bike definitions\n");
        return false;
    }
    const BikeDefinition& d = *def;
    const BikeGeometry g = bike_geometry(d);
    // In the order of fixed_shape_files.
    const std::string texts[FIXED_SHAPE_FILES] = {
        frame_shape(d, g),
        fork_upper_shape(d, g),
        fork_lower_shape(d, g),
        swingarm_shape(d, g),
        wheel_shape(d.front_tyre_radius, d.front_tyre_section_radius, d.front_hub_radius),
        wheel_shape(d.rear_tyre_radius, d.rear_tyre_section_radius, d.rear_hub_radius),
        rider_shape(d),
    };
    DigestContext context;
    begin_digest(&context);
    for (int i = 0; i < FIXED_SHAPE_FILES; i++) {
        add_archive_member(fixed_shape_files[i] + 1, texts[i]);   // without the '@'
        add_to_digest(&context, texts[i].data(), texts[i].size());
    }
    finish_digest(&context);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < DIGEST_BYTES; i++) {
        hex += digits[context.digest[i] >> 4];
        hex += digits[context.digest[i] & 15];
    }
    add_generated_constant("fixed_files_digest_hex", hex);
    return true;
}

}  // namespace

DATAGEN_STEP("bike shapes", 40, write_bike_shapes);
