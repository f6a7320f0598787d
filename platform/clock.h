// The platform clock and precise sleep.
//
// Time is counted from the start of the process (not of the system), in
// 64-bit microseconds inside, and handed out as {seconds, microseconds}
// pairs of int32 with microseconds 0..999999.  The log prefix, the event
// stamps and the main loop's timing all read this one clock.
#pragma once
#include <cstdint>

struct VelkTime {
    int32_t seconds;
    int32_t microseconds;
};

// The platform clock; returns 1.
int velk_get_time(int* seconds, int* microseconds);
// The same clock in microseconds since the process started.
int64_t velk_time_us();

// Sleeps for the duration (not negative): the system sleep until about a
// millisecond before the end, then yields until the end time is reached.
void velk_sleep(int seconds, int microseconds);

// a is at or before b, comparing {seconds, microseconds} pairs with 32-bit
// wrap-around of the seconds.
int velk_time_at_or_before(int a_seconds, int a_microseconds, int b_seconds, int b_microseconds);

// Tests replace the clock with their own source of microseconds; NULL puts
// the real clock back.
typedef int64_t (*VelkClockSource)();
void velk_set_clock_source(VelkClockSource source);
