// The mesh toolkit of the generator: the shapes every text model is built
// from, and the ".zm" writer.
//
// Shapes are added to a part in the coordinates of the model's build frame
// (y up, front toward -z, the rider's right toward +x); the model's origin
// is subtracted when it is written.  Normals are smooth within a surface
// and hard at its creases; every triangle is wound counter-clockwise seen
// from the side its vertex normals face, so closed shapes face outward.
// Texture coordinates go into a rectangle of the skin atlas, given as
// fractions of the image from its top-left corner.
//
// A detail scale (1 for the base model) shrinks every segment count, so a
// coarser level of detail is the same shapes with fewer segments.
//
// The writer prints every number with fixed decimals, so the same model
// always gives the same text.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace mesh {

struct Vec {
    double x, y, z;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec a);
Vec normalised(Vec a);           // (1, 0, 0) for a zero vector
Vec lerp(Vec a, Vec b, double t);
Vec at(const float p[3]);        // a definition's point

// A rectangle of the atlas: x0, y0 at its top-left, x1, y1 at its
// bottom-right, as fractions of the image.
struct Rect {
    double x0, y0, x1, y1;
};

enum { MAX_WEIGHTS = 9 };        // bones of the rider skeleton

struct Vertex {
    Vec p, n;
    double u, v;                 // atlas fractions from the top-left
    float weights[MAX_WEIGHTS];
};

// Materials of the game's parts.
struct Material {
    double shininess, alpha, specular;
};
extern const Material PAINT;     // painted plastic from the skin
extern const Material METAL;
extern const Material RUBBER;
extern const Material CHROME;    // the reflective copy of a shiny surface
extern const Material POLISHED;  // a weaker reflection, for polished alloy

struct Part {
    Material material;
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> triangles;
};

struct Model {
    Model() { parts.reserve(8); }    // parts are taken by reference while building
    Vec origin{0, 0, 0};         // subtracted from every position on writing
    int bones = 0;               // 0: ZM1
    std::vector<Part> parts;
    Part& part(const Material& m);   // the part of that material, made on first use
};

// A rectangle shrunk by a margin (fraction of the image) on every side, so
// that filtering never reaches the neighbouring rectangle.
Rect inset(const Rect& r, double margin = 4.0 / 512);

// Segment counts of one level of detail.
struct Detail {
    double scale;                // 1 for the base model
    int segments(int base, int least = 3) const;
    // Small details (fins, levers, spokes, reflective copies) are left out
    // of the coarsest level, seen from 128 ft and more.
    bool details() const { return scale >= 0.2; }
};

// ---- Shapes ------------------------------------------------------------------

// A tube through the points, with a radius at each point, `sides` around,
// flattened across by aspect (its width / its height, the width measured
// along `side`, a direction roughly square to the tube).  Closed by flat
// caps unless open.
void tube(Part& part, const std::vector<Vec>& points, const std::vector<double>& radii, int sides, const Rect& rect,
          Vec side = {1, 0, 0}, double aspect = 1.0, bool open = false);
// The same, one radius along it.
void rod(Part& part, Vec a, Vec b, double radius, int sides, const Rect& rect);

// A profile of (distance from the axis, height along it) points turned
// about the axis through `centre` along `axis`, `segments` around.  The
// profile runs counter-clockwise in the (distance, height) plane, so that
// its normals face away from the solid; a point marked as a crease gets a
// hard edge.  A profile that starts and ends on the axis, or a closed loop,
// makes a closed solid.
struct ProfilePoint {
    double r, h;
    bool crease = false;
};
void lathe(Part& part, const std::vector<ProfilePoint>& profile, Vec centre, Vec axis, int segments, const Rect& rect);

// A superellipsoid of the three half sizes about centre (axes x, y, z):
// roundness 1 is an ellipsoid, toward 0 a box with rounded edges.
void blob(Part& part, Vec centre, Vec half, double roundness, int rings, int segments, const Rect& rect);
// A blob with its own axes (unit, square to each other).
void blob_axes(Part& part, Vec centre, Vec ax, Vec ay, Vec az, Vec half, double roundness, int rings,
               int segments, const Rect& rect);

// A box of the half sizes along its own axes, with hard edges.
void box_axes(Part& part, Vec centre, Vec ax, Vec ay, Vec az, Vec half, const Rect& rect);

// A flat outline (counter-clockwise in the plane's u, v axes, star-shaped
// about its centroid) made into a slab of the thickness along u x v.
void extrude(Part& part, const std::vector<std::array<double, 2>>& outline, Vec origin, Vec u, Vec v,
             double thickness, const Rect& rect);

// A single quad a, b, c, d (counter-clockwise seen from its front), with the
// rectangle's corners in that order starting at the top-left.
void quad(Part& part, Vec a, Vec b, Vec c, Vec d, const Rect& rect);

// Points along an arc in the plane of the unit vectors e1, e2 about centre.
std::vector<Vec> arc(Vec centre, Vec e1, Vec e2, double radius, double from, double to, int steps);

// ---- Writing --------------------------------------------------------------

// The ".zm" text of the model: "ZM1", or "ZM2 <bones> skeleton" with a
// weight per bone on every vertex.  Reflective parts are written after all
// the others, since the lit pass stops at the first of them.
std::string write_zm(const Model& model);

// gzip data of the bytes (the archive stores models compressed).
std::string gzip_bytes(const std::string& bytes);

// Deterministic maths (the generator's own sine and cosine).
double sin_of(double x);
double cos_of(double x);
const double PI = 3.14159265358979323846;

}  // namespace mesh
