// The software mixer's cost: seconds of processor time per second of sound,
// for 16 and 160 streamed engine voices at the game's output rate (22050 Hz,
// fragments of 1/64 s) and its recording rate (88320 Hz, 690 frames a read).
// Every voice is a looping 32768-byte sound whose rate, volume and pan move
// every block, as engine sounds do.

#include "platform/mixer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double mix_cost(int voices, int rate, int frames, double seconds_of_sound) {
    std::vector<uint8_t> buffer(size_t(frames) * 2);
    std::vector<int32_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    MixOutput out = {buffer.data(), left.data(), right.data(), 16, 1, rate, frames};
    std::vector<uint8_t> wave(32768);
    for (int i = 0; i < 32768; i++) wave[size_t(i)] = uint8_t(128 + 100 * std::sin(i * 0.05) * std::sin(i * 0.0031));
    std::vector<MixVoice*> vs;
    for (int v = 0; v < voices; v++) {
        MixVoice* voice = velk_mixer_create(&out, 32768, wave.data(), 0);
        velk_mixer_set_loop(voice, 1);
        velk_mixer_play(voice);
        vs.push_back(voice);
    }
    int blocks = int(seconds_of_sound * rate / frames);
    unsigned checksum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; b++) {
        for (int v = 0; v < voices; v++) {
            double phase = b * 0.01 + v * 0.7;
            velk_mixer_set_rate(vs[size_t(v)], int(rate * (1.0 + 0.8 * std::sin(phase))));
            velk_mixer_set_volume(vs[size_t(v)], int(16000 + 16000 * std::sin(phase * 1.3)));
            velk_mixer_set_pan(vs[size_t(v)], int(30000 * std::sin(phase * 0.7)));
        }
        velk_mix_fragment(&out);
        checksum += buffer[size_t(b % frames)];
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (MixVoice* v : vs) velk_mixer_free(v);
    if (checksum == 1) printf("#\n");  // keeps the mixing from being optimised away
    return elapsed / (double(blocks) * frames / rate);
}

}  // namespace

int main() {
    struct Config { int rate, frames; } configs[] = {{22050, 22050 / 64}, {88320, 690}};
    for (const Config& c : configs)
        for (int voices : {16, 160})
            printf("mixer_%d_voices_%dhz: %.5f of real time\n", voices, c.rate, mix_cost(voices, c.rate, c.frames, 20.0));
    return 0;
}
