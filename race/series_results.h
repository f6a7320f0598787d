// Scoring a points-series event: when the race of the event being raced
// ends (or is abandoned by another start, or by the exit), the finishing
// order of the series' entrants is stored into the event, the round ranks
// are recomputed and the series' standings file is rewritten.
#pragma once

struct PointsSeries;

// Nothing unless an event is being raced (raced_series); records it at most
// once and clears raced_series and raced_series_done.  With final results
// the final standings give the order; otherwise the live standings, in
// which the player only takes a place once he has finished without a
// cut-track penalty.  Entrants who take no place keep the last place (N).
// The standings file is written aside and renamed; when that fails the
// results are kept for this run only.
void record_series_result();
// Writes the series' standings file (one line per completed event); 1 when
// written.
int write_series_standings(const PointsSeries* s);
