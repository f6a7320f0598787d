// A bike on the ground as a rider sees it: it settles on its tyres, rides
// over a rough field without the simulation breaking, and repeats itself
// exactly under the same controls.
#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "tests/support/ride_harness.h"
#include "track/terrain.h"

namespace {

ControlInputs no_input() { return ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0}; }

TEST(BikeRide, SettlesOnItsTyresWithTheRiderOnTheSeat) {
    ride_open_world();
    ride_flat_ground();
    struct Case { const char* name; float heading; };
    const Case cases[] = {{"yz250f(2016)", 0.0f}, {"crf450(2016)", 0.0f}, {"yz250(2012)", -2.0f},
                          {"cr125", 3.0f}, {"rs50yz", 1.2f}};
    for (const Case& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        BikeInstance* bike = ride_new_bike(name, 256, 256, c.heading);
        ControlInputs in = no_input();
        ride_ticks(bike, in, 128 * 4);
        float weight = bike->total_mass * 32.0f;
        EXPECT_NEAR(ride_tyre_load(bike), weight, 0.02f * weight);
        EXPECT_GT(bike->front_contact.depth, 0.0f);
        EXPECT_GT(bike->rear_contact.depth, 0.0f);
        EXPECT_GE(ride_fork_sag(bike), 0.10f);
        EXPECT_LE(ride_fork_sag(bike), 0.30f);
        EXPECT_LT(ride_rider_offset(bike), 0.5f);
        EXPECT_LT(ride_speed(bike), 0.25f);
        free_bike(bike);
    }
}

// Counts the physics engine's messages (a solver that gives up says so and
// leaves the impulses it has not reached at zero) while it is in scope.
struct SolverMessages {
    static int count;
    dMessageFunction* previous;
    SolverMessages() : previous(dGetMessageHandler()) {
        count = 0;
        dSetMessageHandler(counted);
    }
    ~SolverMessages() { dSetMessageHandler(previous); }
    static void counted(int, const char*, va_list) { count++; }
};
int SolverMessages::count = 0;

// A second and a half after being set down: no complaint from the solver, on both
// tyres with the bike's weight on them, the fork sagged, the rider on the
// seat (within max_offset ft of it), at rest and still facing where it was
// put.
void expect_settled(BikeInstance* bike, float heading, float max_offset) {
    SolverMessages messages;
    ride_ticks(bike, no_input(), 192);
    EXPECT_EQ(SolverMessages::count, 0);
    ASSERT_TRUE(bike_state_finite(bike));
    float weight = bike->total_mass * 32.0f;
    EXPECT_NEAR(ride_tyre_load(bike), weight, 0.05f * weight);
    EXPECT_GT(bike->front_contact.depth, 0.0f);
    EXPECT_GT(bike->rear_contact.depth, 0.0f);
    float ground = height_grid_sample(current_terrain, 256, 256);
    EXPECT_NEAR(dBodyGetPosition(bike->bodies[BODY_FRAME])[1] - ground, 1.7, 0.3);
    EXPECT_GE(ride_fork_sag(bike), 0.05f);
    EXPECT_LE(ride_fork_sag(bike), 0.35f);
    EXPECT_LT(ride_rider_offset(bike), max_offset);
    EXPECT_LT(ride_speed(bike), 0.25f);
    EXPECT_LT(fabsf(remainderf(ride_heading(bike) - heading, 6.2831855f)), 0.05f);
}

// Every row, set down unturned as at a gate that faces -z (and as the reset
// after a bad state leaves it) and at two other headings: the exact numbers
// of an unturned bike once left the solver a fork stop it could not resolve
// against the rider's seat spring, and the bike fell through the ground.
TEST(BikeRide, EveryDefinitionSettlesOnItsTyresAtAnyHeading) {
    ride_open_world();
    ride_flat_ground();
    const float headings[] = {0.0f, 1.5707964f, -2.5f};
    for (int i = 0; i < BIKE_DEFINITION_COUNT; i++) {
        const char* name = bike_definitions[i]->name;
        for (float heading : headings) {
            SCOPED_TRACE(testing::Message() << name << " heading " << heading);
            race_tick = 0;
            BikeInstance* bike = ride_new_bike(name, 256, 256, heading);
            expect_settled(bike, heading, 0.5f);
            free_bike(bike);
        }
    }
}

// Seat spring settings at their ends, unturned: a rider who sits exactly on
// his fore-aft target has a seat spring with no error, which the solver
// could not resolve either.  Without the vertical spring the rider sinks
// until the stiff spring half a foot below the seat holds him.
TEST(BikeRide, SettlesUnturnedWithAnySeatSpringSetting) {
    ride_open_world();
    ride_flat_ground();
    struct Setting { float y_spring, z_spring, y_damping, z_damping; };
    const Setting settings[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 1, 0}};
    for (const char* name : {"crf450(2013)", "yz450f(2016)", "yz250f(2016)", "rs50kx"}) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(testing::Message() << name << " seat " << s.y_spring << " " << s.z_spring << " "
                                            << s.y_damping << " " << s.z_damping);
            race_tick = 0;
            BikeInstance* bike = create_bike(name, 0, "1", nullptr, nullptr, nullptr, nullptr);
            set_rider_springs(bike, s.y_spring, s.z_spring);
            set_rider_damping(bike, s.y_damping, s.z_damping);
            ride_place_bike(bike, 256, 256, 0.0f);
            expect_settled(bike, 0.0f, 0.75f);
            free_bike(bike);
        }
    }
}

TEST(BikeRide, NonFiniteStateOrControlsNeverReachThePhysicsEngine) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 256, 0.0f);
    ControlInputs in = no_input();
    ride_ticks(bike, in, 128);
    // Poisoned controls and settings: the bike rides on.
    const float nan = NAN;
    bike->throttle = nan;
    bike->steer = nan;
    bike->front_brake = nan;
    bike->lean = nan;
    ride_tick(bike, nullptr);
    ride_tick(bike, nullptr);
    EXPECT_TRUE(bike_state_finite(bike));
    bike->throttle = bike->steer = bike->front_brake = bike->lean = 0.0f;
    bike->engine_speed = 0.0f;
    bike->clutch_slip_angle = 0.0f;
    // A body whose state went bad: the bike is put back into its build pose.
    dBodySetLinearVel(bike->bodies[BODY_FRONT_WHEEL], nan, 0, 0);
    ride_tick(bike, &in);
    EXPECT_TRUE(bike_state_finite(bike));
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    EXPECT_NEAR(p[0], 0.0, 1.0);
    EXPECT_NEAR(p[2], bike->definition.frame_position[2], 1.0);
    ride_ticks(bike, in, 128);
    EXPECT_TRUE(bike_state_finite(bike));
    free_bike(bike);
}

// Random but repeatable riding over the bumpy field: new controls every
// half second, steering drawn along a loop over the jumps and round the
// berm; a bike that lies on its side for two seconds is set down again
// somewhere else.
struct RideLog {
    double state[7 * 13];
    long long air_ticks = 0;     // ticks with both wheels off the ground
    int longest_air = 0;         // ticks
    int jumps = 0;               // flights of a quarter second and more
    int berm_ticks = 0;          // ticks on the banked ring
    int restarts = 0;
    int teleports = 0;           // frame moved more than 5 ft in one tick
    int non_finite = 0;
    float top_speed = 0;
    unsigned checksum = 0;
};

// A loop over the four jumps (each taken toward +z, up its ramp) and round
// the berm.
const float WAYPOINTS[][2] = {{256, 90},  {256, 200}, {180, 170}, {180, 290}, {330, 225}, {330, 290},
                              {256, 270}, {256, 350}, {256, 410}, {410, 256}, {256, 102}};
const int WAYPOINT_COUNT = sizeof WAYPOINTS / sizeof WAYPOINTS[0];

unsigned next_random(unsigned* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return (*seed >> 16) & 0x7fff;
}

float random01(unsigned* seed) { return (float)next_random(seed) / 32767.0f; }

RideLog random_ride(int ticks, unsigned seed) {
    RideLog log;
    ride_open_world();
    ride_bumpy_ground();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 60, 0.1f);
    set_stop_wheelies(bike, 3);
    ControlInputs in = no_input();
    int lying = 0, air = 0, waypoint = 0;
    float wobble = 0.0f;
    double last[3] = {256, 0, 60};
    for (int t = 0; t < ticks; t++) {
        const dReal* at = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        const float* goal = WAYPOINTS[waypoint];
        float gx = goal[0] - (float)at[0], gz = goal[1] - (float)at[2];
        if (gx * gx + gz * gz < 15.0f * 15.0f) waypoint = (waypoint + 1) % WAYPOINT_COUNT;
        if (t % 16 == 0) {
            float turn = remainderf(atan2f(-gx, -gz) - ride_heading(bike), 6.2831855f);
            in.steer = fmaxf(-0.4f, fminf(0.4f, -0.15f * turn + wobble));
        }
        if (t % 64 == 0) {
            wobble = 0.2f * (random01(&seed) - 0.5f);
            in.throttle = random01(&seed) < 0.85f ? 0.3f + 0.7f * random01(&seed) : 0.0f;
            in.front_brake = random01(&seed) < 0.1f ? random01(&seed) : 0.0f;
            in.rear_brake = random01(&seed) < 0.1f ? random01(&seed) : 0.0f;
            in.shift = random01(&seed) < 0.15f ? (random01(&seed) < 0.6f ? 1.0f : -1.0f) : 0.0f;
            in.clutch_lever = random01(&seed) < 0.05f ? 1.0f : 0.0f;
            in.sit_dab = random01(&seed) < 0.1f ? 1.0f : 0.0f;
            in.lean = 2.0f * random01(&seed) - 1.0f;
            if (random01(&seed) < 0.02f) set_arcade_physics(bike, random01(&seed) < 0.5f);
        }
        ride_tick(bike, &in);
        if (!bike_state_finite(bike)) log.non_finite++;
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        double d2 = (p[0] - last[0]) * (p[0] - last[0]) + (p[1] - last[1]) * (p[1] - last[1]) +
                    (p[2] - last[2]) * (p[2] - last[2]);
        if (d2 > 25.0) log.teleports++;
        float v = ride_speed(bike);
        if (v > log.top_speed) log.top_speed = v;
        if (bike->front_contact.depth > 0.0f || bike->rear_contact.depth > 0.0f) {
            if (air >= 32) log.jumps++;
            air = 0;
        } else {
            log.air_ticks++;
            if (++air > log.longest_air) log.longest_air = air;
        }
        float r = sqrtf((float)((p[0] - 256) * (p[0] - 256) + (p[2] - 256) * (p[2] - 256)));
        if (r > 145.0f && r < 175.0f) log.berm_ticks++;
        lying = fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])) > 1.2f ? lying + 1 : 0;
        bool off_field = p[0] < -50 || p[0] > 560 || p[2] < -50 || p[2] > 560;
        if (lying > 256 || off_field) {
            float x = 100 + 300 * random01(&seed), z = 100 + 300 * random01(&seed);
            ride_place_bike(bike, x, z, 6.2831855f * random01(&seed));
            set_stop_wheelies(bike, 3);
            lying = 0;
            log.restarts++;
            p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        }
        for (int q = 0; q < 3; q++) last[q] = p[q];
        if (t % 128 == 0) {
            float f = (float)p[0] * 3 + (float)p[1] * 5 + (float)p[2] * 7;
            unsigned u;
            memcpy(&u, &f, 4);
            log.checksum = log.checksum * 31u + u;
        }
    }
    ride_body_state(bike, log.state);
    free_bike(bike);
    return log;
}

TEST(BikeRide, TenMinutesOfRandomRidingStayFiniteAndRepeatExactly) {
    const int TEN_MINUTES = 128 * 60 * 10;
    RideLog a = random_ride(TEN_MINUTES, 12345u);
    printf("air %lld ticks, %d jumps, longest %d, berm %d ticks, restarts %d, top speed %.1f ft/s\n", a.air_ticks,
           a.jumps, a.longest_air, a.berm_ticks, a.restarts, a.top_speed);
    EXPECT_EQ(a.non_finite, 0);
    EXPECT_EQ(a.teleports, 0);
    EXPECT_GE(a.jumps, 5);          // real jumps, a quarter second and more in the air
    EXPECT_GT(a.berm_ticks, 128 * 10);
    EXPECT_GT(a.top_speed, 30.0f);
    RideLog b = random_ride(TEN_MINUTES, 12345u);
    EXPECT_EQ(a.checksum, b.checksum);
    EXPECT_EQ(memcmp(a.state, b.state, sizeof a.state), 0);
}

}  // namespace
