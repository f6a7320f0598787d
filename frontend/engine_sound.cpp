// Engine sound synthesis: every engine cycle starts four grains cut from
// the table cells around the engine speed and load, mixed bilinearly; their
// sum passes through the pipe's feedback taps into the ring, which is
// written to the voice as 8-bit samples 0.1 s ahead of play.
#include "frontend/engine_sound.h"

#include "engine/engine_settings.h"
#include "physics/bike_controls.h"
#include "physics/drivetrain.h"
#include "platform/velk.h"

#include <ode/ode.h>

#include <cmath>

namespace {

enum {
    PHASE_CYCLE = 1 << 24,
    LEAD_SAMPLES = 4410,                // 0.1 s ahead of play
    MAX_BLOCK = 8820,
    RING_MASK = ENGINE_RING_SAMPLES - 1,
    FEEDBACK_RUN = 256,                 // samples of feedback summed at once
};
constexpr float MIN_CYCLE_HZ = 5;
// At most one engine cycle a sample keeps every fixed-point value in range.
constexpr float MAX_CYCLE_HZ = ENGINE_SOUND_RATE;

uint8_t engine_block[ENGINE_RING_SAMPLES];

int phase_increment(float frequency) { return int(lround(double(frequency) / ENGINE_SOUND_RATE * PHASE_CYCLE)); }

float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }    // NaN: 0

// Index of the first key above value (count when none), as the two
// neighbours lo and hi clamped into the keys, and the fraction between them.
float between_keys(const SoundTable* table, bool rows, float value, int* lo, int* hi) {
    const int count = rows ? table->rows : table->columns;
    auto key = [&](int i) { return rows ? table->cells[i * table->columns].row_key : table->cells[i].column_key; };
    int i = 0;
    while (i < count && !(key(i) > value)) i++;
    *lo = i - 1 < 0 ? 0 : i - 1;
    *hi = i > count - 1 ? count - 1 : i;
    if (*lo == *hi) return 1;
    return clamp01((value - key(*lo)) / (key(*hi) - key(*lo)));
}

void start_grain(EngineGrain* grain, const SoundTableCell& cell, float gain, uint32_t n, float frequency) {
    const int g = cell.grain_count;
    const double length = double(cell.sample_count) / g;
    if (cell.remap_count > 0) n = uint32_t(cell.remap[n % uint32_t(cell.remap_count)]);
    grain->samples = cell.samples;
    grain->last_sample = cell.sample_count - 1;
    grain->gain = gain;
    grain->position = int64_t(length * double(n % uint32_t(g))) * 1024;
    grain->step = int64_t(double(frequency) / ENGINE_SOUND_RATE * length * 1024);
}

// A new engine cycle at sample k of a block of count, speeds gliding from
// the previous block's to U.
void begin_cycle(EngineSound* sound, int k, int count, float U, float load) {
    const EngineSoundTemplate& t = sound->sound_template;
    const uint32_t q = sound->cycle_counter;
    float r = sound->previous_rpm + float(k) / float(count) * (U - sound->previous_rpm);
    float R = (r + t.bias[q % uint32_t(t.bias_count)]) * t.scale[q % uint32_t(t.scale_count)];
    if (!(R >= t.min_rpm)) R = t.min_rpm;
    sound->cycle_counter = q + 1;
    const SoundTable* table = t.sound_table;
    int F, G, I, J;
    const float u = between_keys(table, true, R, &F, &G);
    const float v = between_keys(table, false, load, &I, &J);
    float frequency = R * t.cycles_per_revolution / 60;
    if (!(frequency >= MIN_CYCLE_HZ)) frequency = MIN_CYCLE_HZ;
    if (frequency > MAX_CYCLE_HZ) frequency = MAX_CYCLE_HZ;
    sound->cycle_frequency = frequency;
    const int m = table->columns;
    const uint32_t n = sound->cycle_counter;
    start_grain(&sound->grains[0], table->cells[F * m + I], (1 - u) * (1 - v), n, frequency);
    start_grain(&sound->grains[1], table->cells[G * m + I], u * (1 - v), n, frequency);
    start_grain(&sound->grains[2], table->cells[F * m + J], (1 - u) * v, n, frequency);
    start_grain(&sound->grains[3], table->cells[G * m + J], u * v, n, frequency);
}

float engine_load(const EngineSoundTemplate& t, float torque) {
    if (!std::isfinite(torque)) return 0;
    if (t.load_high == t.load_low) return torque >= t.load_high ? 1.0f : 0.0f;
    return clamp01((torque - t.load_low) / (t.load_high - t.load_low));
}

// feedback[i] += gain x ring[start + i], the ring wrapping.
void add_tap(float* __restrict feedback, const float* __restrict ring, int start, int n, float gain) {
    const int first = ENGINE_RING_SAMPLES - start < n ? ENGINE_RING_SAMPLES - start : n;
    for (int i = 0; i < first; i++) feedback[i] += gain * ring[start + i];
    for (int i = first; i < n; i++) feedback[i] += gain * ring[i - first];
}

int truncate_into(double v, int lo, int hi, int otherwise) {
    if (v != v) return otherwise;
    return v < lo ? lo : v > hi ? hi : int(v);
}

}  // namespace

void synthesize_engine_block(EngineSound* sound, float rpm, float torque, int count) {
    if (count <= 0) return;
    if (count > MAX_BLOCK) count = MAX_BLOCK;
    const float U = std::isfinite(rpm) ? rpm : sound->previous_rpm;
    const EngineSoundTemplate& t = sound->sound_template;
    const float load = engine_load(t, torque);
    // The taps that sound, and the longest run of samples whose tap reads
    // all lie before the run (or, at delay 0, at samples not yet made), so
    // a run's feedback is summed tap by tap over contiguous samples.
    PipeTap taps[ENGINE_PIPE_TAPS];
    int tap_count = 0, run = FEEDBACK_RUN;
    for (const PipeTap& tap : t.taps) {
        if (tap.gain == 0) continue;
        taps[tap_count++] = tap;
        if (tap.delay >= 1 && tap.delay < run) run = tap.delay;
    }
    float feedback[FEEDBACK_RUN];
    int A = phase_increment(sound->cycle_frequency);
    int w = sound->write_position;
    for (int k = 0; k < count;) {
        const int n = run < count - k ? run : count - k;
        for (int i = 0; i < n; i++) feedback[i] = 0;
        for (int j = 0; j < tap_count; j++) add_tap(feedback, sound->ring, (w - taps[j].delay) & RING_MASK, n, taps[j].gain);
        for (int i = 0; i < n; i++, k++) {
            float sum = feedback[i];
            for (EngineGrain& g : sound->grains) {
                int64_t index = g.position >> 10;
                sum += g.gain * g.samples[index < g.last_sample ? index : g.last_sample];
                g.position += g.step;
            }
            sound->ring[w] = sum < -16 ? -16 : sum > 16 ? 16 : sum;
            sound->cycle_phase += A;
            if (sound->cycle_phase > PHASE_CYCLE - 1) {
                sound->cycle_phase -= PHASE_CYCLE;
                begin_cycle(sound, k, count, U, load);
                A = phase_increment(sound->cycle_frequency);
            }
            w = (w + 1) & RING_MASK;
        }
    }
    sound->write_position = w;
    sound->previous_rpm = U;
}

VoiceSettings engine_voice_settings(const float B[3], const float V[3], float volume) {
    float e[3], s2 = 0;
    for (int i = 0; i < 3; i++) {
        e[i] = listener.position[i] - B[i];
        s2 += e[i] * e[i];
    }
    const float s = sqrtf(s2);
    double ratio = 1, pan = 0;
    if (s2 >= 1.0f / 1024) {
        double vl = 0, vb = 0, x = 0;
        for (int i = 0; i < 3; i++) {
            vl += listener.velocity[i] * e[i] / s;
            vb += V[i] * e[i] / s;
            x -= e[i] / s * listener.rotation[3 * i];
        }
        const double num = 1 - vl / speed_of_sound, den = 1 - vb / speed_of_sound;
        ratio = 8 * den >= num ? num / den : 0.125;
        pan = 32767 * x;
    }
    const float F = s > 1 ? 1 + (s - 1) / 48 : 1;
    VoiceSettings out;
    out.rate = truncate_into(ratio * ENGINE_SOUND_RATE, 100, 1000000, ENGINE_SOUND_RATE);
    out.volume = truncate_into(double(volume) * 32767 / F, 0, 32767, 0);
    out.pan = truncate_into(pan, -32768, 32767, 0);
    return out;
}

void synthesize_engine_sound(int, BikeInstance* rider, EngineSound* sound, float volume) {
    const int P = velk_sound_get_position(sound->voice);
    const int count = (P - sound->write_position + LEAD_SAMPLES + ENGINE_RING_SAMPLES) % ENGINE_RING_SAMPLES;
    if (count > 0) {
        const int n = count < MAX_BLOCK ? count : MAX_BLOCK;
        synthesize_engine_block(sound, engine_rpm(rider), engine_torque(rider), n);
        const int start = (sound->write_position - n) & RING_MASK;
        for (int i = 0; i < n; i++) {
            long b = lroundf(sound->ring[(start + i) & RING_MASK] * 127 + 127);
            engine_block[i] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
        }
        velk_sound_write(sound->voice, n, engine_block, start);
    }
    float B[3], V[3];
    const dReal* p = dBodyGetPosition(frame_body(rider));
    const dReal* v = dBodyGetLinearVel(frame_body(rider));
    for (int i = 0; i < 3; i++) B[i] = float(p[i]), V[i] = float(v[i]);
    const VoiceSettings heard = engine_voice_settings(B, V, volume * sound->volume_factor);
    velk_sound_set_rate(sound->voice, heard.rate);
    velk_sound_set_volume(sound->voice, heard.volume);
    velk_sound_set_pan(sound->voice, heard.pan);
}
