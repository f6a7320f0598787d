/*
 * Draws the text laid over the race view: the results table once the leader has finished, and a
 * column of status lines and messages beside it or in its place. draw_overlay sets up the frame
 * and does the drawing, while results_rows, total_race_time_text, penalty_text and
 * overlay_text_lines only write text into the caller's buffers. The results functions share
 * results_final, which switches them from the live standings to the final ones. overlay_text_lines
 * also restarts the frame-time extremes and raises the peaks in render_stats, so it should be
 * called once per drawn frame.
 */
#include "frontend/overlay.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "engine/gl_extensions.h"
#include "engine/models.h"
#include "engine/widgets.h"
#include "frontend/billboards.h"
#include "frontend/hud.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "physics/bike_controls.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/timing.h"
#include "track/terrain.h"

// Holds the highest count seen so far for each statistic; zero_render_stats starts the peaks
// afresh.
RenderStats render_stats;

void zero_render_stats() { memset(&render_stats, 0, sizeof render_stats); }

namespace {

// Table geometry in text lines.
const float TABLE_WIDTH = 19;
const float ROW_BAND_ALPHA = 0.25f;
const float GREY = 0.75f;

struct Column {
    const char* title;
    float from, to;     // half-size units
};
// The titles are drawn at half size, so these edges are twice those of the cells below: the last
// column ends at 38 here and at TABLE_WIDTH, 19, in the rows.
const Column COLUMNS[] = {{"Pos.", 0, 4},      {"No.", 4, 8},         {"Lap", 8, 12.5f},
                          {"Gap", 12.5f, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};

// "%d:%02d.%03d" of a time in seconds, milliseconds truncated.
void format_race_time(char* out, int size, double seconds) {
    // 83.4567 seconds become 83456 ms and print as 1:23.456. Negative times print as zero.
    long ms = (long)(seconds * 1000);
    if (ms < 0) ms = 0;
    snprintf(out, (size_t)size, "%d:%02d.%03d", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

// A slot without a bike counts as not finished.
int entry_finished(const StandingsEntry& e) {
    BikeInstance* b = slot_bike(e.slot);
    return b && rider_finished(b);
}

void draw_results_table(int viewed_slot) {
    glPushMatrix();
    glTranslatef(0.25f, -0.25f, 0);
    fill_quad(0, 0, 0, 0.25f, 0, 1, TABLE_WIDTH, -0.5f);
    draw_text_centred_shadowed(1, 1, 1, 1, 0, TABLE_WIDTH, results_final ? "Final Results" : "Unofficial Results");
    glTranslatef(0, -0.5f, 0);
    glPushMatrix();
    glScalef(0.5f, 0.5f, 1);
    for (const Column& c : COLUMNS) draw_text_centred_shadowed(1, 1, 1, 1, c.from, c.to, c.title);
    glPopMatrix();
    glTranslatef(0, -1, 0);

    static ResultsRow rows[MAX_RIDERS];
    int n = results_rows(rows, MAX_RIDERS);
    for (int i = 0; i < n; i++) {
        if (i % 2 == 1) fill_quad(1, 1, 1, ROW_BAND_ALPHA, 0, 1, TABLE_WIDTH, 0);
        // The rider being watched stands out in full white among grey rows.
        float shade = rows[i].slot == viewed_slot ? 1.0f : GREY;
        struct Cell {
            // The right edge of the text in full-size units; the gap, for example, ends at 11,
            // just inside its column's edge of 23 / 2 = 11.5.
            float x;
            const char* text;
        } cells[] = {{1.5f, rows[i].place}, {4, rows[i].number},  {6.25f, rows[i].laps},
                     {11, rows[i].gap},     {16.5f, rows[i].best}, {19, rows[i].best_lap}};
        for (const Cell& c : cells) draw_text_right_shadowed(shade, shade, shade, 1, c.x, c.text);
        glTranslatef(0, -1, 0);
    }
    if (results_final) {
        char line[OVERLAY_LINE_BYTES];
        total_race_time_text(line, sizeof line);
        draw_text_grey_shadowed(line);
        // The move is made before the scale is halved, so it spans two full rows; after it, each
        // penalty line takes half a row.
        glTranslatef(0, -2, 0);
        glScalef(0.5f, 0.5f, 1);
        const StandingsEntry* list = results_standings();
        for (int i = 0; i < standings_count; i++) {
            if (!penalty_text(&list[i], line, sizeof line)) continue;
            draw_text_shadowed(1, 0, 0, 1, line);
            glTranslatef(0, -1, 0);
        }
    }
    // Undoes the moves and the half scale together, so the caller's status lines start from the
    // same origin whether or not a table was drawn.
    glPopMatrix();
}

}  // namespace

const StandingsEntry* results_standings() { return results_final ? final_standings : standings; }

// The first entry decides: the table appears when the leader finishes and gains rows as others do.
int results_table_shown() {
    if (standings_count <= 0) return 0;
    return entry_finished(results_standings()[0]);
}

int results_rows(ResultsRow* rows, int max) {
    const StandingsEntry* list = results_standings();
    int n = 0;
    for (int i = 0; i < standings_count && n < max; i++) {
        const StandingsEntry& e = list[i];
        // Unfinished riders are skipped, but the place printed is the position in the standings.
        // If only the first and third entries have finished, the rows read 1 and 3.
        if (!results_final && !entry_finished(e)) continue;
        ResultsRow& r = rows[n++];
        memset(&r, 0, sizeof r);
        r.slot = e.slot;
        snprintf(r.place, sizeof r.place, "%d", i + 1);
        snprintf(r.number, sizeof r.number, "%3s", slot_number(e.slot));
        snprintf(r.laps, sizeof r.laps, "L%d", laps_from_passed(e.gates_passed));
        // The sign is turned so that time behind prints as a positive number; anything else prints
        // as 0.000.
        double gap = -standings_gap_ticks(list, standings_count, i) * tick_dt;
        snprintf(r.gap, sizeof r.gap, "%7.3f", gap > 0 ? gap : 0.0);
        // If the slot's bike is gone or has no best lap, the row still appears, with 0:00.000 and
        // "(0)".
        BikeInstance* b = slot_bike(e.slot);
        int best = b ? best_lap_number(b) : 0;
        format_race_time(r.best, sizeof r.best, best > 0 ? lap_time(b, best) : 0);
        snprintf(r.best_lap, sizeof r.best_lap, "(%d)", best);
    }
    return n;
}

void total_race_time_text(char* out, int size) {
    if (size > 0) out[0] = 0;
    if (!results_final || standings_count <= 0) return;
    char time[32];
    // Measured from the start of the race to the last gate of the first rider in the final
    // standings.
    format_race_time(time, sizeof time, (final_standings[0].last_gate_tick - race_start_tick) * tick_dt);
    snprintf(out, (size_t)size, "Total Race Time: %s", time);
}

int penalty_text(const StandingsEntry* entry, char* out, int size) {
    if (size > 0) out[0] = 0;
    BikeInstance* b = slot_bike(entry->slot);
    if (!b) return 0;
    int passed = gates_passed(b);
    if (passed <= 0) return 0;
    // Gate times count from 0, so the last of the passed gates is at passed - 1; the test above
    // keeps that index from going negative.
    int real = gate_time_at(b, passed - 1);
    if (entry->last_gate_tick <= real) return 0;
    int length = snprintf(out, (size_t)size, "%3s penalized ", slot_number(entry->slot));
    // The bike's own lap count less the count credited in the standings: 5 against 4 adds "1 lap "
    // to the text.
    int lost = laps_completed(b) - laps_from_passed(entry->gates_passed);
    // snprintf returns the length it wanted, not what fitted, so the length is checked before each
    // append; otherwise the remaining size could wrap to a huge number.
    if (lost > 0 && length >= 0 && length < size)
        length += snprintf(out + length, (size_t)(size - length), "%d %s ", lost, lost == 1 ? "lap" : "laps");
    if (length >= 0 && length < size)
        snprintf(out + length, (size_t)(size - length), "%.2f seconds for cutting track",
                 (entry->last_gate_tick - real) * tick_dt);
    return 1;
}

int overlay_text_lines(char (*lines)[OVERLAY_LINE_BYTES], int max) {
    int n = 0;
    auto add = [&](const char* format, auto... values) {
        // Once the array is full, further lines are dropped silently.
        if (n < max) snprintf(lines[n++], OVERLAY_LINE_BYTES, format, values...);
    };
    // Taken from the longest frame since the last call, so it shows the worst rate, not the
    // average: 0.02 s reads as 50.
    if (show_fps) add("FPS - %d", frame_time_max > 0 ? int(1 / frame_time_max) : 0);
    // Reset even when the FPS line is off, so switching it on does not show an old extreme.
    frame_time_max = 0;
    frame_time_min = 1;
    if (show_race_time) {
        // Before the start the difference is negative and the clock stands at zero.
        int ticks = race_tick - race_start_tick;
        char time[24];
        format_lap_time(time, sizeof time, (ticks > 0 ? ticks : 0) * tick_dt);
        add("Time - %s ", time);
    }
    if (show_ping && race_online() && client_slot >= 0 && client_slot < MAX_RIDERS)
        add("Ping - %dms (%dms offset)", int(slot_ping[client_slot] * tick_dt * 1000),
            int((server_tick_estimate - race_tick) * tick_dt * 1000));
    if (show_render_stats) {
        int ground = current_terrain ? current_terrain->ground_polygons : 0;
        int decals = current_terrain ? current_terrain->composed_count : 0;
        int textures = texture_changes + gl_info.texture_switches;
        struct Stat {
            const char* label;
            int now;
            int* most;
        } stats[] = {
            {"Ground polygons", ground, &render_stats.ground_polygons},
            {"Model polygons", model_cache.model_triangles_drawn, &render_stats.model_polygons},
            {"Billboards", billboards_drawn, &render_stats.billboards},
            {"Decals", decals, &render_stats.decals},
            {"Texture Changes", textures, &render_stats.texture_changes},
            {"Shader Changes", gl_info.shader_switches, &render_stats.shader_changes},
        };
        // This peak is recorded without a line of its own.
        if (model_cache.model_vertices_drawn > render_stats.model_vertices)
            render_stats.model_vertices = model_cache.model_vertices_drawn;
        for (const Stat& s : stats) {
            // The peak is raised before printing, so max is at least the current figure.
            if (s.now > *s.most) *s.most = s.now;
            add("%s - %d max=%d", s.label, s.now, *s.most);
        }
    }
    if (sticky_dab_option.selected == 1 && dab_held) add("%s", "Dabbing!");
    // The ring holds 1000 lines; never more are shown, whatever the limit.
    int visible = message_visible < 0 ? 0 : message_visible > MESSAGE_RING_LINES ? MESSAGE_RING_LINES : message_visible;
    for (int i = visible; i >= 1; i--) {
        // Counts back from the head, oldest line first. With the head at 2 and five lines visible
        // the indices are 997, 998, 999, 0 and 1; the second remainder brings the negative
        // differences into range.
        int k = ((message_head - i) % MESSAGE_RING_LINES + MESSAGE_RING_LINES) % MESSAGE_RING_LINES;
        add("%.127s", message_ring[k]);
    }
    return n;
}

void draw_overlay(int viewed_slot) {
    begin_flat_overlay();
    begin_text_frame(OVERLAY_LINES);
    int table = results_table_shown();
    if (table) draw_results_table(viewed_slot);
    static char lines[OVERLAY_MAX_LINES][OVERLAY_LINE_BYTES];
    int n = overlay_text_lines(lines, OVERLAY_MAX_LINES);
    if (table) glTranslatef(OVERLAY_BESIDE_TABLE, 0, 0);
    for (int i = 0; i < n; i++) {
        draw_text_grey_shadowed(lines[i]);
        glTranslatef(0, -1, 0);
    }
    end_frame();
    // Must balance the attribute push left open by the setup calls above, after the text frame has
    // been closed.
    glPopAttrib();
}
