// The engine sound of every rider slot: a looping 8-bit voice that the
// per-frame synthesis keeps filled about 0.1 s ahead of play with a granular
// engine signal.  The samples come from SOUNDTABLE files (cells of short
// recorded engine cycles by engine speed and load) named by a bike's
// ".braap" description, and pass through the exhaust pipe's 16 feedback
// taps.  Set-up (engine_sound_setup.cpp) picks the description and loads
// the tables; synthesis (engine_sound.cpp) makes the signal and sets the
// voice's rate, volume and pan from the listener.
#pragma once
#include "engine/game_clock.h"

#include <cstdint>

struct BikeInstance;
struct Stream;
struct VelkSound;

enum {
    ENGINE_SOUND_RATE = 44100,          // samples a second of the signal
    ENGINE_RING_SAMPLES = 32768,        // the ring and the voice
    ENGINE_PIPE_TAPS = 16,
    ENGINE_GRAINS = 4,
    ENGINE_SPEED_LIST_MAX = 100,        // bias and scale values
    SOUND_TABLE_MAX_CELLS = 4096,       // rows x columns of one table
    SOUND_REMAP_MAX = 4096,             // entries of one cell's remap list
    RAW_SAMPLE_MAX = 1 << 22,           // samples of one raw file
    PIPE_DELAY_MAX = 32767,             // samples
};
constexpr float speed_of_sound = 1140.63f;     // ft/s

// One cell of a table: a sample holding grain_count equal grains, one
// engine cycle each, played in turn or in remap order.
struct SoundTableCell {
    const float* samples;               // -1..1, owned by sample_cache
    int sample_count;
    int grain_count;                    // 1 .. sample_count
    int* remap;                         // entries 0 .. grain_count-1; NULL: none
    int remap_count;
    float row_key;                      // engine speed, rpm
    float column_key;                   // load, 0..1
};

// Rows by engine speed, columns by load; cells row by row.
struct SoundTable {
    char* name;                         // the file it was read from
    int rows, columns;
    SoundTableCell* cells;              // rows x columns
    SoundTable* next;                   // in sound_table_cache
};

struct PipeTap {
    int delay;                          // samples, 0..PIPE_DELAY_MAX
    float gain;
};

struct EngineSoundTemplate {
    const SoundTable* sound_table;
    float cycles_per_revolution;        // firings a crank turn: 0.5 four-stroke
    float load_low, load_high;          // torque (lbf ft) of load 0 and load 1
    float min_rpm;
    PipeTap taps[ENGINE_PIPE_TAPS];
    float bias[ENGINE_SPEED_LIST_MAX];  // rpm added, one per engine cycle in turn
    int bias_count;
    float scale[ENGINE_SPEED_LIST_MAX]; // rpm factors, one per cycle in turn
    int scale_count;
};

// One sounding grain: it plays a stretch of its cell over one engine cycle.
struct EngineGrain {
    const float* samples;
    int last_sample;                    // index of the cell's last sample
    float gain;
    int64_t position;                   // 1/1024 sample
    int64_t step;                       // 1/1024 sample per output sample
};

struct EngineSound {
    VelkSound* voice;                   // NULL: the slot's engine is not heard
    EngineSoundTemplate sound_template; // this rider's copy (pipe changes it)
    float ring[ENGINE_RING_SAMPLES];    // the signal, sample p = voice byte p
    int write_position;                 // next ring sample to make
    int cycle_phase;                    // 2^24 per engine cycle
    float cycle_frequency;              // Hz of the current cycle
    uint32_t cycle_counter;             // engine cycles begun
    float previous_rpm;                 // at the end of the last block
    float volume_factor;                // the demo reader's gain, 0..1
    EngineGrain grains[ENGINE_GRAINS];
};
extern EngineSound engine_sounds[MAX_RIDERS];

// The built-in descriptions, made on the first set-up of the run.
extern EngineSoundTemplate four_stroke_template, two_stroke_template, fifty_cc_template;
// Tables read so far, newest first, shared by every rider until exit.
extern SoundTable* sound_table_cache;

// ---- Set-up ---------------------------------------------------------------

// Prepares one slot's engine sound for a bike (NULL: the four-stroke
// default): a new voice when a sound device is open, the built-in
// description of the bike's class, then the ".braap" file found from `name`
// (or the bike's skin): "<stem>-blue.png" tries "<stem>-blue.braap",
// "<stem>.braap", then the class's default file.
void setup_engine_sound(EngineSound* sound, BikeInstance* bike, const char* name);
// An exhaust pipe: its length, spread and gain, and the taps it sounds on.
struct PipeShape {
    float length, spread, gain;
    int first_tap, last_tap;
};
// The built-in pipes: of the four-stroke classes, and of every other.
const PipeShape FOUR_STROKE_PIPE = {5.0f, 0.918f, -0.85f, 0, 15};
const PipeShape TWO_STROKE_PIPE = {1.75f, 0.3f, -0.75f, 0, 15};
// Refits taps first..last (clamped to 0..15) for a pipe of the length and
// spread (ft): tap first sounds the whole length, tap last the length less
// the spread, each with gain / (taps used).  Non-finite values change
// nothing; delays are clamped to 0..PIPE_DELAY_MAX samples.
void set_pipe_resonance(EngineSoundTemplate* t, float length, float spread, float gain, int first, int last);
// The class's default description file ("@default<class>.braap" for 50,
// 125, 250, 250f and 450f), opened; NULL for other classes or no file.
Stream* default_braap_file(const BikeInstance* bike);
// The race's seams: set-up of the slot's engine sound with the bike skin,
// and the voice stopped and freed with its rider.
void setup_slot_engine_sound(int slot, BikeInstance* bike, const char* bike_skin);
void free_engine_voice(int slot);
// The demo reader's loudness of the slot's engine, 0..1.
void set_engine_gain(int slot, float gain);
// Frees every cached sound table with its samples (at exit).
void free_engine_sound_tables();

// ---- Synthesis ------------------------------------------------------------

// Feeds the slot's voice for this frame at the volume (0..1 of full): the
// signal kept 0.1 s ahead of play, then the Doppler rate, the distance
// volume and the pan as heard from the listener.
void synthesize_engine_sound(int slot, BikeInstance* rider, EngineSound* sound, float volume);
// Makes the next `count` (at most 8820) samples of the ring, the engine
// speed gliding from the previous block's to rpm; non-finite rpm counts as
// the previous one and non-finite torque as load 0.
void synthesize_engine_block(EngineSound* sound, float rpm, float torque, int count);

// How the voice is heard from the listener: rate (Hz), volume (0..32767)
// and pan (-32768..32767) of a bike at `position` moving at `velocity`.
struct VoiceSettings {
    int rate, volume, pan;
};
VoiceSettings engine_voice_settings(const float position[3], const float velocity[3], float volume);
