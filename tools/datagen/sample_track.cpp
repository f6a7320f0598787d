// The sample track "sample": a motocross course in a meadow, made from the
// course of sample_course.cpp.  The terrain is lit and shadowed by the
// track's own relighting code; the terrain, billboards, statues and timing
// gates files are written by the track code's own writers (into a scratch
// user folder, then copied loose into the data folder); the files that have
// no writer are written here in their documented text formats.
#include <dirent.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datagen.h"
#include "editor/editor.h"
#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "sample_track.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lighting.h"
#include "track/timing_gates.h"
#include "track/track_files.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace sample {

std::string data_name(const char* file) { return std::string("@") + FOLDER + "/" + file; }

namespace {

const double PI = 3.14159265358979323846;

// ---- Names instead of textures and models ---------------------------------
// The writers save the names of what a statue or billboard loaded; here
// every "loaded" texture or model is just its interned name.  Shapes are
// the real ones, read from the scratch copies of the track's shape files.

std::vector<const char*> texture_names;

int name_texture(const char* name) {
    if (!name) return 0;
    const char* interned = intern_string(name);
    for (size_t i = 0; i < texture_names.size(); i++)
        if (texture_names[i] == interned) return (int)i + 1;
    texture_names.push_back(interned);
    return (int)texture_names.size();
}
const char* texture_name_of(int texture) {
    return texture >= 1 && texture <= (int)texture_names.size() ? texture_names[texture - 1]
                                                                : nullptr;
}
Model* name_model(const char* name) { return name ? (Model*)intern_string(name) : nullptr; }
const char* model_name_of(const Model* model) { return (const char*)model; }

void install_name_services() {
    texture_names.clear();
    static ArtServices names;
    names.load_texture = name_texture;
    names.texture_name = texture_name_of;
    names.load_model = name_model;
    names.model_name = model_name_of;
    set_art_services(&names);
}

// ---- Course helpers ----------------------------------------------------------

struct Spot {
    double x, z;
};

// The point at distance s along the path, `side` feet to its left (the
// left normal is (-tz, tx)).
Spot beside(const CoursePath& p, double s, double side) {
    Point c = path_point(p, s), t = path_tangent(p, s);
    return {c.x - t.z * side, c.z + t.x * side};
}

// Heading of a statue whose long side (model x) runs along the tangent.
float along_angle(Point t) { return (float)det_atan2(-t.z, t.x); }

// Signed curvature of the loop at s (> 0 turns toward the left normal).
float curvature_at(const CoursePath& p, double s) {
    double u = fmod(s / STEP, (double)p.count());
    if (u < 0) u += p.count();
    return p.curvature[(int)u % p.count()];
}

double loop_wrap(const Course& c, double s) {
    double l = c.loop.length;
    s = fmod(s, l);
    return s < 0 ? s + l : s;
}

bool clear_of_course(const Course& c, Spot p, double margin) {
    int material;
    return course_distance(c, p.x, p.z, &material) >= margin;
}

// Small deterministic generator for the scattering of trees and people.
struct Scatter {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

// ---- The terrain's light ---------------------------------------------------------

const SceneLighting SAMPLE_LIGHT = {
    {-0.6f, 0.42f, 0.5f},     // sun vector (normalised below): a late afternoon sun
    {1.0f, 0.95f, 0.86f},     // sun colour
    {0.40f, 0.43f, 0.50f},    // ambient
    {0.22f, 0.23f, 0.26f},    // global ambient
    0.5f, 6000.0f, 1,
};

void light_terrain(Terrain* t) {
    SceneLighting light = SAMPLE_LIGHT;
    float* v = light.sun_vector;
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++) v[k] /= l;
    compute_terrain_shadows(t, light.sun_vector);
    shade_terrain_rect(t, &light, 0, 0, t->grid_size - 1, t->grid_size - 1);
}

// ---- Files without a writer -----------------------------------------------------

std::string shadows_pgm(const Terrain* t) {
    int s = t->grid_size;
    std::string bytes = "P5\n" + std::to_string(s) + " " + std::to_string(s) + "\n255\n";
    size_t head = bytes.size();
    bytes.resize(head + (size_t)s * s);
    for (size_t k = 0; k < (size_t)s * s; k++) bytes[head + k] = (char)(255 - t->shadows[k]);
    return bytes;
}

struct Material {
    const char* texture;
    const char* roost;
    float friction[2][2];       // (value, sliding speed) pairs
    float roll[2][3];           // (a, b, speed)
    const char* roost_words;
    float erode[8];
};

// Grass, dirt, hard-pack, mud, sand, in tile-type order.
const Material MATERIAL_TABLE[MATERIALS] = {
    {"grass.png", "roost-grass.png", {{0.85f, 4}, {0.65f, 40}}, {{6, 20, 5}, {7, 22, 60}},
     "count=4 dig=0.3 slip_threshold=6 size=0.2 grow=2 drag=0.8 randomize=20",
     {0.4f, 50, 150, 1, 3, 0.2f, 10, 15}},
    {"dirt.png", "roost-dirt.png", {{1.05f, 4}, {0.88f, 40}}, {{5, 15, 5}, {5, 16, 60}},
     "count=12 dig=1 slip_threshold=4 size=0.25 grow=4 drag=0.5 randomize=15",
     {1, 50, 150, 2, 4, 0.25f, 10, 15}},
    {"hardpack.png", "roost-hardpack.png", {{1.12f, 4}, {0.95f, 40}}, {{3, 9, 5}, {3, 10, 60}},
     "count=5 dig=0.4 slip_threshold=5 size=0.18 grow=3 drag=0.6 randomize=12",
     {0.3f, 50, 150, 1, 3, 0.25f, 10, 15}},
    {"mud.png", "roost-mud.png", {{0.62f, 4}, {0.5f, 40}}, {{14, 45, 5}, {16, 50, 60}},
     "splash=1 count=16 dig=1.5 slip_threshold=2 size=0.35 grow=2 drag=0.3 vscale=0.7 "
     "randomize=25 fade_a=-128",
     {2, 40, 120, 3, 5, 0.3f, 8, 12}},
    {"sand.png", "roost-sand.png", {{0.78f, 4}, {0.68f, 40}}, {{11, 38, 5}, {12, 42, 60}},
     "count=20 dig=1.2 slip_threshold=3 size=0.22 grow=5 drag=0.7 randomize=20 fade_a=-384",
     {1.5f, 50, 150, 2.5f, 5, 0.35f, 10, 15}},
};

}  // namespace

float material_grip(int material) {
    return material >= 0 && material < MATERIALS ? MATERIAL_TABLE[material].friction[0][0] : 1.0f;
}

namespace {

// The plain materials, then the transition tile types, each with its
// material's values.
std::string tileinfo_text() {
    std::vector<std::pair<const Material*, std::string>> types;
    for (const Material& m : MATERIAL_TABLE) types.push_back({&m, m.texture});
    for (const TransitionType& tt : transition_types()) types.push_back({&MATERIAL_TABLE[tt.material], tt.texture});
    std::string text;
    char line[512];
    for (const auto& [material, texture] : types) {
        const Material& m = *material;
        text += "texture " + data_name(texture.c_str()) + "\n";
        for (auto& f : m.friction) {
            snprintf(line, sizeof line, "friction %g %g\n", f[0], f[1]);
            text += line;
        }
        for (auto& r : m.roll) {
            snprintf(line, sizeof line, "roll_resist %g %g %g\n", r[0], r[1], r[2]);
            text += line;
        }
        text += "roost texture=" + data_name(m.roost) + " " + m.roost_words + "\n";
        static const char* const KEYS[8] = {"erode_depth",     "erode_lower",     "erode_upper",
                                            "erode_displacement", "erode_radius", "erode_max_slope",
                                            "erode_off_speed", "erode_on_speed"};
        for (int k = 0; k < 8; k++) {
            snprintf(line, sizeof line, "%s %g\n", KEYS[k], m.erode[k]);
            text += line;
        }
        text += "addtile\n";
    }
    return text;
}

std::string lighting_text() {
    const SceneLighting& l = SAMPLE_LIGHT;
    char text[2048];
    snprintf(text, sizeof text,
             "sun_vector [ %g %g %g ]\n"
             "sun_color [ %g %g %g ]\n"
             "ambient [ %g %g %g ]\n"
             "global_ambient [ %g %g %g ]\n"
             "sky_n %s\nsky_e %s\nsky_s %s\nsky_w %s\nsky_u %s\nsky_env %s\n"
             "fog [ 0.74 0.8 0.88 ] 0.00045\n"
             "near_plane %g\n"
             "far_plane %g\n"
             "dynamic_lighting %d\n",
             l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], l.sun_color[0], l.sun_color[1],
             l.sun_color[2], l.ambient[0], l.ambient[1], l.ambient[2], l.global_ambient[0],
             l.global_ambient[1], l.global_ambient[2], data_name("sky-n.png").c_str(),
             data_name("sky-e.png").c_str(), data_name("sky-s.png").c_str(),
             data_name("sky-w.png").c_str(), data_name("sky-u.png").c_str(),
             data_name("sky-env.png").c_str(), l.near_plane, l.far_plane, l.dynamic_lighting);
    return text + sun_flare_lines(l.sun_vector);
}

// Trackside cameras every eighth of the lap, on the side with more room;
// each timing gate hands over to the camera nearest to it.
std::string cameras_text(const Course& c) {
    const int COUNT = 8;
    std::vector<Spot> cams;
    for (int k = 0; k < COUNT; k++) {
        double s = loop_wrap(c, c.finish_s + c.loop.length * (k + 0.5) / COUNT);
        Spot left = beside(c.loop, s, 55), right = beside(c.loop, s, -55);
        int m;
        double dl = course_distance(c, left.x, left.z, &m);
        double dr = course_distance(c, right.x, right.z, &m);
        cams.push_back(dl >= dr ? left : right);
    }
    std::vector<std::vector<int>> gates(COUNT);
    for (size_t g = 0; g < c.gate_s.size(); g++) {
        // The camera ahead of the gate along the lap.
        double u = loop_wrap(c, c.gate_s[g] - c.finish_s) / c.loop.length;
        int k = std::min(COUNT - 1, (int)floor(u * COUNT));
        gates[k].push_back((int)g);
    }
    std::string text;
    char line[128];
    for (int k = 0; k < COUNT; k++) {
        if (!gates[k].empty()) {
            text += "gate";
            for (int g : gates[k]) text += " " + std::to_string(g);
            text += "\n";
        }
        text += "fov 55\n";
        snprintf(line, sizeof line, "addcamera %.1f 14 %.1f\n", cams[k].x, cams[k].z);
        text += line;
    }
    return text;
}

// The start flagger beside the gates, the lap flagger at the finish line,
// and a marshal beside every jump and the whoops.
std::string flaggers_text(const Course& c) {
    std::string text;
    char line[512];
    const CoursePath& S = c.start;
    double half = path_width(S, c.start_gate_s) / 2;
    Spot a = beside(S, c.start_gate_s + 20, half + 4);
    Spot b = beside(S, c.start_gate_s + 20, half + 20);
    snprintf(line, sizeof line, "[ %.1f 0 %.1f ] [ %.1f 0 %.1f ] 5.8 0.45 3 %s %s %s %s %s\n", a.x,
             a.z, b.x, b.z, data_name("starter-wait.png").c_str(),
             data_name("starter-30.png").c_str(), data_name("starter-side.png").c_str(),
             data_name("starter-drop.png").c_str(), data_name("starter-off.png").c_str());
    text += line;
    Spot lap = beside(c.loop, c.finish_s, -(13 + 5));
    snprintf(line, sizeof line, "[ %.1f 0 %.1f ] 7 0.5 %s %s %s %s\n", lap.x, lap.z,
             data_name("lap-green.png").c_str(), data_name("lap-halfway.png").c_str(),
             data_name("lap-white.png").c_str(), data_name("lap-chequered.png").c_str());
    text += line;
    for (const Feature& f : c.features) {
        // The gates around the feature: the last before it and the first two after.
        int n = (int)c.gate_s.size();
        int after = 0;
        double best = 1e30;
        for (int g = 0; g < n; g++) {
            double d = loop_wrap(c, c.gate_s[g] - f.s1);
            if (d < best) best = d, after = g;
        }
        int before = (after + n - 1) % n, next = (after + 1) % n;
        double mid = (f.s0 + f.s1) / 2;
        double side = curvature_at(c.loop, mid) > 0 ? -1 : 1;
        Spot m = beside(c.loop, mid, side * (13 + SHOULDER + 4));
        if (!clear_of_course(c, m, 8)) m = beside(c.loop, mid, -side * (13 + SHOULDER + 4));
        snprintf(line, sizeof line, "[ %.1f 0 %.1f ] 5.8 0.45 %d %d %d -1 %s %s\n", m.x, m.z,
                 before, after, next, data_name("marshal.png").c_str(),
                 data_name("marshal-alert.seq").c_str());
        text += line;
    }
    return text;
}

// ---- Objects through the track's own lists and writers ---------------------------

void place_objects(const Course& c) {
    const CoursePath& L = c.loop;
    const CoursePath& S = c.start;
    // Starting gates: a row across the start straight, facing along it.
    Point t = path_tangent(S, c.start_gate_s);
    const int GATES = 20;
    const double SPACING = 3.25;
    std::string model = data_name("startgate.zm"), texture = data_name("startgate.png"),
                shape = data_name("startgate.shp");
    float angle = (float)det_atan2(-t.x, -t.z);
    for (int g = 0; g < GATES; g++) {
        double side = (g - (GATES - 1) / 2.0) * SPACING;
        Spot p = beside(S, c.start_gate_s, side);
        start_gates.position[g][0] = (float)p.x;
        start_gates.position[g][1] = 0.0f;
        start_gates.position[g][2] = (float)p.z;
        start_gates.angle[g] = angle;
        start_gates.statue[g] = add_statue((float)(p.x - 3 * det_sin(angle)), 0.0f,
                                           (float)(p.z - 3 * det_cos(angle)), angle, model.c_str(),
                                           texture.c_str(), shape.c_str());
    }
    start_gate_count = GATES;

    // Timing gates in course order, the finish line last; the first lap
    // starts with the first gate after the start straight joins.
    int n = (int)c.gate_s.size();
    checkpoint_count = n;
    track_checkpoints = (TimingGate*)alloc_or_die(n * sizeof(TimingGate));
    for (int g = 0; g < n; g++) {
        Point p = path_point(L, c.gate_s[g]), d = path_tangent(L, c.gate_s[g]);
        TimingGate& gate = track_checkpoints[g];
        memset(&gate, 0, sizeof gate);
        gate.x = (float)p.x;
        gate.z = (float)p.z;
        gate.y = track_ground_height(gate.x, gate.z);
        gate.nx = (float)d.x;
        gate.nz = (float)d.z;
        gate.radius = path_width(L, c.gate_s[g]) / 2 + 6;
    }
    double merge_u = loop_wrap(c, c.merge_s - c.finish_s);
    std::vector<int> first;
    for (int g = 0; g < n; g++) {
        double u = loop_wrap(c, c.gate_s[g] - c.finish_s);
        if (u < 1) u += c.loop.length;   // the finish line ends the lap
        if (u > merge_u + 15) first.push_back(g);
    }
    first_lap_length = (int)first.size();
    normal_lap_length = n;
    lap_sequence = (int*)alloc_or_die((first.size() + n) * sizeof(int));
    for (size_t k = 0; k < first.size(); k++) lap_sequence[k] = first[k];
    for (int g = 0; g < n; g++) lap_sequence[first.size() + g] = g;
    first_lap_segments = first_lap_length;
    normal_lap_segments = normal_lap_length;

    first_file_statue = track_statues.count;
    first_file_billboard = track_billboards.count;

    std::string bale = data_name("haybale.zm"), bale_tex = data_name("haybale.png"),
                bale_shape = data_name("haybale.shp");
    std::string block = data_name("tuffblock.zm"), block_tex = data_name("tuffblock.png"),
                block_shape = data_name("tuffblock.shp");
    auto add_bale = [&](Spot p, float a) {
        add_statue((float)p.x, 0.0f, (float)p.z, a, bale.c_str(), bale_tex.c_str(),
                   bale_shape.c_str());
    };
    auto add_block = [&](Spot p, float a) {
        add_statue((float)p.x, 0.0f, (float)p.z, a, block.c_str(), block_tex.c_str(),
                   block_shape.c_str());
    };
    // A row of bales behind the starting gates, behind the fullest grid's
    // fourth row too (its frames 30.6 ft back).
    double half = path_width(S, c.start_gate_s) / 2;
    for (double side = -half + 2; side <= half - 2; side += 4.2)
        add_bale(beside(S, c.start_gate_s - 40, side), along_angle({-t.z, t.x}));
    // Tuff blocks along the outside of the start straight's funnel.
    for (double s = c.start_gate_s + 40; s < c.start_gate_s + 400; s += 40) {
        double w = path_width(S, s) / 2;
        Spot p = beside(S, s, w + SHOULDER + 3);
        if (clear_of_course(c, p, SHOULDER)) add_block(p, along_angle(path_tangent(S, s)));
    }
    // Marker stakes along the inside of every tight turn, where riders cut
    // in.  Stakes bend under a bike (no shape): a row of bales there stood
    // between a rider pushed off inside and his way back to the line, and
    // robots came to rest against it until they were dragged over.
    std::string post = data_name("markerpost.zm"), post_tex = data_name("markerpost.png");
    auto add_post = [&](Spot p, float a) {
        add_statue((float)p.x, 0.0f, (float)p.z, a, post.c_str(), post_tex.c_str(), nullptr);
    };
    for (double s = 0; s < L.length; s += 7) {
        float k = curvature_at(L, s);
        if (fabs(k) < 1.0 / 90) continue;
        double side = k > 0 ? 1 : -1;   // the inside is toward the centre of the turn
        Spot p = beside(L, s, side * (path_width(L, s) / 2 + 6));
        if (clear_of_course(c, p, 5)) add_post(p, along_angle(path_tangent(L, s)));
    }
    // Tuff blocks beyond the berms at the ends of the long straights.
    for (double s = 0; s < L.length; s += 24) {
        float k = curvature_at(L, s);
        if (fabs(k) < 1.0 / 160) continue;
        double side = k > 0 ? -1 : 1;   // outside
        Spot p = beside(L, s, side * (path_width(L, s) / 2 + SHOULDER + 5));
        if (clear_of_course(c, p, SHOULDER + 2)) add_block(p, along_angle(path_tangent(L, s)));
    }
    // Last of the statues, a row of like marker posts along the outside of
    // the start straight, well clear of the riders and without a shape.
    for (double s = c.start_gate_s - 10; s <= c.start_gate_s + 190; s += 12.5) {
        Spot p = beside(S, s, -(half + SHOULDER + 6));
        add_post(p, along_angle(path_tangent(S, s)));
    }

    // Billboards: flags on the outside of the turns, spectators along the
    // start straight and at the jumps, trees over the field.
    std::string red = data_name("flag-red.png"), blue = data_name("flag-blue.png");
    int flags = 0;
    for (double s = 0; s < L.length; s += 60) {
        float k = curvature_at(L, s);
        if (fabs(k) < 1.0 / 140) continue;
        double side = k > 0 ? -1 : 1;
        Spot p = beside(L, s, side * (path_width(L, s) / 2 + SHOULDER + 2));
        if (!clear_of_course(c, p, SHOULDER)) continue;
        add_billboard((float)p.x, 0.0f, (float)p.z, 8.0f, 0.5f,
                      (flags++ % 2 ? blue : red).c_str());
    }
    Scatter rng = {12345};
    auto add_people = [&](const CoursePath& p, double s0, double s1, double side_sign) {
        for (double s = s0; s < s1; s += 3.5 + 3 * rng.next()) {
            double side = side_sign * (path_width(p, s) / 2 + SHOULDER + 6 + 6 * rng.next());
            Spot at = beside(p, s, side);
            if (!clear_of_course(c, at, SHOULDER + 4)) continue;
            int look = (int)(rng.next() * 4);
            std::string name = data_name(("spectator" + std::to_string(look + 1) + ".png").c_str());
            float height = (float)(5.4 + 0.6 * rng.next());
            add_billboard((float)at.x, 0.0f, (float)at.z, height, 0.5f, name.c_str());
        }
    };
    add_people(S, c.start_gate_s - 20, c.start_gate_s + 250, 1);
    for (const Feature& f : c.features) add_people(L, f.s0 - 10, f.s1 + 10, -1);
    add_people(L, c.finish_s - 80, c.finish_s + 40, 1);
    std::string trees[2] = {data_name("tree1.png"), data_name("tree2.png")};
    Scatter forest = {777};
    for (int k = 0; k < 420; k++) {
        double x = 40 + forest.next() * 1968, z = 40 + forest.next() * 1968;
        // Denser towards the edges of the field, a few in the infield.
        double edge = std::min(std::min(x, 2048 - x), std::min(z, 2048 - z));
        if (edge > 360 && forest.next() > 0.25) continue;
        if (!clear_of_course(c, {x, z}, 45)) continue;
        float height = (float)(22 + 16 * forest.next());
        add_billboard((float)x, 0.0f, (float)z, height, 0.55f,
                      trees[(int)(forest.next() * 2) % 2].c_str());
    }
}

// ---- Scratch folder ----------------------------------------------------------------

void remove_tree(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) {
        unlink(path.c_str());
        return;
    }
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        remove_tree(path + "/" + e->d_name);
    }
    closedir(d);
    rmdir(path.c_str());
}

bool read_file(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, got);
    fclose(f);
    return true;
}

// The editor's gradients of the track: one over each jump (table tops,
// doubles, the step-up, the rollers), a straight line from the centre line
// before the take-off to after the landing, its profile the terrain's own
// heights there, thinned by the editor's Set From Terrain.  Written by the
// editor's own writer.
const double GRADIENT_LEAD = 12;        // feet before the take-off and after the landing

bool save_jump_gradients(const Course& course, Terrain* t) {
    editor_init(nullptr, t);
    for (const Feature& f : course.features) {
        if (f.kind == FEATURE_WHOOPS) continue;
        new_gradient();
        Gradient* g = selected_gradient_record();
        if (!g) {
            editor_free();
            return false;
        }
        Point from = path_point(course.loop, f.s0 - GRADIENT_LEAD), to = path_point(course.loop, f.s1 + GRADIENT_LEAD);
        g->x0 = (float)from.x, g->z0 = (float)from.z, g->x1 = (float)to.x, g->z1 = (float)to.z;
        set_gradient_from_terrain();
    }
    editor_state.selected_gradient = -1;
    bool ok = save_edinfo() == 1;
    editor_free();
    t->dirty = 0;
    return ok;
}

// Sets an environment variable for the scope, putting it back after.
struct EnvSetting {
    std::string name;
    bool had;
    std::string old;
    EnvSetting(const char* n, const std::string& value) : name(n) {
        const char* v = getenv(n);
        had = v != nullptr;
        if (had) old = v;
        setenv(n, value.c_str(), 1);
    }
    ~EnvSetting() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

bool write_track(const std::string& data_dir) {
    Course course;
    build_course(&course);
    Terrain* t = &terrain_store;
    current_terrain = t;
    if (!build_terrain(t, course)) {
        fprintf(stderr, "datagen: can't make the sample terrain\n");
        return false;
    }
    paint_transition_tiles(t);
    light_terrain(t);
    std::vector<File> art;
    bool ok = make_art(&art, t, course);

    // The writers write "@" names into the user's folder: make that a
    // scratch folder beside the data folder while they run.
    char absolute[PATH_MAX];
    if (!realpath(data_dir.c_str(), absolute)) {
        fprintf(stderr, "datagen: can't find %s\n", data_dir.c_str());
        return false;
    }
    std::string scratch = std::string(absolute) + "-sample-scratch";
    remove_tree(scratch);
    // The statues load their collision shapes by name: the track's shape
    // files go into the scratch game folder first.
    for (const File& f : art)
        if (f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".shp") == 0)
            ok &= write_data_file(scratch + "/game/", std::string(FOLDER) + "/" + f.name, f.bytes.data(),
                                  f.bytes.size());
    std::vector<File> files;
    {
        EnvSetting xdg("XDG_DATA_HOME", scratch);
        EnvSetting dv_home("DV_HOME", scratch + "/game");
        reset_file_system_for_tests();
        install_name_services();
        clear_timing_gates();
        clear_track_objects();
        track_folder = FOLDER;

        place_objects(course);
        ok &= save_terrain(t) == 1;
        ok &= save_billboards() == 1;
        ok &= save_statues() == 1;
        ok &= save_timing_gates() == 1;
        ok &= save_jump_gradients(course, t);
        {
            // The bike that measures the frame's height reads its shapes
            // from the data folder written so far.
            EnvSetting data("DV_HOME", absolute);
            reset_file_system_for_tests();
            double frame_height = measure_frame_height(t);
            ok &= make_racing_lines(course, t, frame_height);
        }
        reset_file_system_for_tests();
        static const char* const WRITTEN[] = {"terrain.hf",   "terrain.png",   "shading.ppm",  "shadingx2.ppm",
                                              "tilemap",      "billboards",    "statues",      "timing_gates",
                                              "edinfo",       "lines_novice",  "lines_amateur", "lines_expert"};
        std::string folder = scratch + "/Dirtvale/" + FOLDER + "/";
        for (const char* name : WRITTEN) {
            File f = {name, ""};
            if (!read_file(folder + name, &f.bytes)) {
                fprintf(stderr, "datagen: the sample track's %s was not written\n", name);
                ok = false;
            }
            files.push_back(f);
        }

        track_folder = nullptr;
        clear_track_objects();
        clear_timing_gates();
        set_art_services(nullptr);
    }
    reset_file_system_for_tests();
    remove_tree(scratch);

    files.push_back({"shadows.pgm", shadows_pgm(t)});
    files.push_back({"tileinfo", tileinfo_text()});
    files.push_back({"lighting", lighting_text()});
    files.push_back({"cameras", cameras_text(course)});
    files.push_back({"flaggers", flaggers_text(course)});
    files.push_back({"decals", decals_text(course, t)});
    ok &= make_decal_art(&files);
    ok &= make_transition_art(&files);
    ok &= make_flare_art(&files);
    files.push_back({"desc", "Sample Motocross\n"});
    files.insert(files.end(), art.begin(), art.end());
    for (const File& f : files)
        ok &= write_data_file(data_dir, std::string(FOLDER) + "/" + f.name, f.bytes.data(),
                              f.bytes.size());
    free_terrain(t);
    return ok;
}

}  // namespace
}  // namespace sample

DATAGEN_STEP("sample track", 300, sample::write_track);
