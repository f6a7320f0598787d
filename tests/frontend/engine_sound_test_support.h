// Shared by the engine sound tests: the world they ride in, messages posted
// since a mark, headless bikes of each engine class, and the firing
// frequency of a signal from its autocorrelation (through an FFT).
#pragma once
#include "engine/core_utils.h"
#include "frontend/engine_sound.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/ride_harness.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

// The game's data with a scratch user folder, and an open world on flat
// ground.
inline void open_engine_sound_world() {
    use_game_data(DV_TEST_DATA_DIR, std::string(DV_TEST_TMP_DIR) + "xdg");
    ride_open_world();
    ride_flat_ground();
}

// One bike of each engine class, none with a description of its own.
struct ClassBike {
    const char* engine_class;
    const char* bike;
};
inline const ClassBike CLASS_BIKES[] = {
    {"50", "rs50kx"}, {"125", "kx125"}, {"250", "yz250(2012)"}, {"250f", "kx250f(2016)"}, {"450f", "crf450(2016)"},
};

// Every message line posted after `mark` (a message_head taken before),
// each ended by one '\n'.
inline std::string messages_since(int mark) {
    std::string text;
    for (int i = mark; i != message_head; i = (i + 1) % MESSAGE_RING_LINES) {
        std::string line = message_ring[i];
        if (!line.empty() && line.back() == '\n') line.pop_back();
        text += line + "\n";
    }
    return text;
}

inline void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> step(cos(angle), sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; k++, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The autocorrelation of the signal (mean removed), normalised to 1 at lag 0,
// for lags 0 .. size - 1.
inline std::vector<double> autocorrelation(const std::vector<float>& signal) {
    size_t n = 1;
    while (n < 2 * signal.size()) n <<= 1;
    double mean = 0;
    for (float v : signal) mean += v;
    mean /= double(signal.size());
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < signal.size(); i++) a[i] = signal[i] - mean;
    fft(a, false);
    for (auto& v : a) v = std::norm(v);
    fft(a, true);
    std::vector<double> r(signal.size());
    for (size_t i = 0; i < r.size(); i++) r[i] = a[i].real() / (a[0].real() > 0 ? a[0].real() : 1);
    return r;
}

// The firing frequency (Hz) of a signal at `rate`: the shortest lag, between
// the shortest and longest period looked for, whose autocorrelation peak
// comes within 80% of the highest there.  The autocorrelation is that of
// the signal's loudness (rectified, smoothed below about 700 Hz), which
// rises once a firing whatever rings after it.  0 when the signal is silent.
inline double firing_frequency(const std::vector<float>& signal, double rate, double lowest_hz, double highest_hz) {
    std::vector<float> loudness(signal.size());
    const double a = 1 - exp(-2 * M_PI * 700 / rate);
    double y = 0;
    for (size_t i = 0; i < signal.size(); i++) loudness[i] = float(y += a * (fabs(signal[i]) - y));
    const std::vector<double> r = autocorrelation(loudness);
    const size_t first = size_t(rate / highest_hz), last = size_t(rate / lowest_hz);
    if (last + 1 >= r.size()) return 0;
    double best = 0;
    for (size_t i = first; i <= last; i++) best = std::max(best, r[i]);
    if (!(best > 0)) return 0;
    for (size_t i = first; i <= last; i++)
        if (r[i] >= 0.8 * best && r[i] >= r[i - 1] && r[i] >= r[i + 1]) {
            // The peak between samples.
            const double a = r[i - 1], b = r[i], c = r[i + 1], d = a - 2 * b + c;
            const double offset = d < 0 ? 0.5 * (a - c) / d : 0;
            return rate / (double(i) + offset);
        }
    return 0;
}

inline double rms_of(const std::vector<float>& signal) {
    double sum = 0;
    for (float v : signal) sum += double(v) * v;
    return signal.empty() ? 0 : sqrt(sum / double(signal.size()));
}
