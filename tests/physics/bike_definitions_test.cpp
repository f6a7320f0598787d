// The built-in bike table: lookups and fallbacks, the rows the game relies
// on, the torque and linkage curves and the setup-page accessors.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "engine/core_utils.h"
#include "physics/bike_definitions.h"

namespace {

// Returns the newest logged line. The newest entry sits one slot behind message_head, and adding
// MESSAGE_RING_LINES before the modulo keeps the index from going negative when message_head is 0.
const char* last_message() { return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES]; }

// Turns revolutions per minute into radians per second, the unit engine_torque_at is called with;
// 8500 rpm becomes about 890.1.
float rpm_to_speed(float rpm) { return (float)(rpm * 2 * M_PI / 60); }

}  // namespace

TEST(BikeDefinitions, TableHoldsFiftyFiveUniqueRowsInOrder) {
    // The table ends with a null pointer, so it can be walked without knowing its length. The
    // count is asserted first, before fixed rows are indexed.
    int n = 0;
    while (bike_definitions[n]) n++;
    ASSERT_EQ(n, BIKE_DEFINITION_COUNT);
    EXPECT_STREQ(bike_definitions[0]->name, "450sxf(2016)");
    EXPECT_STREQ(bike_definitions[54]->name, "rs50yz");
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(bike_names[i], bike_definitions[i]->name);
        // Comparing with the earlier rows only still covers each pair once.
        for (int j = 0; j < i; j++) EXPECT_STRNE(bike_definitions[i]->name, bike_definitions[j]->name);
    }
    // The two 350s keep their different classes.
    EXPECT_STREQ(find_bike_definition("350sxf(2013)")->class_name, "250f");
    EXPECT_STREQ(find_bike_definition("350sxf(2011)")->class_name, "450f");
}

// The finder needs an exact, case-sensitive name and gives null otherwise, while the chooser
// answers with a usable row in each case here, null and empty requests included. A near miss such
// as "kx125-special" lands on a 125 rather than on the general fallback.
TEST(BikeDefinitions, LookupAndFallbacks) {
    struct Case {
        const char* request;
        const char* found;     // find_bike_definition, NULL = none
        const char* chosen;    // create_bike's choice
    } cases[] = {
        {"yz250f(2016)", "yz250f(2016)", "yz250f(2016)"},
        {"YZ250F(2016)", nullptr, "kx250f(2016)"},
        {"kx125-special", nullptr, "cr125"},
        {"zz999", nullptr, "kx250f(2016)"},
        {"", nullptr, "kx250f(2016)"},
        {nullptr, nullptr, "kx250f(2016)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request ? c.request : "(null)");
        const BikeDefinition* found = find_bike_definition(c.request);
        if (c.found) {
            // Stops the test here, because the next line would dereference a null pointer.
            ASSERT_TRUE(found);
            EXPECT_STREQ(found->name, c.found);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        // Remembered before the choice, so that an unmoved head afterwards proves that nothing was
        // logged.
        int head = message_head;
        EXPECT_STREQ(choose_bike_definition(c.request)->name, c.chosen);
        if (c.found) {
            EXPECT_EQ(message_head, head);   // an exact match logs nothing
        } else {
            // The message quotes at most 20 characters of the request, and a null request is
            // quoted as an empty string. For "zz999" the expected start is: bike info for 'zz999'
            // not found using 'kx250f(2016)' instead.
            std::string want = std::string("bike info for '") + std::string(c.request ? c.request : "").substr(0, 20) +
                               "' not found using '" + c.chosen + "' instead";
            // Only the start is compared, so text after the expected words does not matter.
            EXPECT_EQ(std::string(last_message()).substr(0, want.size()), want);
        }
    }
}

// Checks relations that hold for each row, so a new or edited bike is tested without listing its
// numbers here.
TEST(BikeDefinitions, RowsFollowTheirClass) {
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition* d = bike_definitions[i];
        SCOPED_TRACE(d->name);
        // Shared geometry and the five-or-six-speed rule.
        EXPECT_FLOAT_EQ(d->rear_axle[2] - d->front_axle[2], 4.89f);
        EXPECT_GT(d->gear_ratios[4], 0);
        for (int g = 1; g < 5; g++) EXPECT_LT(d->gear_ratios[g], d->gear_ratios[g - 1]);
        // A ratio of -1 marks a five-speed box; a real sixth gear must be positive and taller than
        // fifth.
        EXPECT_TRUE(d->gear_ratios[5] == -1 || (d->gear_ratios[5] > 0 && d->gear_ratios[5] < d->gear_ratios[4]));
        // Full throttle: flat start, a peak, a zero point past the shift-up
        // speed, engine braking afterwards; it beats closed throttle below
        // the zero point (past the idle points, where a 50 is weaker).
        const float flat = strcmp(d->class_name, "50") ? 5.0f : 1.0f;
        EXPECT_FLOAT_EQ(d->full_throttle_torque[0], flat);
        // Index p stands for p * 500 rpm, so the first zero entry is the speed where full throttle
        // stops pulling. The value stays -1 if no entry is exactly 0, which the assertion below
        // catches before the index is used.
        int zero = -1;
        for (int p = 0; p < TORQUE_POINTS; p++)
            if (d->full_throttle_torque[p] == 0) { zero = p; break; }
        ASSERT_GT(zero, 0);
        EXPECT_GT(zero * 500.0f, d->shift_up_rpm);
        // The engine may run out of pull at most 1500 rpm, or three table entries, past the
        // shift-up speed.
        EXPECT_LE(zero * 500.0f, d->shift_up_rpm + 1500);
        for (int p = zero + 1; p < TORQUE_POINTS; p++) EXPECT_LT(d->full_throttle_torque[p], 0);
        // Starts at entry 4, which is 2000 rpm.
        for (int p = 4; p < zero; p++) EXPECT_GT(d->full_throttle_torque[p], d->closed_throttle_torque[p]);
        EXPECT_LT(d->shift_down_rpm, d->shift_up_rpm);
        EXPECT_LT(d->shift_up_rpm, d->max_rpm);
        // The model and skin names share the row's prefix.
        std::string frame = d->frame_model_file;
        // Nine is the length of "_frame.zm". A shorter name would wrap the unsigned subtraction
        // below, so the test stops first.
        ASSERT_GT(frame.size(), 9u);
        std::string prefix = frame.substr(0, frame.size() - 9);
        EXPECT_EQ(frame.substr(frame.size() - 9), "_frame.zm");
        EXPECT_EQ(std::string(d->side_plates_model_file), prefix + "_side_plates.zm");
        EXPECT_STREQ(d->frame_shape_file, "@generic_frame.shp");
        // Dropping the leading '@' and the four characters of ".png" takes 5 off the length, so
        // "@yz250fv2014.png" leaves "yz250fv2014". The table entry must be that name plus a dash;
        // the "x" is added to both sides and changes nothing.
        EXPECT_EQ(std::string(bike_texture_prefixes[i]) + "x", std::string(d->bike_skin_file + 1, strlen(d->bike_skin_file) - 5) + "-x");
    }
}

// Pins single values in a few rows, so a slip in the table shows up even when the general
// relations still hold. Torque index times 500 gives the rpm: entry 17 is 8500 and entry 49 is
// 24500.
TEST(BikeDefinitions, TellingRowsHoldTheirValues) {
    const BikeDefinition* yz = find_bike_definition("yz250f(2016)");
    EXPECT_STREQ(yz->frame_model_file, "@yz250fv2014_frame.zm");
    EXPECT_STREQ(yz->bike_skin_file, "@yz250fv2014.png");
    EXPECT_FLOAT_EQ(yz->primary_ratio, 3.3529412f);
    EXPECT_FLOAT_EQ(yz->full_throttle_torque[17], 19.77266f);
    EXPECT_FLOAT_EQ(yz->full_throttle_torque[29], -13.5f);
    EXPECT_FLOAT_EQ(yz->full_throttle_torque[49], -23.5f);
    EXPECT_FLOAT_EQ(yz->closed_throttle_torque[4], -1);
    EXPECT_FLOAT_EQ(yz->closed_throttle_torque[49], -23);
    EXPECT_FLOAT_EQ(yz->frame_mass, 4.24f);

    const BikeDefinition* crf = find_bike_definition("crf450(2016)");
    EXPECT_STREQ(crf->frame_model_file, "@crf450v2013_frame.zm");
    EXPECT_FLOAT_EQ(crf->full_throttle_torque[14], 34.14f);   // 7000 rpm
    EXPECT_FLOAT_EQ(find_bike_definition("yz250(2012)")->full_throttle_torque[15], 29.90f);
    EXPECT_FLOAT_EQ(find_bike_definition("cr125")->full_throttle_torque[20], 15.97f);
    EXPECT_FLOAT_EQ(find_bike_definition("cr125")->closed_throttle_torque[14], -3.33f);

    const BikeDefinition* fifty = find_bike_definition("rs50yz");
    // A row may borrow another bike's model, so the model name need not match the row name.
    EXPECT_STREQ(fifty->frame_model_file, "@yz125_frame.zm");
    EXPECT_FLOAT_EQ(fifty->full_throttle_torque[19], 4.3123f);
    EXPECT_FLOAT_EQ(fifty->closed_throttle_torque[3], 0);
    EXPECT_FLOAT_EQ(fifty->closed_throttle_torque[4], -0.5f);
    EXPECT_FLOAT_EQ(fifty->closed_throttle_torque[49], -11.5f);
    EXPECT_FLOAT_EQ(fifty->clutch_stiffness, 1200);
    EXPECT_FLOAT_EQ(fifty->gear_ratios[5], 0.9565217f);

    const BikeDefinition* se = find_bike_definition("yz250f_se(2006)");
    EXPECT_STREQ(se->frame_model_file, "@yz250f_frame.zm");
    // This row shares its frame model with the plain yz250f files but has its own skin.
    EXPECT_STREQ(se->bike_skin_file, "@yz250f_se.png");
    EXPECT_FLOAT_EQ(find_bike_definition("rm125")->max_rpm, 13750);
    EXPECT_FLOAT_EQ(find_bike_definition("350sxf(2011)")->engine_inertia, 0.0068359375f);
}

TEST(BikeDefinitions, TorqueLookupInterpolatesAndClampsTheSpeed) {
    const BikeDefinition* d = find_bike_definition("yz250f(2016)");
    // Torque is blended linearly between entries and between closed and full throttle. At 8750 rpm
    // it is the mean of entries 17 and 18, about 19.661; half throttle at 8500 gives (19.77266 -
    // 7) / 2 = 6.38633. Speeds outside the table use its first or last entry.
    struct Case {
        float rpm, throttle, torque;
    } cases[] = {
        {8500, 1, 19.77266f},
        {8750, 1, (19.77266f + 19.54953f) / 2},
        {8500, 0, -7},
        {8500, 0.5f, (19.77266f - 7) / 2},
        {24500, 1, -23.5f},
        {40000, 1, -23.5f},
        {-3000, 1, 5},
        {0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpm);
        // The tolerance absorbs the rounding of the trip from rpm to radians per second and back
        // to a table position.
        EXPECT_NEAR(engine_torque_at(d, rpm_to_speed(c.rpm), c.throttle), c.torque, 1e-3);
    }
    // A NaN speed must give the first entry rather than spread NaN into the physics.
    EXPECT_FLOAT_EQ(engine_torque_at(d, NAN, 1), 5);
}

TEST(BikeDefinitions, LinkageCurveMeetsItsPointsAndSlopes) {
    const BikeDefinition* d = bike_definitions[0];
    // The curve has two parts that join at linkage_split, where both the travel and the slope are
    // fixed. Inputs below 0 or above 1 give the values of the nearer end.
    struct Case {
        float t, travel, slope;
    } cases[] = {
        {0, 0, d->linkage_slope_start},
        {d->linkage_split, d->linkage_split_travel, d->linkage_slope_split},
        {1, d->linkage_full_travel, d->linkage_slope_end},
        {-1, 0, d->linkage_slope_start},
        {2, d->linkage_full_travel, d->linkage_slope_end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        float travel, slope;
        linkage_travel(d, c.t, &travel, &slope);
        EXPECT_NEAR(travel, c.travel, 1e-5);
        EXPECT_NEAR(slope, c.slope, 1e-4);
    }
    // A shock that only grows as the swingarm rises.
    float last = -1;
    for (int i = 0; i <= 100; i++) {
        float travel;
        // The slope output is optional and may be null.
        linkage_travel(d, i / 100.0f, &travel, nullptr);
        EXPECT_GT(travel, last);
        last = travel;
    }
}

TEST(BikeDefinitions, SetupPageAccessorsClampTheSetting) {
    const BikeDefinition* d = bike_definitions[0];
    // Each accessor maps a setting from 0 to 1 linearly onto its min-max range and then scales it
    // for display; 304.8 is the number of millimetres in a foot. Settings of -1 and 7 must read as
    // the two ends.
    struct Case {
        float (*fn)(const BikeDefinition*, float);
        float lo, hi, scale;
    } cases[] = {
        {fork_spring_rate_kgmm, d->fork_spring_rate_min, d->fork_spring_rate_max, 0.000744082f},
        {fork_preload_mm, d->fork_preload_min, d->fork_preload_max, 304.8f},
        {fork_oil_level_mm, d->fork_oil_level_min, d->fork_oil_level_max, 304.8f},
        {shock_spring_rate_kgmm, d->shock_spring_rate_min, d->shock_spring_rate_max, 0.00148816f},
        {shock_preload_mm, d->shock_preload_min, d->shock_preload_max, 304.8f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.fn(d, -1), c.lo * c.scale);
        EXPECT_FLOAT_EQ(c.fn(d, 0.5f), (c.lo + 0.5f * (c.hi - c.lo)) * c.scale);
        EXPECT_FLOAT_EQ(c.fn(d, 7), c.hi * c.scale);
    }
    EXPECT_EQ(countershaft_teeth(find_bike_definition("rs50yz")), 12);
    EXPECT_EQ(rear_sprocket_teeth(find_bike_definition("rs50yz")), 55);
}

TEST(BikeDefinitions, FinalDriveKeepsAtLeastThreeTeeth) {
    // Works on a copy, because front_sprocket is changed below and the shared table must stay as
    // it is.
    BikeDefinition d = *find_bike_definition("rs50yz");   // 12 / 55
    EXPECT_FLOAT_EQ(adjusted_final_drive(&d, 0, 0), 55.0f / 12);
    // The changes are added to the tooth counts: 12 - 2 = 10 in front and 55 + 2 = 57 behind, a
    // ratio of 5.7.
    EXPECT_FLOAT_EQ(adjusted_final_drive(&d, -2, 2), 57.0f / 10);
    EXPECT_FLOAT_EQ(adjusted_final_drive(&d, -1.5f, 0), 55.0f / 10);   // teeth are floored
    d.front_sprocket = 4;
    // 4 - 2 would leave two teeth, so the front count is held at 3.
    EXPECT_FLOAT_EQ(adjusted_final_drive(&d, -2, 0), 55.0f / 3);
    // Gears count from zero, so 5 is the sixth. Wheel speed is multiplied by the gear ratio, the
    // primary ratio and the final drive, here 2.
    EXPECT_FLOAT_EQ(engine_speed_from_wheel(&d, 10, 5, 2), 10 * 0.9565217f * d.primary_ratio * 2);
    EXPECT_EQ(engine_speed_from_wheel(find_bike_definition("cr125"), 10, 5, 2), 0);   // no sixth gear
}
