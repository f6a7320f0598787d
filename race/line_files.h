// Working with the racing-line store: how good a line is expected to be,
// which line gives way to a new one, the lines files that carry the store
// of one robot skill from one run to the next, and the clean-up after
// loading.
//
// Lines file ("@<track folder>/lines_novice", "lines_amateur",
// "lines_expert"; line feeds only):
//   ct03 <segments>
//   per segment: <lines>
//     per line: count time1 time2 completions best1 best2 sum1 sum2 failures
//               count lines "[x y z] speed lean"
// Read with free white space between items.  A file whose segment count is
// not the track's is ignored; a damaged file keeps what was read before the
// damage.
#pragma once
#include "track/line_store.h"

struct Stream;

enum {
    LINE_FAILURE_TICKS = 640,       // 5 s
    LINE_FILE_SKILLS = 3,
    LINE_MAX_POINTS = 65536,        // a line of more points ends the file's reading
};

extern const char* const lines_file_names[LINE_FILE_SKILLS];
extern int lines_file_index;        // skill whose file the store came from, -1 none

// The slots of store segment g (NULL when g is not a segment of the store).
LineSlot* line_segment(int g);
// The store segment of a rider's segment index s.
int store_segment(int s);

// Expected ticks for a line's own segment and the next one: the robots'
// mean with a failure term, or 5/4 of the recorded time for an untried line.
int expected_line_time(const LineSlot* slot);
// Which of a segment's 45 slots makes room for a new line: the slowest
// expected (a line whose start no other line shares counts 3/4), proven
// lines spared while at most 22 are proven; -1 when no slot qualifies.
int pick_line_to_evict(const LineSlot* slots);
// Reads one line (statistics, then its points) into slot, or reads past it
// when slot is NULL.  0 when the file can't be read on (a line that does
// not parse, a point count outside 1..65536).
int read_line_slot(Stream* s, LineSlot* slot);
// Writes the store to the track folder's file of that name; only while
// learn_lines is on.
void save_lines(const char* file_name);
// Empties every slot of the store (last picked ticks stay).
void clear_line_store();
// Reads the skill's lines file of the track into the cleared store.
void load_lines(int skill);
// Thins crowded first-lap segments: while more than 43 lines, the line that
// crosses most others and the evicted line go.
void prune_lines();
// 1 when b0 and b1 lie strictly on different sides of the line a0-a1 (x, z).
bool segments_cross(const LinePoint& a0, const LinePoint& a1, const LinePoint& b0, const LinePoint& b1);
// Every slot's last picked tick -1000000 (race start).
void reset_line_picks();
