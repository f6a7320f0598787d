// The generated sample track "sample": its course (a closed loop and the
// start straight that feeds into it, as centre lines sampled every foot),
// the terrain built from it, and the art (textures, models, shapes) its
// files name.  Shared by the sample_*.cpp files of the generator.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct Terrain;

namespace sample {

const char FOLDER[] = "sample";

// Tile types, in the order of the tileinfo file.
enum { GRASS, DIRT, HARDPACK, MUD, SAND, MATERIALS };

struct Point {
    double x, z;
};

// A centre line sampled every STEP feet: position, unit tangent, width,
// the height the course adds along its centre line (jumps, whoops), its
// signed banking (slope across the track: > 0 raises the outside of the
// turn, a berm; < 0 the inside, off-camber) and its surface material.
struct CoursePath {
    bool closed = false;
    double length = 0;
    std::vector<Point> pos, tangent;
    std::vector<float> width, profile, bank, curvature;
    std::vector<uint8_t> material;
    std::vector<double> control_s;      // distance along the path of each control point
    int count() const { return (int)pos.size(); }
};

// Features along the loop, for the objects placed beside them and for the
// riders who ride them.
struct Feature {
    int kind;           // FEATURE_*
    double s0, s1;      // distance along the loop
    double lip;         // the take-off lip, from s0 (0 for bumps)
    double land0, land1;    // where a jump is meant to land, from s0
};
enum { FEATURE_TABLE, FEATURE_DOUBLE, FEATURE_WHOOPS, FEATURE_ROLLERS, FEATURE_STEP_UP };

struct Course {
    CoursePath loop, start;
    double merge_s = 0;         // where the start straight joins the loop
    double start_gate_s = 0;    // the row of starting gates, along the start straight
    double finish_s = 0;        // the finish line, along the loop
    std::vector<Feature> features;
    std::vector<double> gate_s; // timing gates in course order (the last is the finish)
};

// Sine, cosine and arc tangent from plain arithmetic, so that every machine
// makes the same track bytes (the track digest is compared between
// players), whichever variant of the maths library it runs.
double det_sin(double x);
// The data name of a file of the sample track ("@sample/<file>").
std::string data_name(const char* file);
double det_cos(double x);
double det_atan2(double y, double x);

// The direction a pixel (x, y) of a size x size polar environment map looks
// along, handed to f(azimuth 0 .. 2 pi, elevation -pi/2 .. pi/2): straight
// up at the centre, the horizon at radius 0.25 of the image, straight down
// at 0.5 (the corners beyond it look straight down too).
template <class F>
void polar_direction(int x, int y, int size, F f) {
    const double pi = 3.14159265358979323846;
    double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
    double radius = u * u + v * v;
    radius = radius > 0 ? __builtin_sqrt(radius) : 0;
    double elevation = pi / 2 - 2 * pi * (radius < 0.5 ? radius : 0.5);
    double azimuth = det_atan2(v, u);
    if (azimuth < 0) azimuth += 2 * pi;
    f(azimuth, elevation);
}

const double STEP = 1.0;            // feet between centre line samples
const double SHOULDER = 18.0;       // feet over which the course blends into the field
const int LEVEL = 9;                // terrain.hf level: 1025 x 1025 samples
const float CELL = 2.0f;            // feet between samples: a 2048 ft field

void build_course(Course* course);
// Position, tangent and the other values of a path at distance s (wrapped
// on the loop, clamped on the start straight).
Point path_point(const CoursePath& path, double s);
Point path_tangent(const CoursePath& path, double s);
float path_width(const CoursePath& path, double s);
// The ground of the field without the course.
double field_height(double x, double z);

// Builds the terrain in memory: heights, tile map, five tile types.  The
// shading and shadows are left for the relighting.
bool build_terrain(Terrain* terrain, const Course& course);
// The nearest point of the course to (x, z): distance to its centre line
// and the material there; a large distance when far from the course.
double course_distance(const Course& course, double x, double z, int* material);

// Art: encoded files, each a name relative to the track folder and bytes.
struct File {
    std::string name;
    std::string bytes;
};
bool make_art(std::vector<File>* files, const Terrain* terrain, const Course& course);
// The lens-flare elements: a soft glow, a thin halo ring, a hexagonal
// aperture ghost and a horizontal streak, white with smooth alpha.
bool make_flare_art(std::vector<File>* files);
// The lighting lines of a sun flare along the sun vector.
std::string sun_flare_lines(const float sun[3]);

// The friction coefficient of a tile type's surface (dry, slow sliding).
float material_grip(int material);

// The height a settled default bike's frame rides above the ground (the
// bike shapes must be readable), measured at the first starting gate; and
// the shipped racing lines, written by the race code's lines writer into
// the user folder's track folder (needs the starting and timing gates).
double measure_frame_height(const Terrain* terrain);
bool make_racing_lines(const Course& course, const Terrain* terrain, double frame_height);

// A PNG file of 8-bit pixels (3 or 4 channels) added to files; false, with
// the reason on stderr, when it can't be encoded.
bool encode_pixels(std::vector<File>* files, const std::string& name, const uint8_t* pixels, int width,
                   int height, int channels);

// Ground tiles: GROUND_TILE_SIZE pixels a side, so that the nearest ground
// textures (a tile cell over 256 pixels) are not magnified.  The RGB pixels
// of a material's plain tile (variant 0) or of an alternative artwork
// (1, 2, ...), and the plain tile's file name.
const int GROUND_TILE_SIZE = 256;
std::vector<uint8_t> ground_tile_rgb(int material, int variant = 0);
const char* ground_tile_name(int material);

// Noise that is the same on every machine: an integer hash, its value
// 0..1, and layers of smooth value noise tiling over size pixels.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed);
double noise01(int x, int y, uint32_t seed);
double fractal(int x, int y, int size, uint32_t seed);

// The ground's transition tiles, painted at the borders of materials
// (sample_ground.cpp).  Each tile type after the plain materials keeps the
// material of its cell (its tileinfo values are that material's, so riding
// is unchanged) and shows the other material in some of its corners.
struct TransitionType {
    std::string texture;    // file name in the track folder
    int material;           // the plain material it behaves as
};
// The tile types that follow the plain ones, in tileinfo order.
const std::vector<TransitionType>& transition_types();
// Replaces plain tile cells at material borders (and some plain cells with
// their alternative artwork) by transition tile types.
void paint_transition_tiles(Terrain* terrain);
// The plain material a tile type behaves and looks like.
int material_of_tile(int type);
// The transition tiles' images and the ".info" files that mark every
// ground tile for compression.
bool make_transition_art(std::vector<File>* files);

// Decals (sample_decals.cpp): the decals file, and the images it names
// with their normal and specular companions.
std::string decals_text(const Course& course, const Terrain* terrain);
bool make_decal_art(std::vector<File>* files);

// The starting gate's arm: its text model and its collision shape, the
// sample's own and the default one of the base archive.
std::string starting_gate_model();
std::string starting_gate_shape();

}  // namespace sample
