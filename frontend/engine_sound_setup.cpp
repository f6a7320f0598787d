// Engine sound set-up: the built-in descriptions and tables, the ".braap"
// search and reader, SOUNDTABLE files with their raw samples (cached for the
// run), the pipe taps and the slot's voice.
#include "frontend/engine_sound.h"

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/streams.h"
#include "frontend/main_loop.h"
#include "physics/bike_controls.h"
#include "platform/velk.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

EngineSound engine_sounds[MAX_RIDERS];
EngineSoundTemplate four_stroke_template, two_stroke_template, fifty_cc_template;
SoundTable* sound_table_cache = nullptr;

namespace {

// RAW_READ_BYTES is both the size of one read and the free room the sample reader keeps at the end
// of its buffer.
enum { BUILT_IN_SAMPLES = 1024, BRAAP_LINE_BYTES = 1024, RAW_READ_BYTES = 2048 };

// A raw sample file, read once a run and shared by every cell naming it.
struct CachedSample {
    char* name;
    float* samples;
    int count;
};
// Each entry owns its name and samples; table cells only borrow the samples pointer, so entries
// must outlive every table.
GrowArray sample_cache = {nullptr, 0, 0, sizeof(CachedSample)};

// The two built-in tables: one row (0 rpm), columns at loads 0 and 1, one
// grain of 1024 samples a cell (a quarter of the waveform at load 0).
float built_in_samples[2][2][BUILT_IN_SAMPLES];
SoundTableCell built_in_cells[2][2];
SoundTable built_in_tables[2];
bool built_ins_made = false;

// The grain ends on wave(1), since i is divided by 1023: sample 0 is t = 0 and sample 1023 is t =
// 1. The name is a literal cast to char*, so a built-in table must not go through free_table.
void make_built_in_table(int k, const char* name, float (*wave)(float t)) {
    for (int i = 0; i < BUILT_IN_SAMPLES; i++) {
        float w = wave(float(i) / float(BUILT_IN_SAMPLES - 1));
        built_in_samples[k][0][i] = w * 0.25f;
        built_in_samples[k][1][i] = w;
    }
    for (int c = 0; c < 2; c++)
        built_in_cells[k][c] = {built_in_samples[k][c], BUILT_IN_SAMPLES, 1, nullptr, 0, 0.0f, float(c)};
    built_in_tables[k] = {const_cast<char*>(name), 1, 2, built_in_cells[k], nullptr};
}

// The phase 0.5246 makes |sin| about 0.5 at both t = 0 and t = 1, so the cycle begins and ends
// near zero and repeats without a click. The first quarter adds two sine periods that fade from
// full strength to nothing.
float four_stroke_wave(float t) {
    double w = 0.5 * (fabs(sin(3 * M_PI * t + 0.5246)) - 0.5);
    if (t < 0.25f) w += sin(16 * M_PI * t) * (1 - 4 * t);
    return float(w);
}
// One sine period fading out over the first quarter, then silence for the rest of the cycle.
float two_stroke_wave(float t) { return t < 0.25f ? float(sin(8 * M_PI * t) * (1 - 4 * t)) : 0.0f; }

// Clears the whole template first, so taps outside the pipe's range have delay 0 and gain 0. One
// bias of 0 and one scale of 1 leave the engine speed unchanged.
void make_template(EngineSoundTemplate* t, const SoundTable* table, float cycles, float low, float high,
                   const PipeShape& pipe) {
    memset(t, 0, sizeof *t);
    t->sound_table = table;
    t->cycles_per_revolution = cycles;
    t->load_low = low;
    t->load_high = high;
    t->min_rpm = 1000;
    t->bias[0] = 0;
    t->bias_count = 1;
    t->scale[0] = 1;
    t->scale_count = 1;
    set_pipe_resonance(t, pipe.length, pipe.spread, pipe.gain, pipe.first_tap, pipe.last_tap);
}

// The 50 class shares the two-stroke table and pipe and differs only in its upper torque limit,
// 1.5 instead of 3.5.
void make_built_ins() {
    make_built_in_table(0, "default_four_stroke", four_stroke_wave);
    make_built_in_table(1, "default_two_stroke", two_stroke_wave);
    make_template(&four_stroke_template, &built_in_tables[0], 0.5f, -2.5f, 2.5f, FOUR_STROKE_PIPE);
    make_template(&two_stroke_template, &built_in_tables[1], 1, -3.5f, 3.5f, TWO_STROKE_PIPE);
    make_template(&fifty_cc_template, &built_in_tables[1], 1, -3.5f, 1.5f, TWO_STROKE_PIPE);
    built_ins_made = true;
}

// "50" is compared first; otherwise the last letter decides, so "250f" is four-stroke and "250"
// two-stroke. An empty class counts as two-stroke, but a null one as four-stroke.
const EngineSoundTemplate* template_for_class(const char* cls) {
    if (!cls) return &four_stroke_template;
    if (!strcmp(cls, "50")) return &fifty_cc_template;
    size_t n = strlen(cls);
    return n > 0 && cls[n - 1] == 'f' ? &four_stroke_template : &two_stroke_template;
}

// A negative row means the format takes the name alone; otherwise it must take row, column and
// then the name, which a format may leave unused. The callers' %.512s keeps long names within the
// text buffer.
void post(const char* format, int row, int column, const char* name) {
    char text[600];
    if (row < 0)
        snprintf(text, sizeof text, format, name);
    else
        snprintf(text, sizeof text, format, row, column, name);
    show_message(text);
}

char* copy_text(const char* text) {
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(alloc_or_die(n));
    memcpy(copy, text, n);
    return copy;
}

// ---- Raw samples ----------------------------------------------------------

const CachedSample* find_cached_sample(const char* name) {
    for (int i = 0; i < sample_cache.count; i++) {
        const CachedSample* c = grow_array_item<CachedSample>(&sample_cache, i);
        if (!strcmp(c->name, name)) return c;
    }
    return nullptr;
}

// The whole file as samples s / 32768 (an odd last byte ignored); NULL when
// it can't be opened or read, is empty or holds more than RAW_SAMPLE_MAX.
const CachedSample* read_raw_sample(const char* name) {
    if (const CachedSample* c = find_cached_sample(name)) return c;
    if (!is_safe_data_name(name)) return nullptr;
    Stream* s = open_stream(name, "rb");
    if (!s) return nullptr;
    // The extra byte allows the odd trailing byte: 8388609 bytes still give 4194304 samples,
    // exactly RAW_SAMPLE_MAX.
    const size_t limit = size_t(RAW_SAMPLE_MAX) * 2 + 1;
    uint8_t* bytes = nullptr;
    size_t size = 0, capacity = 0;
    for (;;) {
        // Makes room for a full read before each call; the buffer starts at 32768 bytes and
        // doubles.
        if (size + RAW_READ_BYTES > capacity) {
            capacity = capacity ? 2 * capacity : 16 * RAW_READ_BYTES;
            uint8_t* grown = static_cast<uint8_t*>(core_realloc(bytes, capacity));
            if (!grown) exit_out_of_memory();
            bytes = grown;
        }
        int got = read_bytes(s, bytes + size, RAW_READ_BYTES);
        if (got <= 0) break;
        size += size_t(got);
        // Stops an oversized file early, so memory use stays bounded; the size test after the loop
        // then rejects it.
        if (size > limit) break;
    }
    // The error state has to be taken before the stream is closed, because a read error and the
    // end of the file both end the loop.
    bool ok = !stream_failed(s);
    close_stream(s);
    int count = int(size / 2);
    if (!ok || count < 1 || size > limit) {
        free(bytes);
        return nullptr;
    }
    float* samples = static_cast<float*>(alloc_or_die(sizeof(float) * size_t(count)));
    // Low byte first, signed: bytes 00 80 give -32768 and so -1.0, while FF 7F give 32767 / 32768,
    // just under 1.
    for (int i = 0; i < count; i++) samples[i] = float(int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)) / 32768.0f;
    free(bytes);
    CachedSample entry = {copy_text(name), samples, count};
    int index = grow_array_append(&sample_cache, &entry);
    if (index < 0) exit_out_of_memory();
    return grow_array_item<CachedSample>(&sample_cache, index);
}

// ---- SOUNDTABLE files -------------------------------------------------------

void free_table(SoundTable* table) {
    if (!table) return;
    if (table->cells)
        for (int i = 0; i < table->rows * table->columns; i++) free(table->cells[i].remap);
    free(table->cells);
    free(table->name);
    free(table);
}

bool read_keys(Stream* s, int n, float* keys) {
    for (int i = 0; i < n; i++)
        if (scan_formatted(s, "%f", &keys[i]) != 1 || !std::isfinite(keys[i])) return false;
    return true;
}

// One cell: its remap list ended by -1, then the grain count and the raw
// file.  false after posting the cell's own message, if it has one.
bool read_cell(Stream* s, SoundTableCell* cell, int row, int column) {
    // The list is collected here first because its entries can only be wrapped once the grain
    // count, which follows it in the file, is known.
    int remap[SOUND_REMAP_MAX];
    int count = 0;
    for (;;) {
        int entry;
        if (scan_formatted(s, "%d", &entry) != 1) {
            post("(%d, %d) Bad remap entry", row, column, "");
            return false;
        }
        if (entry == -1) break;
        // Tested after the terminator, so a list of exactly 4096 entries followed by -1 is
        // accepted.
        if (count == SOUND_REMAP_MAX) return false;
        remap[count++] = entry;
    }
    float grains;
    char name[1024];
    if (scan_formatted(s, "%f %1023s", &grains, name) != 2) {
        post("(%d, %d) Error reading '%.512s'", row, column, "");
        return false;
    }
    const CachedSample* sample = read_raw_sample(name);
    if (!sample) {
        post("(%d, %d) Error reading '%.512s'", row, column, name);
        return false;
    }
    // Written as negated comparisons so that NaN fails too. A fraction is cut off afterwards: 2.7
    // grains become 2.
    if (!(grains >= 1) || !(grains <= float(sample->count))) return false;
    int g = int(grains);
    cell->samples = sample->samples;
    cell->sample_count = sample->count;
    cell->grain_count = g;
    if (count > 0) {
        cell->remap = static_cast<int*>(alloc_or_die(sizeof(int) * size_t(count)));
        // Wraps any entry into 0..g-1, negative ones included: with 4 grains, 5 becomes 1 and -3
        // becomes -3 + 4 = 1.
        for (int i = 0; i < count; i++) cell->remap[i] = ((remap[i] % g) + g) % g;
        cell->remap_count = count;
    }
    return true;
}

// The table of the file, or NULL (its messages posted).
SoundTable* read_sound_table(const char* name) {
    Stream* s = is_safe_data_name(name) ? open_stream(name, "rb") : nullptr;
    if (!s) return nullptr;
    SoundTable* table = static_cast<SoundTable*>(alloc_or_die(sizeof(SoundTable)));
    memset(table, 0, sizeof *table);
    table->name = copy_text(name);
    int n = 0, m = 0;
    // The product is taken in 64 bits because two large ints could overflow; once it passes, the
    // plain n * m below is within range.
    bool ok = scan_formatted(s, "SOUNDTABLE %d %d", &n, &m) == 2 && n >= 1 && m >= 1 &&
              int64_t(n) * m <= SOUND_TABLE_MAX_CELLS;
    // Either dimension alone may reach the cell limit, as in a 4096 x 1 table, so both arrays have
    // the full size.
    float row_keys[SOUND_TABLE_MAX_CELLS], column_keys[SOUND_TABLE_MAX_CELLS];
    ok = ok && read_keys(s, n, row_keys) && read_keys(s, m, column_keys);
    if (ok) {
        table->rows = n;
        table->columns = m;
        table->cells = static_cast<SoundTableCell*>(alloc_or_die(sizeof(SoundTableCell) * size_t(n * m)));
        // Zeroing comes before any cell is read, so free_table finds null remaps in the cells a
        // failure leaves unread.
        memset(table->cells, 0, sizeof(SoundTableCell) * size_t(n * m));
        for (int r = 0; ok && r < n; r++)
            for (int c = 0; ok && c < m; c++) {
                SoundTableCell* cell = &table->cells[r * m + c];
                ok = read_cell(s, cell, r, c);
                cell->row_key = row_keys[r];
                cell->column_key = column_keys[c];
            }
    }
    ok = !stream_failed(s) && ok;
    close_stream(s);
    if (!ok) {
        free_table(table);
        return nullptr;
    }
    return table;
}

// Looks for the exact name in the cache before reading the file. On failure the template keeps the
// table it already had, so its pointer stays usable, and nothing is cached.
void load_sound_table(EngineSoundTemplate* t, const char* name) {
    for (SoundTable* cached = sound_table_cache; cached; cached = cached->next)
        if (!strcmp(cached->name, name)) {
            t->sound_table = cached;
            return;
        }
    SoundTable* table = read_sound_table(name);
    if (!table) {
        post("Error reading '%.512s'", -1, 0, name);
        return;
    }
    table->next = sound_table_cache;
    sound_table_cache = table;
    t->sound_table = table;
}

// ---- ".braap" files ---------------------------------------------------------

// A number at p (white space skipped), finite or not; p moves past it.
bool parse_number(const char*& p, float* out) {
    char* end;
    double v = strtod(p, &end);
    if (end == p) return false;
    *out = fabs(v) <= 3.4e38 ? float(v) : float(HUGE_VAL);    // beyond the float range: not finite
    p = end;
    return true;
}
// A finite number; anything else counts as no number.
bool read_number(const char*& p, float* out) {
    // Parses on a copy, so p and *out are unchanged when the number is missing or not finite.
    const char* q = p;
    float v;
    if (!parse_number(q, &v) || !std::isfinite(v)) return false;
    *out = v;
    p = q;
    return true;
}
bool read_whole(const char*& p, int* out) {
    char* end;
    long v = strtol(p, &end, 10);
    if (end == p) return false;
    *out = v < -1000 ? -1000 : v > 1000 ? 1000 : int(v);
    p = end;
    return true;
}

// The rest of the line after `word` at its start, or NULL.
const char* after_keyword(const char* line, const char* word, bool leading_space) {
    if (leading_space)
        while (isspace((unsigned char)*line)) line++;
    size_t n = strlen(word);
    if (strncmp(line, word, n)) return nullptr;
    if (leading_space && line[n] && !isspace((unsigned char)line[n])) return nullptr;
    return line + n;
}

// Replaces the earlier list and stops at the first thing that isn't a finite number: "0 50 x 20"
// gives two values. An empty list leaves count 0, which setup_engine_sound repairs after the last
// line.
void read_list(const char* p, float* list, int* count) {
    int n = 0;
    while (n < ENGINE_SPEED_LIST_MAX && read_number(p, &list[n])) n++;
    *count = n;
}

// Applies one line to the template; unknown words and settings without a valid number change
// nothing. Lines act in file order, so a later value replaces an earlier one, while pipe lines on
// different taps add up.
void read_braap_line(EngineSoundTemplate* t, char* line) {
    if (char* hash = strchr(line, '#')) *hash = 0;
    const char* p;
    float value;
    if ((p = after_keyword(line, "pipe", false))) {
        float length = FOUR_STROKE_PIPE.length, spread = FOUR_STROKE_PIPE.spread, gain = FOUR_STROKE_PIPE.gain;
        int first = FOUR_STROKE_PIPE.first_tap, last = FOUR_STROKE_PIPE.last_tap;
        if (parse_number(p, &length)) {
            // Reading stops at the first missing value and the rest keep the four-stroke defaults:
            // "pipe 3" means length 3, spread 0.918, gain -0.85, taps 0 to 15.
            if (parse_number(p, &spread) && parse_number(p, &gain) && read_whole(p, &first)) read_whole(p, &last);
            set_pipe_resonance(t, length, spread, gain, first, last);
            return;
        }
    }
    if ((p = after_keyword(line, "minrpm", false)) && read_number(p, &value)) {
        t->min_rpm = value;
    } else if ((p = after_keyword(line, "lowtorque", false)) && read_number(p, &value)) {
        t->load_low = value;
    } else if ((p = after_keyword(line, "hightorque", false)) && read_number(p, &value)) {
        t->load_high = value;
    } else if ((p = after_keyword(line, "bias", true))) {
        read_list(p, t->bias, &t->bias_count);
    } else if ((p = after_keyword(line, "scale", true))) {
        read_list(p, t->scale, &t->scale_count);
    } else if ((p = after_keyword(line, "soundtable", true))) {
        while (isspace((unsigned char)*p)) p++;
        char name[BRAAP_LINE_BYTES];
        snprintf(name, sizeof name, "%s", p);
        size_t n = strlen(name);
        while (n > 0 && isspace((unsigned char)name[n - 1])) name[--n] = 0;
        load_sound_table(t, name);
    }
}

// Stops and frees the sound's voice, if it has one.
void release_voice(EngineSound* sound) {
    if (!sound->voice) return;
    velk_sound_stop(sound->voice);
    velk_sound_free(sound->voice);
    sound->voice = nullptr;
}

Stream* open_braap(const char* name) { return is_safe_data_name(name) ? open_stream(name, "rb") : nullptr; }

// The description file of the ".braap" search from the skin (or given) name.
Stream* find_braap_file(const BikeInstance* bike, const char* name) {
    if (!name && bike) name = bike_skin_name(bike);
    if (!name) return default_braap_file(bike);
    if (name[0] == '!') name++;
    size_t n = strlen(name);
    // The suffix overwrites the name from a dot or hyphen inside it, so the old length plus
    // ".braap" and its terminator is enough.
    char* copy = static_cast<char*>(alloc_or_die(n + sizeof ".braap"));
    memcpy(copy, name, n + 1);
    // Cuts are looked for only after the last slash, so dots and hyphens in folder names are left
    // alone.
    char* base = strrchr(copy, '/');
    base = base ? base + 1 : copy;
    Stream* s = nullptr;
    char* cut = strrchr(base, '.');
    while (cut && !s) {
        strcpy(cut, ".braap");
        s = open_braap(copy);
        *cut = 0;
        cut = strrchr(base, '-');
    }
    free(copy);
    return s ? s : default_braap_file(bike);
}

}  // namespace

// The four-stroke pipe, 5 ft with spread 0.918, gets delays from 386 samples at tap 0 down to 315
// at tap 15, each with gain -0.85 / 16 = -0.053. Taps outside the range keep their values, so
// several pipes can share the 16 taps.
void set_pipe_resonance(EngineSoundTemplate* t, float length, float spread, float gain, int first, int last) {
    if (!std::isfinite(length) || !std::isfinite(spread) || !std::isfinite(gain)) return;
    int f = first < 0 ? 0 : first > 15 ? 15 : first;
    // A last tap below the first gives a single tap.
    int e = last < f ? f : last > 15 ? 15 : last;
    int n = e - f;
    // The spread is held to the length, so a positive length never yields a negative tap length.
    double m = length < spread ? length : spread;
    for (int j = 0; j <= n; j++) {
        // At j = n the bracket is n + 1, which cancels the divisor and takes off exactly m. A
        // single tap is handled apart because n * n would be a zero divisor.
        double l = n == 0 ? length : length - m * (j + double(j) * j / (double(n) * n)) / (n + 1);
        // The factor 2 counts the way down the pipe and back; feet over feet per second, times the
        // rate, gives samples.
        double delay = 2.0 * ENGINE_SOUND_RATE * l / double(speed_of_sound);
        t->taps[f + j].delay = delay > 0 ? (delay < PIPE_DELAY_MAX ? int(delay) : PIPE_DELAY_MAX) : 0;
        t->taps[f + j].gain = gain / float(n + 1);
    }
}

Stream* default_braap_file(const BikeInstance* bike) {
    static const char* const classes[] = {"50", "125", "250f", "250", "450f"};
    const char* cls = bike ? bike_class(bike) : nullptr;
    if (!cls) return nullptr;
    // The class must match a listed name exactly; the caller owns the opened stream.
    for (const char* c : classes)
        if (!strcmp(cls, c)) {
            char name[32];
            snprintf(name, sizeof name, "@default%s.braap", c);
            return open_stream(name, "rb");
        }
    return nullptr;
}

// Can be called again for a slot in use: the old voice goes before a new one is made. Without a
// device the voice stays null, but the signal state and template are still prepared.
void setup_engine_sound(EngineSound* sound, BikeInstance* bike, const char* name) {
    if (!built_ins_made) make_built_ins();
    release_voice(sound);
    if (sound_device) {
        static uint8_t silence[ENGINE_RING_SAMPLES];
        // 128 is the zero level of unsigned 8-bit sound, so the loop starts silent; its volume
        // also stays 0 until it is set elsewhere.
        memset(silence, 128, sizeof silence);
        sound->voice = velk_sound_create(sound_device, ENGINE_RING_SAMPLES, silence, 0);
        if (sound->voice) {
            velk_sound_set_loop(sound->voice, 1);
            velk_sound_set_volume(sound->voice, 0);
            velk_sound_play(sound->voice);
        }
    }
    memset(sound->ring, 0, sizeof sound->ring);
    // Starts a quarter of a second into the cleared ring (11025 / 44100), leaving silence to play
    // before the first made sample.
    sound->write_position = 11025;
    sound->cycle_phase = 0;
    sound->cycle_frequency = 10;
    sound->cycle_counter = 0;
    sound->previous_rpm = 1000;
    sound->volume_factor = 1;
    EngineSoundTemplate* t = &sound->sound_template;
    *t = *template_for_class(bike ? bike_class(bike) : nullptr);
    if (Stream* s = find_braap_file(bike, name)) {
        // Gain 0 mutes the built-in pipe once a description is found, so only its own pipe lines
        // sound. Without a file the class's pipe stays.
        set_pipe_resonance(t, 1.0f, 1.0f, 0.0f, 0, 15);
        char line[BRAAP_LINE_BYTES];
        while (read_line(s, line, sizeof line)) read_braap_line(t, line);
        close_stream(s);
    }
    if (t->scale_count == 0) t->scale[0] = 1, t->scale_count = 1;
    if (t->bias_count == 0) t->bias[0] = 0, t->bias_count = 1;
    const SoundTableCell& cell = t->sound_table->cells[0];
    // Gain and step 0 keep the grains silent, yet their pointers already lead to real samples.
    for (EngineGrain& g : sound->grains) g = {cell.samples, cell.sample_count - 1, 0.0f, 0, 0};
}

void setup_slot_engine_sound(int slot, BikeInstance* bike, const char* bike_skin) {
    if (slot >= 0 && slot < MAX_RIDERS) setup_engine_sound(&engine_sounds[slot], bike, bike_skin);
}

void free_engine_voice(int slot) {
    if (slot >= 0 && slot < MAX_RIDERS) release_voice(&engine_sounds[slot]);
}

// The gain is stored as given, without clamping, and lasts until the next set-up resets it to 1.
void set_engine_gain(int slot, float gain) {
    if (slot >= 0 && slot < MAX_RIDERS) engine_sounds[slot].volume_factor = gain;
}

// The order matters: riders are first moved off the cached tables and samples, then the tables go,
// then the samples their cells borrowed.
void free_engine_sound_tables() {
    // Riders still pointing at a table fall back to the built-in one.
    for (EngineSound& sound : engine_sounds) {
        EngineSoundTemplate& t = sound.sound_template;
        // A null table marks a slot that was never set up; the built-in tables are static and stay
        // valid.
        if (!t.sound_table || t.sound_table == &built_in_tables[0] || t.sound_table == &built_in_tables[1]) continue;
        t.sound_table = &built_in_tables[0];
        // The grains hold sample pointers of their own, so changing the table alone would leave
        // them pointing at freed memory.
        for (EngineGrain& g : sound.grains) g = {built_in_samples[0][0], BUILT_IN_SAMPLES - 1, 0.0f, 0, 0};
    }
    while (sound_table_cache) {
        SoundTable* next = sound_table_cache->next;
        free_table(sound_table_cache);
        sound_table_cache = next;
    }
    for (int i = 0; i < sample_cache.count; i++) {
        CachedSample* c = grow_array_item<CachedSample>(&sample_cache, i);
        free(c->name);
        free(c->samples);
    }
    grow_array_free(&sample_cache);
}
