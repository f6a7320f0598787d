/*
 * Works out the figures shown about one rider and paints them over the 3D view with immediate-mode
 * OpenGL. draw_hud sets up flat drawing once, runs the elements in turn and restores the
 * attributes with glPopAttrib. The functions that compute texts, gaps and map positions make no GL
 * calls; they read shared tables such as the riders, the standings and the race clock, and the
 * drawing functions place their results. Elements leave blending and texturing as they last used
 * them, so a new element has to set the state it depends on.
 */
#include "frontend/hud.h"

#include <GL/gl.h>
#include <math.h>
#include <ode/ode.h>
#include <stdio.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "engine/widgets.h"
#include "frontend/gl_state.h"
#include "frontend/option_records.h"
#include "physics/bike_controls.h"
#include "physics/drivetrain.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_step.h"
#include "race/series_files.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

const double PI = 3.14159265358979323846;

// Texts over the view: 30 lines per window height.
const float NAME_LINES = 30;
const int NAME_LINE = 28;
// The lapping bar: 15 lines per window height; riders within 3 s on the
// road, whose crossing is at most 15 s old.
const float BAR_LINES = 15;
// The 3 s limit compares two riders' crossings of the same gate; the 15 s limit spans two
// crossings by the slower rider alone (see lapping_time).
const double LAPPING_WITHIN = 3.0;
const double LAPPING_STALE = 15.0;
const int BAR_TEXT_LIMIT = 1024;
// Counted on the race clock: the caption is opaque for the first two seconds and fades over the
// last one.
const double CAPTION_SECONDS = 3.0;

const float WHITE[4] = {1, 1, 1, 1};
const float GREEN[4] = {0, 1, 0, 1};
const float RED[4] = {1, 0, 0, 1};
// Alpha 0 at the inner radius and 0.25 at the outer make the wedge fade out towards the centre;
// the two pairs differ only in hue.
const float WARNING_INNER[4] = {1, 0, 0, 0}, WARNING_OUTER[4] = {1, 0, 0, 0.25f};
const float NORMAL_INNER[4] = {0, 0, 0, 0}, NORMAL_OUTER[4] = {0, 0, 0, 0.25f};

// The gate crossing tick of the slot's rider at position k, -1 when unknown.
int crossing(int slot, int k) {
    // An empty or out-of-range slot gives the same -1 as an unknown crossing, so callers need to
    // test only the tick.
    BikeInstance* b = slot_bike(slot);
    return b ? gate_time_at(b, k) : -1;
}

// Puts the origin at (x, y) on the plane one unit in front of the eye, where overlay_extent is
// measured, with `scale` as the new unit. Modelview must be the current matrix mode, and the
// caller owes one glPopMatrix.
void push_overlay_frame(float x, float y, float scale) {
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(x, y, -1);
    glScalef(scale, scale, scale);
}

// The corner (x0, y0) takes (u0, v0). Callers pass the top left there, with y0 above y1, so v runs
// down the image. Texturing is off and blending on afterwards, which matters to whatever is drawn
// next.
void textured_square(int texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Sets only the colour, so texturing must already be off; the alpha of 1 keeps the square opaque
// whether or not blending is on.
void solid_square(float r, float g, float b, float cx, float cy, float half) {
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex2f(cx - half, cy - half);
    glVertex2f(cx + half, cy - half);
    glVertex2f(cx + half, cy + half);
    glVertex2f(cx - half, cy + half);
    glEnd();
}

// ---- Suspension graph ------------------------------------------------------------

struct GraphTrace {
    // Both are indices into telemetry_rings, and both rings are read at the same sample positions.
    int values, shares;     // rings; shares -1 for a white trace
    // A negative scale turns the trace upside down: at -0.25 a sample of 2 is drawn at -0.5.
    float scale;
};
struct Graph {
    // Centre of the box, counted from the window's right edge in gauge units.
    float x;
    GraphTrace traces[2];
    const char* labels[3];
};
// A box is two units wide, so these centres cover -5..-3 and -8..-6. The tachometer takes -2..0,
// which leaves a gap of one unit to the right of each box for its labels.
const Graph GRAPHS[2] = {
    {-4, {{3, -1, 1}, {4, 5, -1}}, {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"}},
    {-7, {{0, -1, 1}, {1, 2, -0.25f}}, {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"}},
};

void draw_suspension_graph(float w, float h) {
    push_overlay_frame(w, -h, float(h * HUD_GAUGE_SCALE));
    const float* label_colours[3] = {WHITE, GREEN, RED};
    for (const Graph& g : GRAPHS) {
        // The labels of the graph before leave text drawing's state.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_2D);
        glPushMatrix();
        glTranslatef(g.x, 1, 0);
        draw_graph_frame();
        for (const GraphTrace& t : g.traces) {
            // Without shares both end colours are white, and draw_graph_trace then keeps its first
            // colour for the whole line.
            const float* shares = t.shares < 0 ? nullptr : telemetry_rings[t.shares];
            draw_graph_trace(telemetry_rings[t.values], shares, shares ? GREEN : WHITE, shares ? RED : WHITE,
                             TELEMETRY_SAMPLES, telemetry_index, t.scale);
        }
        // Moves to the box's top right corner and shrinks the unit to a twelfth. The label steps
        // add up, putting the three texts at 1, 3 and 5 text units below the top.
        glTranslatef(1, 1, 0);
        glScalef(1.0f / 12, 1.0f / 12, 1);
        for (int i = 0; i < 3; i++) {
            glTranslatef(0, -(i == 0 ? 1.0f : 2.0f), 0);
            draw_text_rgba(label_colours[i][0], label_colours[i][1], label_colours[i][2], 1, g.labels[i]);
        }
        glPopMatrix();
    }
    glPopMatrix();
}

// ---- Tachometer and gear -----------------------------------------------------------

void draw_tachometer(const BikeInstance* bike, float w, float h) {
    // The dial is two units wide, so its centre goes one unit in from the right and bottom edges.
    push_overlay_frame(w, -h, float(h * HUD_GAUGE_SCALE));
    glTranslatef(-1, 1, 0);
    if (hud_textures[0]) textured_square(hud_textures[0], -1, 1, 1, -1, 0, 0, 1, 1);
    glPushMatrix();
    // OpenGL turns counterclockwise for positive angles, hence the minus sign. At 12000 rpm
    // needle_turns gives 0.1875, so the needle stands 67.5 degrees clockwise from straight up.
    glRotatef(-needle_turns(engine_rpm(bike)) * 360.0f, 0, 0, 1);
    // Needed even after the dial, because textured_square leaves blending on and is skipped when
    // there is no dial texture.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0.75f, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0.75f);
    glVertex2f(-0.1f, 0.25f);
    glVertex2f(0.1f, 0.25f);
    glEnd();
    glPopMatrix();
    // Drawn after the needle's matrix is popped, so the gear stays upright and covers the middle
    // third of the dial.
    if (hud_textures[1]) {
        float u0, v0;
        gear_cell(current_gear(bike), &u0, &v0);
        const float third = 1.0f / 3;
        textured_square(hud_textures[1], -third, third, third, -third, u0, v0, u0 + third, v0 + third);
    }
    glPopMatrix();
}

// ---- Lean indicator --------------------------------------------------------------

void draw_lean_indicator(BikeInstance* bike, float h) {
    if (!current_terrain) return;
    dBodyID frame = frame_body(bike);
    if (!frame) return;
    const dReal* p = dBodyGetPosition(frame);
    // The ground normal under the frame is turned into the frame's own axes, so the angle combines
    // the bike's lean with the slope of the ground. An upright bike on level ground gives 0, and
    // the wedge vanishes.
    float n[3];
    terrain_normal_at(current_terrain, (float)p[0], (float)p[2], n);
    dVector3 local;
    dBodyVectorFromWorld(frame, n[0], n[1], n[2], local);
    float from, to;
    int warning = lean_wedge((float)atan2(local[0], local[1]), &from, &to);
    push_overlay_frame(0, 0, float(h * HUD_LEAN_SCALE));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    draw_gauge_arc(from, to, 0.5f, 1, warning ? WARNING_INNER : NORMAL_INNER, warning ? WARNING_OUTER : NORMAL_OUTER);
    glPopMatrix();
}

// ---- Remote name ------------------------------------------------------------------

void draw_remote_name(int slot, float w, float h) {
    // Indexes both tables without a range check; draw_hud gets here only after slot_bike has found
    // a bike, which proves the slot valid.
    if (rider_kinds[slot] != SLOT_HISTORY || !remote_riders[slot].name) return;
    begin_text_frame(NAME_LINES);
    glTranslatef(0, -(NAME_LINE - 1), 0);
    // A line is 2h / 30 tall, so the window's width of 2w comes to 30 * w / h of these units.
    draw_text_centred_shadowed(1, 1, 1, 1, 0, h > 0 ? NAME_LINES * w / h : 0, remote_riders[slot].name);
    end_frame();
}

// ---- Map ----------------------------------------------------------------------------

// The arrow along the axis d: a head from -length to +length (the tip at
// -length), a stem to twice the length; grown by `grow` all round.
void arrow_shape(const float d[2], float cx, float cy, float length, float grow) {
    // The side vector is d turned by a quarter, so d must have length 1 or the arrow is distorted.
    // With length 1 and grow 0.5 the tip is at -1.5, the head's base at 1.5 and the stem runs from
    // 1 to 2.5; starting the stem at the ungrown base keeps it overlapping the head.
    float side[2] = {-d[1], d[0]};
    float tip = -length - grow, base = length + grow, half = length + grow;
    float stem_end = 2 * length + grow, stem_half = length / 3 + grow;
    auto at = [&](float along, float across) {
        glVertex2f(cx + d[0] * along + side[0] * across, cy + d[1] * along + side[1] * across);
    };
    glBegin(GL_TRIANGLES);
    at(tip, 0);
    at(base, -half);
    at(base, half);
    glEnd();
    glBegin(GL_QUADS);
    at(base - grow, -stem_half);
    at(stem_end, -stem_half);
    at(stem_end, stem_half);
    at(base - grow, stem_half);
    glEnd();
}

void draw_map(int slot, float w, float h) {
    if (!map_texture) return;
    float m = float(hud_map_scale * h * HUD_MAP_SCALE);
    // The origin is the window's top right corner and the map fills x -1..0, y 0..-1. A map
    // position (u, v) is therefore drawn at (u - 1, -v) below.
    push_overlay_frame(w, h, m);
    textured_square(map_texture, -1, 0, 0, -1, 0, 0, 1, 1);
    glDisable(GL_BLEND);
    float at[2];
    // All the black squares go down before any coloured one, so no rider's outline covers a
    // neighbour's dot. A bike missing from the standings shows as a black square only.
    for (int s = 0; s < MAX_RIDERS; s++) {
        BikeInstance* b = riders[s];
        if (!b || !frame_body(b)) continue;
        const dReal* p = dBodyGetPosition(frame_body(b));
        if (map_position((float)p[0], (float)p[2], at)) solid_square(0, 0, 0, at[0] - 1, -at[1], map_dot_half_size(1));
    }
    // Runs from last to first so that the leader's dot ends up on top. Finished riders are dark
    // grey, and the leader is green only until he finishes.
    for (int i = standings_count - 1; i >= 0; i--) {
        BikeInstance* b = slot_bike(standings[i].slot);
        if (!b || !frame_body(b)) continue;
        const dReal* p = dBodyGetPosition(frame_body(b));
        if (!map_position((float)p[0], (float)p[2], at)) continue;
        float shade = rider_finished(b) ? 0.25f : 1.0f;
        bool green = i == 0 && shade == 1.0f;
        solid_square(green ? 0 : shade, shade, green ? 0 : shade, at[0] - 1, -at[1], map_dot_half_size(0));
    }
    BikeInstance* viewed = slot_bike(slot);
    if (viewed && frame_body(viewed)) {
        const dReal* p = dBodyGetPosition(frame_body(viewed));
        const dReal* R = dBodyGetRotation(frame_body(viewed));
        // The frame's z axis on the map (world z runs down the map).
        float d[2] = {(float)R[2], (float)-R[10]};
        float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
        // The length is 0 when that axis stands vertical; the arrow has no direction then and is
        // left out.
        if (length > 0 && map_position((float)p[0], (float)p[2], at)) {
            d[0] /= length;
            d[1] /= length;
            glColor4f(0, 0, 0, 1);
            // The black arrow, grown by half the arrow length, is drawn first and leaves a rim
            // round the red one.
            arrow_shape(d, at[0] - 1, -at[1], map_arrow_length(), 3.0f / 256 / hud_map_scale);
            glColor4f(1, 0, 0, 1);
            arrow_shape(d, at[0] - 1, -at[1], map_arrow_length(), 0);
        }
    }
    glPopMatrix();
}

// ---- Start caption -------------------------------------------------------------------

void draw_start_caption() {
    char lines[2][128];
    float alpha;
    int n = start_caption(lines, &alpha);
    if (n == 0) return;
    // One text unit is a tenth of the overlay's unit, and the range -10..10 centres the lines on
    // the middle of the window.
    push_overlay_frame(0, 0, 0.1f);
    for (int i = 0; i < n; i++) {
        draw_text_centred_shadowed(1, 1, 1, alpha, -10, 10, lines[i]);
        glTranslatef(0, -1, 0);
    }
    glPopMatrix();
}

}  // namespace

// ---- Numbers and texts ------------------------------------------------------------

BikeInstance* slot_bike(int slot) { return slot >= 0 && slot < MAX_RIDERS ? riders[slot] : nullptr; }

// Falls back to the remote rider table when the slot has no bike or the bike has no number. The
// pointer still belongs to its source, so callers copy or use it at once.
const char* slot_number(int slot) {
    if (BikeInstance* b = slot_bike(slot)) {
        const char* n = bike_number(b);
        if (n) return n;
    }
    return slot >= 0 && slot < MAX_RIDERS ? remote_riders[slot].number : "";
}

float needle_turns(float rpm) { return float(rpm * 0.000046875 - 0.375); }

// Counts cells along rows of three: gear 4 is column 1, row 1, giving (1/3, 1/3). Negative gears
// use cell 0, and gears from 9 up wrap round to the start.
void gear_cell(int gear, float* u0, float* v0) {
    if (gear < 0) gear = 0;
    *u0 = float(gear % 3) / 3;
    *v0 = float((gear / 3) % 3) / 3;
}

// Cuts rather than rounds: 83.47 s becomes 1:23.4. Minutes have no upper limit, so an hour reads
// 60:00.0.
void format_lap_time(char* out, int size, double seconds) {
    long ms = (long)(seconds * 1000);
    snprintf(out, (size_t)size, "%d:%02d.%d", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000 / 100));
}

int crossing_gap_ticks(const StandingsEntry& own, const StandingsEntry& other) {
    int mine = own.last_gate_tick, theirs = other.last_gate_tick;
    // With equal counts the latest ticks already belong to the same gate. Otherwise both are
    // looked up at the last shared position, counted from 0: 12 and 14 gates passed give position
    // 11.
    if (own.gates_passed != other.gates_passed) {
        int k = (own.gates_passed < other.gates_passed ? own.gates_passed : other.gates_passed) - 1;
        mine = crossing(own.slot, k);
        theirs = crossing(other.slot, k);
    }
    // Covers both the -1 of a failed lookup and a tick of 0, so a gap is never built from a
    // missing time.
    if (mine < 1 || theirs < 1) return 0;
    return theirs - mine;
}

int standings_gap_ticks(const StandingsEntry* list, int count, int index) {
    if (count < 2 || index < 0 || index >= count) return 0;
    return crossing_gap_ticks(list[index], list[index == 0 ? 1 : index - 1]);
}

int standings_index(int slot) {
    for (int i = 0; i < standings_count; i++)
        if (standings[i].slot == slot) return i;
    return standings_count;
}

// Clears every text first, so a slot without a bike leaves the board blank. Long numbers are cut
// to fit their seven characters.
void pit_board_text(int slot, PitBoardText* out) {
    memset(out, 0, sizeof *out);
    BikeInstance* bike = slot_bike(slot);
    if (!bike) return;
    int p = standings_index(slot);
    int laps = laps_completed(bike);
    snprintf(out->number, sizeof out->number, "%s", slot_number(slot));
    if (time_trial_mode)
        snprintf(out->place, sizeof out->place, "P%d", p + 1);
    else
        snprintf(out->place, sizeof out->place, "L%d P%d", laps + 1, p + 1);
    // For a slot missing from the standings, p equals standings_count; the place then reads one
    // past the last rider and the gap "+0.0 ". A gap of -150 ticks of 0.01 s reads "-1.5 ".
    snprintf(out->gap, sizeof out->gap, "%+.1f ", standings_gap_ticks(standings, standings_count, p) * tick_dt);
    double last, best;
    if (time_trial_mode) {
        last = last_lap_ticks * tick_dt;
        best = best_lap_ticks * tick_dt;
    } else {
        // The last lap appears from the second completed lap on. A time of 0 here or below means
        // unknown and leaves its line empty.
        last = laps >= 2 ? lap_time(bike, laps) : 0;
        int b = best_lap_number(bike);
        best = b > 0 ? lap_time(bike, b) : 0;
    }
    char time[24];
    if (last > 0) {
        format_lap_time(time, sizeof time, last);
        snprintf(out->last, sizeof out->last, "Last - %s ", time);
    }
    if (best > 0) {
        format_lap_time(time, sizeof time, best);
        snprintf(out->best, sizeof out->best, "Best - %s", time);
    }
}

// Finds when the rider at p last crossed the gate that q has just crossed, and returns how long
// after him q got there. A short time means q is close behind on the road although he is ahead in
// the standings.
double lapping_time(int p, int q) {
    if (standings_count <= 1 || p < 0 || p >= standings_count || q < 0 || q >= p) return 0;
    if (normal_lap_length <= 0) return 0;
    const StandingsEntry& own = standings[p];
    const StandingsEntry& ahead = standings[q];
    if (own.gates_passed < first_lap_length || ahead.gates_passed <= own.gates_passed) return 0;
    int L = normal_lap_length;
    // Goes back by the fewest whole laps that land on a position p has reached. With L = 10, p at
    // 25 gates and q at 37, (11 / 10 + 1) * 10 = 20 gives k = 16; one lap back would be 26, beyond
    // p's last position of 24.
    int k = ahead.gates_passed - ((ahead.gates_passed - own.gates_passed - 1) / L + 1) * L - 1;
    int c = crossing(own.slot, k);
    // A crossing by p later than q's would make the time negative, so it counts as no lapping.
    if (c < 0 || c > ahead.last_gate_tick) return 0;
    // Measured to p's own latest crossing, not to the present.
    if ((own.last_gate_tick - c) * tick_dt > LAPPING_STALE) return 0;
    double e = (ahead.last_gate_tick - c) * tick_dt;
    return e <= LAPPING_WITHIN ? e : 0;
}

int lapping_bar_text(int slot, char* out, int size) {
    int length = 0;
    if (size > 0) out[0] = 0;
    int p = standings_index(slot);
    // Only riders placed ahead can lap him. For a slot not in the standings lapping_time rejects p
    // itself, and the bar stays empty.
    for (int q = 0; q < p && q < standings_count; q++) {
        double e = lapping_time(p, q);
        if (e <= 0) continue;
        char part[48];
        int n = snprintf(part, sizeof part, " %.5s (%.1f) ", slot_number(standings[q].slot), e);
        // Stops before a part that would not fit, so the bar ends with a whole entry; one
        // character is kept free for the terminator copied below.
        if (n < 0 || length + n >= BAR_TEXT_LIMIT || length + n >= size) break;
        memcpy(out + length, part, (size_t)n + 1);
        length += n;
    }
    return length;
}

// Positions off the terrain are not clamped and come out below 0 or above 1. `out` is untouched
// when 0 is returned.
int map_position(float x, float z, float out[2]) {
    if (!current_terrain || !(current_terrain->world_size > 0)) return 0;
    out[0] = x / current_terrain->world_size;
    out[1] = z / current_terrain->world_size;
    return 1;
}

// Dividing by the map scale cancels the one in draw_map's frame: at scale 2 the map doubles, the
// dot halves in map units and keeps its size on screen.
float map_dot_half_size(int outline) { return (outline ? 1.0f / 64 : 1.0f / 128) / hud_map_scale; }
float map_arrow_length() { return 3.0f / 128 / hud_map_scale; }

int start_caption(char lines[2][128], float* alpha) {
    // A negative race clock counts as under 3 s too and shows the caption at full alpha. At 2.5 s
    // the alpha is 0.5.
    double t = race_tick * tick_dt;
    if (!(t < CAPTION_SECONDS)) return 0;
    double a = CAPTION_SECONDS - t;
    *alpha = float(a < 0 ? 0 : a > 1 ? 1 : a);
    // A series event fills only the first line, so the caller must read no more lines than the
    // returned count.
    if (raced_series >= 0 && raced_series < series_count) {
        const PointsSeries& s = series_list[raced_series];
        if (raced_series_done >= 0 && raced_series_done < s.event_count) {
            snprintf(lines[0], 128, "%s", s.events[raced_series_done].name ? s.events[raced_series_done].name : "");
            return 1;
        }
    }
    snprintf(lines[0], 128, "%s", track_name ? track_name : "");
    // The time limit is in ticks and is rounded to the nearest minute. With a limit the laps are
    // run on top of it; without one they are the whole race.
    if (race_time_limit > 0) {
        int minutes = int(race_time_limit * tick_dt / 60 + 0.5);
        if (race_extra_laps > 0)
            snprintf(lines[1], 128, "%d minutes + %d laps", minutes, race_extra_laps);
        else
            snprintf(lines[1], 128, "%d minutes", minutes);
    } else {
        snprintf(lines[1], 128, "%d laps", race_extra_laps);
    }
    return 2;
}

// The wedge spans the angle between the horizontal and the slope, on the left for positive slopes
// and on the right for negative ones. A slope of 0.2 runs from -1.371 to -1.571, and -0.2 from
// 1.571 to 1.371.
int lean_wedge(float slope, float* from, float* to) {
    const float quarter = float(PI / 2);
    if (slope >= 0) {
        *from = slope - quarter;
        *to = -quarter;
    } else {
        *from = quarter;
        *to = slope + quarter;
    }
    return fabsf(slope) > HUD_LEAN_WARNING;
}

// ---- Drawing ---------------------------------------------------------------------

int gauge_arc_segments(float from, float to) { return int(fabsf(to - from) * 62 / (2 * PI)) + 1; }

void draw_gauge_arc(float from, float to, float inner_radius, float outer_radius, const float inner_colour[4],
                    const float outer_colour[4]) {
    // A full circle gets 63 segments and a quarter 16. The count is at least 1, so an empty arc
    // does not divide by zero.
    int n = gauge_arc_segments(from, to);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= n; i++) {
        float a = from + (to - from) * i / n;
        float s = sinf(a), c = cosf(a);
        glColor4fv(inner_colour);
        glVertex2f(inner_radius * s, inner_radius * c);
        glColor4fv(outer_colour);
        glVertex2f(outer_radius * s, outer_radius * c);
    }
    glEnd();
}

void draw_graph_frame() {
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glBegin(GL_LINES);
    glVertex2f(-1, 0);
    glVertex2f(1, 0);
    glEnd();
}

void draw_graph_trace(const float* values, const float* shares, const float a[4], const float b[4], int count,
                      int start, float scale) {
    if (count <= 0) return;
    // The double remainder brings a negative start into range: -1 in a ring of 4 becomes 3.
    start = ((start % count) + count) % count;
    glColor4fv(a);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; i++) {
        int k = (start + i) % count;
        if (shares) {
            float s = shares[k], c[4];
            // With green and red as ends, a share of 0.25 gives (0.25, 0.75, 0).
            for (int j = 0; j < 4; j++) c[j] = a[j] + s * (b[j] - a[j]);
            glColor4fv(c);
        }
        float y = scale * values[k];
        y = y < -1 ? -1 : y > 1 ? 1 : y;
        // A NaN sample passes both clamp comparisons unchanged and is the only value unequal to
        // itself; it is drawn on the middle line.
        if (!(y == y)) y = 0;
        // Four points fall at -1, -0.5, 0 and 0.5, so the trace ends one step short of the right
        // edge.
        glVertex2f(2.0f * i / count - 1, y);
    }
    glEnd();
}

void draw_position_board(int slot) {
    float w = overlay_extent[0], h = overlay_extent[1];
    PitBoardText text;
    pit_board_text(slot, &text);
    push_overlay_frame(-w, -h, float(h * HUD_BOARD_SCALE));
    // Draws only a band of the square image; the y and v limits each add up to 1, so the image
    // keeps its proportions.
    if (pitboard_texture) textured_square(pitboard_texture, 0, 0.8125f, 1, 0.125f, 0, 0.1875f, 1, 0.875f);
    // The moves and scales from here on accumulate, so changing or reordering one shifts the texts
    // after it. After the 1.25 scale a step of one line is 1.25 times the earlier unit.
    glTranslatef(0.37109375f, 0.6796875f, 0);
    glScalef(0.0703125f, 0.0703125f, 1);
    draw_text_rgba(0, 0, 0, 1, text.number);
    glTranslatef(0, -2, 0);
    glScalef(1.25f, 1.25f, 1);
    draw_text_rgba(0, 0, 0, 1, text.place);
    glTranslatef(0, -1, 0);
    draw_text_rgba(0, 0, 0, 1, text.gap);
    glTranslatef(-2, -1, 0);
    draw_text_rgba(0, 0, 0, 1, text.last);
    glTranslatef(0, -1, 0);
    draw_text_rgba(0, 0, 0, 1, text.best);
    glPopMatrix();

    char bar[BAR_TEXT_LIMIT];
    if (lapping_bar_text(slot, bar, sizeof bar) > 0) {
        // The line height is h / 15, which makes the full width 30 * w / h units, 40 for a 4:3
        // window.
        float unit = h / BAR_LINES, width = h > 0 ? 2 * w / unit : 0;
        push_overlay_frame(-w, -h, unit);
        fill_quad(0, 0.5f, 1, 0.5f, 0, 1, width, 0);
        draw_text_centred(1, 1, 1, 1, 0, width, bar);
        glPopMatrix();
    }
}

void begin_flat_overlay() {
    // The matrix mode is not among the saved groups, so modelview stays current after glPopAttrib.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glMatrixMode(GL_MODELVIEW);
}

void draw_hud(int slot) {
    float w = overlay_extent[0], h = overlay_extent[1];
    begin_flat_overlay();
    // Otherwise an alpha test left on by the scene could drop the faint pixels of fading texts and
    // wedges.
    glDisable(GL_ALPHA_TEST);
    BikeInstance* bike = slot_bike(slot);
    if (bike) {
        if (telemetry_enabled) draw_suspension_graph(w, h);
        draw_tachometer(bike, w, h);
        draw_position_board(slot);
        draw_remote_name(slot, w, h);
        if (lean_indicator_option.selected == 1) draw_lean_indicator(bike, h);
    }
    draw_map(slot, w, h);
    draw_start_caption();
    glPopAttrib();
}
