// The engine sounds, one set per engine class: "default<class>.braap", the
// class's "sounds/<class>.soundtable" and its raw samples
// "sounds/<class>/r<rpm>_l<load>.raw" (signed 16-bit little-endian, 44100
// samples a second).  Each raw file holds 8 grains, one engine cycle each
// at its row's speed, synthesised from exhaust pulses rung through a few
// resonances, with mechanical and intake noise; every cycle varies a little
// in level and timing so looped grains don't buzz.  A few bikes get a
// ".braap" of their own with another pipe.
#include "datagen.h"

#include "physics/bike_definitions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int RATE = 44100;
const int GRAINS = 8;
const int ROWS = 10;
const float LOADS[3] = {0.0f, 0.5f, 1.0f};
const char* const LOAD_NAMES[3] = {"0", "0.5", "1"};

struct EngineClass {
    const char* name;
    bool four_stroke;
    bool fifty;
    float idle;
    // The pipe of the class's description.
    float pipe_length, pipe_spread, pipe_gain;
};
const EngineClass CLASSES[] = {
    {"50", false, true, 2500, 1.75f, 0.3f, -0.75f},
    {"125", false, false, 1500, 1.75f, 0.3f, -0.75f},
    {"250", false, false, 1500, 1.75f, 0.3f, -0.75f},
    {"250f", true, false, 1500, 5.0f, 0.918f, -0.85f},
    {"450f", true, false, 1400, 5.0f, 0.918f, -0.85f},
};

// Bikes with a description of their own: another pipe, the class's table.
struct OwnPipe {
    const char* bike;
    float length, spread, gain;
};
const OwnPipe OWN_PIPES[] = {
    {"yz450f(2016)", 5.4f, 1.05f, -0.8f},
    {"crf250(2008)", 4.6f, 0.8f, -0.88f},
    {"cr125", 1.6f, 0.35f, -0.7f},
};

struct Random {
    uint32_t state;
    float next() {    // 0..1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) / 16777216.0f;
    }
    float signed_next() { return next() * 2 - 1; }
};

// A damped sinusoid rung by the firing at sample `at`.
void ring_mode(std::vector<float>& out, int start, int length, float at, float hz, float decay_ms, float level) {
    const float tau = decay_ms * 0.001f * RATE;
    const int end = std::min(length, int(at + tau * 7));
    for (int i = std::max(0, int(at)); i < end; i++) {
        const float t = float(i) - at;
        const float attack = t < 15 ? t / 15 : 1;       // 0.34 ms
        out[start + i] += level * attack * expf(-t / tau) * sinf(2 * float(M_PI) * hz * t / RATE);
    }
}

// Noise high-passed from about hz up (white noise less its one-pole
// low-pass), under an envelope.
void noise_burst(std::vector<float>& out, int start, int length, float at, float hz, float decay_ms, float level,
                 Random& random) {
    const float tau = decay_ms * 0.001f * RATE;
    const float a = 1 - expf(-2 * float(M_PI) * hz / RATE);
    float y = 0, prev = 0;
    const int end = std::min(length, int(at + tau * 6));
    for (int i = std::max(0, int(at)); i < end; i++) {
        const float t = float(i) - at;
        y += a * (random.signed_next() - y);
        const float band = y - prev;    // a (noise - low-pass): the noise above hz
        prev = y;
        out[start + i] += level * (t < 10 ? t / 10 : 1) * expf(-t / tau) * band * 4;
    }
}

// One engine cycle (a grain) at rpm and load, from sample start.
void make_cycle(std::vector<float>& out, int start, int length, const EngineClass& c, float rpm, float load,
                float band, Random& random) {
    const float level = (load > 0 ? 0.3f + 0.7f * load : 0.25f) * (1 + 0.08f * random.signed_next());
    const float at = length * (0.04f + 0.015f * random.signed_next());
    const float thin = c.fifty ? 1.3f : 1.0f;
    if (c.four_stroke) {
        ring_mode(out, start, length, at, (110 + 50 * band) * thin, 6.0f, 0.55f * level);
        ring_mode(out, start, length, at, (500 + 400 * band) * thin, 2.5f, 0.35f * level);
        noise_burst(out, start, length, at, 2500, 1.5f, 0.25f * level, random);
        // Valve tick: two faint clicks a cycle.
        for (float f : {0.45f, 0.8f})
            ring_mode(out, start, length, length * f, 3200, 0.3f, 0.02f);
        if (load == 0 && random.next() < 0.3f)
            noise_burst(out, start, length, length * (0.3f + 0.4f * random.next()), 1800, 1.0f, 0.5f, random);
    } else {
        // The expansion chamber's peak rises with rpm and is strongest in
        // the power band.
        const float chamber = 0.25f + 0.35f * sinf(float(M_PI) * std::min(1.0f, band * 1.2f));
        ring_mode(out, start, length, at, (300 + 200 * band) * thin, 3.5f, 0.6f * level);
        ring_mode(out, start, length, at, (700 + 500 * band) * thin, 2.0f, chamber * level);
        ring_mode(out, start, length, at, 130 * thin, 4.0f, (c.fifty ? 0.1f : 0.2f) * level);
        noise_burst(out, start, length, at, 2200, 1.2f, 0.2f * level, random);
        // Piston rattle: a faint rattle through the cycle.
        noise_burst(out, start, length, length * 0.5f, 1500, 2.0f, 0.03f, random);
    }
    // Intake and air noise grow with the load.
    noise_burst(out, start, length, 0, 900, 1000.0f * length / RATE, 0.04f * load, random);
    (void)rpm;
}

// The cell's 8 cycles, each faded in and out over a few samples so every
// grain starts and ends at zero.
std::vector<float> make_cell(const EngineClass& c, float rpm, float load, float band, uint32_t seed, int length) {
    std::vector<float> out(size_t(length) * GRAINS, 0.0f);
    Random random{seed};
    for (int g = 0; g < GRAINS; g++) make_cycle(out, g * length, length, c, rpm, load, band, random);
    const int fade = std::min(48, length / 8);
    for (int g = 0; g < GRAINS; g++)
        for (int i = 0; i < fade; i++) {
            const float w = 0.5f - 0.5f * cosf(float(M_PI) * float(i) / float(fade));
            out[size_t(g * length + i)] *= w;
            out[size_t(g * length + length - 1 - i)] *= w;
        }
    return out;
}

std::string raw_bytes(const std::vector<float>& samples, float gain) {
    std::string bytes(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); i++) {
        float v = samples[i] * gain * 32767;
        int s = int(lroundf(v < -32767 ? -32767 : v > 32767 ? 32767 : v));
        bytes[2 * i] = char(s & 255);
        bytes[2 * i + 1] = char((s >> 8) & 255);
    }
    return bytes;
}

float peak_of(const std::vector<float>& samples) {
    float p = 0;
    for (float v : samples) p = std::max(p, fabsf(v));
    return p;
}

// The class's cut-off and its load bounds from the class's torque curves:
// closed throttle at mid revs is load 0, 80% of the full-throttle peak load 1.
void class_figures(const EngineClass& c, float* cut, float* low, float* high) {
    *cut = 0;
    const BikeDefinition* row = nullptr;
    for (int i = 0; bike_definitions[i]; i++)
        if (!strcmp(bike_definitions[i]->class_name, c.name)) {
            if (!row) row = bike_definitions[i];
            *cut = std::max(*cut, bike_definitions[i]->max_rpm);
        }
    float peak = 0;
    for (float t : row->full_throttle_torque) peak = std::max(peak, t);
    *low = row->closed_throttle_torque[int((c.idle + *cut) / 2 / 500)];
    *high = 0.8f * peak;
}

std::string braap_text(const EngineClass& c, float length, float spread, float gain, float low, float high) {
    char text[1024];
    snprintf(text, sizeof text,
             "# Engine sound of the %s class\n"
             "pipe %.3f %.3f %.3f 0 15\n"
             "minrpm %.0f\n"
             "lowtorque %.3f\n"
             "hightorque %.3f\n"
             "%s\n"
             "soundtable @sounds/%s.soundtable\n",
             c.name, length, spread, gain, c.idle, low, high,
             c.four_stroke ? "bias 30 -30\nscale 1.004 0.996" : "bias 0\nscale 1", c.name);
    return text;
}

bool write_engine_sounds(const std::string&) {
    const size_t class_count = sizeof CLASSES / sizeof CLASSES[0];
    std::vector<std::vector<std::pair<std::string, std::string>>> per_class(class_count);
    run_in_parallel(class_count, [&](size_t k) {
        const EngineClass& c = CLASSES[k];
        float cut, low, high;
        class_figures(c, &cut, &low, &high);
        const float cycles = c.four_stroke ? 0.5f : 1.0f;
        std::string table = "SOUNDTABLE " + std::to_string(ROWS) + " 3\n";
        float rpms[ROWS];
        for (int r = 0; r < ROWS; r++) {
            rpms[r] = roundf((c.idle + (cut - c.idle) * r / (ROWS - 1)) / 10) * 10;
            table += std::to_string(int(rpms[r])) + (r + 1 < ROWS ? " " : "\n");
        }
        table += "0 0.5 1\n";
        Random order{uint32_t(0x5eed + 977 * k)};
        for (int r = 0; r < ROWS; r++) {
            const int length = int(lroundf(RATE * 60.0f / (rpms[r] * cycles)));
            const float band = (rpms[r] - c.idle) / (cut - c.idle);
            std::vector<float> cells[3];
            for (int l = 0; l < 3; l++)
                cells[l] = make_cell(c, rpms[r], LOADS[l], band, uint32_t(1 + k * 1000 + r * 10 + l), length);
            // Full load peaks at -3 dBFS; the row's other loads keep their level against it.
            const float gain = 0.708f / peak_of(cells[2]);
            for (int l = 0; l < 3; l++) {
                char name[96];
                snprintf(name, sizeof name, "sounds/%s/r%d_l%s.raw", c.name, int(rpms[r]), LOAD_NAMES[l]);
                per_class[k].emplace_back(name, raw_bytes(cells[l], gain));
                // A shuffled order of the 8 grains.
                int remap[GRAINS];
                for (int i = 0; i < GRAINS; i++) remap[i] = i;
                for (int i = GRAINS - 1; i > 0; i--) std::swap(remap[i], remap[int(order.next() * (i + 1)) % (i + 1)]);
                for (int i : remap) table += std::to_string(i) + " ";
                table += "-1 " + std::to_string(GRAINS) + " @" + name + "\n";
            }
        }
        per_class[k].emplace_back(std::string("sounds/") + c.name + ".soundtable", table);
        per_class[k].emplace_back(std::string("default") + c.name + ".braap",
                                  braap_text(c, c.pipe_length, c.pipe_spread, c.pipe_gain, low, high));
        for (const OwnPipe& own : OWN_PIPES) {
            const BikeDefinition* def = find_bike_definition(own.bike);
            if (!def || strcmp(def->class_name, c.name)) continue;
            // Found from the bike's own skin and from its coloured skins.
            std::string stem = def->bike_skin_file + 1;
            stem = stem.substr(0, stem.size() - 4);
            const std::string text = braap_text(c, own.length, own.spread, own.gain, low, high);
            per_class[k].emplace_back(stem + ".braap", text);
            per_class[k].emplace_back("bikes/" + stem + ".braap", text);
        }
    });
    for (auto& list : per_class)
        for (auto& f : list) add_archive_member(f.first, f.second);
    return true;
}

}  // namespace

DATAGEN_STEP("engine sounds", 80, write_engine_sounds);
