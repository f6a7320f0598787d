// Engine, clutch, gearbox and brakes.  The engine is a flywheel state of the
// bike (engine_speed, and clutch_slip_angle, the engine's angle referred to
// the rear wheel) coupled to the rear wheel by a torsion spring and damper
// whose strength follows the clutch.  The brakes are the axle hinges'
// motors with target speed 0 and the braking torque as their limit.
#pragma once

struct BikeInstance;

// Engine speed in rpm.
float engine_rpm(const BikeInstance* bike);
// Engine torque (lbf ft) at the current speed and throttle, with the drive
// cut of Stop Wheelies.
float engine_torque(const BikeInstance* bike);
// Engine turns per rear wheel turn in the current gear (0 for a gear the
// bike lacks).
float overall_ratio(const BikeInstance* bike);

// Phases of step_bike_physics.
void step_auto_shift(BikeInstance* bike);
void step_engine(BikeInstance* bike);
void step_brakes(BikeInstance* bike);
