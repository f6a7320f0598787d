#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A mixer output with its own buffers.
struct Output {
    std::vector<uint8_t> buffer;
    std::vector<int32_t> left, right;
    MixOutput mix;
    Output(int rate, int frames, bool stereo, int audible = 16)
        : buffer(size_t(frames) * (stereo ? 2 : 1)), left(size_t(frames)), right(size_t(frames)) {
        mix = {buffer.data(), left.data(), stereo ? right.data() : nullptr, audible, stereo ? 1 : 0, rate, frames};
    }
    // Mixes one block and returns its bytes.
    std::vector<uint8_t> block() {
        velk_mix_fragment(&mix);
        return buffer;
    }
};

uint8_t out_byte(int sum) { return uint8_t((sum < -128 ? -128 : sum > 127 ? 127 : sum) + 128); }

TEST(Mixer, ScaleTableAndLevels) {
    Output out(22050, 4, true);
    std::vector<uint8_t> s(4, 128);
    MixVoice* v = velk_mixer_create(&out.mix, 4, s.data(), 0);  // builds the table
    ASSERT_NE(v, nullptr);
    struct Row { int level, sample, value; } rows[] = {
        {31, 255, 122}, {31, 0, -123}, {31, 127, 0}, {31, 129, 0}, {31, 128, 0},
        {1, 255, 3}, {1, 0, -3}, {16, 192, 31}, {16, 64, -31},
    };
    for (const Row& r : rows) EXPECT_EQ(velk_mix_scale[r.level][r.sample], r.value) << r.level << "/" << r.sample;

    struct Levels { int volume, pan, left, right; } levels[] = {
        {32767, 0, 15, 15}, {32767, 32767, 0, 31}, {32767, -32768, 31, 0},
        {16384, 0, 7, 8}, {0, 0, 0, 0},
    };
    for (const Levels& l : levels) {
        velk_mixer_set_volume(v, l.volume);
        velk_mixer_set_pan(v, l.pan);
        EXPECT_EQ(v->left.level, l.left) << l.volume << "," << l.pan;
        EXPECT_EQ(v->right.level, l.right) << l.volume << "," << l.pan;
    }
    // Setters clamp.
    velk_mixer_set_volume(v, 100000);
    velk_mixer_set_pan(v, -100000);
    EXPECT_EQ(v->volume, 32767);
    EXPECT_EQ(v->pan, -32768);
    velk_mixer_free(v);

    // A mono output puts every voice full left: the level comes from the volume alone.
    Output mono(22050, 4, false);
    MixVoice* m = velk_mixer_create(&mono.mix, 4, s.data(), 0);
    velk_mixer_set_pan(m, 20000);
    EXPECT_EQ(m->pan, -32768);
    EXPECT_EQ(m->left.level, 31);
    velk_mixer_free(m);
}

TEST(Mixer, ResamplesOnceAtCreation) {
    Output out(22050, 16, false);
    struct Case { int length, rate, new_length; } cases[] = {
        {1000, 11025, 2000},  // each input byte twice
        {1000, 44100, 500},   // every other byte
        {1000, 0, 1000},      // already at the output rate
        {1000, 22050, 1000},
        {999, 16000, 1376},   // an uneven ratio
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> in(size_t(c.length));
        for (int i = 0; i < c.length; i++) in[size_t(i)] = uint8_t(i * 7);
        MixVoice* v = velk_mixer_create(&out.mix, c.length, in.data(), c.rate);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->samples->length, c.new_length) << c.rate;
        for (int k = 0; k < c.new_length; k++)
            ASSERT_EQ(v->samples->samples[k], in[size_t(int64_t(k) * c.length / c.new_length)]) << c.rate << " @" << k;
        EXPECT_EQ(v->rate, 22050);
        velk_mixer_free(v);
    }
    // The game's looping sounds at the recording rate: 32768 x 88320 overflows 32 bits.
    Output fast(88320, 690, true);
    std::vector<uint8_t> big(32768, 128);
    MixVoice* v = velk_mixer_create(&fast.mix, 32768, big.data(), 44160);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->samples->length, 65536);
    velk_mixer_free(v);
    // A sound that would resample to nothing is refused.
    uint8_t one = 200;
    EXPECT_EQ(velk_mixer_create(&out.mix, 1, &one, 44100), nullptr);
    EXPECT_EQ(velk_mixer_create(&out.mix, 0, &one, 0), nullptr);
}

// Runs of one sign: 12 high then 12 low samples, repeated.
std::vector<uint8_t> square_wave(int length) {
    std::vector<uint8_t> s(static_cast<size_t>(length));
    for (int i = 0; i < length; i++) s[size_t(i)] = (i / 12) % 2 ? uint8_t(60 + i % 12) : uint8_t(200 + i % 12);
    return s;
}

TEST(Mixer, LevelChangesWaitForTheZeroCrossing) {
    Output out(22050, 16, false);
    std::vector<uint8_t> s = square_wave(96);
    MixVoice* v = velk_mixer_create(&out.mix, 96, s.data(), 0);
    velk_mixer_set_loop(v, 1);
    velk_mixer_play(v);
    std::vector<uint8_t> b = out.block();
    for (int i = 0; i < 16; i++) EXPECT_EQ(b[size_t(i)], out_byte(velk_mix_scale[31][s[size_t(i)]])) << i;
    EXPECT_EQ(velk_mixer_get_position(v), 16);

    // Samples 16..23 continue the low run at level 31; the high run from 24 on is at level 15.
    velk_mixer_set_volume(v, 16384);
    b = out.block();
    for (int i = 0; i < 16; i++) {
        int level = 16 + i < 24 ? 31 : 15;
        EXPECT_EQ(b[size_t(i)], out_byte(velk_mix_scale[level][s[size_t(16 + i)]])) << i;
    }
    velk_mixer_free(v);
}

TEST(Mixer, PlayAgainRestartsAtTheZeroCrossing) {
    Output out(22050, 16, false);
    std::vector<uint8_t> s = square_wave(96);
    MixVoice* v = velk_mixer_create(&out.mix, 96, s.data(), 0);
    velk_mixer_play(v);
    EXPECT_EQ(velk_mixer_get_position(v), 0);
    out.block();
    velk_mixer_play(v);
    EXPECT_EQ(velk_mixer_get_position(v), 0);  // restart pending
    std::vector<uint8_t> b = out.block();
    // 16..23 finish the low run, then the sound starts over.
    for (int i = 0; i < 16; i++) {
        int at = i < 8 ? 16 + i : i - 8;
        EXPECT_EQ(b[size_t(i)], out_byte(velk_mix_scale[31][s[size_t(at)]])) << i;
    }
    EXPECT_EQ(velk_mixer_get_position(v), 8);
    velk_mixer_free(v);
}

TEST(Mixer, StopFallsSilentAtTheZeroCrossingAndLeavesTheLists) {
    Output out(22050, 16, false);
    std::vector<uint8_t> s = square_wave(96);
    MixVoice* v = velk_mixer_create(&out.mix, 96, s.data(), 0);
    velk_mixer_set_loop(v, 1);
    velk_mixer_play(v);
    out.block();
    velk_mixer_stop(v);
    std::vector<uint8_t> b = out.block();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(b[size_t(i)], i < 8 ? out_byte(velk_mix_scale[31][s[size_t(16 + i)]]) : 128) << i;
    EXPECT_FALSE(v->flags & MIX_LINKED);
    EXPECT_EQ(velk_mixer_get_position(v), 0);
    b = out.block();
    EXPECT_EQ(b, std::vector<uint8_t>(16, 128));
    velk_mixer_free(v);
}

TEST(Mixer, LoopsAndEnds) {
    // Integer rate ratios step exactly; the sample heard at frame i is
    // floor(i x rate / output rate), wrapped or ended.
    struct Case { int length, rate_factor; bool loop; } cases[] = {
        {10, 1, true}, {10, 1, false}, {3, 2, true}, {7, 3, false},
        {1, 2, true},  // a one-byte loop faster than the output
        {40, 1, false},  // ends in the second block
    };
    const int frames = 24;
    for (const Case& c : cases) {
        Output out(22050, frames, false);
        std::vector<uint8_t> s(size_t(c.length));
        for (int i = 0; i < c.length; i++) s[size_t(i)] = uint8_t(140 + 3 * i);
        MixVoice* v = velk_mixer_create(&out.mix, c.length, s.data(), 0);
        velk_mixer_set_rate(v, 22050 * c.rate_factor);
        velk_mixer_set_loop(v, c.loop);
        velk_mixer_play(v);
        for (int blk = 0; blk < 2; blk++) {
            std::vector<uint8_t> b = out.block();
            for (int i = 0; i < frames; i++) {
                int at = (blk * frames + i) * c.rate_factor;
                uint8_t want = 128;
                if (c.loop) want = out_byte(velk_mix_scale[31][s[size_t(at % c.length)]]);
                else if (at < c.length && (blk == 0 || c.length > frames * c.rate_factor))
                    want = out_byte(velk_mix_scale[31][s[size_t(at)]]);
                ASSERT_EQ(b[size_t(i)], want) << c.length << "x" << c.rate_factor << " block " << blk << " frame " << i;
            }
        }
        // A finished voice is out of the lists and reports position 0.
        EXPECT_EQ(bool(v->flags & MIX_LINKED), c.loop) << c.length;
        if (!c.loop) {
            EXPECT_EQ(velk_mixer_get_position(v), 0);
        }
        velk_mixer_free(v);
    }
}

TEST(Mixer, OnlyTheLoudestNodesAreHeard) {
    // Sample 136 adds floor(7 x level / 32): 3 at level 15, 1 at level 5.
    Output out(22050, 64, true, 16);
    std::vector<uint8_t> dc(1000, 136);
    std::vector<MixVoice*> loud, quiet;
    for (int i = 0; i < 8; i++) loud.push_back(velk_mixer_create(&out.mix, 1000, dc.data(), 0));
    for (int i = 0; i < 12; i++) {
        quiet.push_back(velk_mixer_create(&out.mix, 1000, dc.data(), 0));
        velk_mixer_set_volume(quiet.back(), 12000);
    }
    for (MixVoice* v : loud) velk_mixer_play(v), velk_mixer_set_loop(v, 1);
    for (MixVoice* v : quiet) velk_mixer_play(v), velk_mixer_set_loop(v, 1);
    ASSERT_EQ(quiet[0]->left.level, 5);

    // 16 loud nodes fill the budget.
    std::vector<uint8_t> b = out.block();
    EXPECT_EQ(b[0], 128 + 8 * 3);
    EXPECT_EQ(b[1], 128 + 8 * 3);

    // One loud voice falls silent (after a block at its old level, as the
    // sound never crosses zero); two quiet nodes, one voice, take its place.
    velk_mixer_set_volume(loud[0], 0);
    out.block();
    b = out.block();
    EXPECT_EQ(b[0], 128 + 7 * 3 + 1);
    EXPECT_EQ(b[1], 128 + 7 * 3 + 1);
    EXPECT_EQ(b[126], b[0]);

    // Unheard voices kept their place in time.
    for (MixVoice* v : quiet) EXPECT_EQ(velk_mixer_get_position(v), 3 * 64);
    EXPECT_EQ(velk_mixer_get_position(loud[0]), 3 * 64);
    for (MixVoice* v : loud) velk_mixer_free(v);
    for (MixVoice* v : quiet) velk_mixer_free(v);
}

TEST(Mixer, SumsClampToTheOutputRange) {
    struct Case { uint8_t sample; int voices; uint8_t want; } cases[] = {
        {255, 2, 255},  // 244
        {0, 3, 0},      // -369
        {255, 1, 250},  // 122
    };
    for (const Case& c : cases) {
        Output out(22050, 8, false);
        std::vector<uint8_t> s(8, c.sample);
        std::vector<MixVoice*> vs;
        for (int i = 0; i < c.voices; i++) {
            vs.push_back(velk_mixer_create(&out.mix, 8, s.data(), 0));
            velk_mixer_play(vs.back());
        }
        EXPECT_EQ(out.block()[0], c.want) << int(c.sample) << " x" << c.voices;
        for (MixVoice* v : vs) velk_mixer_free(v);
    }
}

TEST(Mixer, WritesWrapAroundTheSound) {
    struct Case { int length, count, position, first_at; } cases[] = {
        {32768, 40000, 100, 7332},  // only the last 32768 bytes, from 100 + 7232
        {10, 4, 8, 8},              // runs past the end into the beginning
        {10, 3, 25, 5},             // a start beyond the end is taken modulo the length
        {10, 10, 0, 0},
    };
    Output out(22050, 16, false);
    for (const Case& c : cases) {
        std::vector<uint8_t> zero(size_t(c.length), 0);
        MixVoice* v = velk_mixer_create(&out.mix, c.length, zero.data(), 0);
        MixVoice* twin = velk_mixer_clone(v);
        std::vector<uint8_t> bytes(size_t(c.count));
        for (int i = 0; i < c.count; i++) bytes[size_t(i)] = uint8_t(1 + i % 251);
        EXPECT_EQ(velk_mixer_write(v, c.count, bytes.data(), c.position), 1);
        int written = c.count < c.length ? c.count : c.length;
        const uint8_t* first = bytes.data() + (c.count - written);
        for (int i = 0; i < written; i++)
            ASSERT_EQ(v->samples->samples[(c.first_at + i) % c.length], first[i]) << c.length << "/" << i;
        if (written < c.length) {
            EXPECT_EQ(v->samples->samples[(c.first_at + written) % c.length], 0);
        }
        // Clones share the samples.
        EXPECT_EQ(twin->samples->samples, v->samples->samples);
        velk_mixer_free(v);
        EXPECT_EQ(twin->samples->references, 1);
        velk_mixer_free(twin);
    }
}

}  // namespace
