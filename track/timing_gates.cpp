/*
 * Parses a track's gate text into module globals and prints those globals back in the same layout.
 * Loading first clears the old data, then collects timing gates and lap entries in growable arrays
 * and copies them to the globals only if the gates and both laps turned out usable. Starting gates
 * take another path: they go straight into start_gates while the text is read, and each one adds a
 * statue, so the statue list must be set up before loading. Saving looks the statues up again
 * through the stored indices to recover their names.
 */
#include "track/timing_gates.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "engine/shape_cache.h"
#include "engine/streams.h"
#include "platform/velk.h"
#include "track/art_services.h"
#include "track/line_store.h"
#include "track/track_files.h"
#include "track/track_objects.h"

StartGates start_gates;
int start_gate_count = 0;
TimingGate* track_checkpoints = nullptr;
int checkpoint_count = 0;
int* lap_sequence = nullptr;
int first_lap_length = 0;
int normal_lap_length = 0;
int first_lap_segments = 0;
int normal_lap_segments = 0;

const char START_GATE_MODEL[] = "@startgate.zm";
const char START_GATE_TEXTURE[] = "@startgate.ppm";
const char START_GATE_SHAPE[] = "@startgate.shp";

// Works before any load and can be repeated, since free accepts null. Pointers and counts are
// reset together so that no loop over a count can reach freed memory. The gate statues are not
// touched here; they belong to track_statues.
void clear_timing_gates() {
    free(track_checkpoints);
    track_checkpoints = nullptr;
    free(lap_sequence);
    lap_sequence = nullptr;
    checkpoint_count = 0;
    first_lap_length = normal_lap_length = 0;
    first_lap_segments = normal_lap_segments = 0;
    start_gate_count = 0;
    memset(&start_gates, 0, sizeof start_gates);
    free_line_store();
}

// 1 when text, after white space, is the word followed by white space or
// the end.
static int is_word(const char* text, const char* word) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') text++;
    // A matching prefix is not enough, the character after it decides: "checkpoints: 5" matches
    // "checkpoints:", but "checkpoints:5" does not.
    size_t n = strlen(word);
    if (strncmp(text, word, n)) return 0;
    char c = text[n];
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An empty word means the line gave no name, so the default applies. The word "null" gives a null
// pointer for a part the statue lacks; save_timing_gates writes the same word, so a missing part
// survives saving and loading.
static const char* gate_name(const char* word, const char* fallback) {
    if (!word[0]) return fallback;
    return strcmp(word, "null") ? word : nullptr;
}

// Reads the starting gate lines; 1 when the section ended with a
// "checkpoints:" line, 0 when it ended otherwise, -1 on a value that is not
// finite.
static int read_starting_gate(Stream* s) {
    char line[1024];
    // Reading the "checkpoints:" line here uses it up, so the caller goes on directly at the first
    // timing gate. A blank line gives fewer than four values and ends the section like any other
    // text.
    while (read_line(s, line, sizeof line)) {
        if (is_word(line, "checkpoints:")) return 1;
        float v[4];
        char model[1024] = "", texture[1024] = "", shape[1024] = "";
        // The three names are optional, so four converted values are enough, and a name left out
        // stays the empty string set above. The width 1023 leaves room for the terminator.
        if (scan_text(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3],
                      model, texture, shape) < 4)
            return 0;
        if (!all_finite(v, 4)) return -1;
        // Surplus lines are still parsed and checked but not stored, so the loop can reach the
        // "checkpoints:" line behind them.
        if (start_gate_count >= MAX_START_GATES) continue;
        double angle = v[3];
        if (angle < -M_PI || angle > M_PI) {
            // Counts whole turns from -pi and keeps the fraction. For 4.0, a is about 1.137, the
            // fraction 0.137 is about 0.858 radians, and subtracting pi gives -2.283, which is 4.0
            // less one turn.
            double a = (angle + M_PI) / (2 * M_PI);
            angle = (a - floor(a)) * 2 * M_PI - M_PI;
        }
        float fa = (float)angle;
        int g = start_gate_count++;
        memcpy(start_gates.position[g], v, 3 * sizeof(float));
        start_gates.angle[g] = fa;
        start_gates.arm[g] = 0;
        // The statue stands 3 units from the gate position, against the direction of the angle: at
        // angle 0 it is at z - 3, at pi/2 at x - 3. Its index is kept so that saving can find its
        // names.
        start_gates.statue[g] = add_statue(v[0] - 3 * sinf(fa), v[1], v[2] - 3 * cosf(fa), fa,
                                           gate_name(model, START_GATE_MODEL),
                                           gate_name(texture, START_GATE_TEXTURE),
                                           gate_name(shape, START_GATE_SHAPE));
    }
    return 0;
}

// Reads lap entries into the list; the number of counted entries read.
static int read_lap(Stream* s, GrowArray* laps, int* length) {
    int segments = 0, v;
    // The length is tested before the scan, so no number is taken from the stream once the lap is
    // full. Otherwise the loop ends at the first text that is not a number, such as the next
    // section's word.
    while (*length < MAX_LAP_ENTRIES && scan_formatted(s, "%d", &v) == 1) {
        grow_array_append(laps, &v);
        (*length)++;
        // A negative entry counts as well. The loader later turns it into gate 0, which is also a
        // counted entry, so the total stays right.
        if (v < LAP_UNCOUNTED) segments++;
    }
    return segments;
}

int load_timing_gates(const char* path) {
    // Clearing before the file is opened means that a missing file leaves nothing of the previous
    // track behind.
    clear_timing_gates();
    Stream* s = open_stream(path, "rb");
    if (!s) return 1;
    GrowArray gates, laps;
    grow_array_init(&gates, sizeof(TimingGate));
    grow_array_init(&laps, sizeof(int));

    int ok = 1;
    int first_length = 0, normal_length = 0, first_segments = 0, normal_segments = 0;
    char word[96] = "";
    int at_checkpoints = 0;
    // The file may open with either section. With any other first word no gates or laps are read,
    // yet the result is still 1.
    if (scan_formatted(s, " %80s ", word) == 1) {
        if (is_word(word, "startinggate:")) {
            int r = read_starting_gate(s);
            if (r < 0) ok = 0;
            at_checkpoints = r > 0;
        } else {
            at_checkpoints = is_word(word, "checkpoints:");
        }
    }
    if (ok && at_checkpoints) {
        float v[7];
        while (gates.count < MAX_TIMING_GATES &&
               scan_formatted(s, "%f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &v[6]) == 7) {
            if (!all_finite(v, 7)) {
                ok = 0;
                break;
            }
            // The file gives the radius first, but the structure keeps it after centre and
            // direction, hence v[0] near the end. save_timing_gates prints in the file's order.
            TimingGate g = {v[1], v[2], v[3], v[4], v[5], v[6], v[0], 0};
            grow_array_append(&gates, &g);
        }
        word[0] = 0;
        if (ok && scan_formatted(s, " %80s ", word) == 1 && is_word(word, "firstlap:")) {
            first_segments = read_lap(s, &laps, &first_length);
            word[0] = 0;
            scan_formatted(s, " %80s ", word);
        }
        if (ok && is_word(word, "normallap:"))
            normal_segments = read_lap(s, &laps, &normal_length);
    }
    close_stream(s);

    // Gates and laps are taken together or not at all: each lap needs at least one counted entry.
    // If a part is absent, the globals stay as cleared and the load still succeeds, with any
    // starting gates kept.
    if (ok && gates.count > 0 && first_length > 0 && normal_length > 0 && first_segments > 0 &&
        normal_segments > 0) {
        int* entries = grow_array_items<int>(&laps);
        for (int i = 0; i < laps.count; i++) {
            int v = entries[i];
            if (v < 0) {
                entries[i] = 0;
                continue;
            }
            // Separates the gate index from the marker, limits it to the last gate and puts a
            // single marker back. With 12 gates, 100020 becomes 100011 and 200003 becomes 100003.
            // Every stored entry thus names an existing gate, and none changes between counted and
            // uncounted, so the segment totals still hold.
            int gate = v % LAP_UNCOUNTED;
            if (gate > gates.count - 1) gate = gates.count - 1;
            entries[i] = (v >= LAP_UNCOUNTED ? LAP_UNCOUNTED : 0) + gate;
        }
        checkpoint_count = gates.count;
        track_checkpoints = static_cast<TimingGate*>(alloc_or_die(gates.count * sizeof(TimingGate)));
        memcpy(track_checkpoints, gates.data, gates.count * sizeof(TimingGate));
        lap_sequence = static_cast<int*>(alloc_or_die(laps.count * sizeof(int)));
        memcpy(lap_sequence, laps.data, laps.count * sizeof(int));
        first_lap_length = first_length;
        normal_lap_length = normal_length;
        first_lap_segments = first_segments;
        normal_lap_segments = normal_segments;
        make_line_store(first_segments + normal_segments);
        if (debug_level >= 1)
            velk_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n",
                     checkpoint_count, first_lap_length, normal_lap_length);
    }
    grow_array_free(&gates);
    grow_array_free(&laps);
    // Starting gates stored before the bad value are still there at this point; load_track answers
    // the 0 by releasing the whole track.
    if (!ok) {
        track_message("Error reading timing_gates: a value is not a finite number\n");
        return 0;
    }
    return 1;
}

static int same_name(const char* a, const char* b) { return a && !strcmp(a, b); }

int save_timing_gates() {
    char* path = current_track_file("timing_gates");
    Stream* s = path ? open_stream(path, "wb") : nullptr;
    // The path may be null when no folder is set; free accepts that, and both failures share the
    // message below.
    free(path);
    if (!s) {
        show_message("Can't open 'timing_gates'\n");
        return 0;
    }
    if (start_gate_count > 0) {
        print_formatted(s, "startinggate:\n");
        for (int i = 0; i < start_gate_count; i++) {
            const float* p = start_gates.position[i];
            print_formatted(s, "[%f %f %f]", p[0], p[1], p[2]);
            print_formatted(s, " %f", start_gates.angle[i]);
            const Statue* st = grow_array_item<Statue>(&track_statues, start_gates.statue[i]);
            const char* model = START_GATE_MODEL;
            const char* texture = START_GATE_TEXTURE;
            const char* shape = START_GATE_SHAPE;
            // With a statue present its current names are saved, and a part without a name becomes
            // null. The defaults set above remain only when the lookup finds no statue.
            if (st) {
                model = st->model ? art_model_name(st->model) : nullptr;
                texture = st->texture ? art_texture_name(st->texture) : nullptr;
                shape = st->shape ? shape_name(st->shape) : nullptr;
            }
            // The names are left out only when all three are the defaults, which the loader fills
            // in again. Otherwise all three are written, because they are read by position and
            // "null" must hold the place of a missing one.
            if (same_name(model, START_GATE_MODEL) && same_name(texture, START_GATE_TEXTURE) &&
                same_name(shape, START_GATE_SHAPE))
                print_formatted(s, "\n");
            else
                print_formatted(s, " %s %s %s\n", model ? model : "null",
                                texture ? texture : "null", shape ? shape : "null");
        }
    }
    if (checkpoint_count > 0) {
        print_formatted(s, "checkpoints:\n");
        for (int i = 0; i < checkpoint_count; i++) {
            const TimingGate* g = &track_checkpoints[i];
            print_formatted(s, "%f ", g->radius);
            print_formatted(s, "[%f %f %f]", g->x, g->y, g->z);
            print_formatted(s, " ");
            print_formatted(s, "[%f %f %f]", g->nx, g->ny, g->nz);
            print_formatted(s, "\n");
        }
    }
    if (first_lap_length > 0) {
        print_formatted(s, "firstlap:\n");
        for (int i = 0; i < first_lap_length; i++) print_formatted(s, "%d ", lap_sequence[i]);
        print_formatted(s, "\n");
    }
    if (normal_lap_length > 0) {
        print_formatted(s, "normallap:\n");
        // Both laps share one array: after a first lap of 10 entries, the normal lap starts at
        // index 10. Markers are written as part of the numbers, as the loader expects them.
        for (int i = 0; i < normal_lap_length; i++)
            print_formatted(s, "%d ", lap_sequence[first_lap_length + i]);
        print_formatted(s, "\n");
    }
    // The prints above are not checked one by one; the result of closing decides whether the save
    // succeeded.
    if (!close_stream(s)) {
        show_message("Can't write 'timing_gates'\n");
        return 0;
    }
    return 1;
}
