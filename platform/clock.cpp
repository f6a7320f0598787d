/*
 * Time is the monotonic clock less its reading at process start, unless an installed source
 * replaces it, whose value is passed on as it is. The pair form raises negative times to zero. The
 * sleep takes its end time from this same clock, so an installed source has to advance or the
 * closing yield loop does not end.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

namespace {

int64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Taken when the program's static data is set up, before main.
const int64_t process_start_us = monotonic_us();

VelkClockSource clock_source = nullptr;

}  // namespace

int64_t velk_time_us() {
    if (clock_source) return clock_source();
    return monotonic_us() - process_start_us;
}

int velk_get_time(int* seconds, int* microseconds) {
    int64_t us = velk_time_us();
    if (us < 0) us = 0;
    if (seconds) *seconds = int(us / 1000000);
    if (microseconds) *microseconds = int(us % 1000000);
    return 1;
}

int velk_time_at_or_before(int a_seconds, int a_microseconds, int b_seconds, int b_microseconds) {
    // The unsigned difference survives wrap-around, and the borrow accounts for the microseconds:
    // 5 s 900000 against 6 s 100000 gives 1 - 1 = 0, so it counts as before.
    uint32_t diff = uint32_t(b_seconds) - uint32_t(a_seconds);
    if (b_microseconds < a_microseconds) diff -= 1;
    return int32_t(diff) >= 0;
}

void velk_sleep(int seconds, int microseconds) {
    int s0, u0;
    velk_get_time(&s0, &u0);
    int64_t ms = int64_t(seconds) * 1000 + microseconds / 1000;
    // The last millisecond is left to the yield loop, since nanosleep may wake late.
    int64_t sleep_ms = ms >= 2 ? ms - 1 : ms;
    if (sleep_ms > 0) {
        timespec ts{time_t(sleep_ms / 1000), long(sleep_ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    int end_s = s0 + seconds;
    int end_u = u0 + microseconds;
    while (end_u >= 1000000) {
        end_u -= 1000000;
        end_s += 1;
    }
    for (;;) {
        sched_yield();
        int s, u;
        velk_get_time(&s, &u);
        if (velk_time_at_or_before(end_s, end_u, s, u)) break;
    }
}

void velk_set_clock_source(VelkClockSource source) {
    clock_source = source;
}
