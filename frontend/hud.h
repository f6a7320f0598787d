// The heads-up display of the viewed rider: the tachometer with its needle
// and gear, the pit board and the lapping bar, the suspension graph, the
// lean indicator, a remote rider's name, the track map and the start
// caption.  Everything is drawn in the 2D frame of overlay_extent: at depth
// 1 the window spans -w..w across and -h..h up; each element sits at a
// corner or the centre and is scaled in proportion to h, so the HUD keeps
// its proportions at any window size.
#pragma once

struct BikeInstance;
struct StandingsEntry;

// Sizes in units of h (the overlay's half height).
const double HUD_GAUGE_SCALE = 0.23340251273656992;     // tachometer and graphs
const double HUD_BOARD_SCALE = 0.6227179039811686;      // pit board
const double HUD_MAP_SCALE = 0.46680502547313985;       // map at map scale 1
const double HUD_LEAN_SCALE = 0.9336100509462797;       // lean indicator
// Ground steeper than this across the bike draws the lean wedge red.
const double HUD_LEAN_WARNING = 0.6283185307179586;     // 36 degrees

// Draws the HUD of the rider in the slot over the view.  A slot without a
// bike draws only the map and the start caption.
void draw_hud(int slot);
// The pit board and the lapping bar of the rider in the slot.
void draw_position_board(int slot);

// Saves the GL state the HUD and the overlay change (glPopAttrib puts it
// back) and turns off depth test, culling, lighting and fog for drawing
// flat over the view; the modelview matrix is current.
void begin_flat_overlay();
// A ring sector as a quad strip: angle 0 points up, pi/2 right; a point at
// angle a and radius r is (r sin a, r cos a); colour inner at the inner
// radius, outer at the outer one.
void draw_gauge_arc(float from, float to, float inner_radius, float outer_radius, const float inner_colour[4],
                    const float outer_colour[4]);
// Segments of an arc from `from` to `to`.
int gauge_arc_segments(float from, float to);
// The box (-1, -1)..(1, 1) with a line through its middle.
void draw_graph_frame();
// A line strip of count points from the ring of count values starting at
// start: x from -1 across, y = scale * value kept within -1..1; with shares
// the colour runs from a to b by the share of each point.
void draw_graph_trace(const float* values, const float* shares, const float a[4], const float b[4], int count,
                      int start, float scale);

// ---- What the HUD shows, without GL ------------------------------------------

// The bike of a slot; NULL for an empty slot or one outside the table.
BikeInstance* slot_bike(int slot);
// The number shown for a slot: its bike's, else the one the server gave.
const char* slot_number(int slot);

// Clockwise turns of the needle from straight up: -0.375 at 0 rpm, 0 at
// 8000 and 0.375 at 16000.
float needle_turns(float rpm);
// The shifter atlas cell of gear g (0 = first): u0, v0 of its top-left
// corner, each cell a third wide, v counted from the image's top.
void gear_cell(int gear, float* u0, float* v0);

// "%d:%02d.%d": minutes, seconds, tenths of a truncated millisecond count.
void format_lap_time(char* out, int size, double seconds);
// The ticks from an entry's crossing to the crossing of the entry it is
// compared with (the one before, the second for the first), at the last
// position both have passed: positive for a leader's margin, negative for
// a gap behind.  0 with fewer than two entries or when a tick is unknown.
int standings_gap_ticks(const StandingsEntry* list, int count, int index);
// The ticks from own's crossing to other's at the last position both have
// passed (other's tick less own's); 0 when either tick is unknown.
int crossing_gap_ticks(const StandingsEntry& own, const StandingsEntry& other);
// The slot's index in the standings; standings_count when it is absent.
int standings_index(int slot);

// The texts of the pit board; empty strings are not drawn.
struct PitBoardText {
    char number[8];
    char place[32];    // "L%d P%d", or "P%d" in a time trial
    char gap[32];      // "%+.1f "
    char last[48];     // "Last - %d:%02d.%d "
    char best[48];     // "Best - %d:%02d.%d"
};
void pit_board_text(int slot, PitBoardText* out);

// Seconds on the road between the rider at standings index p and a rider
// ahead of him at index q who is a lap or more up, when he has him within
// 3 s; else 0.
double lapping_time(int p, int q);
// The lapping bar of the slot: " %.5s (%.1f) " for every rider about to lap
// him, kept under 1024 characters.  Returns the length.
int lapping_bar_text(int slot, char* out, int size);

// Where a rider at world (x, z) sits on the map, in map units (0..1 across
// and down); 0 when the terrain has no size.
int map_position(float x, float z, float out[2]);
// Half sizes of the rider dots and the arrow's half length in map units at
// the current map scale.
float map_dot_half_size(int outline);
float map_arrow_length();

// The start caption while the race clock is under 3 s: its lines (the
// event's name during a points-series event, else the track's name and the
// race length) and alpha.  Returns the line count, 0 once it is gone.
int start_caption(char lines[2][128], float* alpha);

// The lean wedge for a ground slope of a radians across the bike: the arc's
// angles, and 1 when the warning colours apply.
int lean_wedge(float slope, float* from, float* to);
