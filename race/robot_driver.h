// Robot riders: once per tick before its physics step, drive_robot sets a
// robot's controls.  For now the least form: the assists a robot rides with
// and, with nothing ahead on its active line, brakes on and a foot down.
// line_position says how far along its active line a robot is.
#pragma once
#include "race/line_plans.h"

struct BikeInstance;

void drive_robot(BikeInstance* bike);
// The start: over t seconds the clutch comes out (a quarter second) and the
// foot comes up, full throttle, in second gear until three quarters out.
void launch_from_gate(BikeInstance* bike, float t);
// The robot's place on its active line: the integer part is the first point
// ahead of the frame (along its forward axis), the fraction the progress
// from the point behind.  Searched back from point_index - 1; 0 while
// point_index is 0.
float line_position(const BikeInstance* bike);
