// The software mixer: any number of 8-bit unsigned mono voices (128 is
// silence) mixed into one block of 8-bit output at a time.
//
// Volume and pan are reduced to one of 32 levels per side and a table of
// 31 rows replaces every multiplication.  Playing voices sit in level lists
// (one per level and side); a block mixes the loudest nodes first and only
// `audible_nodes` of them are heard, the rest keep advancing silently.  A
// change of level, a restart and a stop wait for the next zero crossing of
// the sound (a change of bit 7) so that they make no click.  Sounds are
// resampled to the output rate once, when they are created; while mixing a
// voice steps through its samples with a 32.32 fixed-point rate.
//
// The mixer has no lock: a driver that mixes on a thread of its own calls
// every operation under its own mutex.
#pragma once
#include <cstdint>

// The samples of a sound, shared by the sound and its clones.
struct SampleData {
    int32_t references;
    int32_t length;  // bytes
    uint8_t* samples;  // length bytes, in the same allocation
};

struct MixVoice;

// One side of one voice in the level lists.
struct MixNode {
    MixVoice* voice;
    MixNode* next;
    MixNode* previous;
    int32_t position;  // the next sample to read
    uint32_t fraction;  // the position's fractional part, units of 2^-32 sample
    uint8_t level;  // 0..31, the index of the list the node is in
    uint8_t previous_level;  // the level used in the last block
};

enum {
    MIX_LOOP = 1,
    MIX_LINKED = 2,  // in the level lists: playing
    MIX_STEREO = 4,  // the output is stereo
    MIX_RESTART = 8,  // start from the beginning at the next zero crossing
    MIX_FINISHED = 16,  // to be taken out of the lists after this block
};

struct MixVoice {
    MixNode left;
    MixNode right;  // used only with stereo output
    int32_t output_rate;
    int32_t rate;  // Hz
    int32_t volume;  // 0..32767
    int32_t pan;  // -32768 (left) .. 32767 (right); -32768 with mono output
    uint32_t flags;
    SampleData* samples;
};

// The output of one driver device.  The buffer holds `frames` bytes, or
// 2 x frames interleaved left, right for stereo output.
struct MixOutput {
    uint8_t* buffer;
    int32_t* left;  // accumulators, frames entries
    int32_t* right;  // frames entries; none for mono output
    int32_t audible_nodes;
    int32_t stereo;
    int32_t rate;  // Hz
    int32_t frames;
};

// Row L (1..31) of the scale table: the signed contribution of each sample
// value at level L.
extern int8_t velk_mix_scale[32][256];

// A new stopped voice for a copy of the samples (NULL samples give
// silence), resampled to the output rate unless the rate is 0; volume
// 32767, pan 0, no loop.  NULL when memory is exhausted or the resampled
// sound would be empty.
MixVoice* velk_mixer_create(MixOutput* output, int length, const uint8_t* samples, int rate);
// A new stopped voice sharing the samples, with the same settings.
MixVoice* velk_mixer_clone(MixVoice* voice);
void velk_mixer_free(MixVoice* voice);
// Plays from the beginning; a playing voice restarts at its next zero
// crossing.  Returns 1.
int velk_mixer_play(MixVoice* voice);
// The voice falls silent at its next zero crossing and leaves the lists at
// the end of the next block.  Returns 1.
int velk_mixer_stop(MixVoice* voice);
// Playback rate in Hz (at least 1).  Returns 1.
int velk_mixer_set_rate(MixVoice* voice, int rate);
// Volume 0..32767 and pan -32768..32767, clamped.  Return 1.
int velk_mixer_set_volume(MixVoice* voice, int volume);
int velk_mixer_set_pan(MixVoice* voice, int pan);
int velk_mixer_set_loop(MixVoice* voice, int flag);
// The play position in bytes from the start of the samples while playing
// with no restart pending; 0 otherwise.
int velk_mixer_get_position(MixVoice* voice);
// Copies the bytes into the shared samples at the position (taken modulo
// the length), wrapping at the end; of more bytes than the sound holds only
// the last length bytes are written.  Returns 1.
int velk_mixer_write(MixVoice* voice, int length, const uint8_t* bytes, int position);
// Copies length bytes into a ring of c samples starting at position (taken
// modulo c, wrapping at the end); only the last c bytes count when length
// exceeds c.  Shared by the mixer's and the buffer service's writes.
void write_wrapped_samples(uint8_t* samples, int c, int length, const uint8_t* bytes, int position);

// Mixes one block of the output's frames into its buffer.
void velk_mix_fragment(MixOutput* output);

// The two levels (0..31) of a volume and pan.
int velk_mix_left_level(int volume, int pan);
int velk_mix_right_level(int volume, int pan);
