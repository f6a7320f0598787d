// Recording a demo: the header, the state chunks from the history rings,
// text chunks, and the backups and the console's name.
#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/streams.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/rider_slots.h"
#include "physics/snapshot.h"
#include "race/demo_files.h"
#include "race/history.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "track/track_loader.h"

// Null while no demo is being written; the functions below that write chunks or stop the recording
// return at once in that case.
Stream* demo_writer = nullptr;
// Payload length of the last chunk written, state chunks as well as text, and 0 before the first
// one.
int demo_text_length = 0;

static const char DEFAULT_DEMO[] = "@demos/default.dvdemo";

// The slots that pass this test, taken in slot order, number the riders of a demo: the header
// lists them and the state entries refer to them by that position. An answer that changed during a
// recording would shift the numbers of the slots after it.
int demo_slot_recorded(int slot) {
    if (slot < 0 || slot >= MAX_RIDERS || !riders[slot]) return 0;
    const int kind = rider_kinds[slot];
    if (!race_online()) return kind == SLOT_LOCAL || kind == SLOT_ROBOT;
    if (spectating_online()) return kind == SLOT_HISTORY || kind == SLOT_ROBOT;
    return 1;
}

static void put_u32(uint8_t* at, uint32_t v) {
    at[0] = (uint8_t)v;
    at[1] = (uint8_t)(v >> 8);
    at[2] = (uint8_t)(v >> 16);
    at[3] = (uint8_t)(v >> 24);
}

static const char* or_empty(const char* s) { return s ? s : ""; }

static void rotate_backups() {
    // The highest number moves first, so each name is vacated before the next file takes it: with
    // b = 3, 01 becomes 02, 00 becomes 01, and last the default demo becomes 00.
    int b = demo_backup_count < 0 ? 0 : (demo_backup_count > DEMO_MAX_BACKUPS ? DEMO_MAX_BACKUPS : demo_backup_count);
    char from[64], to[64];
    // A rename that fails (no such backup yet) leaves that file and goes on.
    for (int n = b - 2; n >= 0; n--) {
        snprintf(from, sizeof from, "@demos/default%02d.dvdemo", n);
        snprintf(to, sizeof to, "@demos/default%02d.dvdemo", n + 1);
        rename_data_file(from, to);
    }
    if (b > 0) rename_data_file(DEFAULT_DEMO, "@demos/default00.dvdemo");
}

static void write_header() {
    int count = 0;
    for (int s = 0; s < MAX_RIDERS; s++) count += demo_slot_recorded(s);
    print_formatted(demo_writer, "DV%02d %d %d %d %d\n", DEMO_VERSION, count, race_time_limit, race_extra_laps,
                    race_start_tick);
    print_formatted(demo_writer, "%s\n", or_empty(track_folder));
    const int online = race_online();
    for (int s = 0; s < MAX_RIDERS; s++) {
        if (!demo_slot_recorded(s)) continue;
        const BikeInstance* bike = riders[s];
        // Needed offline too, because the rider's name below comes from here in both cases; only
        // the model and the skins switch source.
        const RemoteRider& r = remote_riders[s];
        const char* model = online ? r.bike : bike_model_name(bike);
        const char* body = online ? r.body_skin : rider_skin_name(bike);
        const char* bike_skin = online ? r.bike_skin : bike_skin_name(bike);
        const char* wheels = online ? r.wheel_skin : wheels_skin_name(bike);
        const char* head = online ? r.head_skin : head_skin_name(bike);
        print_formatted(demo_writer, "%s|%s|%s|%s|%s\n%s\n%s\n\n", or_empty(model), or_empty(body),
                        or_empty(bike_skin), or_empty(wheels), or_empty(head), or_empty(bike_number(bike)),
                        or_empty(r.name));
    }
}

void start_demo_recording() {
    if (demo_writer) stop_demo_recording();
    char lap_demo[600];
    const char* name = DEFAULT_DEMO;
    if (time_trial_mode) {
        // With 512 characters the full name takes 529 bytes with its end zero, which fits
        // lap_demo; a longer folder gives no recording instead of a cut name.
        if (!track_folder || strlen(track_folder) > 512) return;
        snprintf(lap_demo, sizeof lap_demo, "@%s/lastlap.dvdemo", track_folder);
        name = lap_demo;
    } else {
        // Must come before the open, since "wb" empties an existing default demo.
        rotate_backups();
    }
    demo_writer = open_stream(name, "wb");
    if (!demo_writer) return;
    write_header();
    // The header is not a chunk, so the first chunk is written as if it followed one of length 0.
    demo_text_length = 0;
}

void stop_demo_recording() {
    if (!demo_writer) return;
    const int written = close_stream(demo_writer);
    demo_writer = nullptr;
    if (!demo_name[0]) return;
    char target[DEMO_NAME_SIZE + 16];
    snprintf(target, sizeof target, "@demos/%s", demo_name);
    // Cleared before the name is checked, so a refused name does not carry over to the next demo.
    demo_name[0] = 0;
    if (!is_safe_data_name(target)) {
        show_message("Warning: the demo name was refused; the demo stays default.dvdemo");
        return;
    }
    if (written) rename_data_file(DEFAULT_DEMO, target);
}

static void write_chunk_header(uint32_t length, int type) {
    uint8_t h[DEMO_CHUNK_HEADER_BYTES];
    // The XOR of both lengths lets a reader walk either way. A 200-byte chunk after a 300-byte one
    // stores 484: 484 ^ 300 gives 200 going forward, and 484 ^ 200 gives 300 going back.
    put_u32(h, length ^ (uint32_t)demo_text_length);
    put_u32(h + 4, (uint32_t)race_tick);
    h[8] = (uint8_t)type;
    write_bytes(demo_writer, h, sizeof h);
    demo_text_length = (int)length;
}

// Sampling comes before the chunk, so a sample taken on a chunk tick still goes out in that chunk.
// With force both steps run on any tick, but no chunk is written when nothing is pending.
void record_demo_states(int force) {
    if (!demo_writer) return;
    if (force || race_tick % DEMO_SAMPLE_TICKS == 0) {
        uint8_t snapshot[SNAPSHOT_BYTES];
        for (int s = 0; s < MAX_RIDERS; s++) {
            if (!riders[s] || (rider_kinds[s] != SLOT_LOCAL && rider_kinds[s] != SLOT_ROBOT)) continue;
            pack_snapshot(riders[s], snapshot);
            add_state_to_history(s, snapshot, race_tick);
        }
    }
    if (!force && race_tick % DEMO_CHUNK_TICKS != 0) return;
    int total = 0;
    for (int s = 0; s < MAX_RIDERS; s++)
        if (demo_slot_recorded(s)) total += history[s].pending;
    if (total == 0) return;
    // At most 160 riders of 128 samples each.
    static uint8_t payload[MAX_RIDERS * HISTORY_SAMPLES * DEMO_ENTRY_BYTES];
    uint8_t* at = payload;
    int index = 0;
    for (int s = 0; s < MAX_RIDERS; s++) {
        if (!demo_slot_recorded(s)) continue;
        HistoryRing& ring = history[s];
        for (int n = ring.pending; n >= 1; n--) {
            // Oldest pending sample first. With newest = 2 and pending = 5 the entries are 126,
            // 127, 0, 1, 2; adding HISTORY_SAMPLES keeps the left side of % from going negative.
            const int i = (ring.newest - n + 1 + HISTORY_SAMPLES) % HISTORY_SAMPLES;
            at[0] = (uint8_t)index;
            // Each entry carries its own tick, because the tick in the chunk header only tells
            // when the chunk was written.
            put_u32(at + 1, (uint32_t)ring.ticks[i]);
            memcpy(at + 5, ring.records[i], SNAPSHOT_BYTES);
            at += DEMO_ENTRY_BYTES;
        }
        ring.pending = 0;
        index++;
    }
    write_chunk_header((uint32_t)(at - payload), DEMO_STATE_CHUNK);
    write_bytes(demo_writer, payload, (int)(at - payload));
    flush_stream(demo_writer);
}

void write_demo_text(const char* text) {
    if (!demo_writer || !text) return;
    const size_t n = strlen(text);
    if (n > (size_t)DEMO_LAST_TICK) return;
    write_chunk_header((uint32_t)n, DEMO_TEXT_CHUNK);
    write_bytes(demo_writer, text, (int)n);
    flush_stream(demo_writer);
}
