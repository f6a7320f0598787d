// The readback driver: the software mixer with no output device.  The
// caller pulls each block of mixed stereo output (to record the sound of a
// race in step with the simulation); everything runs on the caller's
// thread, so the mixer needs no lock.

#include "platform/log_options.h"
#include "platform/mixer.h"
#include "platform/sound_driver.h"

#include <cstdlib>

namespace {

// The driver's device is its mix output.
MixOutput readback_output;
// Non-null marks the driver as open. One block holds both accumulators and the output, so
// readback_close has a single pointer to free.
void* readback_memory = nullptr;

// A device handle is the address of readback_output and a sound handle that of a MixVoice, so
// these casts only change the type.
MixOutput* output_of(VelkSoundDevice* device) { return reinterpret_cast<MixOutput*>(device); }
MixVoice* voice_of(VelkSound* sound) { return reinterpret_cast<MixVoice*>(sound); }
VelkSound* sound_of(MixVoice* voice) { return reinterpret_cast<VelkSound*>(voice); }

// Playing aloud is not offered; a device comes only from readback_open_readback.
VelkSoundDevice* readback_open(VelkWindow*) { return nullptr; }

VelkSoundDevice* readback_open_readback(VelkWindow*, int rate, int frames) {
    velk_log("Opening readback audio...\n");
    if (readback_memory) {
        velk_log("Audio already open\n");
        return nullptr;
    }
    // At the upper bound of 16,777,216 frames the block takes 167,772,160 bytes, so the size below
    // cannot overflow.
    if (rate <= 0 || frames <= 0 || frames > (1 << 24)) {
        velk_log("Bad readback rate %d or frames %d\n", rate, frames);
        return nullptr;
    }
    MixOutput& out = readback_output;
    out.stereo = 1;
    out.rate = rate;
    out.frames = frames;
    out.audible_nodes = velk_option_int("sound-channels", 16);
    // Left accumulators, right accumulators, then the interleaved output.
    readback_memory = malloc(size_t(frames) * 10);
    if (!readback_memory) {
        velk_log("Malloc failed\n");
        return nullptr;
    }
    // Each frame takes 4 + 4 + 2 bytes. With 100 frames, left starts at byte 0, right at 400 and
    // the 200 output bytes at 800.
    out.left = static_cast<int32_t*>(readback_memory);
    out.right = out.left + frames;
    out.buffer = reinterpret_cast<uint8_t*>(out.right + frames);
    velk_log("Audio opened!\n");
    return reinterpret_cast<VelkSoundDevice*>(&out);
}

// Frees the block that readback_read hands out, so the caller must be done with it. Clearing the
// pointer lets the driver be opened again, and a second close does no harm.
void readback_close(VelkSoundDevice*) {
    free(readback_memory);
    readback_memory = nullptr;
    readback_output = MixOutput{};
}

// Nothing runs between reads: mixing happens inside readback_read.
int readback_update(VelkSoundDevice*) { return 1; }

// Mixes one block and returns the driver's own buffer. The address is the same on every call, so
// the caller must use or copy a block before asking for the next.
const uint8_t* readback_read(VelkSoundDevice* device) {
    MixOutput* out = output_of(device);
    if (!out || !readback_memory) return nullptr;
    velk_mix_fragment(out);
    return out->buffer;
}

VelkSound* readback_create(VelkSoundDevice* device, int length, const uint8_t* samples, int rate) {
    return sound_of(velk_mixer_create(output_of(device), length, samples, rate));
}
VelkSound* readback_clone(VelkSound* sound) { return sound_of(velk_mixer_clone(voice_of(sound))); }
void readback_free(VelkSound* sound) { velk_mixer_free(voice_of(sound)); }
int readback_play(VelkSound* sound) { return velk_mixer_play(voice_of(sound)); }
int readback_stop(VelkSound* sound) { return velk_mixer_stop(voice_of(sound)); }
int readback_set_rate(VelkSound* sound, int rate) { return velk_mixer_set_rate(voice_of(sound), rate); }
int readback_set_volume(VelkSound* sound, int volume) { return velk_mixer_set_volume(voice_of(sound), volume); }
int readback_set_pan(VelkSound* sound, int pan) { return velk_mixer_set_pan(voice_of(sound), pan); }
int readback_set_loop(VelkSound* sound, int flag) { return velk_mixer_set_loop(voice_of(sound), flag); }
int readback_get_position(VelkSound* sound) { return velk_mixer_get_position(voice_of(sound)); }
int readback_write(VelkSound* sound, int length, const uint8_t* bytes, int position) {
    return velk_mixer_write(voice_of(sound), length, bytes, position);
}

}  // namespace

// Filled by position: the entries must keep the order of SoundDriver's fields.
const SoundDriver velk_readback_driver = {
    readback_open,   readback_open_readback, readback_close,      readback_update,     readback_read,
    readback_create, readback_clone,         readback_free,       readback_play,       readback_stop,
    readback_set_rate, readback_set_volume,  readback_set_pan,    readback_set_loop,   readback_get_position,
    readback_write,
};
