// The bike models of every prefix the definitions name: "<prefix>_frame",
// "_side_plates", "_fork_upper", "_front_plate", "_fork_lower" and
// "_swingarm" (".zm", with "_lod5" .. "_lod7"), and the "-works" variant
// models of each class's newest prefix.
//
// Every model lies in its body's frame: a build-frame point minus the
// body's build position, so that drawn at the body's transform it sits
// where the collision shape of that body (made from the same geometry,
// bike_geometry.h) is.  Four-strokes get a header and a silencer,
// two-strokes an expansion chamber; the 125s (and the 50s on their
// prefixes) a smaller tank and shrouds.  Each prefix gets its own outline
// of shrouds and side panels from a hash of its name; colours and graphics
// are the skin's.  Chrome and polished surfaces have an ordinary copy and
// a reflective copy, which the writer puts after every ordinary part.
#include <string>
#include <vector>

#include "bike_geometry.h"
#include "datagen.h"
#include "game_models.h"
#include "physics/bike_definitions.h"
#include "skin_atlas.h"

namespace {

using namespace mesh;
using models::Level;

struct Style {
    models::BikeClass kind;
    models::Variation look;
    bool works;
};

Rect in(const Rect& r) { return inset(r); }

Vec steering_axis(const BikeDefinition& d) {
    return normalised(at(d.fork_lower_position) - at(d.fork_upper_position));
}

// A flat outline about its centre, each point pushed out or in by the
// variation numbers (the prefix's own shape).
std::vector<std::array<double, 2>> varied(const std::vector<std::array<double, 2>>& base, double scale,
                                          const models::Variation& look, double amount) {
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < base.size(); i++) {
        double k = scale * (1 + amount * (look.v[i % 8] - 0.5));
        out.push_back({base[i][0] * k, base[i][1] * k});
    }
    return out;
}

// ---- Frame -------------------------------------------------------------------

void frame_tubes(Part& metal, const BikeDefinition& d, const Detail& q) {
    const Vec u = at(d.fork_upper_position), s = steering_axis(d);
    const Vec head_top = u + s * 0.25, head_bottom = u + s * 0.75;
    const Rect frame = in(atlas::BIKE_FRAME);
    const int sides = q.segments(10);
    rod(metal, head_top - s * 0.08, head_bottom + s * 0.06, 0.09, q.segments(14), frame);
    for (double x : {-1.0, 1.0}) {
        // Main spar, down to the swingarm pivot.
        tube(metal, {head_top, {0.18 * x, 2.55, 2.6}, {0.3 * x, 2.38, 3.3}, {0.33 * x, 2.2, 3.85},
                     {0.33 * x, 1.85, 4.05}, {0.3 * x, 1.5, 4.06}},
             {0.06, 0.065, 0.065, 0.065, 0.07, 0.07}, sides, frame, {1, 0, 0}, 0.7);
        // Down tube and the cradle under the engine.
        tube(metal, {head_bottom, {0.12 * x, 1.65, 2.4}, {0.2 * x, 1.05, 2.95}, {0.22 * x, 0.95, 3.5},
                     {0.28 * x, 1.08, 3.95}, {0.3 * x, 1.5, 4.06}},
             {0.055, 0.055, 0.05, 0.05, 0.05, 0.05}, sides, frame);
        // Subframe rails.
        tube(metal, {{0.33 * x, 2.2, 3.85}, {0.25 * x, 2.55, 5.0}, {0.2 * x, 2.62, 5.7}}, {0.04, 0.04, 0.035},
             q.segments(8), frame);
        tube(metal, {{0.3 * x, 1.6, 4.1}, {0.24 * x, 2.1, 4.9}, {0.2 * x, 2.55, 5.55}}, {0.035, 0.035, 0.03},
             q.segments(8), frame);
    }
    rod(metal, {-0.45, d.swingarm_pivot[1], d.swingarm_pivot[2]}, {0.45, d.swingarm_pivot[1], d.swingarm_pivot[2]},
        0.04, q.segments(8), in(atlas::BIKE_ALLOY));
}

void engine(Part& metal, const BikeGeometry& g, const Style& st, const Detail& q) {
    const Vec e = at(g.engine.centre);
    const Rect cases = in(atlas::BIKE_ENGINE);
    const int rings = q.segments(8), segs = q.segments(14);
    // Crankcases around the shape's engine sphere, the clutch and
    // ignition covers, the cylinder leaning forward and its head.
    blob(metal, e + Vec{0, -0.1, 0.1}, {0.3, 0.4, 0.55}, 0.4, rings, segs, cases);
    blob(metal, e + Vec{0.3, -0.15, 0.1}, {0.07, 0.26, 0.26}, 0.8, rings, segs, cases);
    blob(metal, e + Vec{-0.3, -0.15, 0.15}, {0.06, 0.22, 0.22}, 0.8, rings, segs, cases);
    const Vec ay = normalised({0, 1, -0.25}), ax = {1, 0, 0}, az = cross(ax, ay);
    const Vec cylinder = e + Vec{0, 0.42, -0.32};
    blob_axes(metal, cylinder, ax, ay, az, {0.2, 0.3, 0.24}, 0.35, rings, segs, cases);
    const int fins = !q.details() ? 0 : st.kind.two_stroke ? 4 : 2;
    for (int i = 0; i < fins; i++)
        blob_axes(metal, cylinder + ay * (-0.15 + 0.3 * i / (fins - 1)), ax, ay, az, {0.25, 0.022, 0.29}, 0.3, 2,
                  q.segments(10), cases);
    const Vec head = cylinder + ay * 0.38;
    if (st.kind.two_stroke)
        blob_axes(metal, head, ax, ay, az, {0.2, 0.08, 0.24}, 0.3, rings, segs, cases);
    else
        blob_axes(metal, head, ax, ay, az, {0.25, 0.15, 0.3}, 0.3, rings, segs, cases);
    if (st.works)   // a skid plate under the cases
        blob(metal, e + Vec{0, -0.46, 0.05}, {0.3, 0.03, 0.5}, 0.3, 2, segs, in(atlas::BIKE_ALLOY));
}

void exhaust(Part& metal, Part& shine, const BikeGeometry& g, const Style& st, const Detail& q) {
    const Vec e = at(g.engine.centre);
    const Rect pipe = in(atlas::BIKE_EXHAUST), wrap = in(atlas::BIKE_SILENCER);
    const int sides = q.segments(12);
    std::vector<Vec> path;
    std::vector<double> radii;
    const double silencer = st.works ? 0.15 : 0.13;
    if (st.kind.two_stroke) {
        // The expansion chamber: out of the cylinder's front, down round the
        // right of the frame and back, swelling in its middle.
        path = {e + Vec{0, 0.45, -0.6}, e + Vec{0.05, 0.3, -0.8}, e + Vec{0.2, -0.1, -0.85},
                e + Vec{0.32, -0.4, -0.5}, e + Vec{0.38, -0.4, 0.1}, e + Vec{0.36, -0.05, 0.65},
                e + Vec{0.34, 0.4, 1.0}, e + Vec{0.36, 0.6, 1.25}};
        radii = {0.06, 0.07, 0.11, 0.17, 0.2, 0.17, 0.1, 0.06};
        tube(metal, {e + Vec{0.42, 0.65, 1.25}, e + Vec{0.46, 0.85, 2.15}}, {0.09, 0.09}, sides, wrap);
    } else {
        // The header out of the head, round the right side, into the silencer.
        path = {e + Vec{0, 0.7, -0.65}, e + Vec{0.08, 0.6, -0.9}, e + Vec{0.25, 0.3, -0.85},
                e + Vec{0.36, 0.1, -0.45}, e + Vec{0.4, 0.15, 0.15}, e + Vec{0.42, 0.5, 0.8},
                e + Vec{0.46, 0.7, 1.2}};
        radii = {0.065, 0.065, 0.065, 0.065, 0.07, 0.07, 0.08};
        tube(metal, {e + Vec{0.48, 0.7, 1.2}, e + Vec{0.48, 0.85, 1.75}, e + Vec{0.48, 1.0, 2.55}},
             {0.1, silencer, silencer}, sides, wrap);
    }
    tube(metal, path, radii, sides, pipe);
    if (q.details()) tube(shine, path, radii, sides, pipe);
}

// Shroud and side-panel outlines (forward, up) about their centres.
const std::vector<std::array<double, 2>> SHROUD = {{0.45, 0.3},  {0.55, 0.05}, {0.4, -0.3}, {0.0, -0.42},
                                                   {-0.35, -0.2}, {-0.5, 0.15}, {-0.3, 0.32}, {0.1, 0.36}};
const std::vector<std::array<double, 2>> PANEL = {{0.55, 0.35}, {0.62, -0.05}, {0.2, -0.4},
                                                  {-0.5, -0.15}, {-0.78, 0.3}, {0.0, 0.42}};

Model frame_model(const BikeDefinition& d, const BikeGeometry& g, const Style& st, const Detail& q) {
    Model m;
    m.origin = at(d.frame_position);
    Part& paint = m.part(PAINT);
    Part& metal = m.part(METAL);
    Part& rubber = m.part(RUBBER);
    Part& shine = m.part(st.kind.two_stroke ? POLISHED : CHROME);
    const int rings = q.segments(10), segs = q.segments(18);
    frame_tubes(metal, d, q);
    engine(metal, g, st, q);
    exhaust(metal, shine, g, st, q);
    // Radiators and their shrouds.
    const double small = st.kind.small ? 0.86 : 1.0;
    for (int side = 0; side < 2; side++) {
        const double x = side ? 1.0 : -1.0;
        const Vec sh = at(g.shrouds[side].centre);
        blob(metal, {0.3 * x, sh.y - 0.25, sh.z - 0.1}, {0.04, 0.33 * small, 0.22}, 0.2, 2, q.segments(8),
             in(atlas::BIKE_RADIATOR));
        extrude(paint, varied(SHROUD, small * (st.works ? 1.08 : 1.0), st.look, 0.3),
                {sh.x + 0.01 * x, sh.y, sh.z}, {0, 0, -1}, {0, 1, 0}, 0.04, in(atlas::BIKE_SHROUD));
        const Vec panel = at(g.side_panels[side].centre);
        extrude(paint, varied(PANEL, 1.0, st.look, 0.25), {0.33 * x, panel.y, panel.z - 0.4}, {0, 0, -1}, {0, 1, 0},
                0.04, in(atlas::BIKE_PLATE));
        // Foot peg, at the definition's peg point.
        const float* peg = side ? d.right_peg : d.left_peg;
        const Vec p = at(d.frame_position) + at(peg);
        rod(metal, {0.3 * x, p.y, p.z}, {p.x + 0.12 * x, p.y, p.z}, 0.05, q.segments(8), in(atlas::BIKE_ALLOY));
    }
    // Tank, seat, rear fender.
    const Vec tank = at(g.tank.centre);
    blob(paint, tank, st.kind.small ? Vec{0.26, 0.19, 0.42} : Vec{0.3, 0.22, 0.5}, 0.55, rings, segs,
         in(atlas::BIKE_TANK));
    rod(metal, tank + Vec{0, 0.16, -0.12}, tank + Vec{0, 0.25, -0.12}, 0.05, q.segments(8), in(atlas::BIKE_ALLOY));
    const Vec seat = lerp(at(g.seat_front.centre), at(g.seat_rear.centre), 0.3);
    blob(rubber, {0, seat.y + 0.02, seat.z - 0.05}, {0.22, 0.1, 1.1}, 0.35, q.segments(6), segs,
         in(atlas::BIKE_SEAT));
    const Vec fender = at(g.rear_fender.centre);
    tube(paint, {{0, 2.55, 4.9}, {0, 2.62, 5.5}, fender + Vec{0, 0.05, 0.35}, {0, fender.y - 0.1, 6.9}},
         {0.025, 0.025, 0.025, 0.025}, q.segments(10), in(atlas::BIKE_PLASTIC), {1, 0, 0}, 8.0);
    // The shock, from the frame down to the linkage.
    const Vec top = {0, 2.3, 4.0}, bottom = at(g.linkage.centre) + Vec{0, 0.1, -0.05};
    rod(metal, top, bottom, 0.05, q.segments(8), in(atlas::BIKE_ALLOY));
    tube(paint, {lerp(top, bottom, 0.15), lerp(top, bottom, 0.75)}, {0.1, 0.1}, q.segments(10),
         in(atlas::BIKE_SPRING));
    return m;
}

// The side plates' number quads, a few hundredths proud of the panels'
// plate areas, each reading left to right seen from its own side.
Model side_plates_model(const BikeDefinition& d, const BikeGeometry& g) {
    Model m;
    m.origin = at(d.frame_position);
    Part& plate = m.part(PAINT);
    const double hw = 0.3, hh = 0.24;
    for (int side = 0; side < 2; side++) {
        const Vec c = at(g.side_panels[side].centre);
        const double z = c.z - 0.45, y = c.y + 0.06;
        if (side) {
            const double x = 0.33 + 0.02 + 0.03;
            quad(plate, {x, y + hh, z + hw}, {x, y - hh, z + hw}, {x, y - hh, z - hw}, {x, y + hh, z - hw},
                 atlas::NUMBER);
        } else {
            const double x = -0.33 - 0.02 - 0.03;
            quad(plate, {x, y + hh, z - hw}, {x, y - hh, z - hw}, {x, y - hh, z + hw}, {x, y + hh, z + hw},
                 atlas::NUMBER);
        }
    }
    return m;
}

// ---- Bars (fork upper) -----------------------------------------------------

// The front plate's plane: centre, its width axis (+x) and its up axis
// (up the steering axis); it faces forward and a little up.
struct PlateFrame {
    Vec centre, across, up, front;
};
PlateFrame front_plate_frame(const BikeDefinition& d, const BikeGeometry& g) {
    const Vec s = steering_axis(d);
    PlateFrame f;
    f.across = {1, 0, 0};
    f.up = s * -1;
    f.front = normalised(cross(f.up, f.across));   // forward, tilted up
    f.centre = at(g.front_plate.centre) + f.front * 0.05;
    return f;
}

Model fork_upper_model(const BikeDefinition& d, const BikeGeometry& g, const Style& st, const Detail& q) {
    Model m;
    m.origin = at(d.fork_upper_position);
    Part& paint = m.part(PAINT);
    Part& metal = m.part(METAL);
    Part& rubber = m.part(RUBBER);
    Part& chrome = m.part(CHROME);
    const Vec u = at(d.fork_upper_position), s = steering_axis(d);
    const Vec ax = {1, 0, 0}, ay = s * -1, az = cross(ax, ay);
    const Rect alloy = in(atlas::BIKE_ALLOY);
    const int rings = q.segments(6), segs = q.segments(12);
    // Triple clamps and the fork tubes (stanchions, shiny) between them.
    blob_axes(metal, at(g.top_clamp.centre) + Vec{0, -0.15, -0.09}, ax, ay, az, {0.52, 0.05, 0.13}, 0.3, rings,
              segs, alloy);
    blob_axes(metal, u + s * 0.72, ax, ay, az, {0.52, 0.07, 0.15}, 0.3, rings, segs, alloy);
    const double leg = d.fork_spacing * 0.5;
    for (double x : {-leg, leg}) {
        const Vec a = u + s * -0.1 + Vec{x, 0, 0}, b = u + s * 1.0 + Vec{x, 0, 0};
        rod(metal, a, b, 0.075, q.segments(12), in(atlas::BIKE_FORK));
        if (q.details()) rod(chrome, a, b, 0.075, q.segments(12), in(atlas::BIKE_FORK));
    }
    // Bar mounts, the handlebar through the definition's grips, the grips,
    // levers and the crossbar pad.
    const Vec grip_r = u + at(d.right_grip), grip_l = u + at(d.left_grip);
    const Vec mid = at(g.bar_middle.centre);
    for (double x : {-0.15, 0.15})
        rod(metal, {x, u.y + 0.07, u.z + 0.06}, {x, mid.y + 0.02, mid.z + 0.02}, 0.045, q.segments(8), alloy);
    // The bar rises from its middle to the grips and runs on flat past them.
    std::vector<Vec> bar;
    for (double t : {-1.15, -0.82, -0.5, -0.25, 0.25, 0.5, 0.82, 1.15}) {
        const double k = t < 0 ? -t : t, f = k < 1 ? k * k : 1;
        const Vec grip = t < 0 ? grip_l : grip_r;
        const Vec p = lerp(mid, grip, f);
        bar.push_back({grip.x * k, p.y, p.z});
    }
    tube(metal, bar, std::vector<double>(bar.size(), 0.045), q.segments(8), alloy);
    for (const Vec& grip : {grip_l, grip_r}) {
        const double x = grip.x < 0 ? -1 : 1;
        tube(rubber, {grip - Vec{0.2 * x, 0.01, 0.01}, grip + Vec{0.16 * x, 0.01, 0.01}}, {0.065, 0.065},
             q.segments(10), in(atlas::BIKE_DARK));
        if (q.details()) rod(metal, grip + Vec{-0.25 * x, -0.02, -0.05}, grip + Vec{0.1 * x, -0.08, -0.2}, 0.02, 4, alloy);
    }
    blob(paint, {0, mid.y + 0.12, mid.z + 0.08}, {0.28, 0.05, 0.06}, 0.5, 4, q.segments(10), in(atlas::BIKE_DARK));
    // Front fender over the wheel, on the lower clamp, and the number plate.
    const Vec axle = at(d.front_axle);
    std::vector<Vec> fender;
    const int fender_steps = q.segments(8);
    for (int i = 0; i <= fender_steps; i++) {
        const double a = 0.95 + 1.4 * i / fender_steps;   // from under the clamp round to the front
        fender.push_back(axle + Vec{0, sin_of(a), cos_of(a)} * 1.38);
    }
    tube(paint, fender, std::vector<double>(fender.size(), 0.025), q.segments(10), in(atlas::BIKE_PLASTIC),
         {1, 0, 0}, 8.0);
    const PlateFrame f = front_plate_frame(d, g);
    const std::vector<std::array<double, 2>> plate = {{-0.38, -0.32}, {0.38, -0.32}, {0.42, 0.2},
                                                      {0.2, 0.38},    {-0.2, 0.38},  {-0.42, 0.2}};
    extrude(paint, varied(plate, st.kind.small ? 0.92 : 1.0, st.look, 0.1), f.centre, f.across, f.up, 0.04,
            in(atlas::BIKE_PLATE));
    return m;
}

// The front plate's number quad, in front of the plate, read from the front.
Model front_plate_model(const BikeDefinition& d, const BikeGeometry& g) {
    Model m;
    m.origin = at(d.fork_upper_position);
    Part& plate = m.part(PAINT);
    const PlateFrame f = front_plate_frame(d, g);
    const Vec c = f.centre + f.front * 0.05;
    const double hw = 0.3, hh = 0.22;
    // Seen from the front the rider's left (-x) is to the viewer's right.
    const Vec left = f.across * hw, up = f.up * hh;
    quad(plate, c + left + up, c + left - up, c - left - up, c - left + up, atlas::NUMBER);
    return m;
}

// ---- Fork lower and swingarm ------------------------------------------------

Model fork_lower_model(const BikeDefinition& d, const BikeGeometry& g, const Detail& q) {
    Model m;
    m.origin = at(d.fork_lower_position);
    Part& paint = m.part(PAINT);
    Part& metal = m.part(METAL);
    const Vec l = at(d.fork_lower_position), s = steering_axis(d), axle = at(d.front_axle);
    const double to_axle = (l.y - axle.y) / -s.y;
    for (double x : {-g.slider_x, g.slider_x}) {
        const Vec top = l + s * -0.25 + Vec{x, 0, 0}, bottom = l + s * (to_axle + 0.05) + Vec{x, 0, 0};
        tube(metal, {top, lerp(top, bottom, 0.1), bottom}, {0.095, 0.1, 0.1}, q.segments(12), in(atlas::BIKE_FORK));
        blob(metal, {x, axle.y, axle.z + 0.03}, {0.09, 0.14, 0.13}, 0.5, q.segments(6), q.segments(10),
             in(atlas::BIKE_ALLOY));
        // Fork guard in front of the slider.
        blob(paint, lerp(top, bottom, 0.55) + Vec{0.02 * (x < 0 ? -1 : 1), 0, -0.1}, {0.06, 0.35, 0.05}, 0.5,
             q.segments(6), q.segments(8), in(atlas::BIKE_DARK));
    }
    rod(metal, {-g.slider_x - 0.08, axle.y, axle.z}, {g.slider_x + 0.08, axle.y, axle.z}, 0.035, q.segments(8),
        in(atlas::BIKE_ALLOY));
    // The caliper over the disc on the left, behind and above the axle.
    blob(paint, axle + Vec{-0.2, 0.3, 0.3}, {0.06, 0.15, 0.1}, 0.4, q.segments(6), q.segments(10),
         in(atlas::BIKE_DARK));
    return m;
}

Model swingarm_model(const BikeDefinition& d, const BikeGeometry& g, const Detail& q) {
    Model m;
    m.origin = at(d.swingarm_position);
    Part& paint = m.part(PAINT);
    Part& metal = m.part(METAL);
    Part& shine = m.part(POLISHED);
    const Vec pivot = at(d.swingarm_pivot), axle = at(d.rear_axle);
    const Rect alloy = in(atlas::BIKE_ALLOY);
    for (double x : {-g.arm_x, g.arm_x}) {
        const Vec a = pivot + Vec{x, 0, 0.05}, b = axle + Vec{x, 0, 0.15};
        const std::vector<Vec> arm = {a, lerp(a, b, 0.5), b};
        const std::vector<double> r = {0.07, 0.075, 0.06};
        tube(metal, arm, r, q.segments(10), alloy, {1, 0, 0}, 0.6);
        if (q.details()) tube(shine, arm, r, q.segments(10), alloy, {1, 0, 0}, 0.6);
        blob(metal, axle + Vec{x, 0, 0.05}, {0.06, 0.1, 0.14}, 0.4, 4, q.segments(8), alloy);
    }
    rod(metal, pivot + Vec{-g.arm_x, -0.1, 0.35}, pivot + Vec{g.arm_x, -0.1, 0.35}, 0.06, q.segments(10), alloy);
    blob(metal, at(g.linkage.centre), {0.1, 0.12, 0.2}, 0.5, q.segments(6), q.segments(10), alloy);
    rod(metal, {-g.arm_x - 0.08, axle.y, axle.z}, {g.arm_x + 0.08, axle.y, axle.z}, 0.035, q.segments(8), alloy);
    // Chain slider on the left arm, chain guide under it, rear caliper.
    blob(paint, lerp(pivot, axle, 0.25) + Vec{-g.arm_x, 0.1, 0}, {0.04, 0.04, 0.35}, 0.5, 4, q.segments(8),
         in(atlas::BIKE_DARK));
    blob(paint, lerp(pivot, axle, 0.7) + Vec{-g.arm_x, -0.2, 0}, {0.04, 0.1, 0.3}, 0.5, 4, q.segments(8),
         in(atlas::BIKE_DARK));
    blob(paint, axle + Vec{0.3, 0.25, 0.2}, {0.05, 0.12, 0.1}, 0.4, q.segments(6), q.segments(10),
         in(atlas::BIKE_DARK));
    return m;
}

// ---- The files -----------------------------------------------------------------

// The six models of a prefix at every level.
std::vector<models::ModelFile> bike_files(const std::string& prefix, const std::string& ending, const Style& st,
                                          const BikeDefinition& d) {
    const BikeGeometry g = bike_geometry(d);
    std::vector<models::ModelFile> files;
    for (const Level& level : models::LEVELS) {
        const Detail q{level.scale};
        files.push_back(models::model_file(prefix + "_frame" + ending, level, frame_model(d, g, st, q)));
        files.push_back(models::model_file(prefix + "_side_plates" + ending, level, side_plates_model(d, g)));
        files.push_back(models::model_file(prefix + "_fork_upper" + ending, level, fork_upper_model(d, g, st, q)));
        files.push_back(models::model_file(prefix + "_front_plate" + ending, level, front_plate_model(d, g)));
        files.push_back(models::model_file(prefix + "_fork_lower" + ending, level, fork_lower_model(d, g, q)));
        files.push_back(models::model_file(prefix + "_swingarm" + ending, level, swingarm_model(d, g, q)));
    }
    return files;
}

bool write_bike_models(const std::string&) {
    const BikeDefinition& d = *bike_definitions[0];   // the one geometry all rows share
    struct Bike {
        std::string prefix, ending;
        Style style;
    };
    std::vector<Bike> bikes;
    for (const models::BikePrefix& p : models::bike_prefixes())
        bikes.push_back({p.name, "", {models::bike_class_of(p.class_name.c_str()), models::variation_of(p.name), false}});
    for (const models::BikePrefix& p : models::newest_prefixes())
        bikes.push_back({p.name, "-works",
                         {models::bike_class_of(p.class_name.c_str()), models::variation_of(p.name + "-works"), true}});
    // Each prefix on a thread of its own, added in the list's order.
    std::vector<std::vector<models::ModelFile>> files(bikes.size());
    run_in_parallel(bikes.size(), [&](size_t i) { files[i] = bike_files(bikes[i].prefix, bikes[i].ending, bikes[i].style, d); });
    for (const auto& list : files)
        for (const models::ModelFile& f : list) add_archive_member(f.name, f.bytes);
    return true;
}

}  // namespace

DATAGEN_STEP("bike models", 50, write_bike_models);
