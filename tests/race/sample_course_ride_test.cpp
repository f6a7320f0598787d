// The sample track as a rider finds it: every jump and the whoops landed
// from a steady approach with the throttle held and rolled off, for one
// bike of each class the race uses; every berm held at the speed its grip
// allows; a scripted rider lapping three times without a crash; and ten
// minutes of riding within the suspension's travel.
#include <gtest/gtest.h>
#include <ctype.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "engine/game_clock.h"
#include "tests/support/course_follower.h"
#include "tests/support/course_ride.h"
#include "tests/support/ride_harness.h"
#include "track/terrain.h"

namespace {

const char* const CLASS_BIKES[] = {"450sxf(2016)", "yz250f(2016)", "yz250(2012)", "yz125"};
const char* const FEATURE_NAMES[] = {"table-top", "double", "whoops", "rollers", "step-up"};

class SampleCourse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!course_ride_load(DV_TEST_DATA_DIR, DV_TEST_TMP_DIR)) GTEST_SKIP() << "no sample track in the data folder";
    }
    void TearDown() override { course_ride_unload(); }
};

BikeInstance* new_test_bike(const char* name, int suspension) {
    BikeInstance* bike = create_bike(name, 0, "1", nullptr, nullptr, nullptr, nullptr);
    rider_setup(bike, suspension);
    return bike;
}

// The widest run of consecutive clean speeds (1 ft/s apart): its ends.
struct Window {
    int lo = 0, hi = -1;
    int width() const { return hi >= lo ? hi - lo : -1; }
};

Window widest(const std::vector<int>& clean_speeds) {
    Window best, run;
    for (size_t k = 0; k < clean_speeds.size(); k++) {
        int v = clean_speeds[k];
        if (run.hi >= run.lo && v == run.hi + 1)
            run.hi = v;
        else
            run.lo = run.hi = v;
        if (run.width() > best.width()) best = run;
    }
    return best;
}

const int SLOWEST = 15, FASTEST = 55;
const double ACCELERATION = 10, BRAKING = 14;   // ft/s^2 a rider has between features

// Every jump and the whoops, the throttle held and rolled off over the lip,
// at every speed from 15 to 55 ft/s: the widest window that lands cleanly
// (on the deck or the landing, within 0.3 rad of the ground's slope,
// upright two seconds on, no crash), the windows of consecutive features
// reachable from one another over the run-up between them.  Rolled off,
// the doubles' windows are narrower than 10 ft/s: closing the throttle in
// the air pitches the bike down a further 0.3-0.4 rad/s (the engine braking
// the rear wheel), so past about 0.9 s of flight it comes in more than
// 0.3 rad steeper than the landing.
class ClassBike : public SampleCourse, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClassBike, EveryJumpHasALandingWindow) {
    const char* name = GetParam();
    const sample::Course& c = course_line();
    BikeInstance* bike = new_test_bike(name, 1);
    std::vector<Window> held(c.features.size());
    for (size_t k = 0; k < c.features.size(); k++) {
        const sample::Feature& f = c.features[k];
        for (int mode = 1; mode >= 0; mode--) {
            std::vector<int> clean;
            float fork = 0, shock = 0, worst_pitch = 0;
            for (int v = SLOWEST; v <= FASTEST; v++) {
                FeatureRun r = ride_feature(bike, (int)k, (float)v, mode);
                if (!r.clean) continue;
                clean.push_back(v);
                fork = fmaxf(fork, r.fork_max);
                shock = fmaxf(shock, r.shock_max);
                if (r.airtime > 0.3f) worst_pitch = fmaxf(worst_pitch, fabsf(r.landing_pitch - r.landing_slope));
            }
            Window w = widest(clean);
            if (mode) held[k] = w;
            printf("%-13s %-9s at %4.0f ft, throttle %-4s: %2d..%2d ft/s (%2d wide), landing pitch within %.2f "
                   "rad, travel fork %.2f shock %.2f\n",
                   name, FEATURE_NAMES[f.kind], f.s0, mode ? "held" : "off", w.lo, w.hi, w.width(), worst_pitch, fork,
                   shock);
            int needed = f.kind == sample::FEATURE_DOUBLE && !mode ? 6 : 10;
            EXPECT_GE(w.width(), needed) << name << " feature " << k << (mode ? " held" : " rolled off");
        }
    }
    // From the middle of one feature's held window the next one's can be
    // reached over the ground between them.
    for (size_t k = 0; k + 1 < c.features.size(); k++) {
        double gap = c.features[k + 1].s0 + c.features[k + 1].lip - c.features[k].s1;
        double from = (held[k].lo + held[k].hi) / 2.0;
        double fastest = sqrt(from * from + 2 * ACCELERATION * gap);
        double slowest = sqrt(fmax(0.0, from * from - 2 * BRAKING * gap));
        EXPECT_TRUE(held[k + 1].hi >= slowest && held[k + 1].lo <= fastest)
            << name << ": feature " << k + 1 << " from " << from << " ft/s over " << gap << " ft";
    }
    free_bike(bike);
}

INSTANTIATE_TEST_SUITE_P(OneOfEachClass, ClassBike, ::testing::ValuesIn(CLASS_BIKES),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n;
                             for (const char* p = info.param; *p; p++)
                                 if (isalnum((unsigned char)*p)) n += *p;
                             return n;
                         });

// Each berm and turn of the loop, ridden at the speed its radius and grip
// allow (sqrt(min(0.6, mu) g r), mu the tile's grip at that speed): the
// rider stays on the track and on the bike.
TEST_F(SampleCourse, BermsHoldTheirLineAtTheSpeedTheGripAllows) {
    const sample::CoursePath& L = course_line().loop;
    BikeInstance* bike = new_test_bike("yz250f(2016)", 1);
    int n = L.count(), berms = 0;
    for (int i = 0; i < n; i++) {
        float k = fabsf(L.curvature[i]);
        if (k < 1.0f / 120) continue;
        bool apex = true;
        for (int d = -30; d <= 30 && apex; d++) apex = fabsf(L.curvature[(i + d + n) % n]) <= k;
        if (!apex) continue;
        berms++;
        float r = 1.0f / k, v = 30;
        for (int pass = 0; pass < 4; pass++) {
            float mu = tile_friction(current_terrain, L.material[i], v * v);
            v = sqrtf(fminf(0.6f, mu) * 32 * r);
        }
        // Onto the turn from where it begins: back from the apex while the
        // line runs straighter (at most 120 ft; between two turns, where one
        // gives way to the next).
        int back = 1;
        while (back < 120 && fabsf(L.curvature[(i - back - 1 + n) % n]) <= fabsf(L.curvature[(i - back + n) % n]))
            back++;
        LineRider rider;
        rider.speed = v;
        rider.grip_share = 1;
        line_rider_place(&rider, bike, i - back, v);
        float worst = 0, half = sample::path_width(L, i) / 2;
        ControlInputs in;
        for (int t = 0; t < 128 * 10; t++) {
            line_rider_controls(&rider, bike, &in);
            ride_tick(bike, &in);
            double past = course_ahead(i - 40.0, rider.s);
            if (past > 80 && past < 1000) break;
            if (past <= 80) {
                const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
                worst = fmaxf(worst, fabsf((float)course_offset(rider.s, p[0], p[2])));
            }
            ASSERT_EQ(bike->crash_count, 0) << "berm at " << i;
            ASSERT_LT(fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])), 1.2f) << "berm at " << i;
        }
        printf("turn at %4d ft: radius %3.0f ft, grip %.2f, %4.1f ft/s, at most %4.1f ft off the line\n", i, r,
               current_terrain->friction_value[L.material[i]][0], v, worst);
        EXPECT_LT(worst, half - 2) << "berm at " << i;
    }
    EXPECT_GE(berms, 10);
    free_bike(bike);
}

// Three laps from a rolling start at the finish line, in race ticks, without
// a crash, and the same twice.
TEST_F(SampleCourse, ScriptedRiderLapsThreeTimesWithoutACrash) {
    std::vector<float> first;
    uint64_t digest = 0;
    for (int run = 0; run < 2; run++) {
        if (run) {
            ASSERT_EQ(course_ride_load(DV_TEST_DATA_DIR, DV_TEST_TMP_DIR), 1);   // the ruts of the first ride gone
        }
        race_tick = 0;
        BikeInstance* bike = new_test_bike("yz250f(2016)", 1);
        LapRun laps = ride_course_laps(bike, 3, 3 * 180.0);
        EXPECT_EQ(laps.crashes, 0) << "down at " << laps.crash_s << " ft";
        ASSERT_EQ(laps.lap_seconds.size(), 3u);
        for (float s : laps.lap_seconds) {
            printf("lap %.2f s\n", s);
            EXPECT_LT(s, 120.0f);
        }
        uint64_t d = field_digest(&bike, 1);
        if (run == 0) {
            first = laps.lap_seconds;
            digest = d;
        } else {
            EXPECT_EQ(laps.lap_seconds, first);
            EXPECT_EQ(d, digest);
        }
        free_bike(bike);
    }
}

// Ten minutes on the course: on the test rider's setup the fork and shock
// stay within their travel; on the stock fork and shock (the robots')
// the rider stays up too, and the travel is printed (the stock shock
// reaches its stop on the landings).
TEST_F(SampleCourse, TenMinutesOfRidingStayWithinTheTravel) {
    for (int suspension = 1; suspension >= 0; suspension--) {
        ASSERT_EQ(course_ride_load(DV_TEST_DATA_DIR, DV_TEST_TMP_DIR), 1);
        BikeInstance* bike = new_test_bike("yz250f(2016)", suspension);
        LapRun ride = ride_course_laps(bike, 1000, 600.0);
        char how[64] = "no crash";
        if (ride.crashes) snprintf(how, sizeof how, "down at %.0f ft", ride.crash_s);
        printf("%s suspension: %.0f s ridden, %zu laps, %s, travel used fork %.3f shock %.3f\n",
               suspension ? "test rider's" : "stock", ride.seconds, ride.lap_seconds.size(), how, ride.fork_max,
               ride.shock_max);
        EXPECT_EQ(ride.crashes, 0) << "down at " << ride.crash_s << " ft";
        EXPECT_GE(ride.seconds, 600.0);
        if (suspension) {
            EXPECT_LE(ride.fork_max, 1.02f);
            EXPECT_LE(ride.shock_max, 1.02f);
        }
        free_bike(bike);
    }
}

}  // namespace
