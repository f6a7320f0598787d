// Control and setup setters, the stock setup, apply_bike_setup and the read
// accessors of a bike.
#include "physics/bike_controls.h"

#include <math.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/autopilot_personalities.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "physics/server_flags.h"
#include "platform/log_options.h"
#include "track/art_services.h"
#include "track/timing_gates.h"

// The toggled dab state of the sticky mode. It is one global, not a field of the bike, so calls of
// apply_controls for different bikes would share it.
int dab_held = 0;
// The dab input of the last call in sticky mode, kept to notice the moment it reaches 0.5.
float previous_sit_dab_input = 0;
// The game time of the last refused setup. The start value lies more than ten seconds before time
// 0, so a first refusal at the very start doesn't count as a repeated one.
double mechanic_message_time = -20.0;

namespace {

const double DEGREES = 0.017453292519943295;
const double MPH_TO_FEET = 1.4666666666666666;

int knocked_out(const BikeInstance* bike) { return bike->knockout_timer > 0; }

// Only the lowest bit of on counts: 1 sets the flag, 0 and also 2 clear it. The other flags in the
// byte stay as they are.
void set_flag(BikeInstance* bike, uint8_t bit, int on) {
    if (on & 1)
        bike->setup_flags |= bit;
    else
        bike->setup_flags &= (uint8_t)~bit;
}

}  // namespace

// ---- Controls ------------------------------------------------------------

void set_throttle(BikeInstance* bike, float value) {
    // A knocked-out rider can't open the throttle, dab, back up, lean or shift. The clutch, brake
    // and steering setters below have no such test and go on taking input.
    bike->throttle = knocked_out(bike) ? 0 : clamp_or_zero(value, 0, 1);
}
void set_clutch(BikeInstance* bike, float value) { bike->clutch = clamp_or_zero(value, 0, 1); }
void set_front_brake(BikeInstance* bike, float value) { bike->front_brake = clamp_or_zero(value, 0, 1); }
void set_rear_brake(BikeInstance* bike, float value) { bike->rear_brake = clamp_or_zero(value, 0, 1); }
void set_steering(BikeInstance* bike, float value) { bike->steer = clamp_or_zero(value, -1, 1); }
void set_sit_dab(BikeInstance* bike, float value) {
    bike->sit_dab = knocked_out(bike) ? 0 : clamp_or_zero(value, 0, 1);
}
void set_back_up(BikeInstance* bike, float value) {
    bike->back_up = knocked_out(bike) ? 0 : clamp_or_zero(value, 0, 1);
}
void set_lean(BikeInstance* bike, float value) { bike->lean = knocked_out(bike) ? 0 : clamp_or_zero(value, -1, 1); }

// Moves one gear per press, not per call: a request equal to the last one is ignored, so the lever
// has to return to 0 before the same shift works again. The requests 1, 1, 0, 1 shift up twice.
void shift_gear(BikeInstance* bike, int request) {
    if (knocked_out(bike) || request == bike->last_shift || request < -1 || request > 1) return;
    // A request of 0 is stored too; that is what arms the next shift.
    bike->last_shift = request;
    int gear = bike->gear + request;
    // After the limit to the table's range, the loop steps down past gears without a positive
    // ratio. If gear 5 is the last with a ratio, a shift up from it reaches 6 and falls back to 5.
    // Gear 0 is accepted whatever its ratio.
    if (gear < 0) gear = 0;
    if (gear > BIKE_GEARS - 1) gear = BIKE_GEARS - 1;
    while (gear > 0 && !(bike->definition.gear_ratios[gear] > 0)) gear--;
    bike->gear = gear;
}

// Passes one set of inputs through the setters, which do the range limits and the knockout tests.
// The clutch moves by a step of tick_dt in each call, so its speed depends on one call per tick.
void apply_controls(BikeInstance* bike, const ControlInputs& in) {
    set_steering(bike, reverse_steering_option.selected == 1 ? -in.steer : in.steer);
    set_front_brake(bike, in.front_brake);
    set_rear_brake(bike, in.rear_brake);
    set_throttle(bike, in.throttle);
    if (sticky_dab_option.selected != 1) {
        set_sit_dab(bike, in.sit_dab);
    } else {
        // Toggles only on the way up through 0.5; holding the button changes nothing, and it must
        // drop below 0.5 before the next press counts.
        if (in.sit_dab >= 0.5f && previous_sit_dab_input < 0.5f) dab_held ^= 1;
        previous_sit_dab_input = in.sit_dab;
        set_sit_dab(bike, dab_held ? 1.0f : 0.0f);
    }
    set_back_up(bike, in.back_up);
    set_lean(bike, in.lean);
    // Turns the lever into engagement, 1 being fully engaged. The factor is 8/7, so the clutch is
    // fully open from a lever of 0.875 on: 0 gives 1, 0.4375 gives 0.5, and 0.875 or more gives 0.
    float target = clamp_or_zero((float)(1.0 - in.clutch_lever * 1.1428571428571428), 0, 1);
    float clutch = bike->clutch;
    // Pulling the lever opens the clutch at once, but letting it go engages it by at most 4 *
    // tick_dt a call, a quarter of a second from 0 to 1. A step may pass the target slightly; the
    // next call then takes the other branch and settles on it.
    if (clutch < target)
        clutch = (float)(clutch + 4 * tick_dt);
    else
        clutch = target;
    set_clutch(bike, clutch);
    // The analog input becomes -1, 0 or 1, with exactly 0.5 still counting as 0. The zeros have to
    // be passed on as well, since shift_gear needs them between two equal shifts.
    shift_gear(bike, in.shift > 0.5f ? 1 : (in.shift < -0.5f ? -1 : 0));
}

// ---- Setup ---------------------------------------------------------------

void set_leveling(BikeInstance* bike, float v) { bike->leveling = clamp_or_zero(v, 0, 100); }
void set_roll_damping(BikeInstance* bike, float v) { bike->roll_damping = clamp_or_zero(v, 0, 100); }
// In radians, up to half a turn; apply_bike_setup converts from degrees.
void set_roll_limit_angle(BikeInstance* bike, float v) { bike->roll_limit_angle = clamp_or_zero(v, 0, (float)M_PI); }
void set_roll_limit_factor(BikeInstance* bike, float v) { bike->roll_limit_factor = clamp_or_zero(v, 0, 64); }
void set_steering_damping(BikeInstance* bike, float v) { bike->steering_damping = clamp_or_zero(v, 0, 100); }
void set_steering_strength(BikeInstance* bike, float v) { bike->steering_strength = clamp_or_zero(v, 0, 100); }
void set_max_steering_force(BikeInstance* bike, float v) { bike->max_steering_force = clamp_or_zero(v, 0, 1000); }
void set_direct_steering(BikeInstance* bike, float v) { bike->direct_steering = clamp_or_zero(v, 0, 1); }
void set_slow_damping_speed(BikeInstance* bike, float v) { bike->slow_damping_speed = clamp_or_zero(v, 0, 100); }
void set_slow_damping_factor(BikeInstance* bike, float v) { bike->slow_damping_factor = clamp_or_zero(v, 1, 10); }
void set_landing_damping_falloff(BikeInstance* bike, float v) { bike->land_damping_falloff = clamp_or_zero(v, 0, 0.5f); }
void set_landing_damping_factor(BikeInstance* bike, float v) { bike->land_damping_factor = clamp_or_zero(v, 1, 3); }
void set_full_lock_speed(BikeInstance* bike, float v) { bike->full_lock_speed = clamp_or_zero(v, 1, 100); }
void set_restricted_lock_speed(BikeInstance* bike, float v) { bike->restricted_lock_speed = clamp_or_zero(v, 1, 100); }
void set_restricted_lock_angle(BikeInstance* bike, float v) {
    bike->restricted_lock_angle = clamp_or_zero(v, 0, (float)(M_PI / 4));
}
void set_auto_clutch_rpm(BikeInstance* bike, float v) { bike->auto_clutch_rpm = clamp_or_zero(v, 0, 5000); }
void set_front_brake_torque(BikeInstance* bike, float v) { bike->front_brake_torque = clamp_or_zero(v, 0, 500); }
void set_rear_brake_torque(BikeInstance* bike, float v) { bike->rear_brake_torque = clamp_or_zero(v, 0, 500); }
// In feet per second, so the range of 7 to 100 is about 4.8 to 68 mph.
void set_max_dab_speed(BikeInstance* bike, float v) { bike->max_dab_speed = clamp_or_zero(v, 7, 100); }

void set_sprocket_adjustments(BikeInstance* bike, float front, float rear) {
    // Worked out from the bike's definition and not from the current final_drive, so repeated
    // calls don't add up.
    bike->final_drive = adjusted_final_drive(&bike->definition, clamp_or_zero(front, -2, 2), clamp_or_zero(rear, -2, 2));
}

// The arguments are adjustments, not physical values, and come in three kinds. Compression and
// rebound multiply the definition's base by 0.25 to 4; the slow ones take a signed share of their
// base, from -1 to 1; spring, preload and oil level are positions from 0 to 1 between the
// definition's minimum and maximum. With a spring range of 40 to 60, for example, 0.5 gives 50.
void set_fork_setup(BikeInstance* bike, float compression, float slow_compression, float rebound,
                    float slow_rebound, float spring, float preload, float oil_level) {
    const BikeDefinition& d = bike->definition;
    bike->fork_compression = clamp_or_zero(compression, 0.25f, 4) * d.fork_compression_base;
    bike->fork_rebound = clamp_or_zero(rebound, 0.25f, 4) * d.fork_rebound_base;
    bike->fork_slow_compression = clamp_or_zero(slow_compression, -1, 1) * d.fork_slow_compression_base;
    bike->fork_slow_rebound = clamp_or_zero(slow_rebound, -1, 1) * d.fork_slow_rebound_base;
    bike->fork_spring_rate = d.fork_spring_rate_min + clamp_or_zero(spring, 0, 1) * (d.fork_spring_rate_max - d.fork_spring_rate_min);
    bike->fork_preload = d.fork_preload_min + clamp_or_zero(preload, 0, 1) * (d.fork_preload_max - d.fork_preload_min);
    bike->fork_oil_level = d.fork_oil_level_min + clamp_or_zero(oil_level, 0, 1) * (d.fork_oil_level_max - d.fork_oil_level_min);
}

// The same three kinds of adjustment as for the fork, without an oil level.
void set_shock_setup(BikeInstance* bike, float compression, float slow_compression, float rebound,
                     float slow_rebound, float spring, float preload) {
    const BikeDefinition& d = bike->definition;
    bike->shock_compression = clamp_or_zero(compression, 0.25f, 4) * d.shock_compression_base;
    bike->shock_rebound = clamp_or_zero(rebound, 0.25f, 4) * d.shock_rebound_base;
    bike->shock_slow_compression = clamp_or_zero(slow_compression, -1, 1) * d.shock_slow_compression_base;
    bike->shock_slow_rebound = clamp_or_zero(slow_rebound, -1, 1) * d.shock_slow_rebound_base;
    bike->shock_spring_rate =
        d.shock_spring_rate_min + clamp_or_zero(spring, 0, 1) * (d.shock_spring_rate_max - d.shock_spring_rate_min);
    bike->shock_preload = d.shock_preload_min + clamp_or_zero(preload, 0, 1) * (d.shock_preload_max - d.shock_preload_min);
}

// The rider's spring and damping values are kept as positions from 0 to 1; no range of the
// definition is applied here.
void set_rider_springs(BikeInstance* bike, float vertical, float forward) {
    bike->rider_y_spring = clamp_or_zero(vertical, 0, 1);
    bike->rider_z_spring = clamp_or_zero(forward, 0, 1);
}

void set_rider_damping(BikeInstance* bike, float vertical, float forward) {
    bike->rider_y_damping = clamp_or_zero(vertical, 0, 1);
    bike->rider_z_damping = clamp_or_zero(forward, 0, 1);
}

// Splits the rider's mass between two bodies: the share goes to the rider body and the rest is
// added to the frame, so the total stays the same. With a rider mass of 80 and a share of 0.4, the
// rider body gets 32 and the frame 48 on top of its own mass.
void set_rider_mass_distribution(BikeInstance* bike, float share) {
    const BikeDefinition& d = bike->definition;
    // The lower limit also keeps mass in the rider body, since ODE needs a positive mass for a
    // dynamic body.
    double s = clamp_or_zero(share, 0.33f, 0.5f);
    dMass m;
    dMassSetBoxTotal(&m, d.frame_mass + (1 - s) * d.rider_mass, d.frame_box[0], d.frame_box[1], d.frame_box[2]);
    dBodySetMass(bike->bodies[BODY_FRAME], &m);
    // m can be used again because the call sets the whole mass record, and dBodySetMass has
    // already copied the frame's.
    dMassSetSphereTotal(&m, s * d.rider_mass, 1.0);
    dBodySetMass(bike->bodies[BODY_RIDER], &m);
}

// The mode takes bits 1 and 2 of the flags: they are cleared first, then the low two bits of mode
// are put in, so mode 2 sets 0x04. get_stop_wheelies reads the same two bits.
void set_stop_wheelies(BikeInstance* bike, int mode) {
    bike->setup_flags = (uint8_t)((bike->setup_flags & ~0x06) | ((mode & 3) << 1));
}
void set_front_antilock(BikeInstance* bike, int on) { set_flag(bike, SETUP_FRONT_ANTILOCK, on); }
void set_rear_antilock(BikeInstance* bike, int on) { set_flag(bike, SETUP_REAR_ANTILOCK, on); }
void set_auto_shift(BikeInstance* bike, int on) { set_flag(bike, SETUP_AUTO_SHIFT, on); }
void set_auto_dab(BikeInstance* bike, int on) { set_flag(bike, SETUP_AUTO_DAB, on); }
void set_auto_realign(BikeInstance* bike, int on) { set_flag(bike, SETUP_AUTO_REALIGN, on); }
void set_arcade_physics(BikeInstance* bike, int on) {
    if (on & 1)
        bike->setup_flags2 |= SETUP2_ARCADE;
    else
        bike->setup_flags2 &= (uint8_t)~SETUP2_ARCADE;
}

// Gives the bike its default setup through the same setters as the options. Unlike
// apply_bike_setup it doesn't look at the bike's speed, and it leaves the mass distribution
// between frame and rider as it is.
void apply_stock_setup(BikeInstance* bike) {
    set_sprocket_adjustments(bike, 0, 0);
    // A multiplier of 1 keeps the definition's base, 0 makes the slow damping terms zero, and 0.5
    // is the middle of a range. The fork's last 0 picks the minimum oil level.
    set_fork_setup(bike, 1, 0, 1, 0, 0.5f, 0.5f, 0);
    set_shock_setup(bike, 1, 0, 1, 0, 0.5f, 0.5f);
    set_rider_springs(bike, 0.5f, 0.5f);
    set_rider_damping(bike, 0.5f, 0.5f);
    set_leveling(bike, 20);
    set_roll_damping(bike, 60);
    set_roll_limit_angle(bike, (float)(M_PI / 4));
    set_roll_limit_factor(bike, 10);
    set_steering_damping(bike, 45);
    set_steering_strength(bike, 75);
    set_max_steering_force(bike, 400);
    set_direct_steering(bike, 1);
    set_slow_damping_speed(bike, 0);
    set_slow_damping_factor(bike, 1);
    set_landing_damping_falloff(bike, 0.25f);
    set_landing_damping_factor(bike, 2);
    set_full_lock_speed(bike, 10);
    set_restricted_lock_speed(bike, 50);
    // 5 degrees in radians.
    set_restricted_lock_angle(bike, 0.0872665f);
    set_auto_clutch_rpm(bike, 5000);
    set_front_brake_torque(bike, 250);
    set_rear_brake_torque(bike, 250);
    set_max_dab_speed(bike, 30);
    // Replaces the whole first flag byte, so flags set earlier don't survive; in the second byte
    // only the arcade bit is cleared.
    bike->setup_flags = SETUP_STOCK_FLAGS;
    bike->setup_flags2 &= (uint8_t)~SETUP2_ARCADE;
}

// Copies the option widgets into the bike, converting their units, and returns 1. A bike that is
// moving is refused with 0 before anything is changed, so a setup is never applied in part.
int apply_bike_setup(BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    double speed2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Compares squares to avoid the root; the limit is 0.125 feet per second in any direction,
    // falling included. Written as a negation so that a velocity that is not a number is refused
    // too.
    if (!(speed2 <= 0.125 * 0.125)) {
        // Only a refusal within ten seconds of the one before shows the message; a single one
        // passes silently. The time is stored on every refusal, so steady retries keep the message
        // coming.
        if (game_time - mechanic_message_time < 10.0)
            show_message("Settings not applied.  Mechanic can't keep up error.");
        mechanic_message_time = game_time;
        return 0;
    }
    // From 0 to 100 onto the multipliers 0.25 to 4, with equal steps giving equal ratios: 0 gives
    // 0.25, 50 gives 1 and 100 gives 4, the limits the fork and shock setters use.
    auto hs = [](const NumberWidget& o) { return (float)pow(2.0, o.value * 0.04 - 2); };
    // From 0 to 100 onto -1 to 1, with 50 giving 0.
    auto ls = [](const NumberWidget& o) { return (float)(o.value * 0.02 - 1); };
    auto pos = [](const NumberWidget& o) { return (float)(o.value * 0.01); };
    set_leveling(bike, (float)leveling_option.value);
    set_roll_damping(bike, (float)roll_damping_option.value);
    set_roll_limit_angle(bike, (float)(roll_limit_angle_option.value * DEGREES));
    set_roll_limit_factor(bike, (float)roll_limit_factor_option.value);
    set_steering_damping(bike, (float)steering_damping_option.value);
    set_steering_strength(bike, (float)steering_strength_option.value);
    set_max_steering_force(bike, (float)max_steering_force_option.value);
    // no_arcade_forced wins over the player's own choice.
    set_arcade_physics(bike, no_arcade_forced ? 0 : arcade_option.selected);
    set_front_antilock(bike, front_brake_option.selected);
    set_rear_antilock(bike, rear_brake_option.selected);
    int wheelies = stop_wheelies_option.selected;
    // The selection is an index into a table of modes, not the mode itself; an index outside 0 to
    // 2 gives mode 0.
    set_stop_wheelies(bike, wheelies >= 0 && wheelies < 3 ? stop_wheelies_modes[wheelies] : 0);
    set_auto_shift(bike, auto_shift_option.selected);
    set_auto_dab(bike, auto_dab_option.selected);
    set_auto_realign(bike, auto_align_option.selected);
    set_direct_steering(bike, (float)direct_steering_option.value);
    set_slow_damping_speed(bike, (float)slow_damping_speed_option.value);
    set_slow_damping_factor(bike, (float)slow_damping_factor_option.value);
    set_landing_damping_falloff(bike, (float)land_damping_falloff_option.value);
    set_landing_damping_factor(bike, (float)land_damping_factor_option.value);
    set_full_lock_speed(bike, (float)full_lock_speed_option.value);
    set_restricted_lock_speed(bike, (float)restricted_lock_speed_option.value);
    set_restricted_lock_angle(bike, (float)(restricted_lock_option.value * DEGREES));
    set_auto_clutch_rpm(bike, (float)auto_clutch_rpms_option.value);
    set_front_brake_torque(bike, (float)brake_torque_option.value);
    set_rear_brake_torque(bike, (float)rear_brake_torque_option.value);
    // The option is in mph and the setter takes feet per second: 20 becomes about 29.3.
    set_max_dab_speed(bike, (float)(max_dab_speed_option.value * MPH_TO_FEET));
    set_sprocket_adjustments(bike, (float)front_sprocket_adjustment_option.value,
                             (float)rear_sprocket_adjustment_option.value);
    set_fork_setup(bike, hs(fork_compression_adjustment_option), ls(fork_slow_compression_adjustment_option),
                   hs(fork_rebound_adjustment_option), ls(fork_slow_rebound_adjustment_option),
                   pos(fork_spring_rate_adjustment_option), pos(fork_preload_adjustment_option),
                   pos(fork_oil_level_adjustment_option));
    set_shock_setup(bike, hs(shock_compression_adjustment_option), ls(shock_slow_compression_adjustment_option),
                    hs(shock_rebound_adjustment_option), ls(shock_slow_rebound_adjustment_option),
                    pos(shock_spring_rate_adjustment_option), pos(shock_preload_adjustment_option));
    set_rider_springs(bike, pos(rider_yspring_option), pos(rider_zspring_option));
    set_rider_damping(bike, pos(rider_ydamping_option), pos(rider_zdamping_option));
    // Passed without the scaling of pos, so the option has to hold the share itself and not a
    // percentage.
    set_rider_mass_distribution(bike, (float)rider_mass_distribution_option.value);
    return 1;
}

// The search starts at row 1, so the name of row 0 can't be chosen. A name that is NULL or not in
// the table is logged and gives row 1, so the index is valid for the table either way.
void set_autopilot_personality(BikeInstance* bike, const char* name) {
    for (int i = 1; i < AUTOPILOT_PERSONALITIES; i++) {
        if (name && !strcmp(autopilot_personalities[i].name, name)) {
            bike->robot_state.personality = i;
            return;
        }
    }
    velk_log("auto pilot personality '%s' not found\n", name ? name : "");
    bike->robot_state.personality = 1;
}

// ---- Accessors -----------------------------------------------------------

dBodyID frame_body(const BikeInstance* bike) { return bike->bodies[BODY_FRAME]; }
dBodyID rider_body(const BikeInstance* bike) { return bike->bodies[BODY_RIDER]; }
int current_gear(const BikeInstance* bike) { return bike->gear; }
float get_throttle(const BikeInstance* bike) { return bike->throttle; }
float get_clutch(const BikeInstance* bike) { return bike->clutch; }
float get_leveling(const BikeInstance* bike) { return bike->leveling; }
float get_roll_damping(const BikeInstance* bike) { return bike->roll_damping; }
float get_roll_limit_angle(const BikeInstance* bike) { return bike->roll_limit_angle; }
float get_roll_limit_factor(const BikeInstance* bike) { return bike->roll_limit_factor; }
float get_steering_damping(const BikeInstance* bike) { return bike->steering_damping; }
float get_steering_strength(const BikeInstance* bike) { return bike->steering_strength; }
float get_max_steering_force(const BikeInstance* bike) { return bike->max_steering_force; }
float get_direct_steering(const BikeInstance* bike) { return bike->direct_steering; }
float get_slow_damping_speed(const BikeInstance* bike) { return bike->slow_damping_speed; }
float get_slow_damping_factor(const BikeInstance* bike) { return bike->slow_damping_factor; }
float get_max_rpm(const BikeInstance* bike) { return bike->definition.max_rpm; }
int get_setup_always(const BikeInstance* bike) { return bike->setup_flags & SETUP_ALWAYS; }
// The shifts here and in the getters below repeat the flags' bit positions as numbers, so moving a
// flag means changing its getter too.
int get_stop_wheelies(const BikeInstance* bike) { return (bike->setup_flags >> 1) & 3; }
int get_front_antilock(const BikeInstance* bike) { return (bike->setup_flags >> 3) & 1; }
int get_rear_antilock(const BikeInstance* bike) { return (bike->setup_flags >> 4) & 1; }
int get_auto_shift(const BikeInstance* bike) { return (bike->setup_flags >> 5) & 1; }
int get_auto_dab(const BikeInstance* bike) { return (bike->setup_flags >> 6) & 1; }
// Gives the masked bit without a shift, so test it for nonzero and not for 1.
int get_arcade_physics(const BikeInstance* bike) { return bike->setup_flags2 & SETUP2_ARCADE; }

// The frame's velocity along its own z axis, with the sign turned because forward is -z; rolling
// backwards gives a negative speed. The factor is 3600 / 5280, from feet per second: 44 becomes 30
// mph.
float forward_speed_mph(const BikeInstance* bike) {
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal* v = dBodyGetLinearVel(frame);
    const dReal* r = dBodyGetRotation(frame);
    // ODE stores the rotation as rows of four, so elements 2, 6 and 10 are the body's z axis in
    // world coordinates.
    double along = v[0] * r[2] + v[1] * r[6] + v[2] * r[10];   // v . z axis (column 2)
    return (float)(-along * 0.6818182);
}

const char* bike_model_name(const BikeInstance* bike) { return bike->definition.name; }
const char* bike_class(const BikeInstance* bike) { return bike->definition.class_name; }
const char* bike_number(const BikeInstance* bike) { return bike->number; }
const char* rider_skin_name(const BikeInstance* bike) { return art_texture_name(bike->rider_texture); }
const char* head_skin_name(const BikeInstance* bike) { return art_texture_name(bike->head_texture); }
const char* bike_skin_name(const BikeInstance* bike) { return art_texture_name(bike->bike_texture); }
const char* wheels_skin_name(const BikeInstance* bike) { return art_texture_name(bike->wheels_texture); }

// Once finished is set the run no longer counts as spoiled, whatever run_state says.
int is_run_spoiled(const BikeInstance* bike) { return bike->run_state != 0 && bike->finished == 0; }

// The tick at which the bike passed gate i, counted from the start of the race over all laps, or
// -1 when no such entry is recorded.
int gate_time_at(const BikeInstance* bike, int i) {
    if (i < 0 || i >= bike->gate_ticks.count || !bike->gate_ticks.data) return -1;
    return ((const int*)bike->gate_ticks.data)[i];
}

// Decides whether the rider is done: the leader must have passed the finishing gate, and the
// rider's last completed lap must have ended at that tick or later. Lapped riders thus finish on
// their next lap line without riding the full distance. The result is kept in finished, so later
// calls return 1 without looking at the standings again.
int rider_finished(BikeInstance* bike) {
    if (bike->finished) return 1;
    if (standings_count <= 0) return 0;
    const int F = first_lap_length, L = normal_lap_length;
    // The index of the gate that ends the race, counted from 0 over all laps. With F = 10, L = 12
    // and finish_lap 3 it is 10 + 24 - 1 = 33; a finish_lap of 0 ends the race at the first gate.
    const int k = finish_lap == 0 ? 0 : F + L * (finish_lap - 1) - 1;
    const StandingsEntry& leader = standings[0];
    // gates_passed is a count and k an index, so gate k has been passed only when the count is
    // above k.
    if (leader.gates_passed <= k) return 0;
    if (leader.slot < 0 || leader.slot >= MAX_RIDERS || !riders[leader.slot]) return 0;
    int leader_tick = gate_time_at(riders[leader.slot], k);
    if (leader_tick == -1) return 0;
    int own = 0;
    // The gate that ended the rider's last full lap: with F = 10, L = 12 and 25 gates passed, 15 /
    // 12 is 1 lap after the first, giving gate 21. Before the end of the first lap gate 0 is
    // compared instead. The test of L avoids a division by zero.
    if (bike->gates_passed >= F) own = L > 0 ? F + L * ((bike->gates_passed - F) / L) - 1 : F - 1;
    int own_tick = gate_time_at(bike, own);
    // A missing time of the rider's own is -1, which is below any recorded tick from 0 up, so it
    // counts as not finished.
    if (own_tick < leader_tick) return 0;
    bike->finished = 1;
    return 1;
}
