/*
 * Turns series data files into PointsSeries records and collects them in series_list.
 * read_series_list passes each name with the right suffix to read_series_file, which parses the
 * text item by item, then adds the places from the standings file and derives the round ranks from
 * them. The small readers share one stream position and return 0 at the first bad item, which
 * fails the whole series and frees its buffers. Round ranks are not stored in any file, so
 * rank_series_rounds must run again whenever places or completed_events change.
 */
#include "race/series_files.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/streams.h"
#include "platform/log_options.h"
#include "race/race_start.h"
#include "track/track_settings.h"

PointsSeries* series_list = nullptr;
int series_count = 0;
int raced_series = -1;
int raced_series_done = -1;

enum { ITEM_BYTES = 1024 };     // an item is at most 1023 characters

static const char SERIES_SUFFIX[] = ".series";
static const char STANDINGS_SUFFIX[] = "_standings";
static const char* const SKILL_WORDS[] = {"Novice", "Amateur", "Expert"};
static const int EXPERT_SKILL = 2;
// A race limit of m minutes is m x 60 x 128 ticks, which must stay an int.
static const int TICKS_PER_MINUTE = (int)(60 / tick_dt);
// A robot's line-up entry is LINEUP_ROSTER_NUMBER + its number.
static const long long LARGEST_ROBOT_NUMBER = INT_MAX - LINEUP_ROSTER_NUMBER;

static int skip_blanks(Stream* s) {
    int c;
    while ((c = peek_char(s)) >= 0 && isspace(c)) read_char(s);
    return c;
}

// One word: up to 1023 characters other than blanks (a longer word goes on
// as the next item).  0 at the end of the data.
static int read_word(Stream* s, char* out) {
    int n = 0, c;
    skip_blanks(s);
    while (n < ITEM_BYTES - 1 && (c = peek_char(s)) >= 0 && !isspace(c)) out[n++] = (char)read_char(s);
    out[n] = 0;
    return n > 0;
}

// A name: quoted text (blanks allowed, no quote inside, at most 1023
// characters) or one word.  0 when neither can be read.
static int read_name(Stream* s, char* out) {
    if (skip_blanks(s) != '"') return read_word(s, out);
    read_char(s);
    int n = 0, c;
    while ((c = read_char(s)) != '"') {
        // The limit is tested only after a further character that isn't the closing quote, so a
        // name of exactly 1023 characters still passes. An empty pair of quotes counts as read and
        // gives an empty name.
        if (c < 0 || n == ITEM_BYTES - 1) return 0;
        out[n++] = (char)c;
    }
    out[n] = 0;
    return 1;
}

// A whole number within lo..hi.
static int read_number(Stream* s, long long lo, long long hi, int* out) {
    char word[ITEM_BYTES];
    if (!read_word(s, word)) return 0;
    char* end;
    // strtoll reports overflow through errno but never clears it. The test of *end turns away
    // trailing text such as 12x, and the range is checked while v is still a long long, before the
    // narrowing to int.
    errno = 0;
    long long v = strtoll(word, &end, 10);
    if (errno || *end || end == word || v < lo || v > hi) return 0;
    *out = (int)v;
    return 1;
}

static int find_track(const char* folder) {
    for (int i = 0; i < track_count && track_folders; i++)
        if (track_folders[i] && !strcmp(track_folders[i], folder)) return i;
    return -1;
}

static int read_points(Stream* s, int* table) {
    for (int p = 0; p < SERIES_POINTS; p++)
        if (!read_number(s, -SERIES_MAX_POINTS, SERIES_MAX_POINTS, &table[p])) return 0;
    return 1;
}

static int read_event(Stream* s, SeriesEvent* e) {
    char text[ITEM_BYTES], folder[ITEM_BYTES];
    if (!read_name(s, text) || !read_name(s, folder)) return 0;
    e->name = intern_string(text);
    e->track_index = find_track(folder);
    if (e->track_index < 0) return 0;
    // At 7680 ticks a minute the most minutes accepted is 279620, which keeps the limit in ticks
    // within an int.
    if (!read_number(s, 0, INT_MAX / TICKS_PER_MINUTE, &e->minutes) || !read_number(s, 0, INT_MAX, &e->laps))
        return 0;
    if (!read_points(s, e->moto_points) || !read_points(s, e->round_points)) return 0;
    if (debug_level >= 1) velk_log("  event %s (%s)\n", folder, text);
    return 1;
}

static int read_field(Stream* s, PointsSeries* out) {
    char word[ITEM_BYTES];
    // At most MAX_RIDERS - 1 robots, since the player is the entrant after the last robot and the
    // per-entrant arrays hold MAX_RIDERS.
    if (!read_number(s, 0, MAX_RIDERS - 1, &out->entrant_count) || !read_word(s, word)) return 0;
    out->robot_skill = EXPERT_SKILL;
    for (int k = 0; k < 3; k++)
        if (!strcmp(word, SKILL_WORDS[k])) out->robot_skill = k;
    for (int i = 0; i < out->entrant_count; i++)
        if (!read_number(s, 0, LARGEST_ROBOT_NUMBER, &out->robot_numbers[i])) return 0;
    return 1;
}

static int read_series_body(Stream* s, const char* data_name, PointsSeries* out) {
    char text[ITEM_BYTES];
    if (!read_name(s, text)) return 0;
    out->name = intern_string(text);
    if (debug_level >= 1) velk_log("series %s (%s)\n", data_name, text);
    if (!read_field(s, out)) return 0;
    if (!read_number(s, 1, SERIES_MAX_EVENTS, &out->event_count)) return 0;
    out->events = (SeriesEvent*)alloc_or_die(sizeof(SeriesEvent) * out->event_count);
    memset(out->events, 0, sizeof(SeriesEvent) * out->event_count);
    for (int e = 0; e < out->event_count; e++)
        if (!read_event(s, &out->events[e])) return 0;
    return 1;
}

// The places of every complete event, up to the first gap.
static void read_standings(PointsSeries* p) {
    Stream* s = open_stream(p->standings_name, "rb");
    if (!s) return;
    const int entrants = p->entrant_count + 1;
    for (int e = 0; e < p->event_count; e++) {
        // Gathered here first, so that an event cut off halfway leaves its stored places and
        // completed_events untouched.
        int place[MAX_RIDERS];
        for (int i = 0; i < entrants; i++) {
            if (!read_number(s, 1, MAX_RIDERS, &place[i])) {
                close_stream(s);
                return;
            }
        }
        for (int i = 0; i < entrants; i++) p->events[e].place[i] = place[i] - 1;
        p->completed_events = e + 1;
    }
    close_stream(s);
}

void free_series(PointsSeries* s) {
    free(s->events);
    free(s->standings_name);
    memset(s, 0, sizeof *s);
}

int read_series_file(const char* data_name, PointsSeries* out) {
    memset(out, 0, sizeof *out);
    const size_t length = strlen(data_name);
    char* path = (char*)alloc_or_die(length + 2);
    path[0] = '@';
    memcpy(path + 1, data_name, length + 1);
    Stream* s = is_safe_data_name(path) ? open_stream(path, "rb") : nullptr;
    if (!s) {
        free(path);
        return 0;
    }
    const int read = read_series_body(s, data_name, out);
    close_stream(s);
    if (!read) {
        free(path);
        free_series(out);
        return 0;
    }
    // Room for the @, the name and the suffix, whose sizeof includes its terminator: a.series
    // needs 1 + 8 + 11 = 20 bytes. The path is copied without its terminator; the suffix brings
    // the final one.
    out->standings_name = (char*)alloc_or_die(length + sizeof STANDINGS_SUFFIX + 1);
    memcpy(out->standings_name, path, length + 1);
    memcpy(out->standings_name + length + 1, STANDINGS_SUFFIX, sizeof STANDINGS_SUFFIX);
    free(path);
    // Comes after the body, as it needs both counts and the events array. A missing standings file
    // is no failure: completed_events stays 0.
    read_standings(out);
    rank_series_rounds(out);
    return 1;
}

static int is_series_name(const char* name) {
    const size_t n = strlen(name), k = sizeof SERIES_SUFFIX - 1;
    // The strict comparison keeps n - k above zero and turns away a bare suffix. Standings names
    // end differently, so they are not taken for series.
    return n > k && !strcmp(name + n - k, SERIES_SUFFIX);
}

void free_series_list() {
    for (int i = 0; i < series_count; i++) free_series(&series_list[i]);
    free(series_list);
    series_list = nullptr;
    series_count = 0;
}

void read_series_list() {
    free_series_list();
    const char* const* names = list_data_files();
    int candidates = 0;
    for (int i = 0; names && names[i]; i++) candidates += is_series_name(names[i]);
    if (!candidates) return;
    series_list = (PointsSeries*)alloc_or_die(sizeof(PointsSeries) * candidates);
    // A file that can't be read leaves series_count as it was, so the next one reuses its slot and
    // the array may end with unused room.
    for (int i = 0; names[i]; i++)
        if (is_series_name(names[i]) && read_series_file(names[i], &series_list[series_count])) series_count++;
}

void rank_series_rounds(PointsSeries* s) {
    const int entrants = s->entrant_count + 1;
    long long total[MAX_RIDERS] = {};
    for (int e = 0; e < s->completed_events && e < s->event_count; e++) {
        SeriesEvent* ev = &s->events[e];
        for (int i = 0; i < entrants; i++) total[i] += ev->moto_points[ev->place[i]];
        if (ev->round_points[0] == 0) continue;
        bool taken[MAX_RIDERS] = {};
        for (int rank = 0; rank < entrants; rank++) {
            int best = -1;
            for (int i = 0; i < entrants; i++) {
                if (taken[i]) continue;
                // Strict comparisons leave the earlier entrant in front on a full tie. With totals
                // 40 and 40 and places 2 and 1, the second entrant takes rank 0.
                if (best < 0 || total[i] > total[best] || (total[i] == total[best] && ev->place[i] < ev->place[best]))
                    best = i;
            }
            ev->round_rank[best] = rank;
            taken[best] = true;
        }
        // Everyone restarts from the same value, so the offset cancels out when the next round's
        // totals are compared.
        for (int i = 0; i < entrants; i++) total[i] = SERIES_RANK_TAKEN;
    }
}
