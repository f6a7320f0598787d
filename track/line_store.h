// The robots' racing-line store: per racing-line segment (one per counted
// gate of the first lap and of a normal lap) 45 slots, each one learned line
// with its statistics.  The timing-gates reader makes it empty; freeing the
// track frees it.
#pragma once
#include <cstdint>

enum { LINE_SLOTS_PER_SEGMENT = 45, LINE_EMPTY_TIME = 1000000 };

struct LinePoint {
    float x, y, z;
    float speed;                // ft/s, negative while both wheels are airborne
    float lean;                 // the bike's lean angle, rad
};

// An empty slot: no points, count 0, times and bests
// LINE_EMPTY_TIME, everything else 0 (last_picked is the race code's).
struct LineSlot {
    LinePoint* points;
    int count;                  // 0 = empty slot
    int time1, time2;           // ticks
    int completions;
    int best1, best2;
    int sum1, sum2;
    int failures;
    int last_picked;            // race tick of the last pick, the race code's
    int id;                     // 0 never names a line
};

extern LineSlot* line_store;            // line_store_segments x 45 slots, segment-major
extern int line_store_segments;
extern int* line_plans;                 // 3 runs of line_store_segments ints
extern int line_serial;                 // last line id given

// Makes the store and the plans for the segments (exhausted memory is fatal),
// every slot empty, line_serial 0.  A store made before is freed first.
void make_line_store(int segments);
// Frees the store (every slot's points too) and the plans; both NULL after.
void free_line_store();
// Empties one slot (frees its points); its last_picked stays.
void clear_line_slot(LineSlot* slot);
