/*
 * Derives laps, lap times, running order and final results from each rider's gate crossings, kept
 * as ticks indexed by position: a count that runs through the first lap and then round the
 * repeating normal lap. update_standings drives it: it rebuilds and sorts standings, settles the
 * finish lap once the time limit is past and, when no entry is still awaited, applies penalties
 * and fixes final_standings. Penalties and the off-course test measure a rider against the field
 * in standings, so that must be filled first. A tick of -1 marks a missed gate.
 */
#include "race/timing.h"

#include <time.h>

#include "engine/core_utils.h"
#include "engine/streams.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "race/history.h"
#include "race/online_state.h"
#include "race/series_results.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

int race_time_limit = 0;
int race_extra_laps = 0;
int halfway_lap = LAP_OPEN;
int flagger_start_tick = 0;
int results_final = 0;
StandingsEntry final_standings[MAX_RIDERS];

// A demo or ghost rider whose data ended 10 s ago is out of the race.
static const int HISTORY_GONE_TICKS = (int)(10.0 / tick_dt);
// A minute: the split allowance when nobody rode the stretch.
static const int UNKNOWN_SPLIT_TICKS = (int)(60.0 / tick_dt);
static const int PENALTY_GRACE_TICKS = (int)(1.0 / tick_dt);

int track_has_laps() { return checkpoint_count > 0 && lap_sequence && first_lap_length > 0; }

static int lap_entry(int k) {
    const int F = first_lap_length, L = normal_lap_length;
    if (k < 0 || !track_has_laps()) return -1;
    if (k < F) return lap_sequence[k];
    if (L <= 0) return -1;
    // Positions past the first lap repeat every L entries: with F = 5 and L = 4, position 11 reads
    // entry 5 + 6 % 4 = 7.
    return lap_sequence[F + (k - F) % L];
}

// An uncounted gate is stored as its number plus LAP_UNCOUNTED. *counted is written even when the
// result is -1.
int position_gate(int k, int* counted) {
    int entry = lap_entry(k);
    if (counted) *counted = entry >= 0 && entry < LAP_UNCOUNTED;
    if (entry < 0) return -1;
    int gate = entry >= LAP_UNCOUNTED ? entry - LAP_UNCOUNTED : entry;
    return gate < checkpoint_count ? gate : -1;
}

int is_lap_closing(int k) {
    const int F = first_lap_length, L = normal_lap_length;
    if (!track_has_laps() || k + 1 < F) return 0;
    // With F = 5 and L = 4 laps close at positions 4, 8 and 12; without a normal lap only position
    // 4 closes one.
    return L > 0 ? (k + 1 - F) % L == 0 : k + 1 == F;
}

int lap_of_position(int k) {
    const int F = first_lap_length, L = normal_lap_length;
    if (k < F) return 0;
    // With F = 5 and L = 4, positions 5 to 8 give 1 and 9 gives 2. That is also the number of laps
    // complete once nine gates (positions 0 to 8) are passed, which laps_from_passed relies on.
    return L > 0 ? (k - F) / L + 1 : 1;
}

int laps_from_passed(int passed) {
    if (!track_has_laps() || passed < first_lap_length) return 0;
    return lap_of_position(passed);
}

// The lap-closing position of lap k >= 1.
static int closing_position(int k) { return first_lap_length - 1 + (k - 1) * normal_lap_length; }

int gates_passed(const BikeInstance* rider) { return rider ? rider->gates_passed : 0; }

static int* ticks_of(const BikeInstance* rider) { return (int*)rider->gate_ticks.data; }

void set_gate_time(BikeInstance* rider, int k, int tick) {
    if (!rider || k < 0 || k > 65535) return;
    GrowArray* ticks = &rider->gate_ticks;
    const int missed = -1;
    // Pads skipped positions with -1: setting position 5 when three ticks are held appends three
    // entries, then writes the last. ticks_of comes after the appends, as growing may move the
    // data. gates_passed is left to the caller.
    while (ticks->count <= k)
        if (grow_array_append(ticks, &missed) < 0) return;
    ticks_of(rider)[k] = tick;
}

void truncate_gates(BikeInstance* rider, int k) {
    if (!rider) return;
    if (k < 0) k = 0;
    // Going back reopens a finished ride. gates_passed becomes k even when k is higher than
    // before, and no ticks are added for the positions between.
    if (k < rider->gates_passed) rider->finished = 0;
    if (rider->gate_ticks.count > k) rider->gate_ticks.count = k;
    rider->gates_passed = k;
    rider->run_state = 0;
}

int laps_completed(const BikeInstance* rider) { return rider ? laps_from_passed(rider->gates_passed) : 0; }

float lap_time(const BikeInstance* rider, int k) {
    int laps = laps_completed(rider);
    if (k < 0) k = laps;
    if (!track_has_laps() || k <= 0 || k > laps) return 0;
    int from = k == 1 ? race_start_tick : gate_time_at(rider, closing_position(k - 1));
    int to = gate_time_at(rider, closing_position(k));
    if (from == -1 || to == -1) return 0;
    return (float)((to - from) * tick_dt);
}

static BikeInstance* entry_rider(const StandingsEntry& e) {
    return e.slot >= 0 && e.slot < MAX_RIDERS ? riders[e.slot] : nullptr;
}

int is_off_course(const BikeInstance* rider, int k) {
    int before = race_start_tick;
    // The rider's time for this gate starts at his latest crossing among the three positions
    // before it, or else at the race start, and ends at his next crossing, or else now.
    for (int j = k - 1; j >= k - 3 && j >= 0; j--)
        if (gate_time_at(rider, j) != -1) {
            before = gate_time_at(rider, j);
            break;
        }
    int after = race_tick;
    for (int j = k; j < rider->gates_passed; j++)
        if (gate_time_at(rider, j) != -1) {
            after = gate_time_at(rider, j);
            break;
        }
    for (int e = 0; e < standings_count; e++) {
        const BikeInstance* other = entry_rider(standings[e]);
        if (!other) continue;
        // standings is ordered by gates passed, so once a rider hasn't passed k, nobody after him
        // has and there is no time to compare with. The first one with crossings at both k - 1 and
        // k sets the allowance.
        if (other->gates_passed <= k) return 0;
        int t1 = gate_time_at(other, k - 1), t2 = gate_time_at(other, k);
        if (t1 == -1 || t2 == -1) continue;
        float allowed = (float)((t2 - t1) * tick_dt * off_course_scale + off_course_bias);
        return after * tick_dt >= before * tick_dt + allowed;
    }
    return 0;
}

int off_course_recently(const BikeInstance* rider) {
    int P = rider->gates_passed;
    for (int j = P - 3 > 1 ? P - 3 : 1; j <= P; j++)
        if (is_off_course(rider, j)) return 1;
    return 0;
}

int compare_standings(const void* a, const void* b) {
    const StandingsEntry* x = (const StandingsEntry*)a;
    const StandingsEntry* y = (const StandingsEntry*)b;
    if (x->gates_passed != y->gates_passed) return x->gates_passed > y->gates_passed ? -1 : 1;
    if (x->last_gate_tick != y->last_gate_tick) return x->last_gate_tick < y->last_gate_tick ? -1 : 1;
    // The slot decides last, so two riders never compare equal and the heap sort, which doesn't
    // keep the order of equals, gives one fixed result.
    return x->slot < y->slot ? -1 : (x->slot > y->slot ? 1 : 0);
}

// One entry per occupied slot, in slot order; the count.
static int collect_entries(StandingsEntry* out) {
    int n = 0;
    for (int s = 0; s < MAX_RIDERS; s++) {
        const BikeInstance* r = riders[s];
        if (!r) continue;
        out[n].slot = s;
        out[n].gates_passed = r->gates_passed;
        out[n].last_gate_tick = r->gates_passed > 0 ? gate_time_at(r, r->gates_passed - 1) : 0;
        n++;
    }
    return n;
}

static void decide_finish_lap() {
    const int F = first_lap_length, L = normal_lap_length;
    (void)F;
    const int deadline = race_start_tick + race_time_limit;
    int h = laps_from_passed(standings[0].gates_passed) - 1;
    int o = h < 1 ? 1 : (h < finish_lap ? h : finish_lap);
    for (;;) {
        // t is the first crossing of lap o's line, 0 while nobody has one. Before the deadline it
        // pushes the finish to at least o + race_extra_laps + 1; from the deadline on it caps it
        // at o + race_extra_laps. With 2 extra laps, lap 5 closed in time and lap 6 late both give
        // lap 8.
        int r = closing_position(o), t = 0;
        for (int e = 0; e < standings_count; e++) {
            const BikeInstance* rider = entry_rider(standings[e]);
            int c = rider ? gate_time_at(rider, r) : -1;
            if (c != -1 && (t == 0 || c < t)) t = c;
        }
        if (t == 0) return;
        if (t >= deadline) {
            if (o + race_extra_laps < finish_lap) finish_lap = o + race_extra_laps;
            return;
        }
        if (o + race_extra_laps + 1 > finish_lap) finish_lap = o + race_extra_laps + 1;
        if (L <= 0 || o >= LAP_OPEN) return;      // one lap only: nothing further to look at
        o++;
    }
}

// The rule for a rider whose state comes over the network.
static int network_rider_done(int slot) {
    if (slot == client_slot) return 0;
    return (race_tick - last_update_tick[slot]) * tick_dt >= 1.0;
}

// Done means no longer waited for, which is wider than finished: an empty slot, a silent network
// rider or a ghost whose data ran out also qualifies.
static int entry_done(const StandingsEntry& e) {
    BikeInstance* rider = entry_rider(e);
    if (!rider || rider_finished(rider)) return 1;
    const int online = race_online();
    switch (rider_kinds[e.slot]) {
    case SLOT_LOCAL:
        if (!online) return 0;
        return spectating_online() ? 1 : network_rider_done(e.slot);
    case SLOT_HISTORY: {
        if (online) return network_rider_done(e.slot);
        const HistoryRing* ring = &history[e.slot];
        int newest = ring->ticks[ring->newest];
        return newest == -1 || race_tick - newest > HISTORY_GONE_TICKS;
    }
    default:
        return online ? network_rider_done(e.slot) : 0;
    }
}

void update_standings() {
    if (results_final) return;
    standings_count = collect_entries(standings);
    heap_sort(standings, standings_count, sizeof(StandingsEntry), compare_standings);
    if (standings_count > 0) {
        if (halfway_lap == LAP_OPEN && race_tick >= race_start_tick + race_time_limit / 2)
            halfway_lap = laps_from_passed(standings[0].gates_passed) + 1;
        if (race_time_limit != 0 && race_tick >= race_start_tick + race_time_limit && track_has_laps())
            decide_finish_lap();
    }
    for (int e = 0; e < standings_count; e++)
        if (!entry_done(standings[e])) return;

    int n = collect_entries(final_standings);
    for (int e = 0; e < n; e++) {
        BikeInstance* rider = entry_rider(final_standings[e]);
        // The penalty delays the last crossing and may take laps off, in the final entry only. The
        // riders and standings, from which the average splits are drawn, stay unchanged while the
        // others are judged.
        final_standings[e].last_gate_tick += cut_track_penalty(rider, &final_standings[e].gates_passed);
    }
    heap_sort(final_standings, n, sizeof(StandingsEntry), compare_standings);
    if (standings_count > 0 && n > 0) {
        BikeInstance* first = entry_rider(final_standings[0]);
        if (first && rider_finished(first)) write_results_file();
    }
    // Must be set before the call below, which takes the order from final_standings only when this
    // is set. It also makes later calls return at once.
    results_final = 1;
    record_series_result();
}

// 1 when the rider has crossings at both ends and at every position between.
static int stretch_ticks(const BikeInstance* rider, int start, int end, int* ticks) {
    // A negative start measures from tick 0, as previous does in cut_track_penalty.
    int a = start < 0 ? 0 : gate_time_at(rider, start);
    int b = gate_time_at(rider, end);
    if (a == -1 || b == -1) return 0;
    for (int j = (start < 0 ? 0 : start + 1); j < end; j++)
        if (gate_time_at(rider, j) == -1) return 0;
    *ticks = b - a;
    return *ticks >= 0;
}

int average_split_time(int start, int end) {
    const int F = first_lap_length, L = normal_lap_length;
    long long total = 0;
    int contributions = 0;
    for (int e = 0; e < standings_count; e++) {
        const BikeInstance* rider = entry_rider(standings[e]);
        if (!rider) continue;
        if (rider_kinds[standings[e].slot] == SLOT_LOCAL && spectating_online()) continue;
        int ticks;
        if (start < F) {
            if (stretch_ticks(rider, start, end, &ticks)) {
                total += ticks;
                contributions++;
            }
        } else if (L > 0) {
            long long own = 0;
            int copies = 0;
            // A stretch of a normal lap is measured in every lap the rider has: with F = 5 and L =
            // 4, 10 to 12 is taken at 6 to 8, 10 to 12, 14 to 16. His copies are averaged first,
            // so many laps give him no extra weight.
            for (int c = F + (start - F) % L, d = c + (end - start); d < rider->gates_passed; c += L, d += L)
                if (stretch_ticks(rider, c, d, &ticks)) {
                    own += ticks;
                    copies++;
                }
            if (copies > 0 && own / copies >= 0) {
                total += own / copies;
                contributions++;
            }
        }
    }
    return contributions ? (int)(total / contributions) : UNKNOWN_SPLIT_TICKS;
}

// Lap 1 is left out, being timed from the race start. A lap time of 0 means the lap can't be
// timed, so the next lap replaces it; when none can be timed the last lap is returned.
int best_lap_number(const BikeInstance* rider) {
    int laps = laps_completed(rider);
    if (laps < 2) return 0;
    int best = 2;
    for (int v = 3; v <= laps; v++) {
        float b = lap_time(rider, best), t = lap_time(rider, v);
        if (b == 0)
            best = v;
        else if (t != 0 && t < b)
            best = v;
    }
    return best;
}

int cut_track_penalty(const BikeInstance* rider, int* passed) {
    int penalty = 0, previous = 0, run = 0;
    for (int u = 0; u < *passed; u++) {
        int t = gate_time_at(rider, u);
        if (t == -1) {
            run++;
            continue;
        }
        if (run > 0) {
            // Missed gates cost only the time gained. Crossings at 3 and 6 with 4 and 5 missed
            // give run = 2 and the split from 3 to 6; if that averages 500 ticks, 628 are allowed
            // and a ride of 200 adds 428. A run with no crossing after it adds nothing.
            int allowed = average_split_time(u - run - 1, u) + PENALTY_GRACE_TICKS;
            if (t - previous < allowed) penalty += allowed - (t - previous);
            run = 0;
        }
        previous = t;
    }
    int best = best_lap_number(rider);
    if (best > 1) {
        int lap = gate_time_at(rider, closing_position(best)) - gate_time_at(rider, closing_position(best - 1));
        // A penalty longer than the best lap is paid in laps: 15000 ticks against a best lap of
        // 6000 take two laps off *passed and leave 3000.
        while (lap < penalty && *passed > first_lap_length && normal_lap_length > 0) {
            penalty -= lap;
            *passed -= normal_lap_length;
        }
    }
    return penalty;
}

static void print_time(Stream* s, float seconds) {
    int ms = (int)(seconds * 1000.0f);
    print_formatted(s, "%3d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
}

void write_results_file() {
    Stream* s = open_stream("@results.txt", "wb");
    if (!s) return;
    print_formatted(s, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race_time_limit * tick_dt, race_extra_laps,
                    track_folder ? track_folder : "", (long)time(nullptr));
    print_formatted(s, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
                    "Best Time");
    for (int e = 0; e < standings_count; e++) {
        BikeInstance* rider = entry_rider(final_standings[e]);
        if (!rider || !rider_finished(rider)) continue;
        print_formatted(s, "%4s | %12s | %4d | ", bike_number(rider), bike_model_name(rider),
                        laps_from_passed(final_standings[e].gates_passed));
        print_time(s, (float)((final_standings[e].last_gate_tick - race_start_tick) * tick_dt));
        int best = best_lap_number(rider);
        print_formatted(s, " | %4d | ", best);
        print_time(s, best ? lap_time(rider, best) : 0.0f);
        write_text(s, "\r\n");
    }
    for (int e = 0; e < standings_count; e++) {
        BikeInstance* rider = entry_rider(final_standings[e]);
        if (!rider || !rider_finished(rider)) continue;
        int P = rider->gates_passed;
        print_formatted(s, "\r\n%d\r\n", P);
        for (int t = 0; t < P; t++) {
            int tick = gate_time_at(rider, t);
            if (tick == -1)
                print_formatted(s, "%8d", -1);
            else
                print_formatted(s, "%8.3f", (tick - race_start_tick) * tick_dt);
            // This section lists the rider's own crossings, without penalties. A line ends with
            // each lap: with F = 5 and L = 4, after positions 4 and 8.
            write_text(s, t + 1 < P && lap_of_position(t + 1) == lap_of_position(t) ? " " : "\r\n");
        }
    }
    close_stream(s);
}

