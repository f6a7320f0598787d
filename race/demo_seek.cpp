// Skipping and rewinding the demo being played.
#include <math.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "engine/streams.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "physics/roost.h"
#include "race/demo_files.h"
#include "race/history.h"
#include "race/race_step.h"
#include "race/timing.h"

// An offset the stream can seek to: below 2^32 and at or after the header.
static int seek_to(int64_t offset) {
    if (offset < demo_reader.header_end || offset > (int64_t)UINT32_MAX) return 0;
    return seek_stream(demo_reader.stream, (uint32_t)offset);
}

// Back along the chain from the read position to the first chunk whose tick
// is at most `tick` (the header end at the latest); a failed seek or read
// stops the walk where it is.
static void walk_back_to(int tick) {
    DemoReader& r = demo_reader;
    while (r.read_position > r.header_end) {
        const int64_t at = r.read_position - r.previous_length - DEMO_CHUNK_HEADER_BYTES;
        uint8_t h[8];
        if (!seek_to(at) || read_bytes(r.stream, h, sizeof h) != (int)sizeof h) break;
        r.read_position = at;
        r.previous_length ^= (int)demo_u32(h);
        if ((int64_t)demo_u32(h + 4) <= tick) break;
    }
    seek_to(r.read_position);
}

// A rewind to tick t: every rider's crossings after t are taken back.
static void take_back_gates(int t) {
    for (int s = 0; s < MAX_RIDERS; s++) {
        BikeInstance* r = riders[s];
        if (!r) continue;
        while (r->gates_passed > 0) {
            const int tick = gate_time_at(r, r->gates_passed - 1);
            if (tick != -1 && tick <= t) break;
            truncate_gates(r, r->gates_passed - 1);
            results_final = 0;
        }
    }
    update_standings();
}

// The line being recorded would mix points from both sides of the jump:
// both recordings emptied and cancelled.
static void cancel_line_recordings() {
    for (int s = 0; s < MAX_RIDERS; s++) {
        BikeInstance* r = riders[s];
        if (!r) continue;
        grow_array_clear(&r->recordings[0]);
        grow_array_clear(&r->recordings[1]);
        r->recording_cancelled |= 3;
    }
}

void seek_demo(double seconds) {
    DemoReader& r = demo_reader;
    if (!r.stream || demo_writer || !isfinite(seconds)) return;
    for (int s = 0; s < MAX_RIDERS; s++)
        if (riders[s] && rider_kinds[s] != SLOT_HISTORY) return;
    const double to = race_tick + seconds / tick_dt;
    if (seconds > 0 && (r.version == DEMO_VERSION || accurate_skip)) {
        const int64_t target = to > INT32_MAX / 2 ? INT32_MAX / 2 : (int64_t)to;
        if (race_tick >= target) return;
        const int roost = roost_frequency;
        roost_frequency = 0;
        while (race_tick < target) step_race();
        roost_frequency = roost;
        return;
    }
    const double wanted = floor(to - 1);
    const int t = wanted < 0 ? 0 : (wanted > INT32_MAX / 2 ? INT32_MAX / 2 : (int)wanted);
    if (r.version == DEMO_VERSION) {
        const int keep = t - DEMO_READ_AHEAD_TICKS;
        walk_back_to(keep > 0 ? keep : 0);
    } else {
        const int64_t at = r.header_end + (int64_t)t * demo_rider_count * demo_record_size(r.version);
        if (!seek_to(at)) return;
        r.read_position = at;
    }
    r.ended = 0;
    r.next_tick = t;
    if (t < race_tick) take_back_gates(t);
    race_tick = t;
    clear_all_history();
    cancel_line_recordings();
    read_demo_ahead();
    step_race();
}
