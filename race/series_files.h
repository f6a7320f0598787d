// Points series: championships of events (motos) on given tracks against a
// fixed field of roster robots.  Each series is a ".series" data file; the
// places of the events already run are kept in its standings file, "@" +
// the series' data name + "_standings" (written by record_series_result).
//
// A ".series" file is text; blanks, tabs and line ends separate the items:
//   name                  "quoted text" (blanks allowed) or one word
//   N skill               robots in the field (0..159), then "Novice",
//                         "Amateur" or "Expert" (any other word: Expert)
//   N robot numbers       roster numbers, entrants 0..N-1 (the player is N)
//   E                     events, 1..1000
//   E times:  name track  quoted or one word; track: a track folder, exactly
//             minutes laps
//             40 moto points for places 1..40
//             40 round points for round ranks 1..40 (a first entry of 0:
//             the event ends no round)
// A file breaking any rule is left out whole: an unreadable item, a track
// that isn't installed, fewer than 40 points, N outside 0..159, a negative
// robot number, negative minutes or laps, minutes too long for the tick
// clock, a point value beyond +-1000000.
//
// The standings file holds one line per completed event: the 1-based place
// of entrants 0..N, each followed by a blank.  Reading stops at the first
// event that isn't complete or holds a place outside 1..160.
#pragma once
#include "engine/game_clock.h"

enum {
    SERIES_POINTS = 40,               // point-table entries in a file
    SERIES_MAX_EVENTS = 1000,
    SERIES_MAX_POINTS = 1000000,      // largest point value, either sign
    SERIES_RANK_TAKEN = -1000000,     // running total of an entrant once ranked
};

struct SeriesEvent {
    const char* name;                 // interned
    int track_index;                  // into track_folders
    int minutes, laps;
    int moto_points[MAX_RIDERS];      // by place, from 0 (entries 40.. are 0)
    int round_points[MAX_RIDERS];     // by round rank, from 0
    int place[MAX_RIDERS];            // of each entrant 0..N, from 0; 0 when not run
    int round_rank[MAX_RIDERS];       // in the round this event ends, from 0
};

struct PointsSeries {
    const char* name;                 // interned
    char* standings_name;             // "@<data name>_standings", owned
    int event_count;
    SeriesEvent* events;              // owned
    int completed_events;
    int robot_skill;                  // 0 Novice, 1 Amateur, 2 Expert
    int entrant_count;                // N: the robots; the player is entrant N
    int robot_numbers[MAX_RIDERS];    // roster numbers of entrants 0..N-1
};

extern PointsSeries* series_list;     // in the sorted order of the data names
extern int series_count;
// The series whose event is being raced (-1 none) and its completed-event
// count when that event started (-1 none); the series screens set both.
extern int raced_series;
extern int raced_series_done;

// Reads the series file of this data name (without the "@") and its
// standings into *out; 1 when the series is read, 0 when it is left out
// (*out then holds nothing to free).
int read_series_file(const char* data_name, PointsSeries* out);
// Forgets series_list, then reads every ".series" data name into it.
void read_series_list();
// Frees what the series own and empties the list.
void free_series_list();
void free_series(PointsSeries* s);

// Recomputes the round ranks of the completed events: each entrant's moto
// points add up from the previous round's end; a round-ending event ranks
// the field by that total, ties by the place in this event, then by the
// lower entrant number.
void rank_series_rounds(PointsSeries* s);
