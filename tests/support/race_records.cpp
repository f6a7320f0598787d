/*
 * Sets up a race without a loaded track by pointing the game's own globals at vectors kept here.
 * set_test_course() fills the course and resets the race state, add_test_rider() puts bare records
 * in the slots, and clear_test_race() undoes both. The course pointers hold only until the next
 * call of set_test_course() or clear_test_race(), and a rider's record until clear_test_race()
 * frees it.
 */
#include "tests/support/race_records.h"

#include <stdlib.h>
#include <string.h>

#include "physics/bike_instance.h"
#include "race/history.h"
#include "race/online_state.h"
#include "physics/rider_slots.h"
#include "race/timing.h"
#include "track/timing_gates.h"

static std::vector<int> sequence;
static std::vector<TimingGate> gates;
static std::vector<BikeInstance*> made;

void set_test_course(int F, int L, int laps, const std::vector<int>& uncounted) {
    sequence.clear();
    gates.clear();
    for (int i = 0; i < F + L; i++) {
        bool skip = false;
        for (int u : uncounted) skip |= u == i;
        sequence.push_back(i + (skip ? LAP_UNCOUNTED : 0));
        gates.push_back(TimingGate{100.0f * i, 0, 100, 1, 0, 0, 10, 0});
    }
    // Taken only now that both vectors are full, since push_back may move their storage.
    lap_sequence = sequence.data();
    track_checkpoints = gates.data();
    checkpoint_count = F + L;
    first_lap_length = F;
    normal_lap_length = L;
    first_lap_segments = normal_lap_segments = 0;
    // Only counted entries make segments: F = 3, L = 4 with entry 1 uncounted gives 2 and 4.
    for (int i = 0; i < F + L; i++) (i < F ? first_lap_segments : normal_lap_segments) += sequence[i] < LAP_UNCOUNTED;
    race_tick = 0;
    race_start_tick = 0;
    race_time_limit = 0;
    race_extra_laps = laps;
    finish_lap = laps;
    // Rounds up: 3 laps give 2, and so do 4.
    halfway_lap = (laps + 1) / 2;
    results_final = 0;
    standings_count = 0;
    net_socket = -1;
    client_slot = NO_SLOT;
    race_entry_slot = NO_SLOT;
    clear_all_history();
}

void clear_test_race() {
    for (BikeInstance* b : made) {
        for (int s = 0; s < MAX_RIDERS; s++)
            if (riders[s] == b) riders[s] = nullptr;
        // The tick array must go first, while the record that holds it still exists.
        grow_array_free(&b->gate_ticks);
        free(b);
    }
    made.clear();
    for (int s = 0; s < MAX_RIDERS; s++) {
        riders[s] = nullptr;
        rider_kinds[s] = SLOT_HISTORY;
    }
    lap_sequence = nullptr;
    track_checkpoints = nullptr;
    checkpoint_count = first_lap_length = normal_lap_length = 0;
    first_lap_segments = normal_lap_segments = 0;
    standings_count = 0;
    results_final = 0;
    finish_lap = LAP_OPEN;
}

BikeInstance* add_test_rider(int slot, const std::vector<int>& ticks, int kind, const char* number, const char* bike) {
    BikeInstance* b = (BikeInstance*)calloc(1, sizeof(BikeInstance));
    grow_array_init(&b->gate_ticks, sizeof(int));
    for (int t : ticks) grow_array_append(&b->gate_ticks, &t);
    b->gates_passed = (int)ticks.size();
    strncpy(b->number, number, BIKE_NUMBER_CHARS);
    b->definition.name = bike;
    b->rider_id = slot;
    riders[slot] = b;
    rider_kinds[slot] = kind;
    made.push_back(b);
    return b;
}
