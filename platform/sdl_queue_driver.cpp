// The waveOut driver: the software mixer's output played through a queued
// audio output.  A mixing thread keeps a fixed number of fragments of
// 1/64 s queued at the device: it mixes the next fragment, hands it over
// and waits until the oldest queued one has been played.  One mixer mutex
// serialises every sound operation with the mixing of a fragment.
//
// The output device is a small layer of our own over an SDL audio device in
// queue mode: a header is handed over by queueing its bytes, and counts as
// played once the device has taken them from the queue.  The device starts
// playing only once the mix-ahead is queued (at open and after a reset), so
// a mixing thread that is slow to get going never splits its first
// fragments with silence; and a device that is slow but still taking bytes
// is waited for, never reset: only one that takes nothing for a whole
// budget is.

#include "platform/sdl_queue_driver.h"

#include "platform/log_options.h"
#include "platform/mixer.h"
#include "platform/sound_driver.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

void (*velk_waveout_fragment_hook)(int fragment) = nullptr;

int velk_waveout_fragment_frames(int rate) { return rate / 64; }

int velk_waveout_fragments_ahead(int mixahead_ms) {
    int64_t n = int64_t(mixahead_ms) * 64 / 1000;
    return n < 1 ? 1 : n > 32 ? 32 : int(n);
}

namespace {

const int FRAGMENTS = 64;
const int HEADER_BYTES = 2048;  // 64 headers of at most 32 bytes
const int WAIT_STEP_MS = 15;
const int WAIT_BUDGET_MS = 1000;

// --- The wave output device -------------------------------------------

enum { HEADER_PREPARED = 1, HEADER_QUEUED = 2, HEADER_DONE = 4 };

struct WaveHeader {
    uint8_t* data;
    uint32_t length;
    uint32_t flags;
    uint64_t end;  // the device's byte count once this header is played
};
static_assert(sizeof(WaveHeader) * FRAGMENTS <= HEADER_BYTES, "headers fit their area");

struct WaveOutput {
    SDL_AudioDeviceID device;
    uint64_t queued;  // bytes handed over since open
    bool playing;     // false: opened or reset, waiting for the queue to fill
};

bool wave_out_caps(char* name, size_t name_size, int* channels) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec audio_format;
    char* default_name = nullptr;
    *channels = 2;
    // A device that does not tell its channels (0) is taken as stereo.
    SDL_zero(audio_format);
    if (SDL_GetDefaultAudioInfo(&default_name, &audio_format, 0) == 0 && audio_format.channels > 0) {
        *channels = audio_format.channels;
    } else if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceSpec(0, 0, &audio_format) == 0 && audio_format.channels > 0) {
        *channels = audio_format.channels;
    }
    const char* shown = default_name ? default_name : SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    if (!shown) shown = SDL_GetCurrentAudioDriver();
    snprintf(name, name_size, "%s", shown ? shown : "audio output");
    SDL_free(default_name);
    return true;
}

bool wave_out_open(WaveOutput* out, int rate, int channels, int frames) {
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = uint8_t(channels);
    int samples = 1;
    while (samples * 2 <= frames && samples < 4096) samples *= 2;
    want.samples = uint16_t(samples);
    want.callback = nullptr;  // queue mode
    out->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    out->queued = 0;
    out->playing = false;
    return out->device != 0;
}

// Starts a device that was opened or reset once enough is queued.
void wave_out_start(WaveOutput* out) {
    if (out->playing) return;
    SDL_PauseAudioDevice(out->device, 0);
    out->playing = true;
}

// Bytes the device has taken from its queue since open.
uint64_t wave_out_played(WaveOutput* out) { return out->queued - SDL_GetQueuedAudioSize(out->device); }

bool wave_out_write(WaveOutput* out, WaveHeader* header) {
    if (SDL_QueueAudio(out->device, header->data, header->length) != 0) return false;
    out->queued += header->length;
    header->end = out->queued;
    header->flags = (header->flags & ~uint32_t(HEADER_DONE)) | HEADER_QUEUED;
    return true;
}

bool wave_out_done(WaveOutput* out, WaveHeader* header) {
    if (!(header->flags & HEADER_DONE) && (header->flags & HEADER_QUEUED)) {
        if (wave_out_played(out) >= header->end) header->flags = (header->flags & ~uint32_t(HEADER_QUEUED)) | HEADER_DONE;
    }
    return header->flags & HEADER_DONE;
}

// Drops everything queued: every header counts as played.  The device waits
// for a full queue again before it plays on.
void wave_out_reset(WaveOutput* out) {
    SDL_PauseAudioDevice(out->device, 1);
    out->playing = false;
    SDL_ClearQueuedAudio(out->device);
}

void wave_out_close(WaveOutput* out) {
    SDL_CloseAudioDevice(out->device);
    out->device = 0;
}

// --- The driver --------------------------------------------------------

enum { FLAG_ERROR = 1, FLAG_STOP = 2 };

struct WaveOutState {
    bool open;
    WaveOutput output;
    int32_t fragments_written;
    int32_t fragments_ahead;
    int32_t fragments_queued;  // since the device was opened or reset
    std::atomic<int> flags;
    uint8_t* memory;  // the headers, then the fragment buffers
    WaveHeader* headers;
    int fragment_bytes;
    bool thread_started;
    std::thread thread;
    std::mutex* mixer_mutex;
    MixOutput mix;
};

WaveOutState state;

uint8_t* fragment_buffer(int i) { return state.memory + HEADER_BYTES + size_t(i) * size_t(state.fragment_bytes); }

void mixing_thread() {
    velk_log("Audio thread begin\n");
    for (int i = 0; i < FRAGMENTS; i++) {
        WaveHeader* h = &state.headers[i];
        h->data = fragment_buffer(i);
        h->length = uint32_t(state.fragment_bytes);
        h->flags = HEADER_PREPARED;
    }
    int b = 0;
    while (!(state.flags & FLAG_STOP)) {
        if (velk_waveout_fragment_hook) velk_waveout_fragment_hook(state.fragments_written);
        state.fragments_written++;
        state.mix.buffer = fragment_buffer(b);
        {
            std::lock_guard<std::mutex> lock(*state.mixer_mutex);
            velk_mix_fragment(&state.mix);
        }
        if (!wave_out_write(&state.output, &state.headers[b])) {
            velk_log("Audio thread: Write error\n");
            state.flags |= FLAG_ERROR;
        }
        b = (b + 1) % FRAGMENTS;
        if (++state.fragments_queued >= state.fragments_ahead) wave_out_start(&state.output);
        if (state.fragments_written >= state.fragments_ahead) {
            WaveHeader* oldest = &state.headers[(b - state.fragments_ahead + FRAGMENTS) % FRAGMENTS];
            int budget = WAIT_BUDGET_MS;
            uint64_t played = wave_out_played(&state.output);
            while (!wave_out_done(&state.output, oldest) && !(state.flags & FLAG_STOP)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
                budget -= WAIT_STEP_MS;
                // A device that took something since the last look is slow,
                // not stalled: resetting it would throw away sound.
                uint64_t now_played = wave_out_played(&state.output);
                if (now_played != played) {
                    played = now_played;
                    budget = WAIT_BUDGET_MS;
                }
                if (budget <= 0) {
                    wave_out_reset(&state.output);
                    state.fragments_queued = 0;
                    velk_log("Audio thread: Timeout on fragment %d\n", state.fragments_written);
                    budget = WAIT_BUDGET_MS;
                }
            }
        }
    }
    for (int i = 0; i < FRAGMENTS; i++) state.headers[i].flags &= ~uint32_t(HEADER_PREPARED);
    velk_log("Audio thread end\n");
    state.flags &= ~FLAG_STOP;
}

void waveout_close(VelkSoundDevice*);

VelkSoundDevice* waveout_open(VelkWindow*) {
    velk_log("Opening waveOut audio...\n");
    if (state.open) {
        velk_log("Audio already open\n");
        return nullptr;
    }
    state.fragments_written = 0;
    state.fragments_queued = 0;
    state.flags = 0;
    state.memory = nullptr;
    state.headers = nullptr;
    state.thread_started = false;
    state.mixer_mutex = nullptr;
    state.mix = MixOutput{};

    char name[256];
    int channels = 0;
    if (!wave_out_caps(name, sizeof name, &channels)) {
        velk_log("No audio device\n");
        return nullptr;
    }
    velk_log("Found a %s\n", name);

    int audible = velk_option_int("sound-channels", 16);
    int rate = velk_option_int("sound-rate", 22050);
    int mixahead = velk_option_int("sound-mixahead", 125);
    int frames = velk_waveout_fragment_frames(rate);
    if (frames <= 0) {
        velk_log("Bad sound rate %d\n", rate);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    state.fragments_ahead = velk_waveout_fragments_ahead(mixahead);
    // A surround device takes stereo; only a one-channel device gets mono.
    bool stereo = channels >= 2;
    state.mix.stereo = stereo ? 1 : 0;
    state.mix.rate = rate;
    state.mix.frames = frames;
    state.mix.audible_nodes = audible;
    state.fragment_bytes = frames * (stereo ? 2 : 1);

    velk_log("Waveout rate: %d\n", rate);
    velk_log("Waveout channels: %d\n", audible);
    velk_log("Waveout mixahead: %d\n", state.fragments_ahead * 1000 / 64);

    if (!wave_out_open(&state.output, rate, stereo ? 2 : 1, frames)) {
        velk_log("Can't open waveOut\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    state.open = true;

    state.memory = static_cast<uint8_t*>(malloc(size_t(FRAGMENTS) * size_t(state.fragment_bytes) + HEADER_BYTES));
    if (!state.memory) {
        velk_log("GlobalAlloc() failed\n");
        waveout_close(nullptr);
        return nullptr;
    }
    state.headers = reinterpret_cast<WaveHeader*>(state.memory);
    memset(state.headers, 0, HEADER_BYTES);
    state.mix.left = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(frames) * (stereo ? 2 : 1)));
    if (!state.mix.left) {
        velk_log("malloc() failed\n");
        waveout_close(nullptr);
        return nullptr;
    }
    state.mix.right = stereo ? state.mix.left + frames : nullptr;
    state.mixer_mutex = new (std::nothrow) std::mutex;
    if (!state.mixer_mutex) {
        velk_log("Can't create mutex\n");
        waveout_close(nullptr);
        return nullptr;
    }
    try {
        state.thread = std::thread(mixing_thread);
        state.thread_started = true;
    } catch (const std::system_error&) {
        velk_log("Can't create thread\n");
        waveout_close(nullptr);
        return nullptr;
    }
    velk_log("Audio opened!\n");
    return reinterpret_cast<VelkSoundDevice*>(&state);
}

void waveout_close(VelkSoundDevice*) {
    if (!state.open) {
        velk_log("Can't close audio, not open\n");
        return;
    }
    velk_log("Closing audio\n");
    if (state.thread_started) {
        state.flags |= FLAG_STOP;
        while (state.flags & FLAG_STOP) std::this_thread::yield();
        state.thread.join();
        state.thread_started = false;
    }
    delete state.mixer_mutex;
    state.mixer_mutex = nullptr;
    wave_out_reset(&state.output);
    free(state.memory);
    state.memory = nullptr;
    state.headers = nullptr;
    wave_out_close(&state.output);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    free(state.mix.left);
    state.mix.left = state.mix.right = nullptr;
    state.open = false;
}

int waveout_update(VelkSoundDevice*) { return 1; }
const uint8_t* waveout_read(VelkSoundDevice*) { return nullptr; }
VelkSoundDevice* waveout_open_readback(VelkWindow*, int, int) { return nullptr; }

// Every mixer operation runs under the mixer mutex, when there is one.
struct MixerLock {
    std::mutex* mutex;
    MixerLock() : mutex(state.mixer_mutex) {
        if (mutex) mutex->lock();
    }
    ~MixerLock() {
        if (mutex) mutex->unlock();
    }
};

MixVoice* voice_of(VelkSound* sound) { return reinterpret_cast<MixVoice*>(sound); }
VelkSound* sound_of(MixVoice* voice) { return reinterpret_cast<VelkSound*>(voice); }

VelkSound* waveout_create(VelkSoundDevice*, int length, const uint8_t* samples, int rate) {
    MixerLock lock;
    return sound_of(velk_mixer_create(&state.mix, length, samples, rate));
}
VelkSound* waveout_clone(VelkSound* sound) {
    MixerLock lock;
    return sound_of(velk_mixer_clone(voice_of(sound)));
}
void waveout_free(VelkSound* sound) {
    MixerLock lock;
    velk_mixer_free(voice_of(sound));
}
int waveout_play(VelkSound* sound) {
    MixerLock lock;
    return velk_mixer_play(voice_of(sound));
}
int waveout_stop(VelkSound* sound) {
    MixerLock lock;
    return velk_mixer_stop(voice_of(sound));
}
int waveout_set_rate(VelkSound* sound, int rate) {
    MixerLock lock;
    return velk_mixer_set_rate(voice_of(sound), rate);
}
int waveout_set_volume(VelkSound* sound, int volume) {
    MixerLock lock;
    return velk_mixer_set_volume(voice_of(sound), volume);
}
int waveout_set_pan(VelkSound* sound, int pan) {
    MixerLock lock;
    return velk_mixer_set_pan(voice_of(sound), pan);
}
int waveout_set_loop(VelkSound* sound, int flag) {
    MixerLock lock;
    return velk_mixer_set_loop(voice_of(sound), flag);
}
int waveout_get_position(VelkSound* sound) {
    MixerLock lock;
    return velk_mixer_get_position(voice_of(sound));
}
int waveout_write(VelkSound* sound, int length, const uint8_t* bytes, int position) {
    MixerLock lock;
    return velk_mixer_write(voice_of(sound), length, bytes, position);
}

}  // namespace

const SoundDriver velk_waveout_driver = {
    waveout_open,   waveout_open_readback, waveout_close,      waveout_update,    waveout_read,
    waveout_create, waveout_clone,         waveout_free,       waveout_play,      waveout_stop,
    waveout_set_rate, waveout_set_volume,  waveout_set_pan,    waveout_set_loop,  waveout_get_position,
    waveout_write,
};
