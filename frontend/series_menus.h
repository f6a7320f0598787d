// The Points Series screens: the list of the series found at start-up, paged
// by twenty, and the event screen of one series with its standings tables
// and the rows that enter, practise or reset its next event.  Starting an
// event seats the field by the previous event's finishing order.
#pragma once
#include "engine/core_utils.h"
#include "engine/widgets.h"

struct PointsSeries;

enum { SERIES_PAGE_ENTRIES = 20, SERIES_LIST_LAST_ROW = 22, SERIES_EVENT_LAST_ROW = 3 };

// The series the event screen shows (an index of series_list), kept while
// the program runs; the list's page and its twenty entry buttons (a NULL
// label is an empty entry).
extern int selected_series;
struct SeriesPage {
    int page;
    ButtonWidget entries[SERIES_PAGE_ENTRIES];
};
extern SeriesPage series_page;

// The gates later events fill, worst previous place first: up to 15
// entrants every second gate from 6 to 34; more entrants from the middle of
// the first twenty outwards, then gates 20..39.
enum { SMALL_GATE_ORDER = 15, LARGE_GATE_ORDER = 40 };
extern const int gate_orders_small[SMALL_GATE_ORDER];
extern const int gate_orders_large[LARGE_GATE_ORDER];

// The line-up of the series' next event into lineup[MAX_RIDERS]: the first
// event in file order with the player last; later ones by the previous
// event's places, worst first (a place above N counts as N; ties keep file
// order, robots before the player).  Entrants beyond the 40 gates of the
// large order take gates 40, 41, .. in the same order, so nobody is left
// out.  0 (and an empty line-up) when no event is left.
int build_series_lineup(const PointsSeries* s, int* lineup);

// Starts the selected series' next event (the Track choice follows the
// event); 1 when a race was started, 0 when no event is left.
int start_series_event();

// Standings of one block of eight rounds.
enum { SERIES_BLOCK_ROUNDS = 8 };
struct SeriesTotal {
    int entrant;        // 0..N-1 the robots, N the player
    int total;          // round points through the block's last round
    int latest_rank;    // rank in the last completed round, from 0; MAX_RIDERS when none
};
// Higher total first, then the better latest rank, then file order.
int compare_series_totals(const void* a, const void* b);
// How many blocks the event screen draws: the last is the one whose rounds
// reach the last event (at least one).
int series_block_count(const PointsSeries* s);
// The rounds block b shows (0..8) and, into totals[N + 1], the entrants
// sorted by their totals through its last round.
int series_block_totals(const PointsSeries* s, int block, SeriesTotal* totals);
// The text of entrant e's cell for round r (from 0) of the series:
// "12 (3-5)", "12 (3-5-2)", "12 (4)", "- (3-)" or "-".
void series_cell_text(const PointsSeries* s, int round, int entrant, char* text, int size);

// The band over the standings: "Next Event: <name>" while events remain,
// else "<series> Final Standings".
void series_headline(const PointsSeries* s, char* text, int size);

// Reset Points: every result is discarded and the standings file is
// rewritten, empty, at once, so the reset survives a restart.
void reset_series_points(PointsSeries* s);

