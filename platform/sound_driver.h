// The sound drivers: every sound of the game goes through one table of
// sixteen operations of the current driver.
//
// Three drivers, in this order in `velk_sound_drivers`: waveOut (the
// software mixer feeding a queued audio output from a mixing thread),
// DirectSound (one buffer per sound, mixed by the audio service) and
// readback (the software mixer with no device: the caller pulls mixed
// blocks, to record the sound of a race).  At most one driver is current.
//
// Sounds are 8-bit unsigned mono samples (128 is silence) with a rate in Hz
// (0 = the output rate), a volume 0..32767, a pan -32768 (left) .. 32767
// (right) and a loop flag.  Operations on sounds return 1 on success and 0
// on failure; the game ignores those results.
#pragma once
#include <cstdint>

struct VelkWindow;
// A device and a sound of some driver; only that driver looks inside.
struct VelkSoundDevice;
struct VelkSound;

struct SoundDriver {
    VelkSoundDevice* (*open)(VelkWindow* window);
    VelkSoundDevice* (*open_readback)(VelkWindow* window, int rate, int frames);
    void (*close)(VelkSoundDevice* device);
    int (*update)(VelkSoundDevice* device);
    const uint8_t* (*read)(VelkSoundDevice* device);
    VelkSound* (*create)(VelkSoundDevice* device, int length, const uint8_t* samples, int rate);
    VelkSound* (*clone)(VelkSound* sound);
    void (*free)(VelkSound* sound);
    int (*play)(VelkSound* sound);
    int (*stop)(VelkSound* sound);
    int (*set_rate)(VelkSound* sound, int rate);
    int (*set_volume)(VelkSound* sound, int volume);
    int (*set_pan)(VelkSound* sound, int pan);
    int (*set_loop)(VelkSound* sound, int flag);
    int (*get_position)(VelkSound* sound);
    int (*write)(VelkSound* sound, int length, const uint8_t* bytes, int position);
};

extern const SoundDriver velk_waveout_driver;
extern const SoundDriver velk_dsound_driver;
extern const SoundDriver velk_readback_driver;
extern const SoundDriver* const velk_sound_drivers[3];

// The current driver, or NULL.
extern const SoundDriver* velk_current_sound_driver;

// Opens DirectSound when the option dsnd is on (default), else or when it
// fails waveOut when the option waveout is on (default); NULL when neither
// opens or a driver is current already.
VelkSoundDevice* velk_sound_open(VelkWindow* window);
// Opens the readback driver at the rate with the frames per read; NULL when
// it cannot open or another driver is current.
VelkSoundDevice* velk_sound_open_readback(VelkWindow* window, int rate, int frames);
// Closes the device and leaves no driver current.
void velk_sound_close(VelkSoundDevice* device);

// The operations of the current driver.  Without a current driver they do
// nothing and give 0 or NULL.
int velk_sound_update(VelkSoundDevice* device);
// The next block of mixed output (readback only; NULL for the others).
const uint8_t* velk_sound_read(VelkSoundDevice* device);
VelkSound* velk_sound_create(VelkSoundDevice* device, int length, const uint8_t* samples, int rate);
VelkSound* velk_sound_clone(VelkSound* sound);
void velk_sound_free(VelkSound* sound);
int velk_sound_play(VelkSound* sound);
int velk_sound_stop(VelkSound* sound);
int velk_sound_set_rate(VelkSound* sound, int rate);
int velk_sound_set_volume(VelkSound* sound, int volume);
int velk_sound_set_pan(VelkSound* sound, int pan);
int velk_sound_set_loop(VelkSound* sound, int flag);
int velk_sound_get_position(VelkSound* sound);
int velk_sound_write(VelkSound* sound, int length, const uint8_t* bytes, int position);
