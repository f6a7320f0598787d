// The HUD images of the base archive, RGBA:
//
//   tach.png       512 x 512: a round dial, dark face and light rim, ticks
//                  every 500 rpm, long and numbered "0".."16" (x 1000) every
//                  1000, from 0 at -135 degrees (lower left) through 8000 at
//                  the top to 16000 at +135, as the needle turns; a red band
//                  from 12000, a centre boss, transparent outside the rim
//   shifter.png    384 x 384: a 3 x 3 atlas, gear g (0 = first) in column
//                  g mod 3, row g div 3 from the top; bold white digits
//                  "1".."6" with a dark outline on a translucent plate; the
//                  cells of gears 7-9 empty
//   pitboard.png   512 x 512: a hand-held pit board, a dark frame with a
//                  handle below; its light face fills rows 0.1875..0.875,
//                  where the HUD writes in black
//
// Shapes are antialiased by their distance in pixels; the digits are DejaVu
// Sans Bold through FreeType.  Fixed arithmetic only, so every build writes
// the same bytes.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datagen.h"
#include "glyphs.h"

namespace {

const double PI = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a;
};

// Straight-alpha pixels, painted over each other.
struct Canvas {
    int w, h;
    std::vector<Rgba> px;
    Canvas(int width, int height) : w(width), h(height), px((size_t)width * height, Rgba{0, 0, 0, 0}) {}
    void over(int x, int y, double r, double g, double b, double a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        Rgba& p = px[(size_t)y * w + x];
        double out = a + p.a * (1 - a);
        if (out <= 0) return;
        p.r = (r * a + p.r * p.a * (1 - a)) / out;
        p.g = (g * a + p.g * p.a * (1 - a)) / out;
        p.b = (b * a + p.b * p.a * (1 - a)) / out;
        p.a = out;
    }
    // Paints every pixel with the coverage f(x + 0.5, y + 0.5) in 0..1.
    template <class F>
    void fill(double r, double g, double b, double a, F coverage) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double c = coverage(x + 0.5, y + 0.5);
                if (c > 0) over(x, y, r, g, b, a * std::min(1.0, c));
            }
    }
};

// Coverage of a shape whose signed distance (negative inside) is d pixels.
double inside(double d) { return std::max(0.0, std::min(1.0, 0.5 - d)); }

double distance_to_segment(double x, double y, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
    t = std::max(0.0, std::min(1.0, t));
    return hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

// Signed distance to a rectangle with rounded corners.
double rounded_box(double x, double y, double x0, double y0, double x1, double y1, double radius) {
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double qx = fabs(x - cx) - ((x1 - x0) / 2 - radius), qy = fabs(y - cy) - ((y1 - y0) / 2 - radius);
    double outside = hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

bool add_png(const char* name, const Canvas& c) {
    std::vector<unsigned char> rgba((size_t)c.w * c.h * 4);
    for (size_t i = 0; i < c.px.size(); i++) {
        const Rgba& p = c.px[i];
        const double v[4] = {p.r, p.g, p.b, p.a};
        for (int k = 0; k < 4; k++) rgba[i * 4 + k] = (unsigned char)lround(std::max(0.0, std::min(1.0, v[k])) * 255);
    }
    return add_png_member(name, rgba.data(), c.w, c.h, 4);
}

// Text of DejaVu Sans Bold, `pixels` high, centred on (cx, cy): the outline
// grown by `outline` pixels first, then the fill.
struct Lettering {
    FT_Library library;
    FT_Face face;
};

bool stamp_text(Canvas* c, Lettering* l, const char* text, double cx, double cy, int pixels, const double fill[3],
                double outline, const double outline_colour[3]) {
    FT_Set_Pixel_Sizes(l->face, 0, pixels);
    struct Glyph {
        Coverage fill, grown;
        int pen;
    };
    std::vector<Glyph> glyphs;
    int pen = 0, top = -100000, bottom = 100000;
    for (const char* p = text; *p; p++) {
        Glyph g;
        int advance = 0;
        if (!render_glyph(l->face, l->library, (unsigned char)*p, 0, &g.fill, &advance)) return false;
        if (outline > 0 && !render_glyph(l->face, l->library, (unsigned char)*p, outline, &g.grown, nullptr))
            return false;
        g.pen = pen;
        pen += advance;
        top = std::max(top, g.fill.top);
        bottom = std::min(bottom, g.fill.top - g.fill.h);
        glyphs.push_back(g);
    }
    // The ink's box centred: x across the advances, y between the tallest
    // top and the lowest bottom.
    int x0 = (int)lround(cx - pen / 2.0), baseline = (int)lround(cy + (top + bottom) / 2.0);
    for (int pass = outline > 0 ? 0 : 1; pass < 2; pass++)
        for (const Glyph& g : glyphs) {
            const Coverage& cov = pass == 0 ? g.grown : g.fill;
            const double* colour = pass == 0 ? outline_colour : fill;
            for (int y = 0; y < cov.h; y++)
                for (int x = 0; x < cov.w; x++) {
                    double a = cov.at(x, y) / 255.0;
                    c->over(x0 + g.pen + cov.left + x, baseline - cov.top + y, colour[0], colour[1], colour[2], a);
                }
        }
    return true;
}

// ---- Tachometer ------------------------------------------------------------------

const int TACH = 512;
const double TACH_CENTRE = TACH / 2.0;
const double RIM_OUTER = 250, RIM_INNER = 234;

// Screen angle of an engine speed: 0 up, clockwise, -135 at 0 rpm.
double dial_angle(double rpm) { return (rpm / 16000.0 * 270.0 - 135.0) * PI / 180.0; }
// A point at angle a and radius r from the centre (image rows go down).
void dial_point(double a, double r, double* x, double* y) {
    *x = TACH_CENTRE + r * sin(a);
    *y = TACH_CENTRE - r * cos(a);
}

bool make_tach(Lettering* l) {
    Canvas c(TACH, TACH);
    auto radius = [](double x, double y) { return hypot(x - TACH_CENTRE, y - TACH_CENTRE); };
    // Rim, brighter at the top, then the face, lighter toward the middle.
    for (int y = 0; y < TACH; y++)
        for (int x = 0; x < TACH; x++) {
            double r = radius(x + 0.5, y + 0.5);
            double light = 0.72 + 0.18 * (1 - (y + 0.5) / TACH);
            c.over(x, y, light, light, light * 1.02, inside(r - RIM_OUTER));
            double face = 0.07 + 0.06 * std::max(0.0, 1 - r / RIM_INNER);
            c.over(x, y, face, face, face * 1.1, inside(r - RIM_INNER));
        }
    // The red band from 12000 rpm.
    const double from = dial_angle(12000), to = dial_angle(16000);
    c.fill(0.85, 0.1, 0.08, 1, [&](double x, double y) {
        double r = radius(x, y);
        double a = atan2(x - TACH_CENTRE, TACH_CENTRE - y);
        if (a < from || a > to) return 0.0;
        return std::min(inside(r - 226), inside(196 - r));
    });
    // Ticks: short every 500 rpm, long every 1000.
    for (int rpm = 0; rpm <= 16000; rpm += 500) {
        bool major = rpm % 1000 == 0;
        double a = dial_angle(rpm), x0, y0, x1, y1;
        dial_point(a, major ? 190 : 210, &x0, &y0);
        dial_point(a, 228, &x1, &y1);
        double half = major ? 3.5 : 1.75;
        c.fill(0.95, 0.95, 0.95, 1, [&](double x, double y) {
            return inside(distance_to_segment(x, y, x0, y0, x1, y1) - half);
        });
    }
    const double white[3] = {0.95, 0.95, 0.95}, none[3] = {0, 0, 0};
    for (int k = 0; k <= 16; k++) {
        char label[4];
        snprintf(label, sizeof label, "%d", k);
        double x, y;
        dial_point(dial_angle(k * 1000), 158, &x, &y);
        if (!stamp_text(&c, l, label, x, y, 34, white, 0, none)) return false;
    }
    // The boss the needle turns on.
    c.fill(0.55, 0.55, 0.58, 1, [&](double x, double y) { return inside(radius(x, y) - 26); });
    c.fill(0.3, 0.3, 0.32, 1, [&](double x, double y) { return inside(radius(x, y) - 18); });
    return add_png("tach.png", c);
}

// ---- Shifter ------------------------------------------------------------------------

const int SHIFTER = 384, CELL = SHIFTER / 3;

bool make_shifter(Lettering* l) {
    Canvas c(SHIFTER, SHIFTER);
    const double white[3] = {1, 1, 1}, dark[3] = {0.05, 0.05, 0.05};
    for (int g = 0; g < 6; g++) {
        double x0 = (g % 3) * CELL, y0 = (g / 3) * CELL;
        c.fill(0.08, 0.08, 0.1, 0.5, [&](double x, double y) {
            return inside(rounded_box(x, y, x0 + 14, y0 + 14, x0 + CELL - 14, y0 + CELL - 14, 16));
        });
        char digit[2] = {char('1' + g), 0};
        if (!stamp_text(&c, l, digit, x0 + CELL / 2.0, y0 + CELL / 2.0, 96, white, 5, dark)) return false;
    }
    return add_png("shifter.png", c);
}

// ---- Pit board ---------------------------------------------------------------------

const int BOARD = 512;

bool make_pitboard() {
    Canvas c(BOARD, BOARD);
    // Handle, frame, then the pale yellow face over rows 0.1875..0.875.
    c.fill(0.16, 0.16, 0.18, 1, [](double x, double y) {
        return inside(rounded_box(x, y, 226, 420, 286, BOARD - 2, 10));
    });
    c.fill(0.18, 0.18, 0.2, 1, [](double x, double y) { return inside(rounded_box(x, y, 6, 62, BOARD - 6, 470, 18)); });
    c.fill(0.97, 0.95, 0.8, 1, [](double x, double y) {
        return inside(rounded_box(x, y, 28, BOARD * 0.1875 - 8, BOARD - 28, BOARD * 0.875 + 8, 6));
    });
    return add_png("pitboard.png", c);
}

bool write_hud_art(const std::string&) {
    Lettering l;
    if (FT_Init_FreeType(&l.library)) {
        fprintf(stderr, "datagen: FreeType can't start\n");
        return false;
    }
    bool ok = open_face(l.library, "DejaVuSans-Bold.ttf", &l.face);
    if (ok) {
        ok = make_tach(&l) && make_shifter(&l);
        FT_Done_Face(l.face);
    }
    FT_Done_FreeType(l.library);
    return ok && make_pitboard();
}

}  // namespace

DATAGEN_STEP("hud art", 72, write_hud_art);
