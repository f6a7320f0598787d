/*
 * Reads, writes, ranks and thins the store of racing lines, which holds a fixed number of slots
 * for each segment. load_lines fills the slots through read_line_slot and save_lines writes the
 * same layout back, so a change to one needs the same change in the other. Loading does not empty
 * the store first: without clear_line_store before it, old lines stay in the slots the file does
 * not reach. prune_lines drops lines from crowded first-lap segments, with pick_line_to_evict
 * choosing by expected_line_time. The functions share line_store, and each slot owns its array of
 * points.
 */
#include "race/line_files.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/streams.h"
#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "platform/log_options.h"
#include "race/race_options.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

const char* const lines_file_names[LINE_FILE_SKILLS] = {"lines_novice", "lines_amateur", "lines_expert"};
int lines_file_index = -1;

// Old statistics lose weight above these, so the sums never overflow.
static const int MAX_LINE_SUM = 100000000;
static const int MAX_LINE_COUNT = 65535;
// Fifteen halvings bring the largest int down to 65535, so 17 rounds are enough for the counts.
// The bound also ends the loop when a sum can't shrink because there is one completion or none.
static const int RESCALE_ROUNDS = 17;
// Lines whose first points are closer than 2 ft share their start.
static const float SHARED_START_D2 = 4.0f;
static const int PRUNE_LINES_ABOVE = 43;
static const int NEVER_PICKED = -1000000;

LineSlot* line_segment(int g) {
    if (!line_store || g < 0 || g >= line_store_segments) return nullptr;
    return line_store + (size_t)g * LINE_SLOTS_PER_SEGMENT;
}

// First-lap segments map to themselves and later laps wrap round the normal-lap ones. With 10
// first-lap and 8 normal segments, s = 25 gives 10 + 15 % 8 = 17. A negative s comes back
// unchanged, which line_segment then turns into NULL.
int store_segment(int s) {
    const int FS = first_lap_segments, NS = normal_lap_segments;
    if (s < FS || NS <= 0) return s;
    return FS + (s - FS) % NS;
}

// With 3 completions, 1 failure and sum2 3000 the result is 1000 + 640 * 1 / 4 = 1160. An untried
// line with time2 800 gets 1000, or 1640 once it has failed, however often that was.
int expected_line_time(const LineSlot* slot) {
    long long c = slot->completions, f = slot->failures, t;
    if (c > 0)
        t = slot->sum2 / c + (LINE_FAILURE_TICKS * f) / (c + f);
    else
        t = (5LL * slot->time2) / 4 + (f > 0 ? LINE_FAILURE_TICKS : 0);
    // The sum is made in 64 bits because 5/4 of a large time2 can exceed an int.
    return t > INT_MAX ? INT_MAX : (t < INT_MIN ? INT_MIN : (int)t);
}

static float distance2(const LinePoint& a, const LinePoint& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Works on a copy of the expected times, so the 3/4 discount for a lone start affects the choice
// but not the slot's statistics.
int pick_line_to_evict(const LineSlot* slots) {
    int expected[LINE_SLOTS_PER_SEGMENT], proven = 0;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        expected[i] = expected_line_time(&slots[i]);
        if (slots[i].completions > slots[i].failures) proven++;
    }
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        if (!slots[i].count || !slots[i].points) continue;
        bool shared = false;
        for (int j = 0; j < LINE_SLOTS_PER_SEGMENT && !shared; j++)
            shared = j != i && slots[j].count && slots[j].points &&
                     distance2(slots[i].points[0], slots[j].points[0]) < SHARED_START_D2;
        // A lone line expected at 1200 counts as 900 and so outlasts a shared one at 1000. This
        // keeps different starting points in the segment.
        if (!shared) expected[i] = (int)((3LL * expected[i]) / 4);
    }
    int pick = -1;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        if (!slots[i].count) continue;
        // When the used slots are all proven and number 22 or fewer, nothing passes here and the
        // result is -1, so callers must check for it.
        if (proven <= 22 && slots[i].completions > slots[i].failures) continue;
        if (pick < 0 || expected[i] > expected[pick]) pick = i;
    }
    return pick;
}

static int read_point(Stream* s, LinePoint* p) {
    if (scan_formatted(s, " [ %f %f %f ] %f %f ", &p->x, &p->y, &p->z, &p->speed, &p->lean) != 5) return 0;
    // A value that parses but is not finite also counts as unreadable, since it would spoil the
    // distance, box and crossing arithmetic done on points later.
    return isfinite(p->x) && isfinite(p->y) && isfinite(p->z) && isfinite(p->speed) && isfinite(p->lean);
}

// Halves the weight of the history but keeps the means. 70000 completions with sum2 70000000
// become 35000 and 35000000, still 1000 each, and 8 failures become 4.
static void rescale_statistics(LineSlot* slot) {
    for (int round = 0; round < RESCALE_ROUNDS; round++) {
        if (!(slot->sum2 > MAX_LINE_SUM || slot->completions > MAX_LINE_COUNT || slot->failures > MAX_LINE_COUNT))
            break;
        int h = slot->completions / 2;
        // With one completion or none, halving would lose the mean or divide by zero, so the sums
        // stay and the clamps after the loop limit them.
        if (h != 0) {
            slot->sum1 = h * (slot->sum1 / slot->completions);
            slot->sum2 = h * (slot->sum2 / slot->completions);
            slot->completions = h;
        }
        slot->failures /= 2;
    }
    if (slot->sum1 > MAX_LINE_SUM) slot->sum1 = MAX_LINE_SUM;
    if (slot->sum2 > MAX_LINE_SUM) slot->sum2 = MAX_LINE_SUM;
    if (slot->completions > MAX_LINE_COUNT) slot->completions = MAX_LINE_COUNT;
    if (slot->failures > MAX_LINE_COUNT) slot->failures = MAX_LINE_COUNT;
}

int read_line_slot(Stream* s, LineSlot* slot) {
    int v[9];
    if (scan_formatted(s, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                       &v[8]) != 9)
        return 0;
    const int count = v[0];
    // The count is checked before it sizes the allocation. Zero is refused because a count of 0
    // marks an empty slot.
    if (count < 1 || count > LINE_MAX_POINTS) return 0;
    bool negative = false;
    for (int i = 1; i < 9; i++) negative |= v[i] < 0;
    if (!slot || negative) {
        // No room, or statistics no line can have: read past it.
        LinePoint p;
        for (int i = 0; i < count; i++)
            if (!read_point(s, &p)) return 0;
        return 1;
    }
    // Points go into a new array first, so a read that fails halfway leaves the slot's old line
    // whole. The old array is freed after the last point has been read.
    LinePoint* points = (LinePoint*)alloc_or_die((size_t)count * sizeof(LinePoint));
    for (int i = 0; i < count; i++)
        if (!read_point(s, &points[i])) {
            free(points);
            return 0;
        }
    free(slot->points);
    slot->points = points;
    slot->count = count;
    slot->time1 = v[1];
    slot->time2 = v[2];
    slot->completions = v[3];
    slot->best1 = v[4];
    slot->best2 = v[5];
    slot->sum1 = v[6];
    slot->sum2 = v[7];
    slot->failures = v[8];
    // The id is not in the file: each loaded line takes the next serial, so ids do not carry over
    // from one run to the next.
    slot->id = ++line_serial;
    rescale_statistics(slot);
    return 1;
}

// "@<track folder>/<file name>" (alloc_or_die; free it).
static char* lines_path(const char* file_name) {
    // The 3 covers the "@", the "/" and the closing zero.
    size_t n = strlen(track_folder) + strlen(file_name) + 3;
    char* path = (char*)alloc_or_die(n);
    snprintf(path, n, "@%s/%s", track_folder, file_name);
    return path;
}

void save_lines(const char* file_name) {
    if (!learn_lines || !line_store || !track_folder || !file_name) return;
    char* path = lines_path(file_name);
    Stream* s = open_stream(path, "wb");
    free(path);
    if (!s) return;
    print_formatted(s, "ct03 %d\n", line_store_segments);
    for (int g = 0; g < line_store_segments; g++) {
        const LineSlot* slots = line_segment(g);
        // The number of lines goes first because the loader reads exactly that many. Empty slots
        // are left out, so lines move up to the first slots on the next load.
        int lines = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) lines += slots[i].count > 0;
        print_formatted(s, "%d\n", lines);
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            const LineSlot& l = slots[i];
            if (!l.count) continue;
            print_formatted(s, "%d %d %d %d %d %d %d %d %d\n", l.count, l.time1, l.time2, l.completions, l.best1,
                            l.best2, l.sum1, l.sum2, l.failures);
            for (int k = 0; k < l.count; k++)
                print_formatted(s, "[%f %f %f] %f %f\n", l.points[k].x, l.points[k].y, l.points[k].z,
                                l.points[k].speed, l.points[k].lean);
        }
    }
    close_stream(s);
}

void clear_line_store() {
    if (!line_store) return;
    for (int i = 0; i < line_store_segments * LINE_SLOTS_PER_SEGMENT; i++) clear_line_slot(&line_store[i]);
}

void load_lines(int skill) {
    if (skill < 0 || skill >= LINE_FILE_SKILLS) skill = 0;
    // Set before the checks that can return early, so it names the chosen skill even when no file
    // could be read.
    lines_file_index = skill;
    if (!line_store || !track_folder) return;
    char* path = lines_path(lines_file_names[skill]);
    Stream* s = open_stream(path, "rb");
    free(path);
    if (!s) return;
    int segments = 0;
    // Lines are filed by segment number, so a file with another segment count would put them on
    // the wrong stretches of track.
    if (scan_formatted(s, "ct03 %d ", &segments) != 1 || segments != line_store_segments) {
        close_stream(s);
        return;
    }
    for (int g = 0; g < segments; g++) {
        int lines = 0;
        if (scan_formatted(s, " %d ", &lines) != 1) break;
        LineSlot* slots = line_segment(g);
        bool readable = true;
        // Lines beyond the last slot are still read, into nothing, so that the next segment's
        // count is found in the right place.
        for (int i = 0; i < lines && readable; i++)
            readable = read_line_slot(s, i < LINE_SLOTS_PER_SEGMENT ? &slots[i] : nullptr);
        if (debug_level) velk_log("%d: %d\n", g, lines);
        if (!readable) break;
    }
    close_stream(s);
}

// Tests against the endless line through a0 and a1, so lines_cross must ask both ways round. A
// point exactly on the line counts with the positive side.
bool segments_cross(const LinePoint& a0, const LinePoint& a1, const LinePoint& b0, const LinePoint& b1) {
    auto side = [&](const LinePoint& p) { return (p.x - a0.x) * (a0.z - a1.z) + (p.z - a0.z) * (a1.x - a0.x); };
    return (side(b0) < 0) != (side(b1) < 0);
}

// The x-z box of points first .. last.
struct Box {
    float x0, z0, x1, z1;
};
static Box box_of(const LinePoint* p, int count) {
    Box b = {p[0].x, p[0].z, p[0].x, p[0].z};
    for (int i = 1; i < count; i++) {
        b.x0 = fminf(b.x0, p[i].x), b.x1 = fmaxf(b.x1, p[i].x);
        b.z0 = fminf(b.z0, p[i].z), b.z1 = fmaxf(b.z1, p[i].z);
    }
    return b;
}
static bool overlap(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1; }

// Compares the boxes of the whole lines first, then those of single pieces, because the
// piece-by-piece test costs one count times the other. It stops at the first crossing, so a pair
// of lines counts once however often they cross.
static bool lines_cross(const LineSlot& a, const LineSlot& b) {
    if (!overlap(box_of(a.points, a.count), box_of(b.points, b.count))) return false;
    for (int u = 0; u + 1 < a.count; u++) {
        Box piece = box_of(a.points + u, 2);
        for (int v = 0; v + 1 < b.count; v++) {
            if (!overlap(piece, box_of(b.points + v, 2))) continue;
            if (segments_cross(a.points[u], a.points[u + 1], b.points[v], b.points[v + 1]) &&
                segments_cross(b.points[v], b.points[v + 1], a.points[u], a.points[u + 1]))
                return true;
        }
    }
    return false;
}

// Whether slot c replaces slot t as the one to drop on a tie of crossings.
static bool worse_on_tie(const LineSlot& c, const LineSlot& t) {
    if (c.completions && !t.completions) return true;
    if (c.completions && t.completions) return c.sum2 / c.completions < t.sum2 / t.completions;
    if (!c.completions && !t.completions) return c.time2 < t.time2;
    return false;
}

static void prune_segment(LineSlot* slots) {
    int n = 0;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += slots[i].count > 0;
    while (n > PRUNE_LINES_ABOVE) {
        int crossings[LINE_SLOTS_PER_SEGMENT] = {0};
        for (int m = 0; m < LINE_SLOTS_PER_SEGMENT; m++)
            for (int j = m + 1; j < LINE_SLOTS_PER_SEGMENT; j++)
                if (slots[m].count >= 2 && slots[j].count >= 2 && lines_cross(slots[j], slots[m])) {
                    crossings[m]++;
                    crossings[j]++;
                }
        int taken = -1;
        for (int m = 0; m < LINE_SLOTS_PER_SEGMENT; m++) {
            if (crossings[m] < 1) continue;
            if (taken < 0 || crossings[m] > crossings[taken] ||
                (crossings[m] == crossings[taken] && worse_on_tie(slots[m], slots[taken])))
                taken = m;
        }
        if (taken >= 0) clear_line_slot(&slots[taken]);
        // Chosen after the most crossed line is cleared, so neither that slot nor its start point
        // weighs in the choice.
        int evict = pick_line_to_evict(slots);
        if (evict >= 0) clear_line_slot(&slots[evict]);
        // n falls by a fixed two, so the loop ends even if a round finds nothing to clear.
        n -= 2;
    }
}

void prune_lines() {
    for (int g = 0; g < first_lap_segments && g < line_store_segments; g++) prune_segment(line_segment(g));
}

void reset_line_picks() {
    if (!line_store) return;
    for (int i = 0; i < line_store_segments * LINE_SLOTS_PER_SEGMENT; i++) line_store[i].last_picked = NEVER_PICKED;
}
