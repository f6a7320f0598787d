/*
 * Builds textured triangle meshes from simple shapes and writes them out as gzipped text. Each
 * shape function appends vertices to a Part through add_vertex, then joins them by index through
 * add_triangle, which settles the winding from the vertex normals. So normals must be right before
 * triangles are added, while the corner order hardly matters. Shapes can share a Part, because
 * their indices start from its vertex count at the time. write_zm then turns the whole Model into
 * text, and gzip_bytes packs it.
 */
#include "mesh_toolkit.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "sample_track.h"   // det_sin, det_cos

namespace mesh {

const Material PAINT = {24, 1, 0.45};
const Material METAL = {64, 1, 0.8};
const Material RUBBER = {4, 1, 0.08};
// A shininess of exactly -1 also makes write_zm put the part after all others.
const Material CHROME = {-1, 0.55, 1};
const Material POLISHED = {-1, 0.3, 1};

double sin_of(double x) { return sample::det_sin(x); }
double cos_of(double x) { return sample::det_cos(x); }

double length(Vec a) { return sqrt(dot(a, a)); }
Vec normalised(Vec a) {
    double l = length(a);
    // A zero vector becomes the x axis instead of a division by zero, so callers needn't test for
    // repeated points.
    return l > 0 ? a * (1 / l) : Vec{1, 0, 0};
}
Vec lerp(Vec a, Vec b, double t) { return a + (b - a) * t; }
Vec at(const float p[3]) { return {p[0], p[1], p[2]}; }

Part& Model::part(const Material& m) {
    // Compares the numbers exactly: a material that differs in any of the three gets a part, and
    // so a header in the written file, of its own.
    for (Part& p : parts)
        if (p.material.shininess == m.shininess && p.material.alpha == m.alpha &&
            p.material.specular == m.specular)
            return p;
    parts.push_back(Part{m, {}, {}});
    return parts.back();
}

Rect inset(const Rect& r, double margin) { return {r.x0 + margin, r.y0 + margin, r.x1 - margin, r.y1 - margin}; }

int Detail::segments(int base, int least) const {
    // A base of 24 at scale 0.15 gives 3.6, rounded to 4; with a least of 6 it stays at 6.
    int n = (int)lround(base * scale);
    return n < least ? least : n;
}

namespace {

int add_vertex(Part& part, Vec p, Vec n, double u, double v) {
    Vertex vx;
    // Bone weights start at zero; for a model with bones they have to be filled in after the shape
    // is made.
    memset(&vx, 0, sizeof vx);
    vx.p = p;
    vx.n = normalised(n);
    vx.u = u;
    vx.v = v;
    part.vertices.push_back(vx);
    return (int)part.vertices.size() - 1;
}

// Adds a triangle wound counter-clockwise seen from the side its vertex
// normals face; one without area is left out.
void add_triangle(Part& part, int a, int b, int c) {
    const Vertex &va = part.vertices[a], &vb = part.vertices[b], &vc = part.vertices[c];
    Vec g = cross(vb.p - va.p, vc.p - va.p);
    // The length of g is twice the area. This drops the triangles that collapse where a lathe
    // meets its axis or at a blob's poles.
    if (length(g) < 1e-12) return;
    if (dot(g, va.n + vb.n + vc.n) < 0) std::swap(b, c);
    part.triangles.push_back({a, b, c});
}

// The unit vector square to axis nearest to hint.
Vec square_to(Vec axis, Vec hint) {
    // Takes away the part of hint that lies along axis, which must have unit length. A hint
    // parallel to the axis leaves nothing, so a coordinate axis well away from it is used: axis
    // and hint both {0, 1, 0} give {1, 0, 0}.
    Vec s = hint - axis * dot(hint, axis);
    if (length(s) < 1e-6) {
        Vec other = fabs(axis.x) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
        s = other - axis * dot(other, axis);
    }
    return normalised(s);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// A flat disc closing a ring of vertices: a fan about the centre.
void cap(Part& part, const std::vector<Vec>& ring, Vec centre, Vec normal, const Rect& rect) {
    const double cu = (rect.x0 + rect.x1) / 2, cv = (rect.y0 + rect.y1) / 2;
    const double hu = (rect.x1 - rect.x0) / 2, hv = (rect.y1 - rect.y0) / 2;
    // The cap gets vertices of its own, even where they coincide with the side's, so that its flat
    // normal makes a hard edge. The texture is the ellipse that fits the rectangle, assuming
    // evenly spaced ring points.
    int mid = add_vertex(part, centre, normal, cu, cv);
    const int n = (int)ring.size();
    int first = -1, previous = -1;
    for (int j = 0; j < n; j++) {
        const double a = 2 * PI * j / n;
        int k = add_vertex(part, ring[j], normal, cu + hu * cos_of(a), cv + hv * sin_of(a));
        if (j == 0) first = k;
        if (previous >= 0) add_triangle(part, mid, previous, k);
        previous = k;
    }
    if (n > 2) add_triangle(part, mid, previous, first);
}

// pow gives NaN for a negative base with a fractional exponent, so the power is taken of the size
// and the sign put back.
double signed_power(double x, double e) { return x < 0 ? -pow(-x, e) : pow(x, e); }

}  // namespace

// Places a ring of vertices round each point, square to the path there, and joins neighbouring
// rings. radii needs an entry for each point; fewer than two points add nothing.
void tube(Part& part, const std::vector<Vec>& points, const std::vector<double>& radii, int sides, const Rect& rect,
          Vec side, double aspect, bool open) {
    const int n = (int)points.size();
    if (n < 2) return;
    std::vector<Vec> tangents(n);
    std::vector<double> along(n, 0.0);
    for (int i = 0; i < n; i++) {
        // Inner points take the direction between their two neighbours, which mitres the bends;
        // the ends have just one neighbour to go by.
        Vec before = points[i > 0 ? i - 1 : 0], after = points[i < n - 1 ? i + 1 : n - 1];
        tangents[i] = normalised(after - before);
        if (i > 0) along[i] = along[i - 1] + length(points[i] - points[i - 1]);
    }
    const double total = along[n - 1] > 0 ? along[n - 1] : 1;
    Vec normal = square_to(tangents[0], side);
    const int base = (int)part.vertices.size();
    std::vector<Vec> first_ring, last_ring;
    for (int i = 0; i < n; i++) {
        // The normal is carried on from the ring before and only turned square to the new tangent.
        // Choosing it afresh at each point could make it jump and twist the tube.
        normal = square_to(tangents[i], normal);
        Vec binormal = cross(tangents[i], normal);
        // The last vertex repeats the place of the first, so that the texture can run to rect.y1
        // there instead of jumping back across the last side.
        for (int j = 0; j <= sides; j++) {
            const double a = 2 * PI * j / sides;
            const double c = cos_of(a), s = sin_of(a);
            Vec offset = normal * (c * aspect) + binormal * s;
            Vec p = points[i] + offset * radii[i];
            // The normal divides by aspect where the offset multiplies, as an ellipse needs. With
            // aspect 2 at 45 degrees the offset is (1.41, 0.71) and the normal leans to (0.35,
            // 0.71).
            add_vertex(part, p, normal * (c / aspect) + binormal * s, mix(rect.x0, rect.x1, along[i] / total),
                       mix(rect.y0, rect.y1, (double)j / sides));
            // The rings for the caps leave out the repeated seam vertex, since cap closes the
            // circle itself.
            if (j < sides && i == 0) first_ring.push_back(p);
            if (j < sides && i == n - 1) last_ring.push_back(p);
        }
    }
    const int row = sides + 1;
    for (int i = 0; i + 1 < n; i++)
        for (int j = 0; j < sides; j++) {
            // a and d are neighbours on this ring, b and c the same two on the next. With 8 sides
            // a row is 9 vertices, so b is a + 9.
            int a = base + i * row + j, b = a + row, c = b + 1, d = a + 1;
            add_triangle(part, a, c, b);
            add_triangle(part, a, d, c);
        }
    if (!open) {
        cap(part, first_ring, points[0], tangents[0] * -1, rect);
        cap(part, last_ring, points[n - 1], tangents[n - 1], rect);
    }
}

void rod(Part& part, Vec a, Vec b, double radius, int sides, const Rect& rect) {
    // The first ring direction is as near to up as the rod allows; a vertical rod falls back to
    // the x axis.
    tube(part, {a, b}, {radius, radius}, sides, rect, square_to(normalised(b - a), {0, 1, 0}));
}

void lathe(Part& part, const std::vector<ProfilePoint>& profile, Vec centre, Vec axis, int segments,
           const Rect& rect) {
    // Turns a profile of radius r and height h about the axis. The order of the points decides
    // which side is outside: at constant r, rising h gives normals away from the axis, falling h
    // normals toward it. The profile needs at least one point.
    axis = normalised(axis);
    const Vec e1 = square_to(axis, {0, 1, 0}), e2 = cross(axis, e1);
    // Rows of the surface: a crease point gives two rows, one with the
    // normal of the stretch before it and one with the stretch after it.
    struct Row {
        double r, h, nr, nh, v;
        bool joined;   // triangles join it to the row before
    };
    std::vector<Row> rows;
    const int n = (int)profile.size();
    double run = 0;
    std::vector<double> along(n, 0.0);
    for (int k = 1; k < n; k++)
        along[k] = along[k - 1] + hypot(profile[k].r - profile[k - 1].r, profile[k].h - profile[k - 1].h);
    run = along[n - 1] > 0 ? along[n - 1] : 1;
    // The profile's direction turned by a quarter: (dr, dh) = (0, 1) gives (1, 0), straight out,
    // and (1, 0) gives (0, -1), back along the axis. A stretch without length counts as facing
    // out.
    auto normal_of = [](double dr, double dh, double* nr, double* nh) {
        double l = hypot(dr, dh);
        *nr = l > 0 ? dh / l : 1;
        *nh = l > 0 ? -dr / l : 0;
    };
    for (int k = 0; k < n; k++) {
        const ProfilePoint& p = profile[k];
        const ProfilePoint& before = profile[k > 0 ? k - 1 : 0];
        const ProfilePoint& after = profile[k < n - 1 ? k + 1 : n - 1];
        const double v = mix(rect.y0, rect.y1, along[k] / run);
        double nr, nh;
        // A crease at either end is ignored, because there is only one stretch to take a normal
        // from.
        if (p.crease && k > 0 && k < n - 1) {
            normal_of(p.r - before.r, p.h - before.h, &nr, &nh);
            rows.push_back({p.r, p.h, nr, nh, v, true});
            normal_of(after.r - p.r, after.h - p.h, &nr, &nh);
            // Not joined, as both rows lie in the same place. Three points with a crease in the
            // middle give four rows and two bands of triangles.
            rows.push_back({p.r, p.h, nr, nh, v, false});
        } else {
            normal_of(after.r - before.r, after.h - before.h, &nr, &nh);
            rows.push_back({p.r, p.h, nr, nh, v, k > 0});
        }
    }
    const int base = (int)part.vertices.size();
    const int width = segments + 1;
    for (const Row& row : rows)
        for (int j = 0; j <= segments; j++) {
            const double a = 2 * PI * j / segments;
            Vec radial = e1 * cos_of(a) + e2 * sin_of(a);
            add_vertex(part, centre + axis * row.h + radial * row.r, radial * row.nr + axis * row.nh,
                       mix(rect.x0, rect.x1, (double)j / segments), row.v);
        }
    for (int k = 1; k < (int)rows.size(); k++) {
        if (!rows[k].joined) continue;
        for (int j = 0; j < segments; j++) {
            int a = base + (k - 1) * width + j, b = a + 1, c = b + width, d = a + width;
            add_triangle(part, a, b, c);
            add_triangle(part, a, c, d);
        }
    }
}

// A ball whose shape runs from an ellipsoid at roundness 1 toward a box as roundness nears 0,
// which it must stay above. The axes should be unit vectors square to each other, and no half size
// may be zero, as the normals divide by it.
void blob_axes(Part& part, Vec centre, Vec ax, Vec ay, Vec az, Vec half, double roundness, int rings,
               int segments, const Rect& rect) {
    const int base = (int)part.vertices.size();
    // e shapes the surface and g is the matching exponent of its normal: roundness 1 gives g = 1,
    // the plain ellipsoid, and 0.5 gives g = 3, which holds the normals closer to the box faces.
    const double e = roundness, g = 2 / roundness - 1;
    for (int i = 0; i <= rings; i++) {
        const double theta = -PI / 2 + PI * i / rings;
        // The poles get an exact zero. A tiny remainder would grow under a small exponent, 1e-10
        // to 1e-5 at e = 0.5, and leave a small hole instead of a point.
        const double ct = i == 0 || i == rings ? 0 : cos_of(theta), st = sin_of(theta);
        for (int j = 0; j <= segments; j++) {
            const double phi = 2 * PI * j / segments;
            const double cp = cos_of(phi), sp = sin_of(phi);
            // Unit-cube coordinates of the surface point.
            double x = signed_power(ct, e) * signed_power(cp, e);
            double y = signed_power(st, e);
            double z = signed_power(ct, e) * signed_power(sp, e);
            Vec p = centre + ax * (x * half.x) + ay * (y * half.y) + az * (z * half.z);
            Vec n = ax * (signed_power(x, g) / half.x) + ay * (signed_power(y, g) / half.y) +
                    az * (signed_power(z, g) / half.z);
            // A normal too short to give a direction is replaced by up or down, by the half of the
            // blob it is on.
            if (length(n) < 1e-9) n = ay * (st < 0 ? -1.0 : 1.0);
            add_vertex(part, p, n, mix(rect.x0, rect.x1, (double)j / segments),
                       mix(rect.y1, rect.y0, (double)i / rings));
        }
    }
    const int width = segments + 1;
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < segments; j++) {
            int a = base + i * width + j, b = a + 1, c = b + width, d = a + width;
            add_triangle(part, a, b, c);
            add_triangle(part, a, c, d);
        }
}

void blob(Part& part, Vec centre, Vec half, double roundness, int rings, int segments, const Rect& rect) {
    blob_axes(part, centre, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, half, roundness, rings, segments, rect);
}

// Makes a plate of the outline, half its thickness to each side of origin. Both faces are fans
// from the mean of the corners, so the outline may be concave only as long as every corner can be
// seen from there.
void extrude(Part& part, const std::vector<std::array<double, 2>>& outline, Vec origin, Vec u, Vec v,
             double thickness, const Rect& rect) {
    const int n = (int)outline.size();
    if (n < 3) return;
    double area = 0;
    // Twice the signed area, positive for counter-clockwise in u and v: the unit square gives 2.
    // The rim normals below point outwards only for that order, so a clockwise outline is reversed
    // and started again, once.
    for (int k = 0; k < n; k++)
        area += outline[k][0] * outline[(k + 1) % n][1] - outline[(k + 1) % n][0] * outline[k][1];
    if (area < 0) {
        std::vector<std::array<double, 2>> reversed(outline.rbegin(), outline.rend());
        extrude(part, reversed, origin, u, v, thickness, rect);
        return;
    }
    const Vec w = normalised(cross(u, v));
    double cx = 0, cy = 0, lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const auto& q : outline) {
        cx += q[0] / n, cy += q[1] / n;
        for (int k = 0; k < 2; k++) lo[k] = fmin(lo[k], q[k]), hi[k] = fmax(hi[k], q[k]);
    }
    auto point = [&](double a, double b, double side) { return origin + u * a + v * b + w * (side * thickness / 2); };
    auto map_u = [&](double a) { return mix(rect.x0, rect.x1, (a - lo[0]) / fmax(hi[0] - lo[0], 1e-9)); };
    // Turned over against map_u: the lowest b gets rect.y1, the highest rect.y0. The fmax keeps an
    // outline without extent from dividing by zero.
    auto map_v = [&](double b) { return mix(rect.y1, rect.y0, (b - lo[1]) / fmax(hi[1] - lo[1], 1e-9)); };
    for (double side : {1.0, -1.0}) {
        int mid = add_vertex(part, point(cx, cy, side), w * side, map_u(cx), map_v(cy));
        int first = (int)part.vertices.size();
        for (const auto& q : outline) add_vertex(part, point(q[0], q[1], side), w * side, map_u(q[0]), map_v(q[1]));
        for (int k = 0; k < n; k++) add_triangle(part, mid, first + k, first + (k + 1) % n);
    }
    // The rim: a hard edge all round, coloured from the rectangle's top row.
    for (int k = 0; k < n; k++) {
        const auto &a = outline[k], &b = outline[(k + 1) % n];
        Vec edge = u * (b[0] - a[0]) + v * (b[1] - a[1]);
        // For a counter-clockwise outline the edge crossed with w points away from the plate: the
        // bottom edge of a square, along u, gives -v.
        Vec out = normalised(cross(edge, w));
        int i0 = add_vertex(part, point(a[0], a[1], 1), out, map_u(a[0]), rect.y0);
        int i1 = add_vertex(part, point(b[0], b[1], 1), out, map_u(b[0]), rect.y0);
        int i2 = add_vertex(part, point(b[0], b[1], -1), out, map_u(b[0]), rect.y0);
        int i3 = add_vertex(part, point(a[0], a[1], -1), out, map_u(a[0]), rect.y0);
        add_triangle(part, i0, i1, i2);
        add_triangle(part, i0, i2, i3);
    }
}

void box_axes(Part& part, Vec centre, Vec ax, Vec ay, Vec az, Vec half, const Rect& rect) {
    // Scaled to the half sizes, these serve as the offsets to the corners and, once add_vertex
    // normalises them, as face normals. Each of the six faces has four vertices of its own and
    // shows the whole rectangle.
    const Vec axes[3] = {ax * half.x, ay * half.y, az * half.z};
    for (int k = 0; k < 3; k++)
        for (double side : {1.0, -1.0}) {
            Vec n = axes[k] * side, a = axes[(k + 1) % 3], b = axes[(k + 2) % 3];
            Vec c = centre + n;
            int i0 = add_vertex(part, c - a - b, n, rect.x0, rect.y0);
            int i1 = add_vertex(part, c + a - b, n, rect.x1, rect.y0);
            int i2 = add_vertex(part, c + a + b, n, rect.x1, rect.y1);
            int i3 = add_vertex(part, c - a + b, n, rect.x0, rect.y1);
            add_triangle(part, i0, i1, i2);
            add_triangle(part, i0, i2, i3);
        }
}

void quad(Part& part, Vec a, Vec b, Vec c, Vec d, const Rect& rect) {
    // One-sided, seen from where a, b, c run counter-clockwise. The one normal serves all four
    // corners, so they should lie in a plane.
    Vec n = normalised(cross(b - a, c - a));
    int i0 = add_vertex(part, a, n, rect.x0, rect.y0);
    int i1 = add_vertex(part, b, n, rect.x0, rect.y1);
    int i2 = add_vertex(part, c, n, rect.x1, rect.y1);
    int i3 = add_vertex(part, d, n, rect.x1, rect.y0);
    add_triangle(part, i0, i1, i2);
    add_triangle(part, i0, i2, i3);
}

std::vector<Vec> arc(Vec centre, Vec e1, Vec e2, double radius, double from, double to, int steps) {
    std::vector<Vec> points;
    // Both ends are included: 4 steps from 0 to PI give 5 points, 45 degrees apart, and a full
    // circle repeats its first point. steps must be at least 1.
    for (int i = 0; i <= steps; i++) {
        const double a = from + (to - from) * i / steps;
        points.push_back(centre + (e1 * cos_of(a) + e2 * sin_of(a)) * radius);
    }
    return points;
}

namespace {

// Four decimals, and never "-0.0000".
void put_number(std::string& text, double value) {
    char buffer[32];
    // Rounding -0.00003 leaves a negative zero, and adding 0.0 makes it positive. Rounding has to
    // come first, or the small negative value would survive the addition and print with its sign.
    double v = round(value * 10000.0) / 10000.0 + 0.0;
    snprintf(buffer, sizeof buffer, "%.4f", v);
    text += buffer;
}

}  // namespace

std::string write_zm(const Model& model) {
    std::string text = model.bones ? "ZM2 " + std::to_string(model.bones) + " skeleton\n" : "ZM1\n";
    // Two passes put the parts with shininess -1 last and otherwise keep the order in which they
    // were made.
    std::vector<const Part*> order;
    for (const Part& part : model.parts)
        if (part.material.shininess != -1) order.push_back(&part);
    for (const Part& part : model.parts)
        if (part.material.shininess == -1) order.push_back(&part);
    for (const Part* p : order) {
        const Part& part = *p;
        // Skipped before its header is written, as a part can have vertices whose triangles were
        // all left out for want of area.
        if (part.triangles.empty()) continue;
        char header[160];
        const Material& m = part.material;
        snprintf(header, sizeof header, "%.1f %.2f %.2f %.2f %.2f %d %d\n", m.shininess, m.alpha, m.specular,
                 m.specular, m.specular, (int)part.vertices.size(), (int)part.triangles.size());
        text += header;
        for (const Vertex& v : part.vertices) {
            // Positions are written relative to the model's origin, and v is turned over: 0.25 in
            // the mesh becomes 0.75 in the file.
            const double numbers[8] = {v.p.x - model.origin.x, v.p.y - model.origin.y, v.p.z - model.origin.z,
                                       v.n.x, v.n.y, v.n.z, v.u, 1.0 - v.v};
            for (int k = 0; k < 8; k++) {
                if (k) text += ' ';
                put_number(text, numbers[k]);
            }
            for (int b = 0; b < model.bones; b++) {
                text += ' ';
                put_number(text, v.weights[b]);
            }
            text += '\n';
        }
        // Indices count from 0 within each part, not through the whole file, so parts can be
        // reordered or skipped without renumbering.
        for (const auto& t : part.triangles)
            text += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    }
    return text;
}

std::string gzip_bytes(const std::string& bytes) {
    z_stream z;
    memset(&z, 0, sizeof z);
    // Window bits 31: a gzip wrapper with no name and no time stamp.
    if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    // The single deflate call below must finish in one go, so the buffer is sized for the worst
    // case beforehand and cut to the real length afterwards.
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = (Bytef*)bytes.data();
    z.avail_in = (uInt)bytes.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // An empty string means failure; even empty input gives some bytes, the gzip header and
    // trailer.
    return r == Z_STREAM_END ? out : std::string();
}

}  // namespace mesh
