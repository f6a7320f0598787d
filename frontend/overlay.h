// The overlay: the text layer over every view.  From the top-left corner,
// the results table once the leader has finished, then one line each: the
// frame rate, the race clock, the ping, the render statistics, "Dabbing!"
// and the newest message lines (beside the table while it shows).
//
// Text frame: 50 lines per window height, one unit per line, the origin at
// the top-left corner.
#pragma once

struct StandingsEntry;

const float OVERLAY_LINES = 50;
// The x of the lines below the table while it shows.
const float OVERLAY_BESIDE_TABLE = 19.5f;

// The largest render counters seen since the console's renderstats zeroed
// them; raised by the overlay while the statistics are shown.
struct RenderStats {
    int ground_polygons;
    int model_vertices;
    int model_polygons;
    int billboards;
    int decals;
    int texture_changes;
    int shader_changes;
};
extern RenderStats render_stats;
void zero_render_stats();

// Draws the overlay; viewed_slot is the rider whose row is white.
void draw_overlay(int viewed_slot);

// ---- What the overlay shows, without GL ---------------------------------------

// The standings the table lists: the final ones once fixed.
const StandingsEntry* results_standings();
// 1 when the table shows: standings not empty and their leader finished.
int results_table_shown();

// The cells of one table row.
struct ResultsRow {
    int slot;
    char place[12];     // "%d"
    char number[8];     // "%3s"
    char laps[16];      // "L%d"
    char gap[24];       // "%7.3f"
    char best[24];      // "%d:%02d.%03d"
    char best_lap[16];  // "(%d)"
};
// The rows shown, in standings order: the finished riders (every entry once
// final).  Returns the count written (at most max).
int results_rows(ResultsRow* rows, int max);
// "Total Race Time: %d:%02d.%03d" of the final standings; "" before.
void total_race_time_text(char* out, int size);
// The red line of an entry whose standing carries a cut-track penalty, or 0
// (out empty) when it carries none.
int penalty_text(const StandingsEntry* entry, char* out, int size);

// The lines of steps FPS to messages, in order, each at most
// OVERLAY_LINE_BYTES - 1 characters.  Like drawing, it clears the frame time
// extremes and raises the render maxima while they are shown.
const int OVERLAY_LINE_BYTES = 160;
const int OVERLAY_MAX_LINES = 1010;
int overlay_text_lines(char (*lines)[OVERLAY_LINE_BYTES], int max);
