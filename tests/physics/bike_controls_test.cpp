// Controls, setup setters, the stock setup and apply_bike_setup as a player
// meets them: clamped values, one gear per shift press, the clutch lever,
// sticky dab, the setup screens' options reaching the bike, the mechanic's
// refusal while moving.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_setup_options.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "physics/server_flags.h"
#include "track/timing_gates.h"

namespace {

// Each case works on a new bike in a new physics world: it sets something through a setter,
// apply_controls or apply_bike_setup and reads the bike's fields back. The setup options, the dab
// state, the game clock and the mechanic's timer are globals, so SetUp resets them before the bike
// is made; otherwise one case would leak into the next. Cases that add a second bike or change the
// lap lengths tidy up after themselves, because TearDown frees only the first bike and the world.
class BikeControlsTest : public ::testing::Test {
protected:
    BikeInstance* bike = nullptr;
    void SetUp() override {
        // Comes before create_bike, since the bike's bodies are made inside this world.
        init_physics_world();
        reset_bike_setup_options();
        reverse_steering_option.selected = 0;
        sticky_dab_option.selected = 0;
        dab_held = 0;
        previous_sit_dab_input = 0;
        no_arcade_forced = 0;
        // Twenty seconds before the clock's 0, so no earlier refusal is recent enough to make the
        // mechanic speak.
        mechanic_message_time = -20;
        game_time = 0;
        bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The bike goes before the world that holds its bodies.
        free_bike(bike);
        close_physics_world();
    }
    // All controls at rest. The fields run steer, throttle, front brake and rear brake first, and
    // sit/dab, back up and lean last.
    ControlInputs idle() { return ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0}; }
};

}  // namespace

TEST_F(BikeControlsTest, ControlSettersClampAndKnockOutZeroesSome) {
    // Each row pairs a setter with the field it writes, through a pointer to member, so one loop
    // can test them all.
    struct Case {
        void (*set)(BikeInstance*, float);
        float BikeInstance::*field;
        float lo, hi;
        // True for the controls a knocked-out rider loses: throttle, sit/dab, back up and lean.
        // The clutch, the brakes and the steering still take their values.
        bool zero_when_out;
    } cases[] = {
        {set_throttle, &BikeInstance::throttle, 0, 1, true},
        {set_clutch, &BikeInstance::clutch, 0, 1, false},
        {set_front_brake, &BikeInstance::front_brake, 0, 1, false},
        {set_rear_brake, &BikeInstance::rear_brake, 0, 1, false},
        {set_steering, &BikeInstance::steer, -1, 1, false},
        {set_sit_dab, &BikeInstance::sit_dab, 0, 1, true},
        {set_back_up, &BikeInstance::back_up, 0, 1, true},
        {set_lean, &BikeInstance::lean, -1, 1, true},
    };
    for (const Case& c : cases) {
        // The previous row left the timer at 10, which would zero some of the values below.
        bike->knockout_timer = 0;
        c.set(bike, 5);
        EXPECT_EQ(bike->*c.field, c.hi);
        c.set(bike, -5);
        EXPECT_EQ(bike->*c.field, c.lo);
        c.set(bike, 0.25f);
        EXPECT_EQ(bike->*c.field, 0.25f);
        // NaN fails every comparison and could slip through a plain clamp into the physics, so it
        // has to come out as 0.
        c.set(bike, NAN);
        EXPECT_EQ(bike->*c.field, 0);
        bike->knockout_timer = 10;
        c.set(bike, 0.75f);
        EXPECT_EQ(bike->*c.field, c.zero_when_out ? 0 : 0.75f);
    }
}

TEST_F(BikeControlsTest, SetupSettersClampToTheirRanges) {
    struct Case {
        void (*set)(BikeInstance*, float);
        float BikeInstance::*field;
        // lo and hi are the limits a value is clamped to; stock is what a newly created bike has
        // before any setter runs.
        float lo, hi, stock;
    } cases[] = {
        {set_leveling, &BikeInstance::leveling, 0, 100, 20},
        {set_roll_damping, &BikeInstance::roll_damping, 0, 100, 60},
        {set_roll_limit_angle, &BikeInstance::roll_limit_angle, 0, (float)M_PI, (float)(M_PI / 4)},
        {set_roll_limit_factor, &BikeInstance::roll_limit_factor, 0, 64, 10},
        {set_steering_damping, &BikeInstance::steering_damping, 0, 100, 45},
        {set_steering_strength, &BikeInstance::steering_strength, 0, 100, 75},
        {set_max_steering_force, &BikeInstance::max_steering_force, 0, 1000, 400},
        {set_direct_steering, &BikeInstance::direct_steering, 0, 1, 1},
        {set_slow_damping_speed, &BikeInstance::slow_damping_speed, 0, 100, 0},
        {set_slow_damping_factor, &BikeInstance::slow_damping_factor, 1, 10, 1},
        {set_landing_damping_falloff, &BikeInstance::land_damping_falloff, 0, 0.5f, 0.25f},
        {set_landing_damping_factor, &BikeInstance::land_damping_factor, 1, 3, 2},
        {set_full_lock_speed, &BikeInstance::full_lock_speed, 1, 100, 10},
        {set_restricted_lock_speed, &BikeInstance::restricted_lock_speed, 1, 100, 50},
        {set_restricted_lock_angle, &BikeInstance::restricted_lock_angle, 0, (float)(M_PI / 4), 0.0872665f},
        {set_auto_clutch_rpm, &BikeInstance::auto_clutch_rpm, 0, 5000, 5000},
        {set_front_brake_torque, &BikeInstance::front_brake_torque, 0, 500, 250},
        {set_rear_brake_torque, &BikeInstance::rear_brake_torque, 0, 500, 250},
        {set_max_dab_speed, &BikeInstance::max_dab_speed, 7, 100, 30},
    };
    for (const Case& c : cases) {
        // Has to come before the setters, which overwrite the stock value.
        EXPECT_FLOAT_EQ(bike->*c.field, c.stock);
        c.set(bike, 1e6f);
        EXPECT_FLOAT_EQ(bike->*c.field, c.hi);
        c.set(bike, -1e6f);
        EXPECT_FLOAT_EQ(bike->*c.field, c.lo);
        // Infinity is clamped like any large number and isn't turned into 0 as NaN is in the
        // controls.
        c.set(bike, INFINITY);
        EXPECT_FLOAT_EQ(bike->*c.field, c.hi);
    }
    // These two take a pair of values, each limited to 0 to 1 on its own: 2 becomes 1 and -1
    // becomes 0.
    set_rider_springs(bike, 2, -1);
    set_rider_damping(bike, 0.25f, 0.75f);
    EXPECT_EQ(bike->rider_y_spring, 1);
    EXPECT_EQ(bike->rider_z_spring, 0);
    EXPECT_EQ(bike->rider_y_damping, 0.25f);
    EXPECT_EQ(bike->rider_z_damping, 0.75f);
}

TEST_F(BikeControlsTest, SuspensionSetupScalesTheDefinition) {
    const BikeDefinition& d = bike->definition;
    // Stock: base damping, mid spring and preload, longest air column.
    EXPECT_FLOAT_EQ(bike->fork_compression, d.fork_compression_base);
    EXPECT_FLOAT_EQ(bike->fork_slow_compression, 0);
    EXPECT_FLOAT_EQ(bike->fork_spring_rate, (d.fork_spring_rate_min + d.fork_spring_rate_max) / 2);
    EXPECT_FLOAT_EQ(bike->fork_oil_level, d.fork_oil_level_min);
    EXPECT_FLOAT_EQ(bike->shock_preload, (d.shock_preload_min + d.shock_preload_max) / 2);
    // Final drive is rear teeth over front teeth, here 50 and 13.
    EXPECT_FLOAT_EQ(bike->final_drive, 50.0f / 13);

    // The first four are factors on the definition's base values: 10 is cut to 4, -3 to -1, 0.1 is
    // raised to 0.25, and 0.5 stays. The last three are positions between the definition's minimum
    // and maximum, limited to 0 to 1, so 2 gives the highest spring rate and -1 the lowest
    // preload.
    set_fork_setup(bike, 10, -3, 0.1f, 0.5f, 2, -1, 1);
    EXPECT_FLOAT_EQ(bike->fork_compression, 4 * d.fork_compression_base);
    EXPECT_FLOAT_EQ(bike->fork_slow_compression, -d.fork_slow_compression_base);
    EXPECT_FLOAT_EQ(bike->fork_rebound, 0.25f * d.fork_rebound_base);
    EXPECT_FLOAT_EQ(bike->fork_slow_rebound, 0.5f * d.fork_slow_rebound_base);
    EXPECT_FLOAT_EQ(bike->fork_spring_rate, d.fork_spring_rate_max);
    EXPECT_FLOAT_EQ(bike->fork_preload, d.fork_preload_min);
    EXPECT_FLOAT_EQ(bike->fork_oil_level, d.fork_oil_level_max);
    // The shock takes the same arguments without the oil level. Here 4 and 1 lie exactly on the
    // limits and pass unchanged.
    set_shock_setup(bike, 1, 1, 4, 0, 0, 1);
    EXPECT_FLOAT_EQ(bike->shock_slow_compression, d.shock_slow_compression_base);
    EXPECT_FLOAT_EQ(bike->shock_rebound, 4 * d.shock_rebound_base);
    EXPECT_FLOAT_EQ(bike->shock_spring_rate, d.shock_spring_rate_min);
    EXPECT_FLOAT_EQ(bike->shock_preload, d.shock_preload_max);
    set_sprocket_adjustments(bike, -5, 5);   // clamped to -2 / +2
    // 13 - 2 = 11 teeth in front and 50 + 2 = 52 behind.
    EXPECT_FLOAT_EQ(bike->final_drive, 52.0f / 11);
}

TEST_F(BikeControlsTest, RiderMassDistributionMovesMassOffTheFrame) {
    const BikeDefinition& d = bike->definition;
    // Pairs of the share asked for and the share expected. The lower limit is 0.33, and NaN falls
    // back to it too, so the rider's body never ends up with an invalid mass.
    float cases[][2] = {{0.5f, 0.5f}, {0.1f, 0.33f}, {NAN, 0.33f}};
    for (auto& c : cases) {
        set_rider_mass_distribution(bike, c[0]);
        dMass frame, rider;
        dBodyGetMass(bike->bodies[BODY_FRAME], &frame);
        dBodyGetMass(bike->bodies[BODY_RIDER], &rider);
        EXPECT_NEAR(rider.mass, c[1] * d.rider_mass, 1e-5);
        // What the rider's body loses the frame must gain, or the setting would change the weight
        // of the whole bike.
        EXPECT_NEAR(frame.mass + rider.mass, d.frame_mass + d.rider_mass, 1e-5);
    }
}

TEST_F(BikeControlsTest, SetupFlagsAndTheirAccessors) {
    EXPECT_EQ(get_setup_always(bike), 1);
    EXPECT_EQ(get_stop_wheelies(bike), 2);   // Front Only
    EXPECT_EQ(get_front_antilock(bike), 1);
    EXPECT_EQ(get_rear_antilock(bike), 0);
    EXPECT_EQ(get_auto_dab(bike), 0);
    set_stop_wheelies(bike, 3);
    set_rear_antilock(bike, 3);   // only bit 0 counts
    // Bit 0 of 2 is clear, so this switches the front antilock off.
    set_front_antilock(bike, 2);
    set_auto_dab(bike, 1);
    set_arcade_physics(bike, 1);
    EXPECT_EQ(get_stop_wheelies(bike), 3);
    EXPECT_EQ(get_rear_antilock(bike), 1);
    EXPECT_EQ(get_front_antilock(bike), 0);
    EXPECT_EQ(get_auto_dab(bike), 1);
    EXPECT_EQ(get_arcade_physics(bike), 1);
    // The setters share the setup_flags word. This shows that none of them disturbed the bit next
    // to its own that marks SETUP_ALWAYS.
    EXPECT_EQ(bike->setup_flags & SETUP_ALWAYS, 1);
    set_stop_wheelies(bike, 4);   // mode & 3 = 0
    EXPECT_EQ(get_stop_wheelies(bike), 0);
}

TEST_F(BikeControlsTest, ShiftingTakesOneGearPerPress) {
    ControlInputs in = idle();
    in.shift = 1;
    // Holding the shift for twenty ticks counts as one press: gear 0 to gear 1.
    for (int i = 0; i < 20; i++) apply_controls(bike, in);
    EXPECT_EQ(current_gear(bike), 1);
    // The next shift is accepted only after the input has gone back to 0.
    in.shift = 0;
    apply_controls(bike, in);
    // Six presses from gear 1 would lead to 7, but shifting stops at the last gear that has a
    // ratio.
    for (int press = 0; press < 6; press++) {
        in.shift = 1;
        apply_controls(bike, in);
        in.shift = 0;
        apply_controls(bike, in);
    }
    EXPECT_EQ(current_gear(bike), 4);   // fifth of five: the sixth ratio is -1
    in.shift = -1;
    apply_controls(bike, in);
    EXPECT_EQ(current_gear(bike), 3);

    // A bike with six ratios, so that the upper stop is seen to come from the bike and not from a
    // fixed number. Gears count from 0, which makes the sixth gear 5.
    BikeInstance* six = create_bike("rs50yz", 1, "2", nullptr, nullptr, nullptr, nullptr);
    for (int press = 0; press < 8; press++) {
        shift_gear(six, 1);
        shift_gear(six, 0);
    }
    EXPECT_EQ(current_gear(six), 5);
    // More presses than gears, to show that shifting down stops at 0.
    for (int press = 0; press < 8; press++) {
        shift_gear(six, -1);
        shift_gear(six, 0);
    }
    EXPECT_EQ(current_gear(six), 0);
    // A press while the rider is knocked out doesn't change gear.
    six->knockout_timer = 5;
    shift_gear(six, 1);
    EXPECT_EQ(current_gear(six), 0);
    shift_gear(six, 2);   // out of range: ignored
    EXPECT_EQ(six->last_shift, 0);
    // The fixture knows only its own bike, so this one is freed here, while the world still
    // exists.
    free_bike(six);
}

TEST_F(BikeControlsTest, ClutchLeverDisengagesAtOnceAndEngagesOverThirtyTwoTicks) {
    ControlInputs in = idle();
    // 7/8 of the lever's travel is already full disengagement: 1 - 0.875 * 8 / 7 = 0.
    in.clutch_lever = 0.875f;
    apply_controls(bike, in);
    EXPECT_EQ(get_clutch(bike), 0);
    in.clutch_lever = 0;
    int ticks = 0;
    // Letting go closes the clutch by 1/32 a tick. The limit of 100 keeps the loop finite if it
    // never closes.
    while (get_clutch(bike) < 1 && ticks < 100) {
        apply_controls(bike, in);
        ticks++;
    }
    EXPECT_EQ(ticks, 32);
    // Half a lever: engagement 3/7, reached from below with one step past it
    // at most, then set exactly.
    in.clutch_lever = 0.5f;
    // The clutch is fully engaged at this point, so this is a move towards disengagement and one
    // call reaches 1 - 4/7 = 3/7.
    apply_controls(bike, in);
    EXPECT_NEAR(get_clutch(bike), 1 - 0.5 * 8 / 7, 1e-6);
}

TEST_F(BikeControlsTest, ApplyControlsRoutesEveryInput) {
    // The inputs that are checked mostly differ from one another, so a value sent to the wrong
    // control would be noticed. They are exact in binary, which allows comparison without a
    // tolerance.
    ControlInputs in = {0.5f, 0.75f, 0.25f, 1, 0, 0, 0.5f, 0.125f, -0.5f};
    apply_controls(bike, in);
    EXPECT_EQ(bike->steer, 0.5f);
    EXPECT_EQ(get_throttle(bike), 0.75f);
    EXPECT_EQ(bike->front_brake, 0.25f);
    EXPECT_EQ(bike->rear_brake, 1);
    EXPECT_EQ(bike->sit_dab, 0.5f);
    EXPECT_EQ(bike->back_up, 0.125f);
    EXPECT_EQ(bike->lean, -0.5f);
    // The reversal is applied as the input is passed on; the setter itself keeps the sign it is
    // given.
    reverse_steering_option.selected = 1;
    apply_controls(bike, in);
    EXPECT_EQ(bike->steer, -0.5f);
}

TEST_F(BikeControlsTest, StickyDabTogglesOnEachPress) {
    sticky_dab_option.selected = 1;
    ControlInputs in = idle();
    // A press is a rise to 0.5 or more from below it. So 0.6 switches the dab on, 0.9 is the same
    // press, 0.2 is a release, 0.5 switches it off, 0.49 isn't a press, and 1.0 switches it on
    // again.
    float presses[] = {0.6f, 0.9f, 0.2f, 0.5f, 0.0f, 0.49f, 1.0f};
    float held[] = {1, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 7; i++) {
        in.sit_dab = presses[i];
        apply_controls(bike, in);
        // While held, the bike gets a full 1 and not the strength of the press, and it keeps it
        // after the release.
        EXPECT_EQ(bike->sit_dab, held[i]) << "press " << i;
        EXPECT_EQ(dab_held, (int)held[i]);
    }
}

TEST_F(BikeControlsTest, ApplyBikeSetupCarriesTheOptions) {
    // Options are in the units of the setup screens: percent, degrees, miles per hour and teeth.
    // The checks below expect them converted to what the bike uses.
    leveling_option.value = 33;
    roll_limit_angle_option.value = 90;
    restricted_lock_option.value = 10;
    max_dab_speed_option.value = 20;
    front_sprocket_adjustment_option.value = -2;
    fork_compression_adjustment_option.value = 0;
    shock_rebound_adjustment_option.value = 100;
    fork_slow_rebound_adjustment_option.value = 0;
    fork_oil_level_adjustment_option.value = 100;
    rider_yspring_option.value = 20;
    rider_mass_distribution_option.value = 0.5;
    stop_wheelies_option.selected = 1;
    rear_brake_option.selected = 1;
    arcade_option.selected = 1;
    // Returns 1 only if the setup was applied. The bike is standing still, so it must be, and the
    // checks below depend on it.
    ASSERT_EQ(apply_bike_setup(bike), 1);
    const BikeDefinition& d = bike->definition;
    EXPECT_FLOAT_EQ(bike->leveling, 33);
    EXPECT_FLOAT_EQ(bike->roll_limit_angle, (float)(M_PI / 2));
    EXPECT_FLOAT_EQ(bike->restricted_lock_angle, (float)(10 * M_PI / 180));
    // 20 MPH is 20 * 22 / 15 = 29.33 feet per second.
    EXPECT_FLOAT_EQ(bike->max_dab_speed, 29.333334f);
    EXPECT_FLOAT_EQ(bike->final_drive, 50.0f / 11);
    // The ends of the 0 to 100 scale map to the limits of the damping factor: 0 gives 0.25 here,
    // and 100 gives 4 for the shock's rebound. On the slow damping scale 0 gives -1.
    EXPECT_FLOAT_EQ(bike->fork_compression, 0.25f * d.fork_compression_base);
    EXPECT_FLOAT_EQ(bike->shock_rebound, 4 * d.shock_rebound_base);
    EXPECT_FLOAT_EQ(bike->fork_slow_rebound, -d.fork_slow_rebound_base);
    EXPECT_FLOAT_EQ(bike->fork_oil_level, d.fork_oil_level_max);
    EXPECT_FLOAT_EQ(bike->rider_y_spring, 0.2f);
    EXPECT_FLOAT_EQ(bike->slow_damping_speed, 40);   // the option's default, not the stock value
    EXPECT_EQ(get_stop_wheelies(bike), 3);
    EXPECT_EQ(get_rear_antilock(bike), 1);
    EXPECT_EQ(get_auto_shift(bike), 1);
    EXPECT_EQ(get_arcade_physics(bike), 1);
    dMass rider;
    dBodyGetMass(bike->bodies[BODY_RIDER], &rider);
    EXPECT_NEAR(rider.mass, 0.5 * d.rider_mass, 1e-5);

    no_arcade_forced = 1;   // the server forbids arcade physics
    // The option still asks for arcade physics; the server's flag overrides it when the setup is
    // applied again.
    apply_bike_setup(bike);
    EXPECT_EQ(get_arcade_physics(bike), 0);
}

TEST_F(BikeControlsTest, MovingBikeRefusesTheSetupAndTheMechanicComplainsTheSecondTime) {
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 1, 0, 0);
    // Differs from the stock 20, so the field shows whether the setup got through.
    leveling_option.value = 80;
    int head = message_head;
    game_time = 100;
    EXPECT_EQ(apply_bike_setup(bike), 0);
    EXPECT_EQ(message_head, head);   // the first refusal is silent
    // Five seconds after the refusal at 100. A second refusal within 10 seconds is what brings the
    // message.
    game_time = 105;
    EXPECT_EQ(apply_bike_setup(bike), 0);
    ASSERT_NE(message_head, head);
    // The head is the next free line, so the newest message is the one before it. Adding the
    // ring's size less one keeps the index from going negative when the head is 0.
    const char* said = message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES];
    // rfind with position 0 tests the start of the text only, so whatever follows the sentence
    // doesn't matter.
    EXPECT_EQ(std::string(said).rfind("Settings not applied.  Mechanic can't keep up error.", 0), 0u) << said;
    head = message_head;
    // The refusal at 105 set the time again, so this one comes 15 seconds later and counts as a
    // first one.
    game_time = 120;   // more than 10 s after the last refusal
    EXPECT_EQ(apply_bike_setup(bike), 0);
    EXPECT_EQ(message_head, head);
    // Three refusals, and the option has not reached the bike.
    EXPECT_FLOAT_EQ(bike->leveling, 20);
    // A bike that is almost still is accepted: 0.1 passes where 1 was refused.
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 0, 0.1, 0);
    EXPECT_EQ(apply_bike_setup(bike), 1);
    EXPECT_FLOAT_EQ(bike->leveling, 80);
}

TEST_F(BikeControlsTest, AutopilotPersonalityByName) {
    // Names are matched exactly, including case: "Pell" isn't "pell". An unknown name and null
    // both give row 1.
    struct Case {
        const char* name;
        int row;
    } cases[] = {{"dorn", 1}, {"kelvor", 2}, {"pell", 3}, {"tester", 4}, {"empty", 1}, {"Pell", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        // Cleared to a row that isn't expected anywhere, so a call that did nothing can't pass on
        // the previous row's result.
        bike->robot_state.personality = 0;
        set_autopilot_personality(bike, c.name);
        EXPECT_EQ(bike->robot_state.personality, c.row) << (c.name ? c.name : "(null)");
    }
}

TEST_F(BikeControlsTest, AccessorsReadTheBike) {
    EXPECT_STREQ(bike_model_name(bike), "yz250f(2016)");
    EXPECT_STREQ(bike_class(bike), "250f");
    EXPECT_EQ(frame_body(bike), bike->bodies[BODY_FRAME]);
    EXPECT_EQ(rider_body(bike), bike->bodies[BODY_RIDER]);
    EXPECT_EQ(bike_skin_name(bike), nullptr);   // headless: no textures
    EXPECT_FLOAT_EQ(get_max_rpm(bike), 13250);
    // Forward is -z: 22 ft/s forward reads 15 MPH, backwards negative.
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 3, 0, -22);
    // Feet per second times 15 / 22 gives miles per hour. The sideways 3 doesn't count, only the
    // part along the bike's own direction.
    EXPECT_NEAR(forward_speed_mph(bike), 15, 1e-4);
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 0, 0, 22);
    EXPECT_NEAR(forward_speed_mph(bike), -15, 1e-4);

    int ticks[] = {100, -1, 300};
    for (int t : ticks) grow_array_append(&bike->gate_ticks, &t);
    // A -1 comes back for two reasons: position 1 really stores it, while 3 and -1 lie outside the
    // list. Callers can't tell them apart from the result.
    int cases[][2] = {{0, 100}, {1, -1}, {2, 300}, {3, -1}, {-1, -1}};
    for (auto& c : cases) EXPECT_EQ(gate_time_at(bike, c[0]), c[1]);

    EXPECT_EQ(is_run_spoiled(bike), 0);
    bike->run_state = 1;
    EXPECT_EQ(is_run_spoiled(bike), 1);
    // A finished rider's run no longer counts as spoiled, even though run_state is still 1.
    bike->finished = 1;
    EXPECT_EQ(is_run_spoiled(bike), 0);
}

TEST_F(BikeControlsTest, RiderFinishesAfterTheLeaderCrossesTheLine) {
    // Three-gate laps (first lap too), a two-lap race: the finish is gate
    // position 5.
    int saved_first = first_lap_length, saved_normal = normal_lap_length, saved_laps = finish_lap;
    // Positions count from 0, so the finish is 3 + 3 - 1 = 5.
    first_lap_length = 3;
    normal_lap_length = 3;
    finish_lap = 2;
    BikeInstance* leader = create_bike("cr125", 1, "1", nullptr, nullptr, nullptr, nullptr);
    riders[1] = leader;
    standings_count = 2;
    // Slot 1 leads with 6 gates passed, the last at tick 600. Six gates cover positions 0 to 5, so
    // he has crossed the finish.
    standings[0] = {1, 6, 600};
    for (int i = 0; i < 6; i++) {
        int t = 100 * (i + 1);
        grow_array_append(&leader->gate_ticks, &t);
    }
    leader->gates_passed = 6;
    EXPECT_EQ(rider_finished(leader), 1);

    // A lapped rider at the end of his first lap, after the leader's finish.
    for (int i = 0; i < 3; i++) {
        // Gives ticks 210, 410 and 610, so the lap ends just after the leader's 600.
        int t = 200 * (i + 1) + 10;
        grow_array_append(&bike->gate_ticks, &t);
    }
    bike->gates_passed = 2;   // still inside the first lap: position 0 counts
    EXPECT_EQ(rider_finished(bike), 0);
    bike->gates_passed = 3;   // lap closed at position 2, tick 610 >= 600
    EXPECT_EQ(rider_finished(bike), 1);
    EXPECT_EQ(bike->finished, 1);

    // Leader not yet past the finish: nobody is finished.
    bike->finished = 0;
    // Five gates reach only position 4, one short of the finish.
    standings[0].gates_passed = 5;
    EXPECT_EQ(rider_finished(bike), 0);

    // The slot is emptied before the bike is freed, so that riders never points to a freed bike.
    riders[1] = nullptr;
    standings_count = 0;
    free_bike(leader);
    // The lap lengths and the lap count are globals shared with other cases, so the saved values
    // go back.
    first_lap_length = saved_first;
    normal_lap_length = saved_normal;
    finish_lap = saved_laps;
}
