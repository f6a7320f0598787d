// Race records without a physics world: a course of F first-lap and L
// normal-lap gate positions, and riders that are bare BikeInstance records
// with a number, a bike name and a list of crossing ticks, placed in the
// rider slots.  For the timing, standings and gate tests.
#pragma once
#include <vector>

struct BikeInstance;

// A course whose first lap has F positions and normal lap L, gates 0..F-1
// then F..F+L-1 on a line (gate i at x = 100 i, z = 100, normal +x, radius
// 10); `uncounted` lists lap entries marked uncounted.  Race clock, drop,
// standings and race settings back to a fresh lap race of `laps` laps.
void set_test_course(int F, int L, int laps = 3, const std::vector<int>& uncounted = {});
// Puts the course and the slots back (no gates, every slot empty).
void clear_test_race();

// A bare rider in the slot (kind SLOT_ROBOT unless said), with the ticks of
// the crossings (-1 = missed) and gates_passed = their count.
BikeInstance* add_test_rider(int slot, const std::vector<int>& ticks, int kind = 2, const char* number = "7",
                             const char* bike = "yz250f(2016)");
