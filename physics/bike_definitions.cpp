// The 55 built-in bike rows.  Geometry, chassis values, closed-throttle
// curves and file names follow fixed rules per class; each row's gearing and
// full-throttle curve is its own (the full-throttle curves of most rows are
// shaped from two measured reference curves to their own peak and cut-off).
// The rows are filled once, before main, and never change afterwards.
#include "physics/bike_definitions.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"

namespace {

// The measured full-throttle curve of the 250 four-stroke reference row.
const float reference_full_size[TORQUE_POINTS] = {
    5, 5, 5, 5, 5, 6.21499f, 7.42998f, 8.64497f, 9.85996f, 11.07495f, 12.28994f, 13.84648f, 14.79345f,
    16.48355f, 18.15730f, 18.97764f, 19.36717f, 19.77266f, 19.54953f, 19.23932f, 18.75004f, 18.05726f,
    17.61845f, 17.26347f, 16.85053f, 15.71432f, 12.60507f, 6.30254f, 0,
    -13.5f, -14, -14.5f, -15, -15.5f, -16, -16.5f, -17, -17.5f, -18, -18.5f, -19, -19.5f, -20, -20.5f,
    -21, -21.5f, -22, -22.5f, -23, -23.5f};
// Indices into the curve above. Points lie 500 rpm apart, so the peak at 17 is 8500 rpm and the
// zero at 28 is 14000 rpm. shape_full_curve divides by the torque found at the peak index, so an
// edit to the curve must keep both indices in step with it.
const int REFERENCE_FULL_SIZE_PEAK = 17, REFERENCE_FULL_SIZE_ZERO = 28;

// The measured full-throttle curve of the 50 reference row.
const float reference_fifty[TORQUE_POINTS] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.1008f, 1.9099f, 1.7507f, 2.02f, 2.1008f, 2.3109f, 2.823f, 3.5838f,
    4.1433f, 4.3123f, 3.729f, 3.6014f, 3.772f, 3.5623f, 2.6698f, 1.6807f, 0.808f, 0,
    -0.5f, -0.5f, -1, -1, -1.5f, -1.5f, -2, -2, -2.5f, -2.5f, -3, -3, -3.5f, -3.5f, -4, -4, -4.5f, -4.5f,
    -5, -5, -5.5f, -5.5f};
// The same two landmarks for the 50 curve: 4.3123 at point 19 is 9500 rpm, and the torque reaches
// 0 at point 27, 13500 rpm.
const int REFERENCE_FIFTY_PEAK = 19, REFERENCE_FIFTY_ZERO = 27;

// The group picks the chassis values, clutch, closed-throttle curve and reference curve in
// build_row. It isn't stored in the finished row and can differ from the row's class name (see
// group_of).
enum Group { G450, G250_TWO, G250_FOUR, G125, G50 };

// The hand-written part of a bike. build_row expands it into a BikeDefinition and takes the
// remaining values from the group or from constants shared by the rows.
struct RowRecipe {
    const char* name;
    const char* class_name;
    const char* prefix;      // model and skin prefix, "@..."; the skin is prefix + ".png"
    const char* skin;        // the skin when it isn't prefix + ".png"
    float primary;
    float front, rear;
    // A missing gear is written as -1. Zero counts as missing too, because build_row keeps a ratio
    // only when it is above 0.
    float gears[BIKE_GEARS];
    float peak_torque;       // 0: the row's measured curve is the reference itself
    // Divided by 500 as an integer to get a curve point, so use multiples of 500: 7750 would land
    // on point 15 just as 7500 does.
    int peak_rpm;
    int zero_rpm;            // full-throttle torque reaches 0 here
};

// These exist because a braced list with commas has to fill the whole gears array inside the
// gearing macros below. FIVE marks the sixth gear as missing.
#define FIVE(a, b, c, d, e) {a, b, c, d, e, -1}
#define SIX(a, b, c, d, e, f) {a, b, c, d, e, f}

// Gearing shared by a maker's bikes of one class.
#define CRF450 2.7391305f, 13, 48, FIVE(1.8f, 1.4705882f, 1.2352941f, 1.05f, 0.9090909f)
// A gearing macro expands to four initialisers in field order: primary, front, rear and gears. It
// must therefore stand between the skin and the peak torque of a recipe.
#define KX450 2.8260870f, 13, 50, FIVE(1.7857143f, 1.4210526f, 1.1904762f, 1.0454545f, 0.9166667f)
#define RMZ450 2.6153846f, 13, 49, FIVE(1.7857143f, 1.4375f, 1.2f, 1.0454545f, 0.9130435f)
#define YZ450 2.3157895f, 13, 49, FIVE(2.1428571f, 1.6875f, 1.3888889f, 1.15f, 0.9583333f)
#define SXF450 2.3913043f, 13, 48, FIVE(2.0f, 1.5625f, 1.2666667f, 1.0526316f, 0.8888889f)
#define SXF350 2.6000000f, 13, 50, FIVE(2.1428571f, 1.7058824f, 1.4f, 1.1764706f, 1.0f)
#define CRF250 3.0476190f, 13, 48, FIVE(2.3571429f, 1.8235294f, 1.5f, 1.2631579f, 1.0869565f)
#define KX250F 3.2941176f, 13, 50, FIVE(2.1428571f, 1.7647059f, 1.4705882f, 1.25f, 1.0869565f)
#define RMZ250 3.2941176f, 13, 48, FIVE(2.1428571f, 1.7647059f, 1.4705882f, 1.2608696f, 1.0909091f)
#define YZ250F 3.3529412f, 13, 50, FIVE(2.1428571f, 1.75f, 1.4444444f, 1.2222222f, 1.0416666f)
#define SXF250 3.1290323f, 13, 48, FIVE(2.1428571f, 1.7647059f, 1.45f, 1.2272727f, 1.0909091f)
// SXF250 with a sixth gear added; the first five ratios and the sprockets are the same.
#define SXF250_SIX 3.1290323f, 13, 48, SIX(2.1428571f, 1.7647059f, 1.45f, 1.2272727f, 1.0909091f, 0.9565217f)

// The position in this table is the bike's index in rows, bike_definitions, bike_names and
// bike_texture_prefixes, so a reordering moves them together. Order also decides which bike
// text_holding finds first. In the two rows with a peak torque of 0, the peak and zero rpm aren't
// read when the curve is built.
const RowRecipe row_recipes[BIKE_DEFINITION_COUNT] = {
    {"450sxf(2016)", "450f", "@450sxfv2016", nullptr, SXF450, 34.5f, 7500, 11500},
    {"crf450(2016)", "450f", "@crf450v2013", nullptr, CRF450, 34.14f, 7000, 11500},
    {"kx450f(2016)", "450f", "@kx450fv2016", nullptr, KX450, 34.8f, 7500, 12000},
    {"rmz450(2016)", "450f", "@rmz450v2016", nullptr, RMZ450, 33.6f, 7000, 11500},
    {"yz450f(2016)", "450f", "@yz450fv2014", nullptr, YZ450, 35.0f, 7500, 12000},
    {"crf450(2013)", "450f", "@crf450v2013", nullptr, CRF450, 33.5f, 7000, 11500},
    {"kx450f(2013)", "450f", "@kx450fv2013", nullptr, KX450, 34.2f, 7500, 12000},
    {"rmz450(2013)", "450f", "@rmz450v2013", nullptr, RMZ450, 33.0f, 7000, 11500},
    {"yz450f(2013)", "450f", "@yz450fv2010", nullptr, YZ450, 34.3f, 7500, 11500},
    {"450sxf(2013)", "450f", "@450sxfv2013", nullptr, SXF450, 33.9f, 7500, 11500},
    {"350sxf(2013)", "250f", "@350sxfv2013", nullptr, SXF350, 27.2f, 9000, 12000},
    {"crf450(2011)", "450f", "@crf450v2009", nullptr, CRF450, 32.9f, 7000, 11500},
    {"kx450f(2011)", "450f", "@kx450fv2009", nullptr, KX450, 33.6f, 7500, 11500},
    {"rmz450(2011)", "450f", "@rmz450v2008", nullptr, RMZ450, 32.4f, 7000, 11500},
    {"yz450f(2011)", "450f", "@yz450fv2010", nullptr, YZ450, 33.7f, 7500, 11500},
    {"450sxf(2011)", "450f", "@450sxfv2011", nullptr, SXF450, 33.3f, 7500, 11500},
    {"350sxf(2011)", "450f", "@350sxfv2011", nullptr, SXF350, 26.8f, 9000, 12000},
    {"250sx(2012)", "250", "@250sxv2012", nullptr, 2.7272727f, 14, 50,
     FIVE(1.8571429f, 1.4666667f, 1.2105263f, 1.0454545f, 0.9130435f), 30.6f, 8000, 10500},
    {"cr250(2007)", "250", "@cr250v2007", nullptr, 2.8421053f, 13, 48,
     FIVE(1.8571429f, 1.5f, 1.2631579f, 1.0869565f, 0.9545455f), 29.2f, 7500, 10000},
    {"kx250(2006)", "250", "@kx250v2006", nullptr, 2.8666667f, 14, 50,
     FIVE(1.8571429f, 1.4666667f, 1.2222222f, 1.0476190f, 0.9166667f), 29.5f, 7500, 10000},
    {"rm250(2008)", "250", "@rm250v2008", nullptr, 2.8823529f, 13, 49,
     FIVE(1.9230769f, 1.5294118f, 1.2777778f, 1.0869565f, 0.9545455f), 29.7f, 8000, 10500},
    {"yz250(2012)", "250", "@yz250v2012", nullptr, 3.0f, 14, 50,
     FIVE(1.9285714f, 1.5333333f, 1.2777778f, 1.0909091f, 0.9523810f), 29.90f, 7500, 10000},
    {"crf250(2016)", "250f", "@crf250v2014", nullptr, CRF250, 19.9f, 9000, 14000},
    {"kx250f(2016)", "250f", "@kx250fv2013", nullptr, KX250F, 20.2f, 9500, 14000},
    {"rmz250(2016)", "250f", "@rmz250v2016", nullptr, RMZ250, 19.6f, 9000, 13500},
    {"yz250f(2016)", "250f", "@yz250fv2014", nullptr, YZ250F, 0, 8500, 14000},
    {"250sxf(2016)", "250f", "@250sxfv2016", nullptr, SXF250, 20.0f, 9500, 14000},
    {"crf250(2013)", "250f", "@crf250v2010", nullptr, CRF250, 19.3f, 9000, 13500},
    {"kx250f(2013)", "250f", "@kx250fv2013", nullptr, KX250F, 19.6f, 9500, 14000},
    {"rmz250(2013)", "250f", "@rmz250v2010", nullptr, RMZ250, 19.0f, 9000, 13500},
    {"yz250f(2013)", "250f", "@yz250fv2010", nullptr, YZ250F, 18.9f, 8500, 13500},
    {"250sxf(2013)", "250f", "@250sxfv2013", nullptr, SXF250_SIX, 19.5f, 9500, 14000},
    {"crf250(2009)", "250f", "@crf250v2008", nullptr, CRF250, 18.8f, 9000, 13500},
    {"kx250f(2009)", "250f", "@kx250fv2009", nullptr, KX250F, 19.1f, 9500, 13500},
    {"rmz250(2009)", "250f", "@rmz250v2007", nullptr, RMZ250, 18.6f, 9000, 13500},
    {"yz250f(2009)", "250f", "@yz250fv2008", nullptr, YZ250F, 18.7f, 8500, 13500},
    {"250sxf(2009)", "250f", "@250sxfv2009", nullptr, SXF250_SIX, 19.0f, 9500, 13500},
    {"crf250(2008)", "250f", "@crf250v2008", nullptr, CRF250, 18.6f, 9000, 13500},
    {"kx250f(2008)", "250f", "@kx250fv2006", nullptr, KX250F, 18.9f, 9500, 13500},
    {"rmz250(2008)", "250f", "@rmz250v2007", nullptr, RMZ250, 18.4f, 9000, 13500},
    {"yz250f(2008)", "250f", "@yz250fv2008", nullptr, YZ250F, 18.5f, 8500, 13500},
    {"cr125", "125", "@cr125", nullptr, 3.15f, 13, 52,
     FIVE(2.3571429f, 1.8666667f, 1.5789474f, 1.2941177f, 1.1333333f), 15.97f, 10000, 13000},
    {"kx125", "125", "@kx125", nullptr, 3.2f, 13, 50,
     SIX(2.3076923f, 1.8666667f, 1.5625f, 1.3333333f, 1.1428571f, 1.0f), 16.2f, 10500, 13500},
    {"rm125", "125", "@rm125", nullptr, 3.2f, 13, 51,
     SIX(2.3076923f, 1.8125f, 1.5f, 1.3f, 1.1428571f, 1.0f), 16.4f, 10500, 13500},
    {"yz125", "125", "@yz125", nullptr, 3.2142857f, 13, 50,
     SIX(2.3076923f, 1.8125f, 1.5294118f, 1.3125f, 1.1363636f, 1.0f), 16.6f, 10500, 13500},
    {"125sx", "125", "@125sx", nullptr, 3.3913043f, 13, 50,
     SIX(2.25f, 1.8125f, 1.5f, 1.2777778f, 1.1f, 0.9545455f), 16.5f, 10500, 13500},
    {"crf250(2007)", "250f", "@crf250v2004", nullptr, CRF250, 18.2f, 9000, 13500},
    {"kx250f(2007)", "250f", "@kx250fv2006", nullptr, KX250F, 18.5f, 9500, 13500},
    {"rmz250(2007)", "250f", "@rmz250v2007", nullptr, RMZ250, 18.0f, 9000, 13500},
    {"yz250f(2007)", "250f", "@yz250fv2006", nullptr, YZ250F, 18.3f, 8500, 13500},
    {"yz250f_se(2006)", "250f", "@yz250f", "@yz250f_se.png", YZ250F, 18.6f, 8500, 13500},
    {"rs50cr", "50", "@cr125", nullptr, 3.6666667f, 12, 54,
     SIX(3.0909090f, 2.0f, 1.5f, 1.2f, 1.0454545f, 0.9565217f), 4.15f, 9500, 13500},
    {"rs50kx", "50", "@kx125", nullptr, 3.6666667f, 12, 55,
     SIX(3.0909090f, 2.0f, 1.5238095f, 1.2380952f, 1.0454545f, 0.9565217f), 4.22f, 9500, 13500},
    {"rs50rm", "50", "@rm125", nullptr, 3.7142856f, 12, 54,
     SIX(3.0f, 2.0f, 1.5f, 1.2173913f, 1.0454545f, 0.9583333f), 4.26f, 10000, 13500},
    {"rs50yz", "50", "@yz125", nullptr, 3.7142856f, 12, 55,
     SIX(3.0909090f, 2.0f, 1.5f, 1.2f, 1.0454545f, 0.9565217f), 0, 9500, 13500},
};

// Any value that isn't above 0 would do for engine_speed_from_wheel, which treats such a gear as
// absent.
const float dead_gear = -1;
static_assert(sizeof(row_recipes) / sizeof(row_recipes[0]) == BIKE_DEFINITION_COUNT, "55 rows");

// Writable storage behind the const pointers of bike_definitions. It holds zeros until
// row_builder's constructor has run.
BikeDefinition rows[BIKE_DEFINITION_COUNT];
// The definitions point straight into these buffers, so they must live as long as the rows. Slots
// 0 to 5 hold model names and slot 6 the skin name; a name may have at most 47 characters before
// it is cut.
char row_files[BIKE_DEFINITION_COUNT][7][48];   // the bike's own model and skin names
char row_prefixes[BIKE_DEFINITION_COUNT][40];   // "yz125-"

// Chooses by class name, except that names starting with "350" go to G450. That test has to come
// before the "250f" one, because "350sxf(2013)" has the class "250f" yet takes the G450 chassis.
// An unrecognised class ends up as G50.
Group group_of(const RowRecipe& recipe) {
    if (!strcmp(recipe.class_name, "450f") || !strncmp(recipe.name, "350", 3)) return G450;
    if (!strcmp(recipe.class_name, "250")) return G250_TWO;
    if (!strcmp(recipe.class_name, "250f")) return G250_FOUR;
    if (!strcmp(recipe.class_name, "125")) return G125;
    return G50;
}

void set3(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Linear reading of a curve at a fractional point index.
float read_curve(const float* curve, double s) {
    // Clamping both ends keeps i + 1 inside the array below. Between points the result is a
    // straight-line mix: s = 16.5 on the full-size curve gives the mean of 19.36717 and 19.77266,
    // about 19.57.
    if (s <= 0) return curve[0];
    if (s >= TORQUE_POINTS - 1) return curve[TORQUE_POINTS - 1];
    int i = (int)s;
    double f = s - i;
    return (float)(curve[i] + (curve[i + 1] - curve[i]) * f);
}

// A full-throttle curve of the reference's form moved to its own peak (at
// point peak, torque peak_torque) and cut-off point zero: the flat start
// stays, the rise and the fall are stretched, the engine braking after the
// cut-off keeps the reference's steps.
void shape_full_curve(float out[TORQUE_POINTS], const float* reference, int ref_peak, int ref_zero, float flat,
                      float peak_torque, int peak, int zero, int fifty) {
    // Must differ from flat, since the rise divides by ref_top - flat. The two references give
    // 19.77266 against 5 and 4.3123 against 1.
    const float ref_top = reference[ref_peak];
    for (int i = 0; i < TORQUE_POINTS; i++) {
        if (i < peak) {
            // Maps 0..peak onto 0..ref_peak and scales only the torque above the flat start, so
            // the curve still begins at flat. For crf450(2016), with its peak at point 14, point 7
            // reads the reference at 8.5, about 10.47, and becomes 5 + 5.47 * 29.14 / 14.77, about
            // 15.8.
            double s = (double)i * ref_peak / peak;
            out[i] = (float)(flat + (read_curve(reference, s) - flat) * (peak_torque - flat) / (ref_top - flat));
        } else if (i == peak) {
            out[i] = peak_torque;
        } else if (i < zero) {
            // Maps peak..zero onto ref_peak..ref_zero. The division can't be by zero, as a point
            // strictly between the two exists only when zero is above peak. For crf450(2016),
            // whose zero is point 23, point 18 reads the reference at 17 + 4 * 11 / 9, about 21.9.
            double s = ref_peak + (double)(i - peak) * (ref_zero - ref_peak) / (zero - peak);
            // Here the whole torque is scaled, without the flat offset, because the fall has to
            // run down to 0 rather than to flat. The point 18 above comes out near 30.5.
            out[i] = (float)(read_curve(reference, s) * peak_torque / ref_top);
        } else if (i == zero) {
            out[i] = 0;
        } else {
            int k = i - zero - 1;
            // k counts from the first point after the cut-off. The integer k / 2 gives the 50s
            // pairs of equal steps, -0.5, -0.5, -1, -1; the other curves start at -13.5 and drop
            // 0.5 per point.
            out[i] = fifty ? -0.5f * (float)(k / 2 + 1) : -(13.5f + 0.5f * (float)k);
        }
    }
}

// Writes the torque at zero throttle, which engine_torque_at blends with the full-throttle curve.
// The first four points are the same for all groups: positive at 0 to 1000 rpm and 0 at 1500 rpm,
// so a closed throttle pushes a very slow engine up and holds back a faster one.
void fill_closed_curve(float out[TORQUE_POINTS], Group group) {
    static const float two_stroke_head[22] = {2, 2, 1, 0, -1, -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                                              -2.5f, -2.75f, -3, -3.33f, -3.67f, -4, -5, -6, -7, -8, -9};
    for (int i = 0; i < TORQUE_POINTS; i++) {
        float v;
        if (i < 4) {
            static const float head[4] = {2, 2, 1, 0};
            v = head[i];
        } else if (group == G450 || group == G250_FOUR) {
            // Integer division makes steps of two points: points 4 and 5 give -1, points 6 and 7
            // give -2, and point 20 (10000 rpm) gives -9.
            v = -(float)((i - 2) / 2);
        } else {
            // The table ends with -9 at point 21 and the formula carries on with -10 at points 22
            // and 23, then -11, so the index test and the table length belong together.
            v = i < 22 ? two_stroke_head[i] : -(float)(10 + (i - 22) / 2);
            // Halves the braking of the 50s from point 4 on; point 10 becomes -1.125 instead of
            // -2.25. The shared first four points stay unscaled.
            if (group == G50) v *= 0.5f;
        }
        out[i] = v;
    }
}

// Returns a pointer into row_files, not a fresh string. A second call with the same row and slot
// would change the text under the definition that already points there, so build_row gives each
// name its own slot.
const char* copy_file(int row, int slot, const char* prefix, const char* ending) {
    snprintf(row_files[row][slot], sizeof(row_files[row][slot]), "%s%s", prefix, ending);
    return row_files[row][slot];
}

// Fills one row from its recipe: shared geometry first, then the group's values, the gearing, the
// two torque curves, the file names and the rider. The texture prefix comes last because it is cut
// from bike_skin_file.
void build_row(int index) {
    const RowRecipe& recipe = row_recipes[index];
    BikeDefinition& d = rows[index];
    Group group = group_of(recipe);
    // Leaves a field that isn't assigned below at zero or null rather than undefined.
    memset(&d, 0, sizeof d);
    d.name = recipe.name;
    d.class_name = recipe.class_name;

    // Larger z is further back: the front axle is at 1.11 and the rear one at 6.0, a wheelbase of
    // 4.89. x is 0 on the centre line.
    set3(d.front_axle, 0, 1.09f, 1.11f);
    d.front_tyre_radius = 0.8333333f;
    d.front_tyre_section_radius = 0.3333333f;
    d.front_tyre_mass = 0.40625f;
    d.front_hub_radius = 0.5f;
    d.front_hub_mass = 0.15625f;
    set3(d.rear_axle, 0, 1.04f, 6.0f);
    d.rear_tyre_radius = 0.75f;
    d.rear_tyre_section_radius = 0.3333333f;
    d.rear_tyre_mass = 0.46875f;
    d.rear_hub_radius = 0.5f;
    d.rear_hub_mass = 0.3125f;
    set3(d.frame_position, 0, 1.98f, 3.6f);
    set3(d.frame_box, 0.8333333f, 1.6666666f, 1.6666666f);
    set3(d.fork_upper_position, 0, 2.9f, 2.16f);
    set3(d.swingarm_position, 0, 1.34f, 4.99f);
    set3(d.swingarm_pivot, 0, 1.6f, 4.08f);
    set3(d.fork_lower_position, 0, 1.77f, 1.59f);
    d.fork_spacing = 0.8333333f;
    d.fork_length = 3.0f;
    d.fork_preload_min = 0;
    d.fork_preload_max = 0.0833333f;
    // The minimum setting has the larger number on purpose of the scale: fork_oil_level_mm gives
    // 127 mm at setting 0 and 76.2 mm at setting 1. Sorting the two values would reverse the
    // setting.
    d.fork_oil_level_min = 0.4166667f;
    d.fork_oil_level_max = 0.25f;
    d.fork_compression_base = 60;
    d.fork_slow_compression_base = 60;
    d.fork_slow_rebound_base = 30;
    d.fork_travel = 1.0f;
    d.shock_preload_min = 0;
    d.shock_preload_max = 0.3333333f;
    d.shock_compression_base = 800;
    d.shock_slow_compression_base = 200;
    d.shock_slow_rebound_base = 150;
    // These seven values describe the two-piece curve read by linkage_travel. The slopes are per
    // unit of its input t, not per foot. They rise from 0.315 through 0.460 to 0.607, and the
    // average slope of each piece (0.378 up to the split, 0.519 after it) lies between the slopes
    // at its ends, which keeps the curve progressive.
    d.linkage_split_travel = 0.28365156f;
    d.linkage_full_travel = 0.41338584f;
    d.swingarm_travel_angle = 0.53030407f;
    d.linkage_split = 0.75f;
    d.linkage_slope_start = 0.31503916f;
    d.linkage_slope_split = 0.46047902f;
    d.linkage_slope_end = 0.60704899f;

    switch (group) {
    case G450:
        d.frame_mass = 4.735f;
        d.fork_mass = 0.703125f;
        d.fork_spring_rate_min = 376.30261f, d.fork_spring_rate_max = 913.87781f;
        d.fork_rebound_base = 32;
        d.swingarm_mass = 0.5025f;
        d.shock_spring_rate_min = 2486.2852f, d.shock_spring_rate_max = 5174.1611f;
        d.shock_rebound_base = 650;
        // The 350s share this chassis but take the lower engine inertia of the G250_TWO group.
        d.engine_inertia = strncmp(recipe.name, "350", 3) ? 0.00885009765625f : 0.0068359375f;
        // In each group the shift-up speed lies below max_rpm, here 10500 against 12000, and well
        // above the shift-down speed. Keep that order when changing one of them.
        d.shift_down_rpm = 6000, d.shift_up_rpm = 10500, d.max_rpm = 12000;
        d.rider_mass = 5.46875f;
        break;
    case G250_TWO:
        d.frame_mass = 4.365625f;
        d.fork_mass = 0.75375f;
        d.fork_spring_rate_min = 322.54510f, d.fork_spring_rate_max = 860.12030f;
        d.fork_rebound_base = 30;
        d.swingarm_mass = 0.589375f;
        d.shock_spring_rate_min = 2083.1038f, d.shock_spring_rate_max = 4770.9795f;
        d.shock_rebound_base = 600;
        d.engine_inertia = 0.0068359375f;
        d.shift_down_rpm = 6000, d.shift_up_rpm = 9000, d.max_rpm = 10500;
        d.rider_mass = 5.46875f;
        break;
    case G250_FOUR:
        d.frame_mass = 4.24f;
        d.fork_mass = 0.703125f;
        d.fork_spring_rate_min = 335.98450f, d.fork_spring_rate_max = 873.55969f;
        d.fork_rebound_base = 30;
        d.swingarm_mass = 0.504375f;
        d.shock_spring_rate_min = 2217.4976f, d.shock_spring_rate_max = 4905.3735f;
        d.shock_rebound_base = 600;
        d.engine_inertia = 0.0048828125f;
        d.shift_down_rpm = 8000, d.shift_up_rpm = 12500, d.max_rpm = 13250;
        d.rider_mass = 4.6875f;
        break;
    // The two small groups share this case and differ in frame mass, fork springs and engine
    // inertia here, and in the clutch and torque curves further down.
    case G125:
    case G50:
        d.frame_mass = group == G125 ? 3.65375f : 3.34125f;
        d.fork_mass = 0.7396875f;
        // The commas join two assignments into one statement, so each unbraced branch sets both
        // limits. With a semicolon in the middle the else would no longer compile.
        if (group == G125)
            d.fork_spring_rate_min = 322.54510f, d.fork_spring_rate_max = 860.12030f;
        else
            d.fork_spring_rate_min = 309.10574f, d.fork_spring_rate_max = 846.68091f;
        d.fork_rebound_base = 30;
        d.swingarm_mass = 0.541875f;
        d.shock_spring_rate_min = 1814.3163f, d.shock_spring_rate_max = 4502.1919f;
        d.shock_rebound_base = 600;
        d.engine_inertia = group == G125 ? 0.0048828125f : 0.0011935764f;
        d.shift_down_rpm = 9400, d.shift_up_rpm = 12000;
        // The bikes named rm125 and rs50rm get 1000 rpm more than the rest of their groups. The
        // test is on the exact recipe name, so renaming either row also means editing this line.
        d.max_rpm = (!strcmp(recipe.name, "rm125") || !strcmp(recipe.name, "rs50rm")) ? 13750 : 12750;
        d.rider_mass = 4.6875f;
        break;
    }
    // The 50s get a much softer clutch with more damping.
    if (group == G50)
        d.clutch_stiffness = 1200, d.clutch_damping = 1.0f;
    else
        d.clutch_stiffness = 7500, d.clutch_damping = 0.75f;

    d.primary_ratio = recipe.primary;
    d.front_sprocket = recipe.front;
    d.rear_sprocket = recipe.rear;
    // Normalises a ratio that is 0 or negative to dead_gear, so readers need just one test, ratio
    // > 0.
    for (int g = 0; g < BIKE_GEARS; g++) d.gear_ratios[g] = recipe.gears[g] > 0 ? recipe.gears[g] : dead_gear;

    fill_closed_curve(d.closed_throttle_torque, group);
    const int fifty = group == G50;
    const float* reference = fifty ? reference_fifty : reference_full_size;
    // 0 is written as a literal in the recipes, so the exact comparison is reliable. The row then
    // gets an untouched copy of its group's reference curve.
    if (recipe.peak_torque == 0) {
        memcpy(d.full_throttle_torque, reference, sizeof d.full_throttle_torque);
    } else {
        // The flat argument has to match the constant start of the chosen reference, 1 for the 50s
        // and 5 for the others. The rpm values become point indices here, for example 7500 / 500 =
        // 15.
        shape_full_curve(d.full_throttle_torque, reference,
                         fifty ? REFERENCE_FIFTY_PEAK : REFERENCE_FULL_SIZE_PEAK,
                         fifty ? REFERENCE_FIFTY_ZERO : REFERENCE_FULL_SIZE_ZERO, fifty ? 1.0f : 5.0f,
                         recipe.peak_torque, recipe.peak_rpm / 500, recipe.zero_rpm / 500, fifty);
    }

    set3(d.rider_slide_axis, 0, 0.0833333f, 0.0833333f);
    set3(d.rider_position, 0, 4.5f, 4.12f);
    d.rider_slide_min = -0.6666667f;
    d.rider_slide_max = 0.5f;

    d.frame_model_file = copy_file(index, 0, recipe.prefix, "_frame.zm");
    d.frame_shape_file = "@generic_frame.shp";
    // A recipe's own skin is a string literal and is used directly; otherwise the name is built in
    // slot 6. This is how yz250f_se(2006) keeps the "@yz250f" models but wears a different skin.
    d.bike_skin_file = recipe.skin ? recipe.skin : copy_file(index, 6, recipe.prefix, ".png");
    d.fork_upper_model_file = copy_file(index, 1, recipe.prefix, "_fork_upper.zm");
    d.fork_upper_shape_file = "@generic_fork_upper.shp";
    d.fork_lower_model_file = copy_file(index, 2, recipe.prefix, "_fork_lower.zm");
    d.fork_lower_shape_file = "@generic_fork_lower.shp";
    d.swingarm_model_file = copy_file(index, 3, recipe.prefix, "_swingarm.zm");
    d.swingarm_shape_file = "@generic_swingarm.shp";
    d.front_wheel_model_file = "@front_wheel.zm";
    d.front_wheel_shape_file = "@front_wheel.shp";
    d.rear_wheel_model_file = "@rear_wheel.zm";
    d.rear_wheel_shape_file = "@rear_wheel.shp";
    d.wheels_skin_file = "@wheels.png";
    d.head_model_file = "@rider_head.zm";
    d.head_skin_file = "@rider_head.png";
    d.rider_model_file = "@rider_body.zm";
    d.rider_fp_model_file = "@rider_body_fp.zm";
    d.rider_shape_file = "@generic_rider.shp";
    d.rider_skin_file = "@rider_body.png";
    d.side_plates_model_file = copy_file(index, 4, recipe.prefix, "_side_plates.zm");
    d.front_plate_model_file = copy_file(index, 5, recipe.prefix, "_front_plate.zm");
    d.rider_plate_model_file = "@rider_plate.zm";

    set3(d.head_point, 0, 0.808383f, -0.943369f);
    // Left and right points mirror each other in x, so a change to one side needs the same change
    // on the other.
    set3(d.left_shoulder, -0.556f, 0.580375f, -0.654514f);
    set3(d.right_shoulder, 0.556f, 0.580375f, -0.654514f);
    set3(d.left_hip, -0.269f, -0.570887f, 0.670607f);
    set3(d.right_hip, 0.269f, -0.570887f, 0.670607f);
    set3(d.left_grip, -1.097f, 1.145f, 0.753f);
    set3(d.right_grip, 1.097f, 1.145f, 0.753f);
    set3(d.left_peg, -0.6f, -0.557f, 0.584f);
    set3(d.right_peg, 0.6f, -0.557f, 0.584f);
    // The upper arm and thigh lengths agree with the rest points in rider_bone_centres: 1.456 -
    // 0.556 = 0.9 and 2.208 - 0.88 = 1.328. Change them together.
    d.upper_arm_length = 0.9f;
    d.forearm_length = 1.15f;
    d.thigh_length = 1.328f;
    d.shin_length = 1.701f;
    // One table shared by all rows, held by pointer and not copied.
    d.rider_bone_rest_points = rider_bone_centres;

    // The skin prefix of the Bike Graphics choice: the skin's file name up
    // to its ".png", then '-'.
    const char* skin = d.bike_skin_file + (d.bike_skin_file[0] == '@');
    // Takes off the four characters of ".png", so a skin name must have at least that many after
    // the '@'; a shorter one would wrap the unsigned length. "yz125.png" has 9 characters and
    // leaves 5, giving "yz125-", and "@yz250f_se.png" gives "yz250f_se-".
    size_t stem = strlen(skin) - 4;
    snprintf(row_prefixes[index], sizeof row_prefixes[index], "%.*s-", (int)stem, skin);
}

// Its single static object fills the rows during static initialisation. The order of such
// initialisation between source files isn't fixed by the language, so a static constructor
// elsewhere must not rely on the rows being filled.
struct RowBuilder {
    RowBuilder() {
        for (int i = 0; i < BIKE_DEFINITION_COUNT; i++) build_row(i);
    }
} row_builder;

// Returns the first name in table order that contains needle, which makes the fallback bike depend
// on the order of row_recipes: "125" finds cr125 and "250f" finds kx250f(2016), since
// "crf250(2016)" doesn't contain "250f".
const char* text_holding(const char* needle) {
    for (int i = 0; i < BIKE_DEFINITION_COUNT; i++)
        if (strstr(rows[i].name, needle)) return rows[i].name;
    return nullptr;
}

float clamp01(float t) {
    if (!(t > 0)) return 0;   // NaN reads as 0
    return t < 1 ? t : 1;
}

// Limits t to 0..1 but doesn't need lo below hi. The oil level runs downwards through it:
// 0.4166667 to 0.25 at t = 0.5 gives about 0.333.
float between(float lo, float hi, float t) { return lo + clamp01(t) * (hi - lo); }

}  // namespace

// Column x mirrors left and right. Several distances between these points reappear as limb lengths
// in build_row.
const float rider_bone_centres[RIDER_BONES][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},  {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},  {0, -0.88f, 0.01f}};

#define ROW(i) &rows[i]
// The extra null entry ends the loops in find_bike_definition and choose_bike_definition, which
// don't use the count. The addresses are constants, valid even before the rows behind them are
// filled.
const BikeDefinition* const bike_definitions[BIKE_DEFINITION_COUNT + 1] = {
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
    ROW(44), ROW(45), ROW(46), ROW(47), ROW(48), ROW(49), ROW(50), ROW(51), ROW(52), ROW(53), ROW(54),
    nullptr};

#define NAME(i) row_recipes[i].name
// Taken from the recipes rather than from rows, so the names don't depend on row_builder having
// run.
const char* const bike_names[BIKE_DEFINITION_COUNT] = {
    NAME(0),  NAME(1),  NAME(2),  NAME(3),  NAME(4),  NAME(5),  NAME(6),  NAME(7),  NAME(8),  NAME(9),  NAME(10),
    NAME(11), NAME(12), NAME(13), NAME(14), NAME(15), NAME(16), NAME(17), NAME(18), NAME(19), NAME(20), NAME(21),
    NAME(22), NAME(23), NAME(24), NAME(25), NAME(26), NAME(27), NAME(28), NAME(29), NAME(30), NAME(31), NAME(32),
    NAME(33), NAME(34), NAME(35), NAME(36), NAME(37), NAME(38), NAME(39), NAME(40), NAME(41), NAME(42), NAME(43),
    NAME(44), NAME(45), NAME(46), NAME(47), NAME(48), NAME(49), NAME(50), NAME(51), NAME(52), NAME(53), NAME(54)};

#define PREFIX(i) row_prefixes[i]
// Points at the buffers that build_row fills. Entries may repeat: rs50cr uses the cr125 skin, so
// both read "cr125-".
const char* const bike_texture_prefixes[BIKE_DEFINITION_COUNT] = {
    PREFIX(0),  PREFIX(1),  PREFIX(2),  PREFIX(3),  PREFIX(4),  PREFIX(5),  PREFIX(6),  PREFIX(7),
    PREFIX(8),  PREFIX(9),  PREFIX(10), PREFIX(11), PREFIX(12), PREFIX(13), PREFIX(14), PREFIX(15),
    PREFIX(16), PREFIX(17), PREFIX(18), PREFIX(19), PREFIX(20), PREFIX(21), PREFIX(22), PREFIX(23),
    PREFIX(24), PREFIX(25), PREFIX(26), PREFIX(27), PREFIX(28), PREFIX(29), PREFIX(30), PREFIX(31),
    PREFIX(32), PREFIX(33), PREFIX(34), PREFIX(35), PREFIX(36), PREFIX(37), PREFIX(38), PREFIX(39),
    PREFIX(40), PREFIX(41), PREFIX(42), PREFIX(43), PREFIX(44), PREFIX(45), PREFIX(46), PREFIX(47),
    PREFIX(48), PREFIX(49), PREFIX(50), PREFIX(51), PREFIX(52), PREFIX(53), PREFIX(54)};

// Undated names and the dated rows that now stand for them.
const BikeAlias bike_aliases[BIKE_ALIASES] = {
    {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"}, {"rmz250", "rmz250(2008)"}, {"yz250f", "yz250f(2008)"}};

// Returns the caller's own pointer when there is no alias, including null. The two lookups below
// don't apply aliases, so an old name has to pass through here first.
const char* alias_bike_name(const char* name) {
    if (name)
        for (const BikeAlias& alias : bike_aliases)
            if (!strcmp(alias.old_name, name)) return alias.new_name;
    return name;
}

// Exact, case-sensitive and silent; null or an unknown name gives null. Use it where a miss is an
// expected answer, and choose_bike_definition where a bike is needed regardless.
const BikeDefinition* find_bike_definition(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; bike_definitions[i]; i++)
        if (!strcmp(bike_definitions[i]->name, name)) return bike_definitions[i];
    return nullptr;
}

// Finds the named row or falls back to a similar one, telling the player through show_message.
// Since the table holds both fallback names, the result isn't null even for a null name.
const BikeDefinition* choose_bike_definition(const char* name) {
    const BikeDefinition* found = nullptr;
    if (name)
        for (int i = 0; bike_definitions[i]; i++)
            if (!strcmp(bike_definitions[i]->name, name)) found = bike_definitions[i];
    if (found) return found;
    const char* pick = nullptr;
    // An unknown name containing "125", such as "xr125", gets cr125. Everything else, a null name
    // included, gets kx250f(2016).
    if (name && strstr(name, "125")) pick = text_holding("125");
    if (!pick) pick = text_holding("250f");
    found = pick ? find_bike_definition(pick) : bike_definitions[0];
    char line[96];
    // Limiting both names to 20 characters keeps the line at 83 characters or fewer, within the
    // buffer however long the requested name is.
    snprintf(line, sizeof line, "bike info for '%.20s' not found using '%.20s' instead", name ? name : "",
             found->name);
    show_message(line);
    return found;
}

// The factor is half the one used for the shock, which converts pounds per foot to kg/mm, so this
// shows half of the stored fork rate. For the G450 group the range reads 0.28 to 0.68 kg/mm.
float fork_spring_rate_kgmm(const BikeDefinition* def, float t) {
    return between(def->fork_spring_rate_min, def->fork_spring_rate_max, t) * 0.000744082f;
}
// 304.8 is millimetres per foot: the full fork preload of 0.0833333 reads 25.4 mm.
float fork_preload_mm(const BikeDefinition* def, float t) {
    return between(def->fork_preload_min, def->fork_preload_max, t) * 304.8f;
}
float fork_oil_level_mm(const BikeDefinition* def, float t) {
    return between(def->fork_oil_level_min, def->fork_oil_level_max, t) * 304.8f;
}
// Uses the whole stored rate; the G450 limits read 3.7 and 7.7 kg/mm.
float shock_spring_rate_kgmm(const BikeDefinition* def, float t) {
    return between(def->shock_spring_rate_min, def->shock_spring_rate_max, t) * 0.00148816f;
}
float shock_preload_mm(const BikeDefinition* def, float t) {
    return between(def->shock_preload_min, def->shock_preload_max, t) * 304.8f;
}
float countershaft_teeth(const BikeDefinition* def) { return def->front_sprocket; }
float rear_sprocket_teeth(const BikeDefinition* def) { return def->rear_sprocket; }

float engine_torque_at(const BikeDefinition* def, float engine_speed, float throttle) {
    double rpm = engine_speed * (60.0 / (2.0 * M_PI));
    double p = rpm / 500.0;
    if (!(p > 0)) p = 0;   // negative and NaN speeds read the first point
    if (p > TORQUE_POINTS - 1) p = TORQUE_POINTS - 1;
    int i = (int)p;
    double f = p - i;
    // At the last point i + 1 would be past the end. There f is 0, so reading the same point twice
    // leaves the result unchanged.
    int j = i + 1 < TORQUE_POINTS ? i + 1 : TORQUE_POINTS - 1;
    double closed = def->closed_throttle_torque[i] + (def->closed_throttle_torque[j] - def->closed_throttle_torque[i]) * f;
    double full = def->full_throttle_torque[i] + (def->full_throttle_torque[j] - def->full_throttle_torque[i]) * f;
    return (float)(closed + (full - closed) * throttle);
}

// Adds the tooth adjustments and rounds down to whole teeth before dividing. With 13 and 48 teeth,
// adjustments of -0.5 and 1.7 give 12 and 49, a ratio of about 4.08.
float adjusted_final_drive(const BikeDefinition* def, float front_adjust, float rear_adjust) {
    double rear = floor(def->rear_sprocket + rear_adjust);
    double front = floor(def->front_sprocket + front_adjust);
    // The negated test also catches NaN. Three teeth as a minimum keeps the division away from
    // zero.
    if (!(rear >= 3)) rear = 3;
    if (!(front >= 3)) front = 3;
    return (float)(rear / front);
}

float engine_speed_from_wheel(const BikeDefinition* def, float wheel_speed, int gear, float final_drive) {
    // The range tests must come before the array read. gear counts from 0, and a missing gear
    // returns 0 just as a standing wheel does, so a caller can't tell the two apart from the
    // result.
    if (gear < 0 || gear >= BIKE_GEARS || !(def->gear_ratios[gear] > 0)) return 0;
    // First gear of crf450(2016) multiplies the wheel speed by 1.8 * 2.7391305 * 48 / 13, about
    // 18.2. The result has the unit of wheel_speed.
    return wheel_speed * def->gear_ratios[gear] * def->primary_ratio * final_drive;
}

// Evaluates a curve of two cubic Hermite pieces that meet at linkage_split, giving the travel at t
// and its derivative with respect to t. t is clamped to 0..1, so beyond the ends both outputs stay
// at their end values.
void linkage_travel(const BikeDefinition* def, float t, float* travel, float* slope) {
    double x = clamp01(t);
    double s = def->linkage_split;
    double y0, y1, m0, m1, a, len;
    if (x <= s) {
        y0 = 0, y1 = def->linkage_split_travel, m0 = def->linkage_slope_start, m1 = def->linkage_slope_split;
        a = 0, len = s;
    } else {
        // This piece starts with the travel and slope that end the first one, so neither jumps at
        // the split.
        y0 = def->linkage_split_travel, y1 = def->linkage_full_travel;
        m0 = def->linkage_slope_split, m1 = def->linkage_slope_end;
        a = s, len = 1 - s;
    }
    double L = 0, dL = 0;
    // len is 0 when the split is 0 and x is 0. The else branch then returns the end of the empty
    // first piece, which is where the second piece begins.
    if (len > 0) {
        double u = (x - a) / len;
        double u2 = u * u, u3 = u2 * u;
        // u runs 0..1 within the piece, so the slopes, given per unit of t, are multiplied by len
        // here, and the derivative below is divided by len to turn it back. With the built-in
        // values t = 0.375 gives u = 0.5 and a travel of about 0.128.
        L = (2 * u3 - 3 * u2 + 1) * y0 + (u3 - 2 * u2 + u) * len * m0 + (-2 * u3 + 3 * u2) * y1 +
            (u3 - u2) * len * m1;
        dL = ((6 * u2 - 6 * u) * y0 + (3 * u2 - 4 * u + 1) * len * m0 + (-6 * u2 + 6 * u) * y1 +
              (3 * u2 - 2 * u) * len * m1) / len;
    } else {
        L = y1, dL = m1;
    }
    // Either output may be null when the caller needs just the other.
    if (travel) *travel = (float)L;
    if (slope) *slope = (float)dL;
}
