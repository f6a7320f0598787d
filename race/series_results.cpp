#include "race/series_results.h"

#include <stdio.h>
#include <string.h>

#include "engine/streams.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "race/series_files.h"
#include "race/timing.h"

static void forget_raced_series() {
    raced_series = -1;
    raced_series_done = -1;
}

// The player places himself from a live order only once he has finished
// clean: no gate passed at all, or no cut-track penalty.
static int player_counts(BikeInstance* rider) {
    if (results_final) return 1;
    if (!rider_finished(rider)) return 0;
    int passed = rider->gates_passed;
    return passed == 0 || cut_track_penalty(rider, &passed) == 0;
}

// The first robot entrant whose number reads as this text, or -1.
static int robot_entrant(const PointsSeries* s, const char* number) {
    if (!number) return -1;
    char text[16];
    for (int i = 0; i < s->entrant_count; i++) {
        snprintf(text, sizeof text, "%d", s->robot_numbers[i]);
        if (!strcmp(text, number)) return i;
    }
    return -1;
}

static void place_entrants(const PointsSeries* s, SeriesEvent* e) {
    const int N = s->entrant_count;
    for (int i = 0; i < MAX_RIDERS; i++) e->place[i] = N;
    const StandingsEntry* order = results_final ? final_standings : standings;
    int next = 0;
    for (int k = 0; k < standings_count; k++) {
        const int slot = order[k].slot;
        BikeInstance* rider = slot >= 0 && slot < MAX_RIDERS ? riders[slot] : nullptr;
        if (!rider) continue;
        if (rider_kinds[slot] == SLOT_LOCAL) {
            // The player's entry places the player only, whatever his number.
            if (player_counts(rider)) e->place[N] = next++;
            continue;
        }
        const int i = robot_entrant(s, bike_number(rider));
        if (i >= 0) e->place[i] = next++;
    }
}

int write_series_standings(const PointsSeries* s) {
    Stream* out = open_stream(s->standings_name, "wb");
    if (!out) return 0;
    for (int e = 0; e < s->completed_events; e++) {
        for (int i = 0; i <= s->entrant_count; i++) print_formatted(out, "%d ", s->events[e].place[i] + 1);
        write_text(out, "\n");
    }
    return close_stream(out);
}

void record_series_result() {
    if (raced_series == -1) return;
    if (raced_series < 0 || raced_series >= series_count) {
        forget_raced_series();
        return;
    }
    PointsSeries* s = &series_list[raced_series];
    // Already recorded, the points reset since, or no event left to score.
    if (s->completed_events != raced_series_done || s->completed_events >= s->event_count) {
        forget_raced_series();
        return;
    }
    place_entrants(s, &s->events[s->completed_events]);
    s->completed_events++;
    rank_series_rounds(s);
    forget_raced_series();
    write_series_standings(s);
}
