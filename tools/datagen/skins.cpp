// The skins: 512 x 512 atlases laid out as skin_atlas.h says, each with its
// tangent-space normal map "<skin>_norm.png" (flat = 128, 128, 255; panel
// seams, tyre knobs, fabric) and its specular map "<skin>_spec.png" (rgb
// the strength, alpha the exponent / 128).  Bike skins carry their number
// colours in "<skin>.info": "[numberbackground:r,g,b]" equal to the painted
// plate colour, and "[numberforeground:r,g,b]".
//
//   <prefix>.png                       every bike prefix, in the maker's colours
//   yz250f_se.png                      the one row with a skin of its own
//   bikes/<prefix>-<colour>.png        two colourways of each class's newest prefix
//   bikes/<prefix>-works-red.png       its works skin (the "-works" models)
//   bikes/<prefix>-<colour>.png        each robot roster row's bike skin
//   rider_body.png, rider_head.png, wheels.png          the defaults
//   riders/rider_body-<colour>.png, riders/rider_head-<colour>.png
//   wheels/wheels-<finish>.png
//
// Plain areas and smooth shading only, so the images stay small.  The
// images are painted and encoded on a few threads.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datagen.h"
#include "engine/png_files.h"
#include "game_models.h"
#include "physics/bike_definitions.h"
#include "race/robot_roster.h"
#include "skin_atlas.h"

namespace {

using mesh::Rect;

// Channels are plain ints, nominally 0..255, so shading and mixing can run past the range;
// Image::set brings them back when a pixel is stored.
struct Colour {
    int r, g, b;
};

// A SIZE x SIZE image, rows top to bottom, channels interleaved with no padding. The constructor
// repeats the c bytes of fill over every pixel, so areas that are never painted keep that value.
struct Image {
    int channels;
    std::vector<uint8_t> pixels;
    explicit Image(int c, const uint8_t* fill) : channels(c), pixels((size_t)atlas::SIZE * atlas::SIZE * c) {
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = fill[i % c];
    }
    // Needs x and y in 0..SIZE - 1 and at least `channels` values in v: the three-value arrays of
    // paint, stripes and bumps suit RGB images only, while shine passes four.
    void set(int x, int y, const int* v) {
        uint8_t* p = &pixels[((size_t)y * atlas::SIZE + x) * channels];
        // Clamped before narrowing: a channel of 240 under the top of sheen comes to 259, which as
        // a bare byte would wrap to 3.
        for (int k = 0; k < channels; k++) p[k] = (uint8_t)std::max(0, std::min(255, v[k]));
    }
};

// The pixel bounds of a rectangle.
struct Box {
    int x0, y0, x1, y1;
};
// x1 and y1 are exclusive, so neighbouring atlas rectangles meet without a gap or overlap.
// BIKE_SEAT, for example, becomes x 384..511, y 0..127.
Box box_of(const Rect& r) {
    return {(int)lround(r.x0 * atlas::SIZE), (int)lround(r.y0 * atlas::SIZE), (int)lround(r.x1 * atlas::SIZE),
            (int)lround(r.y1 * atlas::SIZE)};
}

// Fills a rectangle with a colour shaded by shade(fx, fy) (fractions of the
// rectangle, 1 = the colour itself).
template <class F>
void paint(Image& im, const Rect& r, Colour c, F shade) {
    const Box b = box_of(r);
    for (int y = b.y0; y < b.y1; y++)
        for (int x = b.x0; x < b.x1; x++) {
            // Sampled at pixel centres, so the fractions stay strictly between 0 and 1: across 128
            // pixels they run from 0.0039 to 0.9961.
            const double k = shade((x - b.x0 + 0.5) / (b.x1 - b.x0), (y - b.y0 + 0.5) / (b.y1 - b.y0));
            const int v[3] = {(int)(c.r * k), (int)(c.g * k), (int)(c.b * k)};
            im.set(x, y, v);
        }
}
// No shading at all, so every pixel holds exactly the colour given.
void fill(Image& im, const Rect& r, Colour c) {
    paint(im, r, c, [](double, double) { return 1.0; });
}
// A soft top-lit gradient, as of light on a curved surface.
double sheen(double, double fy) { return 1.08 - 0.16 * fy; }

// Diagonal stripes of a second colour across a rectangle.
void stripes(Image& im, const Rect& r, Colour c, double slope, double period, double width, double offset) {
    const Box b = box_of(r);
    for (int y = b.y0; y < b.y1; y++)
        for (int x = b.x0; x < b.x1; x++) {
            // Width and period are measured in pixels along a row, and each row down shifts the
            // pattern by slope pixels. With slope -2, width 30 and no offset, row 0 is covered at
            // x 0..29 and row 64 at x 128..157.
            const double t = (x - b.x0) + slope * (y - b.y0) + offset;
            // fmod keeps the sign of its first argument, so a negative t would always count as
            // inside a stripe. Adding many whole periods makes it positive without moving the
            // pattern: with period 256, t = -254 gives 2.
            if (fmod(t + 100000 * period, period) < width) {
                const int v[3] = {c.r, c.g, c.b};
                im.set(x, y, v);
            }
        }
}

// Returns the PNG bytes, or an empty string when encoding fails, which add_skins checks for. The
// encoder's buffer is copied and then freed here.
std::string encode(const Image& im) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!encode_png(im.pixels.data(), atlas::SIZE, atlas::SIZE, im.channels, &bytes, &size)) return std::string();
    std::string out((const char*)bytes, size);
    free(bytes);
    return out;
}

// ---- Colours ---------------------------------------------------------------------

Colour colour_word(const std::string& word) {
    static const std::map<std::string, Colour> table = {
        // The roster's sixteen colour words.
        {"amber", {230, 150, 20}}, {"cobalt", {10, 70, 170}},  {"coral", {240, 110, 90}},  {"crimson", {185, 20, 50}},
        {"dune", {200, 170, 120}}, {"ember", {220, 70, 25}},   {"frost", {205, 225, 240}}, {"ink", {25, 30, 60}},
        {"jade", {0, 150, 100}},   {"lime", {150, 210, 30}},   {"rust", {165, 70, 30}},    {"sand", {215, 190, 140}},
        {"slate", {100, 110, 125}}, {"storm", {70, 80, 100}},  {"teal", {20, 130, 130}},   {"violet", {130, 60, 190}},
        // The wheel finishes, the colourways, the works colour and the defaults.
        {"black", {28, 28, 30}},   {"white", {235, 235, 235}}, {"red", {205, 25, 30}},     {"blue", {25, 60, 190}},
        {"gold", {205, 160, 40}},  {"silver", {190, 192, 198}}};
    auto it = table.find(word);
    // An unknown word gives mid grey rather than an error, so callers that must reject bad words
    // ask is_colour_word first.
    return it == table.end() ? Colour{128, 128, 128} : it->second;
}

// Checks the models' list, not the table of colour_word, which also holds the wheel finishes and
// the works colour.
bool is_colour_word(const std::string& word) {
    for (const char* w : models::COLOUR_WORDS)
        if (word == w) return true;
    return false;
}

// The maker's colour of a prefix.
Colour maker_colour(const std::string& prefix) {
    // The first match wins and the letters may stand anywhere in the prefix; a name that matches
    // none of the four falls through to red.
    if (prefix.find("kx") != std::string::npos) return {105, 190, 30};
    if (prefix.find("rm") != std::string::npos) return {240, 200, 10};
    if (prefix.find("yz") != std::string::npos) return {25, 55, 175};
    if (prefix.find("sx") != std::string::npos) return {240, 105, 0};
    return {205, 20, 25};   // cr, crf
}

// t = 0 gives a and t = 1 gives b, with fractions cut off: 25 towards 205 at 0.15 gives 52.
Colour mixed(Colour a, Colour b, double t) {
    return {(int)(a.r + (b.r - a.r) * t), (int)(a.g + (b.g - a.g) * t), (int)(a.b + (b.b - a.b) * t)};
}

// ---- Bikes ---------------------------------------------------------------------------

struct BikeColours {
    // All but number are painted into the skin; number only reaches the \".info\" text, through
    // number_info.
    Colour plastic, graphics, frame, fork, plate, number, seat;
};

// Derives a bike's colours from its prefix, its class and the variation of its name. A null
// override_plastic means the maker's colour; the pointer is only read during the call.
BikeColours bike_colours(const models::BikePrefix& p, const Colour* override_plastic) {
    const models::Variation look = models::variation_of(p.name);
    BikeColours c;
    c.plastic = override_plastic ? *override_plastic : maker_colour(p.name);
    const Colour white = {240, 240, 240}, black = {25, 25, 28};
    c.graphics = look.v[0] < 0.5 ? white : black;
    // On light plastic, white graphics would hardly show, so the maker's colour replaces them.
    // White (235 x 3 = 705) passes the limit, sand (595) does not.
    if (override_plastic && override_plastic->r + override_plastic->g + override_plastic->b > 600)
        c.graphics = maker_colour(p.name);
    const Colour frames[4] = {{40, 40, 44}, {180, 182, 186}, c.plastic, {150, 30, 30}};
    // The factor just under 4 keeps the index at 3 even when the variation value is exactly 1; the
    // value must lie in 0..1. Entry 2 is the plastic itself, so such a frame follows an override.
    c.frame = frames[(int)(look.v[1] * 3.999)];
    const Colour forks[3] = {{200, 160, 60}, {190, 190, 196}, {40, 40, 48}};
    c.fork = forks[(int)(look.v[2] * 2.999)];
    // Plate colours by class.
    const models::BikeClass k = models::bike_class_of(p.class_name.c_str());
    // The order decides: a small bike gets the blue plate even if it is a two-stroke. Each branch
    // is a single statement, its two assignments joined by a comma.
    if (k.small)
        c.plate = {20, 70, 190}, c.number = white;
    else if (k.two_stroke)
        c.plate = {240, 210, 20}, c.number = black;
    else if (p.class_name == "250f")
        c.plate = black, c.number = white;
    else
        c.plate = white, c.number = black;
    // Near black, with 15 to 35 per cent of the plastic's colour for variation values in 0..1.
    c.seat = mixed(black, c.plastic, 0.15 + 0.2 * look.v[3]);
    return c;
}

// Paints a whole bike atlas from the colours; look only shapes the shroud stripes. Rectangles
// don't overlap, so order matters only on the shroud, where later layers cover earlier ones.
Image bike_skin(const BikeColours& c, const models::Variation& look, bool works) {
    const uint8_t grey[3] = {128, 128, 128};
    Image im(3, grey);
    paint(im, atlas::BIKE_PLASTIC, c.plastic, sheen);
    paint(im, atlas::BIKE_TANK, c.plastic, sheen);
    paint(im, atlas::BIKE_SEAT, c.seat, [](double fx, double fy) {
        // The comparison counts as 0 or 1, so ribs alternate between 0.9 and 1.0: 24 across the
        // seat, slanting by two ribs from top to bottom.
        return 0.9 + 0.1 * (fmod(fx * 24 + fy * 2, 1.0) < 0.5);   // ribs of the seat cover
    });
    paint(im, atlas::BIKE_FRAME, c.frame, sheen);
    paint(im, atlas::BIKE_ENGINE, {70, 72, 76}, [](double, double fy) { return 0.9 + 0.3 * fy; });
    paint(im, atlas::BIKE_EXHAUST, {190, 180, 165}, [](double fx, double) { return 0.8 + 0.25 * mesh::sin_of(fx * 12); });
    paint(im, atlas::BIKE_FORK, c.fork, sheen);
    // Filled flat, without sheen, so that the painted plate equals the background colour
    // number_info writes.
    fill(im, atlas::BIKE_PLATE, c.plate);
    // The base coat has to come before the stripes, which overwrite pixels instead of blending
    // with them.
    paint(im, atlas::BIKE_SHROUD, c.plastic, sheen);
    // The shroud graphics: the prefix's own stripes, and a works skin's band.
    stripes(im, atlas::BIKE_SHROUD, c.graphics, 0.3 + look.v[4], 40 + 40 * look.v[5], 8 + 10 * look.v[6],
            look.v[7] * 50);
    // The shroud is 256 pixels wide, so a period of 256 gives a single band per row, leaning
    // against the prefix's own stripes and lying over them.
    if (works) stripes(im, atlas::BIKE_SHROUD, {240, 240, 240}, -2.0, 256, 30, 0);
    fill(im, atlas::BIKE_DARK, {30, 30, 32});
    // Forty fins down the core, the same count as the ripple normal_map gives this rectangle;
    // change both together.
    paint(im, atlas::BIKE_RADIATOR, {60, 62, 66}, [](double, double fy) { return fmod(fy * 40, 1.0) < 0.5 ? 0.7 : 1.1; });
    paint(im, atlas::BIKE_SPRING, works ? Colour{220, 40, 30} : Colour{230, 200, 30},
          [](double, double fy) { return fmod(fy * 10, 1.0) < 0.6 ? 1.0 : 0.5; });
    paint(im, atlas::BIKE_ALLOY, {175, 178, 184}, sheen);
    paint(im, atlas::BIKE_SILENCER, {200, 200, 205}, [](double fx, double) { return 0.85 + 0.2 * mesh::sin_of(fx * 6); });
    return im;
}

// Scales the channels to 0..1 with three decimals: a plate of 20, 70, 190 is written as
// 0.078,0.275,0.745.
std::string number_info(const BikeColours& c) {
    char text[160];
    snprintf(text, sizeof text, "[numberbackground:%.3f,%.3f,%.3f]\n[numberforeground:%.3f,%.3f,%.3f]\n",
             c.plate.r / 255.0, c.plate.g / 255.0, c.plate.b / 255.0, c.number.r / 255.0, c.number.g / 255.0,
             c.number.b / 255.0);
    return text;
}

// ---- Wheels, rider, helmet ---------------------------------------------------------------

Image wheels_skin(Colour rim) {
    // Only the rim takes the finish's colour; tyre, knobs, hub, spokes and disc are the same in
    // every wheel skin.
    const uint8_t grey[3] = {128, 128, 128};
    Image im(3, grey);
    paint(im, atlas::WHEEL_TYRE, {32, 32, 34}, [](double, double fy) { return 0.9 + 0.2 * fy; });
    paint(im, atlas::WHEEL_KNOB, {44, 44, 46}, sheen);
    paint(im, atlas::WHEEL_RIM, rim, sheen);
    paint(im, atlas::WHEEL_HUB, {170, 172, 178}, sheen);
    fill(im, atlas::WHEEL_SPOKE, {200, 200, 205});
    paint(im, atlas::WHEEL_DISC, {150, 150, 155}, [](double fx, double fy) {
        return fmod((fx + fy) * 12, 1.0) < 0.15 ? 0.6 : 1.0;   // the disc's holes
    });
    return im;
}

Image rider_skin(Colour jersey) {
    const uint8_t grey[3] = {128, 128, 128};
    Image im(3, grey);
    const Colour white = {235, 235, 235}, dark = {35, 35, 40};
    // The contrast colour for the stripes: dark on a jersey whose channels sum to more than 600,
    // such as frost (670), and white on the others.
    const Colour second = jersey.r + jersey.g + jersey.b > 600 ? dark : white;
    paint(im, atlas::RIDER_JERSEY, jersey, sheen);
    // The jersey is 256 pixels wide, equal to the period, so there is one upright stripe; the
    // offset of 116 puts it at x 140..163.
    stripes(im, atlas::RIDER_JERSEY, second, 0.0, 256, 24, 116);
    paint(im, atlas::RIDER_SLEEVE, jersey, sheen);
    stripes(im, atlas::RIDER_SLEEVE, second, 100.0, 128, 10, 0);
    paint(im, atlas::RIDER_PANTS, mixed(jersey, dark, 0.45), sheen);
    paint(im, atlas::RIDER_KNEE, {60, 62, 68}, sheen);
    paint(im, atlas::RIDER_BOOT, white, [](double, double fy) { return fy > 0.8 ? 0.4 : 1.0; });
    paint(im, atlas::RIDER_GLOVE, mixed(jersey, white, 0.3), sheen);
    fill(im, atlas::RIDER_NECK, dark);
    fill(im, atlas::RIDER_SOLE, {20, 20, 22});
    return im;
}

Image head_skin(Colour shell) {
    const uint8_t grey[3] = {128, 128, 128};
    Image im(3, grey);
    const Colour white = {235, 235, 235}, dark = {30, 30, 34};
    paint(im, atlas::HEAD_SHELL, shell, sheen);
    // One upright stripe again, at x 196..215 of the 256 pixel shell, dark or white by the same
    // brightness limit as the jersey. It must follow the shell's base coat.
    stripes(im, atlas::HEAD_SHELL, shell.r + shell.g + shell.b > 600 ? dark : white, 0.0, 256, 20, 60);
    paint(im, atlas::HEAD_PEAK, shell, sheen);
    paint(im, atlas::HEAD_CHIN, mixed(shell, dark, 0.3), sheen);
    fill(im, atlas::HEAD_STRAP, dark);
    paint(im, atlas::HEAD_LENS, {70, 90, 120}, sheen);
    fill(im, atlas::HEAD_LINING, {50, 50, 50});
    return im;
}

// ---- Normal and specular maps ---------------------------------------------------------

// The tilt of a flat normal map where a function of the rectangle says so.
template <class F>
void bumps(Image& im, const Rect& r, F tilt) {
    const Box b = box_of(r);
    for (int y = b.y0; y < b.y1; y++)
        for (int x = b.x0; x < b.x1; x++) {
            // Both tilts start at zero for each pixel, so a tilt function need only set the axis
            // it bends and may leave the pixel flat.
            double tx = 0, ty = 0;
            tilt((x - b.x0 + 0.5) / (b.x1 - b.x0), (y - b.y0 + 0.5) / (b.y1 - b.y0), &tx, &ty);
            // The third component completes a unit vector; the max guards the root against tilts
            // whose squares sum to more than 1.
            const double tz = sqrt(std::max(0.0, 1 - tx * tx - ty * ty));
            // Maps -1..1 to 1..255 with zero at 128, so no tilt gives exactly the flat 128, 128,
            // 255. A tilt of 0.45 in x gives 185, 128, 241.
            const int v[3] = {(int)lround(128 + 127 * tx), (int)lround(128 + 127 * ty), (int)lround(128 + 127 * tz)};
            im.set(x, y, v);
        }
}

// A seam: a groove a few pixels wide at the fraction `at` of the rectangle.
void seam(double f, double at, double* t) {
    const double d = (f - at) * 100;
    // Covers 1.5 per cent of the rectangle on either side, nearly 4 pixels in a 256 pixel span,
    // with opposite tilts on the two halves. Elsewhere *t is left alone, so several seams can be
    // applied in turn to one axis.
    if (fabs(d) < 1.5) *t = d > 0 ? 0.45 : -0.45;
}

// The values are used as numbers: add_skins casts 0..3 to a Layout and finds the encoded maps by
// them. A new layout also needs that loop's count and the offset of 8 changed.
enum Layout { BIKE_LAYOUT, WHEELS_LAYOUT, RIDER_LAYOUT, HEAD_LAYOUT };

// Starts flat and bends only the rectangles named for the layout; the rest stay flat. One map
// serves every skin of a layout, so it can't depend on a skin's colours or stripes.
Image normal_map(Layout layout) {
    const uint8_t flat[3] = {128, 128, 255};
    Image im(3, flat);
    auto panel = [](double fx, double fy, double* tx, double* ty) {
        seam(fx, 0.33, tx);
        seam(fx, 0.66, tx);
        seam(fy, 0.5, ty);
    };
    // 48 ripples each way whatever the rectangle's size, so about 5 pixels per thread across the
    // 256 pixel jersey.
    auto weave = [](double fx, double fy, double* tx, double* ty) {
        *tx = 0.12 * mesh::sin_of(fx * 2 * mesh::PI * 48);
        *ty = 0.12 * mesh::sin_of(fy * 2 * mesh::PI * 48);
    };
    switch (layout) {
    case BIKE_LAYOUT:
        bumps(im, atlas::BIKE_PLASTIC, panel);
        bumps(im, atlas::BIKE_SHROUD, panel);
        // 24 ripples, matching the number of ribs bike_skin shades across the seat.
        bumps(im, atlas::BIKE_SEAT, [](double fx, double, double* tx, double*) { *tx = 0.3 * mesh::sin_of(fx * 2 * mesh::PI * 24); });
        bumps(im, atlas::BIKE_RADIATOR, [](double, double fy, double*, double* ty) { *ty = 0.5 * mesh::sin_of(fy * 2 * mesh::PI * 40); });
        break;
    case WHEELS_LAYOUT:
        bumps(im, atlas::WHEEL_KNOB, [](double fx, double fy, double* tx, double* ty) {
            // Each knob face bevelled toward its edges.
            *tx = fx < 0.15 ? -0.5 : (fx > 0.85 ? 0.5 : 0);
            *ty = fy < 0.15 ? -0.5 : (fy > 0.85 ? 0.5 : 0);
        });
        bumps(im, atlas::WHEEL_TYRE, [](double fx, double, double* tx, double*) { *tx = 0.2 * mesh::sin_of(fx * 2 * mesh::PI * 30); });
        break;
    case RIDER_LAYOUT:
        bumps(im, atlas::RIDER_JERSEY, weave);
        bumps(im, atlas::RIDER_SLEEVE, weave);
        bumps(im, atlas::RIDER_PANTS, weave);
        bumps(im, atlas::RIDER_KNEE, panel);
        bumps(im, atlas::RIDER_BOOT, panel);
        break;
    case HEAD_LAYOUT:
        bumps(im, atlas::HEAD_SHELL, panel);
        bumps(im, atlas::HEAD_STRAP, weave);
        break;
    }
    return im;
}

void shine(Image& im, const Rect& r, int strength, double exponent) {
    const Box b = box_of(r);
    // Alpha holds the exponent scaled so that 128 becomes 255: 64 is stored as 128 and 96 as 191.
    // Larger exponents would be clamped by set.
    const int v[4] = {strength, strength, strength, (int)lround(255 * exponent / 128)};
    for (int y = b.y0; y < b.y1; y++)
        for (int x = b.x0; x < b.x1; x++) im.set(x, y, v);
}

Image specular_map(Layout layout) {
    // The finish of every rectangle not listed below, such as the engine and the radiator; alpha
    // 16 is what shine writes for an exponent of 8.
    const uint8_t dull[4] = {40, 40, 40, 16};
    Image im(4, dull);
    switch (layout) {
    case BIKE_LAYOUT:
        for (const Rect& r : {atlas::BIKE_PLASTIC, atlas::BIKE_TANK, atlas::BIKE_SHROUD, atlas::BIKE_PLATE})
            shine(im, r, 110, 24);
        for (const Rect& r : {atlas::BIKE_FRAME, atlas::BIKE_FORK, atlas::BIKE_ALLOY, atlas::BIKE_EXHAUST,
                              atlas::BIKE_SPRING, atlas::BIKE_SILENCER})
            shine(im, r, 210, 64);
        shine(im, atlas::BIKE_SEAT, 25, 4);
        shine(im, atlas::BIKE_DARK, 40, 8);
        break;
    case WHEELS_LAYOUT:
        shine(im, atlas::WHEEL_TYRE, 15, 4);
        shine(im, atlas::WHEEL_KNOB, 15, 4);
        for (const Rect& r : {atlas::WHEEL_RIM, atlas::WHEEL_HUB, atlas::WHEEL_SPOKE, atlas::WHEEL_DISC})
            shine(im, r, 200, 64);
        break;
    case RIDER_LAYOUT:
        shine(im, atlas::RIDER_KNEE, 120, 24);
        shine(im, atlas::RIDER_BOOT, 90, 16);
        break;
    case HEAD_LAYOUT:
        shine(im, atlas::HEAD_SHELL, 160, 32);
        shine(im, atlas::HEAD_PEAK, 160, 32);
        shine(im, atlas::HEAD_LENS, 230, 96);
        break;
    }
    return im;
}

// ---- The files --------------------------------------------------------------------------

// A skin to make: "<stem>.png" painted by paint, the normal and specular
// maps of its layout beside it and, when given, its ".info" text.
struct Skin {
    std::string stem;
    // Run later, on a worker thread, so it must hold its own copies of what it paints with and
    // share no changing state with other skins.
    std::function<Image()> paint;
    Layout layout;
    std::string info;
};

// Paints and encodes the images on a few threads; "" for an image that did
// not encode.
std::vector<std::string> encode_all(const std::vector<std::function<Image()>>& paintings) {
    // Sized beforehand so that each job writes only its own element: no lock is needed, and
    // results keep the order of the paintings whichever finishes first. The jobs refer to locals,
    // so run_in_parallel must not return before they are done.
    std::vector<std::string> encoded(paintings.size());
    run_in_parallel(paintings.size(), [&](size_t i) { encoded[i] = encode(paintings[i]()); });
    return encoded;
}

// Adds the skins with the maps of their layouts, in the order given.
bool add_skins(const std::vector<Skin>& skins) {
    std::vector<std::function<Image()>> paintings;
    // The shared maps take the first eight places, normal map at 2 * k and specular map at 2 * k +
    // 1, so each is painted and encoded once. k is captured by value because the jobs run after
    // the loop has ended.
    for (int k = 0; k < 4; k++) {
        paintings.push_back([k] { return normal_map((Layout)k); });
        paintings.push_back([k] { return specular_map((Layout)k); });
    }
    for (const Skin& skin : skins) paintings.push_back(skin.paint);
    const std::vector<std::string> encoded = encode_all(paintings);
    // Checked before anything is added, so one failed image means that no skin reaches the
    // archive.
    for (const std::string& bytes : encoded)
        if (bytes.empty()) return false;
    for (size_t i = 0; i < skins.size(); i++) {
        const Skin& skin = skins[i];
        // Skins follow the eight maps. A skin at i = 2 with WHEELS_LAYOUT takes image 10, normal
        // map 2 and specular map 3.
        add_archive_member(skin.stem + ".png", encoded[8 + i]);
        add_archive_member(skin.stem + "_norm.png", encoded[2 * skin.layout]);
        add_archive_member(skin.stem + "_spec.png", encoded[2 * skin.layout + 1]);
        if (!skin.info.empty()) add_archive_member(skin.stem + ".png.info", skin.info);
    }
    return true;
}

// Only collects descriptions of the skins; painting, encoding and adding all happen in add_skins
// at the end. A bad roster row therefore stops the step before anything is added.
bool write_skins(const std::string&) {
    std::vector<Skin> skins;
    // The outer lambda may refer to skins, but the inner one copies c, look and works, since it
    // runs long after the caller's variables are gone.
    auto bike = [&skins](const std::string& stem, const BikeColours& c, const models::Variation& look, bool works) {
        skins.push_back({stem, [c, look, works] { return bike_skin(c, look, works); }, BIKE_LAYOUT, number_info(c)});
    };
    for (const models::BikePrefix& p : models::bike_prefixes()) {
        const BikeColours c = bike_colours(p, nullptr);
        bike(p.name, c, models::variation_of(p.name), false);
    }
    // The skins a definition names that aren't "<prefix>.png".
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition& d = *bike_definitions[i];
        std::string skin = d.bike_skin_file + 1;
        std::string frame = d.frame_model_file + 1;
        // The frame file's name must end in \"_frame.zm\"; what comes before is the prefix, so
        // \"yz250f_frame.zm\" gives \"yz250f\". The + 1 above drops the name's leading character.
        const std::string prefix = frame.substr(0, frame.size() - strlen("_frame.zm"));
        // Skins with the usual name were queued by the loop over the prefixes, so only differently
        // named ones go on.
        if (skin == prefix + ".png") continue;
        models::BikePrefix p = {prefix, d.class_name};
        Colour white = {235, 235, 235};
        // White plastic passes the brightness limit in bike_colours, so the graphics take the
        // maker's colour. The colours vary by the prefix's name but the stripes below by the
        // skin's, which gives this skin a pattern of its own.
        const BikeColours c = bike_colours(p, &white);
        bike(skin.substr(0, skin.size() - 4), c, models::variation_of(skin), false);
    }
    for (const models::BikePrefix& p : models::newest_prefixes()) {
        for (const char* word : models::BIKE_COLOURWAYS) {
            const Colour plastic = colour_word(word);
            const BikeColours c = bike_colours(p, &plastic);
            bike("bikes/" + p.name + "-" + word, c, models::variation_of(p.name), false);
        }
        // The works skin keeps the frame and fork choices of its prefix, while its stripes come
        // from the name with \"-works\" added and the white band lies over them.
        const Colour works = colour_word(models::WORKS_COLOUR);
        const BikeColours c = bike_colours(p, &works);
        bike("bikes/" + p.name + "-works-" + models::WORKS_COLOUR, c, models::variation_of(p.name + "-works"), true);
    }
    // The robot roster's bikes wear "bikes/<skin prefix>-<colour>.png", the
    // prefix being their definition's skin without ".png", in any of the
    // sixteen colour words.
    for (const RosterRow& r : robot_roster) {
        const BikeDefinition* d = find_bike_definition(r.bike);
        const std::string own = d ? d->bike_skin_file + 1 : "";
        // With no definition, own is empty and the subtraction wraps to a huge count, which substr
        // cuts to the string's length; the name is then empty and the check below reports the row.
        const models::BikePrefix p = {own.substr(0, own.size() - strlen(".png")), d ? d->class_name : ""};
        const std::string skin = r.bike_skin, start = "@bikes/" + p.name + "-";
        // The part between the start and the last four characters: \"@bikes/yz250f-teal.png\" has
        // 22, of which 14 are the start, leaving \"teal\". The length test keeps the subtraction
        // from going below zero.
        const std::string word = skin.size() > start.size() + 4 ? skin.substr(start.size(), skin.size() - start.size() - 4) : "";
        // compare looks only at the first start.size() characters, so the skin must belong to the
        // row's own bike; the word is checked separately.
        if (!d || skin.compare(0, start.size(), start) != 0 || !is_colour_word(word)) {
            fprintf(stderr, "robot %s: no colourway of %s is named %s\n", r.number, r.bike, r.bike_skin);
            return false;
        }
        const Colour plastic = colour_word(word);
        const BikeColours c = bike_colours(p, &plastic);
        // Drops the leading \"@\" and the \".png\", five characters in all, because add_skins
        // appends its own endings to the stem.
        bike(skin.substr(1, skin.size() - 5), c, models::variation_of(p.name), false);
    }
    // The defaults: black rims, a blue jersey and a white helmet. Their empty info means that no
    // \".info\" file is added.
    const Colour black = colour_word("black"), blue = colour_word("blue"), white = colour_word("white");
    skins.push_back({"wheels", [black] { return wheels_skin(black); }, WHEELS_LAYOUT, ""});
    for (const char* finish : models::WHEEL_FINISHES) {
        const Colour rim = colour_word(finish);
        skins.push_back({std::string("wheels/wheels-") + finish, [rim] { return wheels_skin(rim); }, WHEELS_LAYOUT, ""});
    }
    skins.push_back({"rider_body", [blue] { return rider_skin(blue); }, RIDER_LAYOUT, ""});
    skins.push_back({"rider_head", [white] { return head_skin(white); }, HEAD_LAYOUT, ""});
    // Each word gives a body and a head in the same colour, queued as a pair.
    for (const char* word : models::COLOUR_WORDS) {
        const Colour c = colour_word(word);
        skins.push_back({std::string("riders/rider_body-") + word, [c] { return rider_skin(c); }, RIDER_LAYOUT, ""});
        skins.push_back({std::string("riders/rider_head-") + word, [c] { return head_skin(c); }, HEAD_LAYOUT, ""});
    }
    return add_skins(skins);
}

}  // namespace

// The only use of write_skins, which is local to this file; without this line the step would never
// be handed to the generator.
DATAGEN_STEP("skins", 60, write_skins);
