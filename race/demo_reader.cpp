// Playing a demo: the header into the demo rider tables, then the chunks (or
// the fixed records of an old demo) read a little ahead of the race clock
// into the history rings of the slots the demo riders ride in.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/streams.h"
#include "physics/rider_slots.h"
#include "physics/snapshot.h"
#include "race/demo_files.h"
#include "race/history.h"
#include "race/race_seams.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "track/track_loader.h"

DemoReader demo_reader = {nullptr, nullptr, 0, -1, 1, 0, 0, 0, 0, 0};

static const int DEFAULT_START_TICK = (int)(14.0 / tick_dt);
static const int OLD_READ_AHEAD_TICKS = 8;

void close_played_demo() {
    if (demo_reader.stream) close_stream(demo_reader.stream);
    demo_reader.stream = nullptr;
}

int demo_version_playing() { return demo_reader.stream ? demo_reader.version : 0; }

static void clear_demo_riders() {
    for (int d = 0; d < MAX_RIDERS; d++) {
        demo_riders[d] = RemoteRider{};
        demo_rider_slot[d] = -1;
    }
    demo_reader.track = nullptr;
}

// One header line, its newline included, into buffer (at most size - 1
// bytes); *consumed counts the bytes.  0 when the data end before the
// newline or the line does not fit.
static int read_header_line(Stream* s, char* buffer, int size, int64_t* consumed) {
    int n = 0;
    while (n < size - 1) {
        int c = read_char(s);
        if (c < 0) return 0;
        buffer[n++] = (char)c;
        if (c == '\n') {
            buffer[n - 1] = 0;
            *consumed += n;
            return 1;
        }
    }
    return 0;
}

// An outside name the game may open ("@" + text for a bike or track), or
// none.
static const char* checked_name(const char* text, int prefixed) {
    if (!text || !text[0]) return nullptr;
    char name[DEMO_HEADER_LINE + 2];
    snprintf(name, sizeof name, "%s%s", prefixed ? "@" : "", text);
    return is_safe_data_name(name) ? intern_string(text) : nullptr;
}

// "bike|body|bike skin|wheel skin|head": missing trailing fields stay none,
// a refused name counts as none.
static void parse_rider_fields(RemoteRider* r, char* line) {
    const char** fields[5] = {&r->bike, &r->body_skin, &r->bike_skin, &r->wheel_skin, &r->head_skin};
    char* field = line;
    for (int i = 0; i < 5 && field; i++) {
        char* bar = strchr(field, '|');
        if (bar) *bar++ = 0;
        *fields[i] = checked_name(field, i == 0);
        field = bar;
    }
}

static int read_header(Stream* s, int* limit, int* laps, int* start) {
    char line[DEMO_HEADER_LINE];
    int64_t at = 0;
    if (!read_header_line(s, line, sizeof line, &at)) return 0;
    int version = 0, count = 0;
    *start = DEFAULT_START_TICK;
    *laps = race_extra_laps;
    const int n = sscanf(line, "DV%d %d %d %d %d", &version, &count, limit, laps, start);
    if (n < 3 || version < 4 || version > 6 || count < 0 || count > MAX_RIDERS) return 0;
    if (!read_header_line(s, line, sizeof line, &at)) return 0;
    demo_reader.track = checked_name(line, 1);
    if (!demo_reader.track) return 0;
    for (int d = 0; d < count; d++) {
        RemoteRider& r = demo_riders[d];
        if (!read_header_line(s, line, sizeof line, &at)) return 0;
        parse_rider_fields(&r, line);
        if (!read_header_line(s, line, sizeof line, &at)) return 0;
        snprintf(r.number, sizeof r.number, "%.3s", line);
        if (version != 6) continue;
        if (!read_header_line(s, line, sizeof line, &at)) return 0;
        r.name = intern_string(line);
        do {
            if (!read_header_line(s, line, sizeof line, &at)) return 0;
        } while (line[0]);
    }
    demo_rider_count = count;
    demo_reader.version = version;
    demo_reader.header_end = demo_reader.read_position = at;
    return 1;
}

int open_demo() {
    close_played_demo();
    clear_demo_riders();
    demo_rider_count = 0;
    char name[600];
    const char* path = "@demos/default.dvdemo";
    if (demo_argument) {
        path = demo_argument;
    } else if (time_trial_mode && track_folder && strlen(track_folder) < 512) {
        snprintf(name, sizeof name, "@%s/fastlap.dvdemo", track_folder);
        path = name;
    }
    Stream* s = open_stream(path, "rb");
    if (!s) return 0;
    int limit = 0, laps = 0, start = 0;
    if (!read_header(s, &limit, &laps, &start)) {
        clear_demo_riders();
        demo_rider_count = 0;
        close_stream(s);
        return 0;
    }
    demo_reader.stream = s;
    demo_reader.tick_offset = 0;
    demo_reader.first_chunk_tick = -1;
    demo_reader.next_tick = 1;
    demo_reader.previous_length = 0;
    demo_reader.ended = 0;
    race_start_tick = start;
    race_time_limit = limit;
    race_extra_laps = laps;
    return 1;
}

// Reads and drops n payload bytes; 0 when the data end first.
static int skip_payload(Stream* s, uint32_t n) {
    uint8_t block[1024];
    while (n > 0) {
        const int want = n < sizeof block ? (int)n : (int)sizeof block;
        if (read_bytes(s, block, want) != want) return 0;
        n -= (uint32_t)want;
    }
    return 1;
}

// The entries of a state chunk into the rings; 0 when the data end inside.
static int read_state_entries(Stream* s, uint32_t length) {
    uint8_t entry[DEMO_ENTRY_BYTES];
    for (uint32_t e = 0; e < length / DEMO_ENTRY_BYTES; e++) {
        if (read_bytes(s, entry, DEMO_ENTRY_BYTES) != DEMO_ENTRY_BYTES) return 0;
        const int index = entry[0];
        const uint32_t tick = demo_u32(entry + 1);
        const int64_t at = (int64_t)tick + demo_reader.tick_offset;
        // -1 is the ring's empty mark: a tick that would land at or below it
        // (or out of the clock's range) is dropped, as is a rider without a
        // slot.
        if (tick > (uint32_t)DEMO_LAST_TICK || at < 0 || at > INT32_MAX) continue;
        if (index >= MAX_RIDERS || demo_rider_slot[index] < 0) continue;
        add_state_to_history(demo_rider_slot[index], entry + 5, (int)at);
    }
    return 1;
}

static void read_chunks() {
    DemoReader& r = demo_reader;
    for (int n = 0; n < DEMO_READ_CHUNKS && !r.ended; n++) {
        if (r.next_tick - DEMO_READ_AHEAD_TICKS > race_tick) return;
        uint8_t h[DEMO_CHUNK_HEADER_BYTES];
        if (read_bytes(r.stream, h, sizeof h) != (int)sizeof h) {
            r.ended = 1;
            return;
        }
        const uint32_t length = demo_u32(h) ^ (uint32_t)r.previous_length;
        const uint32_t t = demo_u32(h + 4);
        if (t > (uint32_t)DEMO_LAST_TICK || length > (uint32_t)DEMO_LAST_TICK) {
            r.ended = 1;
            return;
        }
        int whole = 1;
        if (h[8] == DEMO_STATE_CHUNK && length % DEMO_ENTRY_BYTES == 0) {
            if (r.first_chunk_tick == -1) {
                r.first_chunk_tick = (int)t;
                if (time_trial_mode)
                    r.tick_offset = race_tick - (int)t;
                else
                    race_tick = (int)t;
            }
            whole = read_state_entries(r.stream, length);
        } else if (h[8] == DEMO_TEXT_CHUNK) {
            char text[1024];
            const int shown = length < 1023 ? (int)length : 1023;
            whole = read_bytes(r.stream, text, shown) == shown;
            text[whole ? shown : 0] = 0;
            if (whole) show_message(text);
            whole = whole && skip_payload(r.stream, length - (uint32_t)shown);
        } else {
            whole = skip_payload(r.stream, length);
        }
        if (!whole) {
            r.ended = 1;
            return;
        }
        r.previous_length = (int)length;
        r.read_position += (int64_t)length + DEMO_CHUNK_HEADER_BYTES;
        if (r.first_chunk_tick != -1) {
            const int64_t next = (int64_t)t + r.tick_offset;
            r.next_tick = next > INT32_MAX ? INT32_MAX : (int)next;
        }
    }
}

// Versions 4 and 5: record d of each tick belongs to demo rider d.
static void read_records() {
    DemoReader& r = demo_reader;
    const int size = demo_record_size(r.version);
    if (r.first_chunk_tick == -1) {
        r.next_tick = race_tick;
        r.first_chunk_tick = 0;
    }
    for (int n = 0; n < DEMO_READ_CHUNKS && !r.ended && r.next_tick - OLD_READ_AHEAD_TICKS <= race_tick; n++) {
        int short_read = 0;
        for (int d = 0; d < demo_rider_count; d++) {
            uint8_t record[SNAPSHOT_BYTES] = {};
            const int whole = read_bytes(r.stream, record, size) == size;
            short_read |= !whole;
            const int slot = demo_rider_slot[d];
            if (slot < 0 || slot >= MAX_RIDERS || !riders[slot]) continue;
            if (whole) add_state_to_history(slot, record, r.next_tick);
            race_seams->set_engine_gain(slot, whole ? 1.0f : 0.0f);
        }
        if (short_read) {
            r.ended = 1;
            return;
        }
        r.read_position += (int64_t)size * demo_rider_count;
        r.next_tick++;
    }
}

void read_demo_ahead() {
    if (!demo_reader.stream) return;
    if (demo_reader.version == DEMO_VERSION)
        read_chunks();
    else
        read_records();
}
