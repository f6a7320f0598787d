// The engine sound's cost: synthesis for 40 and 160 riders as a fraction of
// real time (blocks of one frame at 32 frames a second, speeds and loads
// moving every frame), and one rider's set-up, first with nothing read yet
// and then from the cached tables.
#include "bench/bench_sample.h"
#include "frontend/engine_sound.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const char* const DESCRIPTIONS[] = {"@default50.braap", "@default125.braap", "@default250.braap",
                                    "@default250f.braap", "@default450f.braap"};

double synthesis_cost(int riders, double seconds_of_sound) {
    std::vector<EngineSound>& sounds = *new std::vector<EngineSound>(size_t(riders));
    for (int r = 0; r < riders; r++) setup_engine_sound(&sounds[size_t(r)], nullptr, DESCRIPTIONS[r % 5]);
    const int block = ENGINE_SOUND_RATE / 32;
    const int frames = int(seconds_of_sound * 32);
    float checksum = 0;
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < frames; f++)
        for (int r = 0; r < riders; r++) {
            EngineSound& s = sounds[size_t(r)];
            const float rpm = 7000 + 5000 * sinf(f * 0.02f + r), torque = 12 + 12 * sinf(f * 0.05f + r * 0.3f);
            synthesize_engine_block(&s, rpm, torque, block);
            checksum += s.ring[s.write_position ^ 1];
        }
    const double elapsed = seconds_since(start);
    if (checksum == 12345.0f) printf("#\n");   // keeps the work from being optimised away
    delete &sounds;
    return elapsed / seconds_of_sound;
}

}  // namespace

int main() {
    open_bench_sample("engine_sound");
    EngineSound* sound = new EngineSound();
    Clock::time_point start = Clock::now();
    setup_engine_sound(sound, nullptr, "@default450f.braap");
    const double first = seconds_since(start);
    start = Clock::now();
    const int cached_runs = 100;
    for (int i = 0; i < cached_runs; i++) setup_engine_sound(sound, nullptr, "@default450f.braap");
    const double cached = seconds_since(start) / cached_runs;
    delete sound;
    printf("engine_sound_40: %.4f fraction of real time\n", synthesis_cost(40, 20));
    printf("engine_sound_160: %.4f fraction of real time\n", synthesis_cost(160, 10));
    printf("engine_sound_setup_first: %.3f ms\n", first * 1e3);
    printf("engine_sound_setup_cached: %.1f us\n", cached * 1e6);
    free_engine_sound_tables();
    return 0;
}
