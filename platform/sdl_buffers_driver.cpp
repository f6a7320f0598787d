// The DirectSound driver: every sound gets its own buffer of the sound
// buffer service, which mixes them.  The driver keeps its own copy of each
// sound's samples so that writes and refills of lost buffers are served
// from it, and maps the linear volume and pan onto the service's
// attenuations in hundredths of a decibel.

#include "platform/sdl_buffers_driver.h"

#include "platform/mixer.h"
#include "platform/sound_buffers.h"
#include "platform/sound_driver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct DsoundDevice {
    SoundBufferService* service;
};

// Each sound owns its buffer but shares the sample copy with its clones. The device is only
// borrowed and must still be open when a sound is cloned.
struct DsoundSound {
    DsoundDevice* device;
    SoundBuffer* buffer;
    SampleData* samples;  // shared with clones
    int32_t volume;
    int32_t pan;
    uint32_t flags;  // MIX_LOOP
};

const int DEFAULT_RATE = 22050;

// The entry at 1024 is there for the interpolation, which reads one past the index and so reaches
// it from 1023.
int16_t db_table[1025];
bool db_table_ready = false;

void build_db_table() {
    db_table[0] = -10000;
    // Entry 512 is 2000 x log10(0.5) = -602.06, stored as -602; entry 1 is -6020.
    for (int i = 1; i < 1024; i++) db_table[i] = int16_t(std::trunc(2000.0 * std::log10(i / 1024.0)));
    db_table[1024] = 0;
    db_table_ready = true;
}

DsoundSound* sound_of(VelkSound* sound) { return reinterpret_cast<DsoundSound*>(sound); }

// Header and samples are one allocation, so a single free by the last holder releases both. The
// count is a plain integer without a lock.
void drop_samples(SampleData* samples) {
    if (--samples->references <= 0) free(samples);
}

// Copies the sample copy into the whole buffer.
bool fill_buffer(DsoundSound* s) {
    uint8_t *part1, *part2;
    int size1, size2;
    int result = sound_buffer_lock(s->buffer, 0, s->samples->length, &part1, &size1, &part2, &size2);
    bool filled = result == SOUND_OK;
    if (result == SOUND_BUFFER_LOST) {
        // Restored memory holds nothing of the sound: refill it from the
        // copy, though the call that met the loss still fails.
        sound_buffer_restore(s->buffer);
        result = sound_buffer_lock(s->buffer, 0, s->samples->length, &part1, &size1, &part2, &size2);
    }
    if (result != SOUND_OK) return false;
    memcpy(part1, s->samples->samples, size_t(size1));
    if (part2) memcpy(part2, s->samples->samples + size1, size_t(size2));
    sound_buffer_unlock(s->buffer);
    // False after a loss even when the refill worked, because filled records only the first lock.
    return filled;
}

// Pan lowers one side while the volume term rises by up to double towards either end, to make up
// for it. At full volume the centre gives 16383, or -603, and a hard pan gives 32766, or 0. A pan
// of 16384 passes +603 to the service and -16384 passes -603.
int apply_volume_and_pan(DsoundSound* s) {
    int p = s->pan;
    int pan_db = p >= 0 ? -velk_db(32767 - p) : velk_db(32767 + p);
    int magnitude = p < 0 ? -p : p;
    int volume_db = velk_db(int(int64_t(s->volume) * (16384 + magnitude / 2) / 32768));
    // If the volume is refused the pan is not tried, and the call reports failure.
    if (sound_buffer_set_volume(s->buffer, volume_db) != SOUND_OK) return 0;
    return sound_buffer_set_pan(s->buffer, pan_db) == SOUND_OK ? 1 : 0;
}

VelkSoundDevice* dsound_open(VelkWindow* window) {
    DsoundDevice* device = static_cast<DsoundDevice*>(calloc(1, sizeof(DsoundDevice)));
    if (!device) return nullptr;
    device->service = sound_service_create();
    if (!device->service ||
        sound_service_set_cooperative_level(device->service, window, SOUND_COOPERATIVE_NORMAL) != SOUND_OK) {
        sound_service_release(device->service);
        free(device);
        return nullptr;
    }
    return reinterpret_cast<VelkSoundDevice*>(device);
}

// This driver has no mix to hand back: the service does the mixing, so dsound_read returns null
// too.
VelkSoundDevice* dsound_open_readback(VelkWindow*, int, int) { return nullptr; }

void dsound_close(VelkSoundDevice* handle) {
    DsoundDevice* device = reinterpret_cast<DsoundDevice*>(handle);
    if (!device) return;
    sound_service_release(device->service);
    free(device);
}

int dsound_update(VelkSoundDevice*) { return 1; }
const uint8_t* dsound_read(VelkSoundDevice*) { return nullptr; }

// Needs a positive length. A rate of 0 asks for a sound whose rate can be changed later, starting
// at DEFAULT_RATE; a negative rate is refused.
VelkSound* dsound_create(VelkSoundDevice* handle, int length, const uint8_t* samples, int rate) {
    DsoundDevice* device = reinterpret_cast<DsoundDevice*>(handle);
    if (!device || length <= 0 || rate < 0) return nullptr;
    DsoundSound* s = static_cast<DsoundSound*>(calloc(1, sizeof(DsoundSound)));
    if (!s) return nullptr;
    // The samples follow the header in the same block, which is why drop_samples needs only one
    // free.
    s->samples = static_cast<SampleData*>(malloc(sizeof(SampleData) + size_t(length)));
    if (!s->samples) {
        free(s);
        return nullptr;
    }
    s->device = device;
    s->samples->references = 1;
    s->samples->length = length;
    s->samples->samples = reinterpret_cast<uint8_t*>(s->samples + 1);
    // Without samples the sound starts silent: 128 is the middle of the unsigned 8-bit range.
    if (samples) memcpy(s->samples->samples, samples, size_t(length));
    else memset(s->samples->samples, 128, size_t(length));
    s->volume = 32767;
    s->pan = 0;
    int capabilities = SOUND_BUFFER_STATIC | SOUND_BUFFER_CTRL_VOLUME | SOUND_BUFFER_CTRL_PAN;
    if (rate == 0) capabilities |= SOUND_BUFFER_CTRL_FREQUENCY;
    s->buffer = sound_buffer_create(device->service, capabilities, length, rate ? rate : DEFAULT_RATE);
    // The order matters: fill_buffer locks the buffer, so it must not run when none was created.
    if (!s->buffer || !fill_buffer(s)) {
        sound_buffer_release(s->buffer);
        drop_samples(s->samples);
        free(s);
        return nullptr;
    }
    return reinterpret_cast<VelkSound*>(s);
}

VelkSound* dsound_clone(VelkSound* sound) {
    DsoundSound* source = sound_of(sound);
    DsoundSound* s = static_cast<DsoundSound*>(calloc(1, sizeof(DsoundSound)));
    if (!s) return nullptr;
    // The clone gets a buffer of its own and can play independently of its source. The reference
    // is counted only after this succeeds, so the failure path has no count to take back.
    s->buffer = sound_buffer_duplicate(source->device->service, source->buffer);
    if (!s->buffer) {
        free(s);
        return nullptr;
    }
    s->device = source->device;
    s->samples = source->samples;
    s->samples->references++;
    s->flags = source->flags & MIX_LOOP;
    return reinterpret_cast<VelkSound*>(s);
}

void dsound_free(VelkSound* sound) {
    DsoundSound* s = sound_of(sound);
    // The buffer belongs to this sound alone, while the samples stay as long as a clone still uses
    // them.
    sound_buffer_release(s->buffer);
    drop_samples(s->samples);
    free(s);
}

int dsound_play(VelkSound* sound) {
    DsoundSound* s = sound_of(sound);
    // Playing always starts from the beginning, also for a sound that was stopped halfway.
    sound_buffer_set_current_position(s->buffer, 0);
    int result = sound_buffer_play(s->buffer, (s->flags & MIX_LOOP) ? SOUND_PLAY_LOOPING : 0);
    if (result == SOUND_BUFFER_LOST) {
        // The buffer is refilled but not started, so the caller sees 0 and can play again.
        fill_buffer(s);
        return 0;
    }
    return result == SOUND_OK ? 1 : 0;
}

int dsound_stop(VelkSound* sound) { return sound_buffer_stop(sound_of(sound)->buffer) == SOUND_OK ? 1 : 0; }

int dsound_set_rate(VelkSound* sound, int rate) {
    return sound_buffer_set_frequency(sound_of(sound)->buffer, rate) == SOUND_OK ? 1 : 0;
}

int dsound_set_volume(VelkSound* sound, int volume) {
    DsoundSound* s = sound_of(sound);
    // Clamped, so that the product with the pan term stays in range.
    s->volume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    return apply_volume_and_pan(s);
}

int dsound_set_pan(VelkSound* sound, int pan) {
    DsoundSound* s = sound_of(sound);
    // The symmetric limits keep both 32767 - p and 32767 + p from going negative where
    // apply_volume_and_pan uses them.
    s->pan = pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan;
    return apply_volume_and_pan(s);
}

// Only the flag changes; dsound_play reads it, so a sound already playing keeps its mode until it
// is played again.
int dsound_set_loop(VelkSound* sound, int flag) {
    DsoundSound* s = sound_of(sound);
    if (flag) s->flags |= MIX_LOOP;
    else s->flags &= ~uint32_t(MIX_LOOP);
    return 1;
}

int dsound_get_position(VelkSound* sound) {
    int cursor = 0;
    // A failure also reads as position 0, the same as the start of the sound.
    if (sound_buffer_get_current_position(sound_of(sound)->buffer, &cursor) != SOUND_OK) return 0;
    return cursor;
}

// Writes into the sample copy first and then into the buffer, so a refill after a loss already
// holds the new bytes. An empty write counts as success.
int dsound_write(VelkSound* sound, int length, const uint8_t* bytes, int position) {
    DsoundSound* s = sound_of(sound);
    int c = s->samples->length;
    if (length <= 0 || !bytes) return 1;
    // Only the last c bytes would survive a longer write, so the rest is skipped. With c = 100,
    // writing 250 bytes at 10 skips 150 and moves the position to 160, which wraps to 60.
    if (length > c) {
        bytes += length - c;
        position += length - c;
        length = c;
    }
    // The start is taken modulo the length, as the software mixer does.
    int start = int(((int64_t(position) % c) + c) % c);
    // A negative position counts back from the end: -10 in 100 bytes starts at 90.
    write_wrapped_samples(s->samples->samples, c, length, bytes, start);

    uint8_t *part1, *part2;
    int size1, size2;
    // A range that runs past the end comes back in two parts: 30 bytes from 90 in a buffer of 100
    // give 10 bytes at the end and 20 at the start.
    int result = sound_buffer_lock(s->buffer, start, length, &part1, &size1, &part2, &size2);
    if (result == SOUND_BUFFER_LOST) {
        fill_buffer(s);  // restores and refills from the copy, new bytes included
        return 0;
    }
    if (result != SOUND_OK) return 0;
    memcpy(part1, bytes, size_t(size1));
    if (part2) memcpy(part2, bytes + size1, size_t(size2));
    sound_buffer_unlock(s->buffer);
    return 1;
}

}  // namespace

SoundBuffer* velk_dsound_buffer(VelkSound* sound) { return sound ? sound_of(sound)->buffer : nullptr; }

int velk_db(int value) {
    // The table is built on the first call, whoever makes it.
    if (!db_table_ready) build_db_table();
    if (value < 0) return -10000;
    if (value > 32767) return 0;
    // 16383 splits into entry 511 and 31 steps, giving -603. Below 32 the line runs from -10000 to
    // -6020, so 16 gives -8010. The largest value, 32767, uses entry 1023.
    int i = value / 32, f = value % 32;
    return db_table[i] + (db_table[i + 1] - db_table[i]) * f / 32;
}

// Filled by position, in the order of SoundDriver's fields.
const SoundDriver velk_dsound_driver = {
    dsound_open,   dsound_open_readback, dsound_close,      dsound_update,    dsound_read,
    dsound_create, dsound_clone,         dsound_free,       dsound_play,      dsound_stop,
    dsound_set_rate, dsound_set_volume,  dsound_set_pan,    dsound_set_loop,  dsound_get_position,
    dsound_write,
};
