// The sound buffer service: a small audio service of our own with one
// buffer per sound, mixed by the service itself onto an SDL audio device,
// standing where the platform's DirectSound would be.  Buffers hold 8-bit
// unsigned mono samples at their own frequency; volume and pan are
// attenuations in hundredths of a decibel (volume -10000..0; pan -10000,
// the right side silenced, .. 10000, the left side silenced).  The service
// may take a buffer's memory away (a lost buffer) until it is restored.
#pragma once
#include <cstdint>

struct VelkWindow;
struct SoundBufferService;
struct SoundBuffer;

enum {
    SOUND_OK = 0,
    SOUND_ERROR = -1,
    SOUND_BUFFER_LOST = -2,
};

// Buffer capabilities.
enum {
    SOUND_BUFFER_STATIC = 1,
    SOUND_BUFFER_CTRL_VOLUME = 2,
    SOUND_BUFFER_CTRL_PAN = 4,
    SOUND_BUFFER_CTRL_FREQUENCY = 8,
};

enum { SOUND_COOPERATIVE_NORMAL = 1 };
enum { SOUND_PLAY_LOOPING = 1 };

// Opens the default audio output; NULL when there is none.
SoundBufferService* sound_service_create();
void sound_service_release(SoundBufferService* service);
// The window the service's sound belongs to; the service plays whichever
// window has the focus, so it only checks the level.
int sound_service_set_cooperative_level(SoundBufferService* service, VelkWindow* window, int level);

// A silent stopped buffer of `length` bytes at `rate` Hz; NULL on failure.
SoundBuffer* sound_buffer_create(SoundBufferService* service, int capabilities, int length, int rate);
// A new buffer sharing the memory of `source`, with its settings, stopped.
SoundBuffer* sound_buffer_duplicate(SoundBufferService* service, SoundBuffer* source);
void sound_buffer_release(SoundBuffer* buffer);
SoundBufferService* sound_buffer_owner(SoundBuffer* buffer);

// Gives the region of `bytes` bytes from `offset` as one or two parts (the
// second when it wraps); the parts stay writable until the unlock.
int sound_buffer_lock(SoundBuffer* buffer, int offset, int bytes, uint8_t** part1, int* size1, uint8_t** part2,
                      int* size2);
int sound_buffer_unlock(SoundBuffer* buffer);
// Gives lost memory back (its contents are undefined until refilled).
int sound_buffer_restore(SoundBuffer* buffer);

int sound_buffer_play(SoundBuffer* buffer, int flags);
int sound_buffer_stop(SoundBuffer* buffer);
int sound_buffer_set_current_position(SoundBuffer* buffer, int position);
int sound_buffer_get_current_position(SoundBuffer* buffer, int* play_cursor);
int sound_buffer_set_frequency(SoundBuffer* buffer, int rate);
int sound_buffer_set_volume(SoundBuffer* buffer, int hundredths_db);
int sound_buffer_set_pan(SoundBuffer* buffer, int hundredths_db);
int sound_buffer_get_frequency(SoundBuffer* buffer, int* rate);
int sound_buffer_get_volume(SoundBuffer* buffer, int* hundredths_db);
int sound_buffer_get_pan(SoundBuffer* buffer, int* hundredths_db);
int sound_buffer_is_playing(SoundBuffer* buffer);

// Mixes `frames` frames of every playing buffer into interleaved signed
// 16-bit stereo at the service's output rate; the device calls it.
void sound_service_mix(SoundBufferService* service, int16_t* out, int frames);
int sound_service_output_rate(SoundBufferService* service);
// Takes the memory of every buffer away, as the platform may at any time.
void sound_service_lose_buffers(SoundBufferService* service);
