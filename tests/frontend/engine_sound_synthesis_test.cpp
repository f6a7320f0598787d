// Engine sound synthesis into the ring: the firing frequency of every
// table, grains, load and speed rules, the pipe taps, and how the voice is
// heard from the listener.
#include "frontend/engine_sound.h"

#include "engine/engine_settings.h"
#include "engine/file_system.h"
#include "frontend/engine_sound_test_support.h"
#include "physics/bike_instance.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
const double PIPE_RIDE_SECONDS = 30;    // a class; two minutes in the normal build
#else
const double PIPE_RIDE_SECONDS = 120;
#endif

// Seeded numbers 0..1.
struct Lcg {
    uint32_t seed;
    float operator()() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    }
};

// A sample as the voice gets it.
int heard_byte(float v) { return int(std::min(255L, std::max(0L, lroundf(v * 127 + 127)))); }

// A table of one grain rising from 0 to 1: played once an engine cycle, it
// falls back at each cycle's first sample.
const SoundTable* ramp_table() {
    static float samples[4096];
    static SoundTableCell cell = {samples, 4096, 1, nullptr, 0, 0, 0};
    static SoundTable table = {const_cast<char*>("ramp"), 1, 1, &cell, nullptr};
    if (samples[0] == 0)
        for (int i = 0; i < 4096; i++) samples[i] = float(i + 1) / 4096;
    return &table;
}

class EngineSoundSynthesis : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_engine_sound_world(); }
    void SetUp() override { sound.reset(new EngineSound()); }
    static void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(write_fixture_file(std::string(data_root(0)) + "t/" + name, bytes));
    }
    // The signal of `seconds` at a steady speed and torque, made in blocks
    // of a frame at 32 frames a second.
    std::vector<float> run(float rpm, float torque, double seconds) {
        std::vector<float> out;
        const int block = ENGINE_SOUND_RATE / 32;
        while (out.size() < size_t(seconds * ENGINE_SOUND_RATE)) {
            synthesize_engine_block(sound.get(), rpm, torque, block);
            for (int i = block; i > 0; i--)
                out.push_back(sound->ring[(sound->write_position - i) & (ENGINE_RING_SAMPLES - 1)]);
        }
        return out;
    }
    // The signal of `seconds` on random speeds and loads, new ones every
    // quarter second, made in frames of 1/128 to 1/8 s.  Each quarter's
    // first frame comes from `ride` and the others from `frames`, so rides
    // of one `ride` glide alike between speeds however their other frames
    // fall.  With `cycles`, where each engine cycle begins: a clock running
    // beside the sound, the same engine on the ramp table, falls there.
    std::vector<float> ride_randomly(double seconds, Lcg ride, Lcg frames, std::vector<size_t>* cycles) {
        const EngineSoundTemplate& t = sound->sound_template;
        std::unique_ptr<EngineSound> clock;
        if (cycles) {
            clock.reset(new EngineSound(*sound));
            clock->sound_template.sound_table = ramp_table();
            for (PipeTap& tap : clock->sound_template.taps) tap.gain = 0;
            cycles->clear();
        }
        const int quarter = ENGINE_SOUND_RATE / 4, shortest = ENGINE_SOUND_RATE / 128, longest = ENGINE_SOUND_RATE / 8;
        std::vector<float> out;
        float tick = 0;
        while (out.size() < size_t(seconds * ENGINE_SOUND_RATE)) {
            const float rpm = 1000 + ride() * 12000, torque = t.load_low + ride() * (t.load_high - t.load_low);
            for (int made = 0, n = shortest + int(ride() * (longest - shortest)); made < quarter;
                 made += n, n = shortest + int(frames() * (longest - shortest))) {
                n = std::min(n, quarter - made);
                synthesize_engine_block(sound.get(), rpm, torque, n);
                if (clock) synthesize_engine_block(clock.get(), rpm, torque, n);
                for (int i = n; i > 0; i--) {
                    out.push_back(sound->ring[(sound->write_position - i) & (ENGINE_RING_SAMPLES - 1)]);
                    if (!clock) continue;
                    const float previous = tick;
                    tick = clock->ring[(clock->write_position - i) & (ENGINE_RING_SAMPLES - 1)];
                    if (tick < previous) cycles->push_back(out.size() - 1);
                }
            }
        }
        return out;
    }
    std::unique_ptr<EngineSound> sound;
};

TEST_F(EngineSoundSynthesis, EveryTableFiresAtTheEngineSpeed) {
    // Each class's generated table, then the two built-in ones.
    struct Set {
        const char* name;
        const char* bike;
        const EngineSoundTemplate* built_in;
    };
    std::vector<Set> sets;
    for (const ClassBike& c : CLASS_BIKES) sets.push_back({c.engine_class, c.bike, nullptr});
    sets.push_back({"built-in four-stroke", nullptr, &four_stroke_template});
    sets.push_back({"built-in two-stroke", nullptr, &two_stroke_template});
    for (const Set& set : sets) {
        BikeInstance* bike = set.bike ? ride_new_bike(set.bike, 256, 256) : nullptr;
        for (float rpm : {2000.0f, 4000.0f, 8000.0f, 12000.0f}) {
            setup_engine_sound(sound.get(), bike, nullptr);
            if (set.built_in) sound->sound_template = *set.built_in;
            const EngineSoundTemplate& t = sound->sound_template;
            if (set.bike) {
                ASSERT_NE(std::string(t.sound_table->name).find(set.name), std::string::npos);
            }
            run(rpm, t.load_high, 0.5);
            const std::vector<float> loud = run(rpm, t.load_high, 2.0);
            const double expected = std::max(rpm, t.min_rpm) * t.cycles_per_revolution / 60;
            const double found = firing_frequency(loud, ENGINE_SOUND_RATE, expected / 2.2, expected * 2.2);
            EXPECT_NEAR(found, expected, expected * 0.02) << set.name << " at " << rpm << " rpm";
            // The overrun is well below full load.
            run(rpm, t.load_low - 1, 0.5);
            const std::vector<float> quiet = run(rpm, t.load_low - 1, 1.0);
            EXPECT_GE(20 * log10(rms_of(loud) / rms_of(quiet)), 6.0) << set.name << " at " << rpm << " rpm";
        }
        if (bike) free_bike(bike);
    }
}

TEST_F(EngineSoundSynthesis, GrainsPlayTheirCellInTurnOnePerCycle) {
    // One cell of 4096 samples in 4 grains, heard at 6000 rpm on a four-stroke.
    std::string raw;
    for (int i = 0; i < 4096; i++) raw += std::string("\x00\x10", 2);
    put("cell.raw", raw);
    put("cell.soundtable", "SOUNDTABLE 1 1 6000 0 -1 4 @t/cell.raw\n");
    put("cell.braap", "soundtable @t/cell.soundtable\nbias 100 -100\n");
    setup_engine_sound(sound.get(), nullptr, "@t/cell.braap");
    ASSERT_STREQ(sound->sound_template.sound_table->name, "@t/cell.soundtable");
    sound->previous_rpm = 6000;
    std::vector<int> cycle_starts;
    for (int k = 0; k < 10 * 882 + 4410; k++) {
        const uint32_t before = sound->cycle_counter;
        synthesize_engine_block(sound.get(), 6000, 0, 1);
        if (sound->cycle_counter == before) continue;
        cycle_starts.push_back(k);
        const uint32_t n = sound->cycle_counter;
        // The biased speeds alternate: 6100 rpm, 5900 rpm, ...
        const float rpm = n % 2 ? 6100 : 5900;
        EXPECT_FLOAT_EQ(sound->cycle_frequency, rpm * 0.5f / 60);
        const EngineGrain& g = sound->grains[3];
        EXPECT_EQ(g.gain, 1.0f);    // one row, one column: grain 3 alone
        EXPECT_EQ(g.position, int64_t(1024 * (n % 4)) * 1024) << n;
        EXPECT_EQ(g.step, int64_t(double(rpm * 0.5f / 60) / 44100 * 1024 * 1024)) << n;
    }
    // The first cycle begins 0.1 s after set-up, then one every 882 samples.
    ASSERT_GE(cycle_starts.size(), 10u);
    EXPECT_EQ(cycle_starts[0], 4410);
    for (size_t i = 2; i < cycle_starts.size(); i++)
        EXPECT_NEAR(cycle_starts[i] - cycle_starts[i - 2], 2 * 882, 1);

    // Without the bias: the step of the steady 6000 rpm.
    put("cell.braap", "soundtable @t/cell.soundtable\n");
    setup_engine_sound(sound.get(), nullptr, "@t/cell.braap");
    sound->previous_rpm = 6000;
    run(6000, 0, 0.2);
    EXPECT_EQ(sound->grains[3].step, 1188);
    EXPECT_EQ(sound->cycle_frequency, 50.0f);
}

TEST_F(EngineSoundSynthesis, LoadAndSpeedFollowTheirRules) {
    // The built-in four-stroke: grain 1 the quarter waveform at 1 - load,
    // grain 3 the full one at load.
    struct Case {
        const char* what;
        float low, high, torque, load;
    } cases[] = {
        {"closed", -2.5f, 2.5f, -2.5f, 0},   {"open", -2.5f, 2.5f, 2.5f, 1},     {"half", -2.5f, 2.5f, 0, 0.5f},
        {"beyond", -2.5f, 2.5f, 40, 1},      {"below", -2.5f, 2.5f, -40, 0},     {"NaN", -2.5f, 2.5f, NAN, 0},
        {"infinite", -2.5f, 2.5f, INFINITY, 0}, {"equal, at", 2, 2, 2, 1},        {"equal, under", 2, 2, 1.9f, 0},
        {"equal, over", 2, 2, 3, 1},
    };
    for (const Case& c : cases) {
        setup_engine_sound(sound.get(), nullptr, nullptr);
        sound->sound_template.load_low = c.low;
        sound->sound_template.load_high = c.high;
        run(3000, c.torque, 0.2);
        EXPECT_FLOAT_EQ(sound->grains[1].gain, 1 - c.load) << c.what;
        EXPECT_FLOAT_EQ(sound->grains[3].gain, c.load) << c.what;
        EXPECT_EQ(sound->grains[0].gain + sound->grains[2].gain, 0.0f) << c.what;
    }
    // A speed that isn't finite counts as the previous one; below the
    // minimum the minimum is heard.
    struct Speed {
        float rpm, heard;
    } speeds[] = {{3000, 3000}, {NAN, 3000}, {INFINITY, 3000}, {-INFINITY, 3000}, {200, 1000}, {-5000, 1000}};
    setup_engine_sound(sound.get(), nullptr, nullptr);
    for (const Speed& s : speeds) {
        run(s.rpm, 0, 0.2);
        EXPECT_FLOAT_EQ(sound->cycle_frequency, s.heard * 0.5f / 60) << s.rpm;
        if (std::isfinite(s.rpm)) run(3000, 0, 0.2);   // back to 3000 rpm
    }
}

TEST_F(EngineSoundSynthesis, ThePipeFeedsTheRingBack) {
    setup_engine_sound(sound.get(), nullptr, nullptr);
    EngineSoundTemplate& t = sound->sound_template;
    for (PipeTap& tap : t.taps) tap = {0, 0};
    t.taps[5] = {100, 0.5f};
    t.taps[9] = {32767, 2.0f};
    const int w = sound->write_position;
    sound->ring[(w - 100) & (ENGINE_RING_SAMPLES - 1)] = 1;
    sound->ring[w + 2] = 10;    // tap 9's source for sample w + 1
    synthesize_engine_block(sound.get(), 3000, 0, 2);
    EXPECT_EQ(sound->ring[w], 0.5f);
    EXPECT_EQ(sound->ring[w + 1], 16.0f);   // 20 clamped
    EXPECT_EQ(sound->write_position, w + 2);
    // No block at all when nothing is asked.
    synthesize_engine_block(sound.get(), 3000, 0, 0);
    EXPECT_EQ(sound->write_position, w + 2);
}

TEST_F(EngineSoundSynthesis, RandomSpeedsAndLoadsStayInsideEveryCell) {
    // Run through the generated tables and a cell whose grains don't divide
    // it evenly; every grain read stays in its cell (the sanitizer build
    // checks) and the ring stays finite.
    put("odd.raw", std::string(2 * 1001, '\x11'));
    put("odd.soundtable", "SOUNDTABLE 2 2 1000 9000 0 1 -1 7 @t/odd.raw -1 3 @t/odd.raw 6 -1 13 @t/odd.raw -1 1 @t/odd.raw\n");
    put("odd.braap", "soundtable @t/odd.soundtable\nbias 300 -700 0\nscale 1.3 0.6\n");
    Lcg random{12345};
    for (int set = 0; set <= 5; set++) {
        BikeInstance* bike = set < 5 ? ride_new_bike(CLASS_BIKES[set].bike, 256, 256) : nullptr;
        setup_engine_sound(sound.get(), bike, set < 5 ? nullptr : "@t/odd.braap");
        for (int frame = 0; frame < 32 * 20; frame++) {
            float rpm = random() * 20000 - 2000, torque = random() * 80 - 20;
            if (frame % 97 == 0) rpm = NAN;
            if (frame % 89 == 0) torque = -INFINITY;
            synthesize_engine_block(sound.get(), rpm, torque, int(random() * 8820) + 1);
        }
        for (float v : sound->ring) ASSERT_TRUE(v >= -16 && v <= 16);
        if (bike) free_bike(bike);
    }
}

TEST_F(EngineSoundSynthesis, GrainJoinsDontClick) {
    // With the pipe silenced, over two minutes a class of random speeds and
    // loads, no step between neighbouring 8-bit samples is larger than the
    // largest step inside the cells' own samples plus one 8-bit step.
    for (const ClassBike& c : CLASS_BIKES) {
        BikeInstance* bike = ride_new_bike(c.bike, 256, 256);
        setup_engine_sound(sound.get(), bike, nullptr);
        EngineSoundTemplate& t = sound->sound_template;
        for (PipeTap& tap : t.taps) tap.gain = 0;
        const SoundTable* table = t.sound_table;
        float largest = 0;
        for (int i = 0; i < table->rows * table->columns; i++) {
            const SoundTableCell& cell = table->cells[i];
            for (int k = 1; k < cell.sample_count; k++)
                largest = std::max(largest, fabsf(cell.samples[k] - cell.samples[k - 1]));
        }
        const int limit = int(largest * 127) + 1;
        run(3000, 0, 0.5);
        int worst = 0, previous = -1;
        for (float v : ride_randomly(120, Lcg{777}, Lcg{778}, nullptr)) {
            const int b = heard_byte(v);
            if (previous >= 0) worst = std::max(worst, abs(b - previous));
            previous = b;
        }
        EXPECT_LE(worst, limit) << c.engine_class;
        free_bike(bike);
    }
}

TEST_F(EngineSoundSynthesis, WithThePipeOnJoinsAndBlocksDontClick) {
    // Each class's own pipe over random speeds and loads.  At a grain join
    // the 8-bit step is no larger than the largest inside the engine cycles
    // before and after it.  A frame's block continues the signal: the same
    // ride made in other frames (only the frames where the speed changes
    // kept) is the same signal, sample for sample, so a block boundary is
    // heard as any other sample of its cycle.
    for (const ClassBike& c : CLASS_BIKES) {
        BikeInstance* bike = ride_new_bike(c.bike, 256, 256);
        setup_engine_sound(sound.get(), bike, nullptr);
        float pipe = 0;
        for (const PipeTap& tap : sound->sound_template.taps) pipe += fabsf(tap.gain);
        ASSERT_GT(pipe, 0.5f) << c.engine_class;
        std::vector<size_t> cycles;
        const std::vector<float> signal = ride_randomly(PIPE_RIDE_SECONDS, Lcg{4242}, Lcg{1}, &cycles);
        ASSERT_GT(cycles.size(), size_t(PIPE_RIDE_SECONDS * 10)) << c.engine_class;
        std::vector<int> step(signal.size(), 0);
        for (size_t k = 1; k < signal.size(); k++) step[k] = abs(heard_byte(signal[k]) - heard_byte(signal[k - 1]));
        // The largest step inside each cycle, between its first sample and
        // the next cycle's.
        std::vector<int> inside(cycles.size() - 1, 0);
        for (size_t i = 0; i + 1 < cycles.size(); i++)
            for (size_t k = cycles[i] + 1; k < cycles[i + 1]; k++) inside[i] = std::max(inside[i], step[k]);
        int clicks = 0;
        std::string first;
        for (size_t i = 1; i + 1 < cycles.size(); i++)
            if (step[cycles[i]] > std::max(inside[i - 1], inside[i]) && !clicks++)
                first = ", the first a step of " + std::to_string(step[cycles[i]]) + " at sample " +
                        std::to_string(cycles[i]) + " between cycles of " + std::to_string(inside[i - 1]) + " and " +
                        std::to_string(inside[i]);
        EXPECT_EQ(clicks, 0) << c.engine_class << first;

        setup_engine_sound(sound.get(), bike, nullptr);
        const std::vector<float> again = ride_randomly(PIPE_RIDE_SECONDS, Lcg{4242}, Lcg{2}, nullptr);
        ASSERT_EQ(again.size(), signal.size());
        const auto differ = std::mismatch(signal.begin(), signal.end(), again.begin());
        EXPECT_TRUE(differ.first == signal.end())
            << c.engine_class << ": other frames differ from sample " << differ.first - signal.begin();
        free_bike(bike);
    }
}

TEST_F(EngineSoundSynthesis, TheVoiceIsHeardFromTheListener) {
    memset(&listener, 0, sizeof listener);
    listener.rotation[0] = listener.rotation[4] = listener.rotation[8] = 1;
    const float still[3] = {0, 0, 0};
    struct Case {
        const char* what;
        float position[3], velocity[3], volume;
        VoiceSettings heard;
    } cases[] = {
        {"approaching", {0, 0, -10}, {0, 0, 100}, 1, {int(44100 / (1 - 100 / 1140.63f)), 27593, 0}},
        {"receding", {0, 0, -10}, {0, 0, -100}, 1, {int(44100 / (1 + 100 / 1140.63f)), 27593, 0}},
        {"faster than sound", {0, 0, -10}, {0, 0, 2000}, 1, {5512, 27593, 0}},
        {"on the listener", {0, 0, 0.01f}, {0, 0, 100}, 1, {44100, 32767, 0}},
        {"within a foot", {0, 0, 1}, {0, 0, 0}, 0.5f, {44100, 16383, 0}},
        {"49 ft", {0, 0, 49}, {0, 0, 0}, 1, {44100, 16383, 0}},
        {"to the right", {10, 0, 0}, {0, 0, 0}, 1, {44100, 27593, 32767}},
        {"to the left", {-10, 0, 0}, {0, 0, 0}, 1, {44100, 27593, -32767}},
        {"silenced", {-10, 0, 0}, {0, 0, 0}, 0, {44100, 0, -32767}},
        {"too loud", {0, 0, 1}, {0, 0, 0}, 3, {44100, 32767, 0}},
    };
    for (const Case& c : cases) {
        const VoiceSettings v = engine_voice_settings(c.position, c.velocity, c.volume);
        EXPECT_NEAR(v.rate, c.heard.rate, 1) << c.what;
        EXPECT_NEAR(v.volume, c.heard.volume, 1) << c.what;
        EXPECT_NEAR(v.pan, c.heard.pan, 1) << c.what;
    }
    // A listener moving with the bike hears no shift.
    const float moving[3] = {0, 0, 100}, ahead[3] = {0, 0, -10};
    listener.velocity[2] = 100;
    EXPECT_EQ(engine_voice_settings(ahead, moving, 1).rate, 44100);
    // A view that isn't finite still gives settings in range.
    listener.velocity[2] = NAN;
    listener.rotation[0] = NAN;
    const VoiceSettings v = engine_voice_settings(ahead, still, 1);
    EXPECT_TRUE(v.rate >= 100 && v.rate <= 1000000);
    EXPECT_EQ(v.pan, 0);
}

}  // namespace
