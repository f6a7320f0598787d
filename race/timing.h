// Timing records, laps and standings.  Each rider's GateRecord (gates_passed
// and the crossing tick of every gate position, -1 where he missed one)
// turns into laps, lap times and the standings; once every rider is done the
// cut-track penalty is applied, the final standings are fixed and
// "@results.txt" is written.
//
// Gate position i of a run is lap entry i for i < F (first_lap_length), else
// entry F + (i - F) mod L (normal_lap_length).  The lap-closing position of
// lap k >= 1 is F - 1 + (k - 1) L.  A track without timing gates has no laps.
#pragma once
#include "physics/rider_slots.h"

struct BikeInstance;

enum { LAP_OPEN = 1000000 };     // halfway_lap / finish_lap not decided yet

extern int race_time_limit;      // ticks, 0 = a lap race
extern int race_extra_laps;      // laps of a lap race, or laps after the time ran out
extern int halfway_lap;
extern int flagger_start_tick;
extern int results_final;        // the standings are final
extern StandingsEntry final_standings[MAX_RIDERS];   // standings_count entries once final

// 1 when the track has laps: timing gates, a lap sequence and a first lap.
// Every lap operation, the views and the HUD test this before dividing by
// the normal lap's length.
int track_has_laps();
// The timing gate of gate position k (lap entry with the uncounted mark
// taken off), -1 for a k < 0 or a track without laps; *counted (may be NULL)
// says whether the position ends a racing-line segment.
int position_gate(int k, int* counted);
// 1 when crossing position k completes a lap.
int is_lap_closing(int k);
// The lap a position lies in: 0 for the first lap's positions, then 1, 2...
int lap_of_position(int k);
// Laps counted from P gate positions passed.
int laps_from_passed(int passed);

int gates_passed(const BikeInstance* rider);
// Stores the tick at position k, growing the array with -1 entries; a k
// outside 0..65535 is ignored.  gates_passed is not changed.
void set_gate_time(BikeInstance* rider, int k, int tick);
// Cuts the record back to k positions (finished cleared when k < P).
void truncate_gates(BikeInstance* rider, int k);
int laps_completed(const BikeInstance* rider);
// Seconds of lap k (k < 0: the last completed lap); 0 when unknown.
float lap_time(const BikeInstance* rider, int k);
// 1 when the rider's time across position k is off the leader's pace.
int is_off_course(const BikeInstance* rider, int k);
// 1 when the rider is off course at one of positions max(1, P-3)..P.
int off_course_recently(const BikeInstance* rider);
// heap_sort comparator of StandingsEntry: more gates, earlier last crossing,
// lower slot first.
int compare_standings(const void* a, const void* b);
// Rebuilds the standings; decides the halfway and finishing laps of a timed
// race; when every rider is done, the final standings and the results file.
void update_standings();
// Mean ticks of the field from position start to end (one minute when
// nobody has the stretch).
int average_split_time(int start, int end);
// Ticks of cut-track penalty of a rider with `passed` positions; the laps
// taken away for it lower *passed.
int cut_track_penalty(const BikeInstance* rider, int* passed);
// The rider's best lap (lap 1 never counts), 0 with fewer than 2 laps.
int best_lap_number(const BikeInstance* rider);
// Writes "@results.txt" from the final standings (replaced each time; a
// failed write leaves the old file).
void write_results_file();
