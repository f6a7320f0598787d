/*
 * Plays 8-bit sounds by mixing them into the stereo stream that SDL's audio callback asks for. The
 * service holds the device and a linked list of buffers; a buffer has its own cursor and settings
 * and points to sample memory that duplicates share through a reference count. Calls that touch
 * what the mixer reads take the SDL device lock, which keeps the callback out meanwhile. Sample
 * bytes are written between sound_buffer_lock and sound_buffer_unlock, and mixing waits for as
 * long as that pair is open.
 */
#include "platform/sound_buffers.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Header and samples come from one malloc, so a single free gives back both. The lost flag sits
// here rather than in the buffer, so buffers that share the memory lose and regain it together.
struct SoundMemory {
    int references;
    int length;
    bool lost;
    uint8_t* bytes;  // in the same allocation
};

struct SoundBuffer {
    SoundBufferService* service;
    SoundBuffer* next;
    SoundMemory* memory;
    int capabilities;
    int frequency;
    int volume;
    int pan;
    bool playing;
    bool looping;
    bool locked;
    // The high half is the sample index and the low half the fraction. The mixer indexes the
    // samples with it unchecked, so it must stay below length << 32.
    uint64_t cursor;  // 32.32 fixed point, in samples
};

struct SoundBufferService {
    SDL_AudioDeviceID device;
    int rate;
    int cooperative_level;
    SoundBuffer* buffers;
};

namespace {

void audio_callback(void* user, Uint8* stream, int bytes) {
    SoundBufferService* service = static_cast<SoundBufferService*>(user);
    // A frame is two 16-bit channels, 4 bytes, so 4096 bytes make 1024 frames.
    sound_service_mix(service, reinterpret_cast<int16_t*>(stream), bytes / 4);
}

// Sound services serve one thread of calls at a time, as the mixing runs
// on the device's own.
struct ServiceLock {
    SDL_AudioDeviceID device;
    // The device id is copied so that the destructor unlocks what was locked here. Id 0 means no
    // lock, which sound_service_release relies on. SDL lets one thread nest this lock, so it may
    // be taken inside the callback or between a buffer's lock and unlock.
    explicit ServiceLock(SoundBufferService* service) : device(service ? service->device : 0) {
        if (device) SDL_LockAudioDevice(device);
    }
    ~ServiceLock() {
        if (device) SDL_UnlockAudioDevice(device);
    }
};

// Amplitude falls tenfold per 2000: -2000 gives 10^-1 = 0.1 and 0 gives 1. At -10000 the formula
// would still leave 0.00001, so that end is made exact silence.
float gain_of(int hundredths_db) { return hundredths_db <= -10000 ? 0.0f : std::pow(10.0f, float(hundredths_db) / 2000.0f); }

// Call it with the service lock held, because the mixer may be reading these bytes.
void drop_memory(SoundMemory* memory) {
    if (--memory->references <= 0) free(memory);
}

}  // namespace

SoundBufferService* sound_service_create() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SoundBufferService* service = static_cast<SoundBufferService*>(calloc(1, sizeof(SoundBufferService)));
    if (!service) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = audio_callback;
    want.userdata = service;
    // SDL may change only the frequency, so the callback can count on 16-bit stereo. The device
    // starts paused, which leaves time to store the real rate before the first mix divides by it.
    service->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (service->device == 0) {
        free(service);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    service->rate = have.freq;
    SDL_PauseAudioDevice(service->device, 0);
    return service;
}

void sound_service_release(SoundBufferService* service) {
    if (!service) return;
    // Closing ends the callback, so the buffers can then be freed without a lock. The zeroed id
    // makes ServiceLock skip the closed device.
    SDL_CloseAudioDevice(service->device);
    service->device = 0;
    while (service->buffers) sound_buffer_release(service->buffers);
    free(service);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int sound_service_set_cooperative_level(SoundBufferService* service, VelkWindow*, int level) {
    if (!service || level != SOUND_COOPERATIVE_NORMAL) return SOUND_ERROR;
    service->cooperative_level = level;
    return SOUND_OK;
}

int sound_service_output_rate(SoundBufferService* service) { return service->rate; }

SoundBuffer* sound_buffer_create(SoundBufferService* service, int capabilities, int length, int rate) {
    if (!service || length <= 0 || rate < 100 || rate > 200000) return nullptr;
    SoundMemory* memory = static_cast<SoundMemory*>(malloc(sizeof(SoundMemory) + size_t(length)));
    SoundBuffer* buffer = static_cast<SoundBuffer*>(calloc(1, sizeof(SoundBuffer)));
    if (!memory || !buffer) {
        free(memory);
        free(buffer);
        return nullptr;
    }
    memory->references = 1;
    memory->length = length;
    memory->lost = false;
    memory->bytes = reinterpret_cast<uint8_t*>(memory + 1);
    // Unsigned 8-bit silence is 128; zero bytes would play as the lowest level.
    memset(memory->bytes, 128, size_t(length));
    buffer->service = service;
    buffer->memory = memory;
    buffer->capabilities = capabilities;
    buffer->frequency = rate;
    // The buffer is complete before it is linked, so the mixer cannot meet a half-filled one.
    ServiceLock lock(service);
    buffer->next = service->buffers;
    service->buffers = buffer;
    return buffer;
}

SoundBuffer* sound_buffer_duplicate(SoundBufferService* service, SoundBuffer* source) {
    if (!service || !source) return nullptr;
    SoundBuffer* buffer = static_cast<SoundBuffer*>(calloc(1, sizeof(SoundBuffer)));
    if (!buffer) return nullptr;
    // The lock covers the copy as well as the linking, since the mixer moves the source's cursor
    // and the reference count is shared. The copied list link is replaced below.
    ServiceLock lock(service);
    *buffer = *source;
    buffer->playing = false;
    buffer->locked = false;
    buffer->cursor = 0;
    buffer->memory->references++;
    buffer->next = service->buffers;
    service->buffers = buffer;
    return buffer;
}

void sound_buffer_release(SoundBuffer* buffer) {
    if (!buffer) return;
    SoundBufferService* service = buffer->service;
    {
        ServiceLock lock(service);
        // Walking the links rather than the buffers lets the first entry be removed like the
        // others.
        for (SoundBuffer** at = &service->buffers; *at; at = &(*at)->next)
            if (*at == buffer) {
                *at = buffer->next;
                break;
            }
        drop_memory(buffer->memory);
    }
    // A buffer released between its lock and unlock still holds one device lock. It is given back
    // here, or the callback would stay blocked.
    if (buffer->locked) SDL_UnlockAudioDevice(service->device);
    free(buffer);
}

SoundBufferService* sound_buffer_owner(SoundBuffer* buffer) { return buffer->service; }

int sound_buffer_lock(SoundBuffer* buffer, int offset, int bytes, uint8_t** part1, int* size1, uint8_t** part2,
                      int* size2) {
    SoundMemory* memory = buffer->memory;
    // With bytes no larger than the memory, the region wraps at most once and two parts are
    // enough.
    if (buffer->locked || offset < 0 || offset >= memory->length || bytes <= 0 || bytes > memory->length)
        return SOUND_ERROR;
    // On success this lock stays held until sound_buffer_unlock, so the caller should fill the
    // parts quickly. The lost case gives it back at once.
    SDL_LockAudioDevice(buffer->service->device);
    if (memory->lost) {
        SDL_UnlockAudioDevice(buffer->service->device);
        return SOUND_BUFFER_LOST;
    }
    buffer->locked = true;
    // With length 1000, offset 900 and 300 bytes, the first part is 100 bytes at 900 and the
    // second 200 bytes from the start.
    int first = memory->length - offset < bytes ? memory->length - offset : bytes;
    *part1 = memory->bytes + offset;
    *size1 = first;
    *part2 = first < bytes ? memory->bytes : nullptr;
    *size2 = bytes - first;
    return SOUND_OK;
}

int sound_buffer_unlock(SoundBuffer* buffer) {
    // An unlock without a lock is refused, as it would upset the count of device locks.
    if (!buffer->locked) return SOUND_ERROR;
    buffer->locked = false;
    SDL_UnlockAudioDevice(buffer->service->device);
    return SOUND_OK;
}

int sound_buffer_restore(SoundBuffer* buffer) {
    ServiceLock lock(buffer->service);
    buffer->memory->lost = false;
    return SOUND_OK;
}

// The cursor is left alone, so a stopped buffer goes on from where it was. On a playing buffer
// this changes only the looping.
int sound_buffer_play(SoundBuffer* buffer, int flags) {
    ServiceLock lock(buffer->service);
    if (buffer->memory->lost) return SOUND_BUFFER_LOST;
    buffer->looping = flags & SOUND_PLAY_LOOPING;
    buffer->playing = true;
    return SOUND_OK;
}

int sound_buffer_stop(SoundBuffer* buffer) {
    ServiceLock lock(buffer->service);
    buffer->playing = false;
    return SOUND_OK;
}

int sound_buffer_set_current_position(SoundBuffer* buffer, int position) {
    // Refusing position == length keeps the mixer's first read inside the memory.
    if (position < 0 || position >= buffer->memory->length) return SOUND_ERROR;
    ServiceLock lock(buffer->service);
    buffer->cursor = uint64_t(position) << 32;
    return SOUND_OK;
}

int sound_buffer_get_current_position(SoundBuffer* buffer, int* play_cursor) {
    ServiceLock lock(buffer->service);
    *play_cursor = int(buffer->cursor >> 32);
    return SOUND_OK;
}

int sound_buffer_set_frequency(SoundBuffer* buffer, int rate) {
    if (!(buffer->capabilities & SOUND_BUFFER_CTRL_FREQUENCY) || rate < 100 || rate > 200000) return SOUND_ERROR;
    ServiceLock lock(buffer->service);
    buffer->frequency = rate;
    return SOUND_OK;
}

int sound_buffer_set_volume(SoundBuffer* buffer, int hundredths_db) {
    if (!(buffer->capabilities & SOUND_BUFFER_CTRL_VOLUME) || hundredths_db < -10000 || hundredths_db > 0)
        return SOUND_ERROR;
    ServiceLock lock(buffer->service);
    buffer->volume = hundredths_db;
    return SOUND_OK;
}

int sound_buffer_set_pan(SoundBuffer* buffer, int hundredths_db) {
    if (!(buffer->capabilities & SOUND_BUFFER_CTRL_PAN) || hundredths_db < -10000 || hundredths_db > 10000)
        return SOUND_ERROR;
    ServiceLock lock(buffer->service);
    buffer->pan = hundredths_db;
    return SOUND_OK;
}

int sound_buffer_get_frequency(SoundBuffer* buffer, int* rate) {
    *rate = buffer->frequency;
    return SOUND_OK;
}

int sound_buffer_get_volume(SoundBuffer* buffer, int* hundredths_db) {
    *hundredths_db = buffer->volume;
    return SOUND_OK;
}

int sound_buffer_get_pan(SoundBuffer* buffer, int* hundredths_db) {
    *hundredths_db = buffer->pan;
    return SOUND_OK;
}

int sound_buffer_is_playing(SoundBuffer* buffer) {
    ServiceLock lock(buffer->service);
    return buffer->playing ? 1 : 0;
}

void sound_service_lose_buffers(SoundBufferService* service) {
    ServiceLock lock(service);
    // Duplicates reach the same memory more than once in this walk; the lost flag keeps it from
    // being silenced again.
    for (SoundBuffer* b = service->buffers; b; b = b->next) {
        // What was in lost memory is gone.
        if (!b->memory->lost) memset(b->memory->bytes, 128, size_t(b->memory->length));
        b->memory->lost = true;
        b->playing = false;
    }
}

void sound_service_mix(SoundBufferService* service, int16_t* out, int frames) {
    ServiceLock lock(service);
    memset(out, 0, sizeof(int16_t) * 2 * size_t(frames));
    for (SoundBuffer* b = service->buffers; b; b = b->next) {
        if (!b->playing || b->memory->lost) continue;
        float gain = gain_of(b->volume);
        // Pan weakens one side and leaves the other at full gain: pan 2000 gives left 0.1 and
        // right 1.
        float left = gain * (b->pan > 0 ? gain_of(-b->pan) : 1.0f);
        float right = gain * (b->pan < 0 ? gain_of(b->pan) : 1.0f);
        // Full gain is 256, which also widens 8 bits to 16: -128 * 256 = -32768 and 127 * 256 =
        // 32512.
        int32_t left_scale = int32_t(left * 256.0f), right_scale = int32_t(right * 256.0f);
        // The step is source samples per output frame: 22050 Hz at an output of 44100 gives 0.5,
        // so a sample lasts two frames.
        uint64_t step = (uint64_t(uint32_t(b->frequency)) << 32) / uint32_t(service->rate);
        uint64_t end = uint64_t(uint32_t(b->memory->length)) << 32;
        const uint8_t* bytes = b->memory->bytes;
        for (int i = 0; i < frames; i++) {
            int32_t s = int32_t(bytes[b->cursor >> 32]) - 128;
            // Sums are made in 32 bits and clamped after each buffer, so loud mixes flatten
            // instead of wrapping round.
            int32_t l = out[2 * i] + s * left_scale;
            int32_t r = out[2 * i + 1] + s * right_scale;
            out[2 * i] = int16_t(l < -32768 ? -32768 : l > 32767 ? 32767 : l);
            out[2 * i + 1] = int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
            b->cursor += step;
            if (b->cursor >= end) {
                if (!b->looping) {
                    b->playing = false;
                    // Rewinding here makes the next play start from the beginning.
                    b->cursor = 0;
                    break;
                }
                // The remainder keeps the fraction, so loops do not drift in pitch. It also copes
                // with a step longer than the sound: with 2 samples, 5.5 becomes 1.5.
                b->cursor %= end;
            }
        }
    }
}
