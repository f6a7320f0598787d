/*
 * Adds up the playing voices in 32-bit accumulators and clamps the sums to unsigned 8-bit output,
 * one block per velk_mix_fragment call. Volume and pan give each node a level, which picks both
 * its list and its row of velk_mix_scale. Play and stop mainly set flags; mix_node acts on them
 * during the block, and the end of velk_mix_fragment clears them and unlinks finished voices. The
 * lists and the table serve every output in the process, while clones share sample data by
 * reference count.
 */
#include "platform/mixer.h"

#include <cstdlib>
#include <cstring>

int8_t velk_mix_scale[32][256];

namespace {

const int LEVELS = 32;
const uint64_t ONE_SAMPLE = uint64_t(1) << 32;

// The level lists of all playing voices, one per level and side.
MixNode* left_lists[LEVELS];
MixNode* right_lists[LEVELS];
bool mixer_ready = false;

void set_up_mixer() {
    if (mixer_ready) return;
    for (int level = 0; level < LEVELS; level++) {
        left_lists[level] = nullptr;
        right_lists[level] = nullptr;
    }
    memset(velk_mix_scale, 0, sizeof velk_mix_scale);
    // Row 0 stays zero, and so does the silent value 128 in the other rows. Magnitudes lose one
    // before scaling: sample 255 at level 31 gives (127 - 1) * 31 / 32 = 122 and sample 0 gives
    // -123, so both fit int8_t.
    for (int level = 1; level < LEVELS; level++)
        for (int s = 0; s < 256; s++) {
            int d = s - 128;
            if (d == 0) continue;
            int magnitude = ((d < 0 ? -d : d) - 1) * level / 32;
            velk_mix_scale[level][s] = int8_t(d < 0 ? -magnitude : magnitude);
        }
    mixer_ready = true;
}

void link_node(MixNode* node, MixNode** lists) {
    MixNode** head = &lists[node->level];
    node->previous = nullptr;
    node->next = *head;
    if (*head) (*head)->previous = node;
    *head = node;
}

void unlink_node(MixNode* node, MixNode** lists) {
    // A node with no predecessor is the head, and its level is what finds that head. The level
    // therefore has to be the one it was linked with.
    if (node->previous) node->previous->next = node->next;
    else lists[node->level] = node->next;
    if (node->next) node->next->previous = node->previous;
    node->next = node->previous = nullptr;
}

void link_voice(MixVoice* voice) {
    link_node(&voice->left, left_lists);
    if (voice->flags & MIX_STEREO) link_node(&voice->right, right_lists);
    voice->flags |= MIX_LINKED;
}

// A voice out of the lists is silent, so its next block starts from
// silence rather than from a level it no longer plays at.
void unlink_voice(MixVoice* voice) {
    unlink_node(&voice->left, left_lists);
    if (voice->flags & MIX_STEREO) unlink_node(&voice->right, right_lists);
    voice->flags &= ~uint32_t(MIX_LINKED);
    voice->left.previous_level = 0;
    voice->right.previous_level = 0;
}

// Takes linked nodes out under their old levels before storing the new ones, then links them
// again; a level changed in place would make unlink_node reset the wrong list head. previous_level
// is left alone, so that mix_node can see the change.
void update_levels(MixVoice* voice) {
    bool linked = voice->flags & MIX_LINKED;
    if (linked) unlink_node(&voice->left, left_lists);
    if (linked && (voice->flags & MIX_STEREO)) unlink_node(&voice->right, right_lists);
    voice->left.level = uint8_t(velk_mix_left_level(voice->volume, voice->pan));
    voice->right.level = uint8_t(velk_mix_right_level(voice->volume, voice->pan));
    if (linked) {
        link_node(&voice->left, left_lists);
        if (voice->flags & MIX_STEREO) link_node(&voice->right, right_lists);
    }
}

// calloc leaves the voice unlinked, without flags and at level 0. The caller accounts for the
// reference to the samples once this has succeeded.
MixVoice* new_voice(SampleData* samples) {
    MixVoice* voice = static_cast<MixVoice*>(calloc(1, sizeof(MixVoice)));
    if (!voice) return nullptr;
    voice->left.voice = voice;
    voice->right.voice = voice;
    voice->samples = samples;
    return voice;
}

// The fixed-point step of one output frame: rate / output rate samples.
uint64_t frame_step(const MixVoice* voice) {
    uint32_t rate = uint32_t(voice->rate), output_rate = uint32_t(voice->output_rate);
    // Dividing 2^31 and doubling afterwards keeps the divisor arithmetic in 32 bits. The quotient
    // rounds down: 22050 Hz into 44100 Hz gives 2 * 22050 * 48695 = 2147449500, just under half a
    // sample. Equal rates leave no remainder and give exactly ONE_SAMPLE.
    uint32_t fraction = uint32_t(uint64_t(2) * (rate % output_rate) * (0x80000000u / output_rate));
    return (uint64_t(rate / output_rate) << 32) + fraction;
}

// Mixes one side of one voice into `frames` accumulators.  A node that may
// not be heard in this block still advances, so that it keeps its place.
void mix_node(MixNode* node, int32_t* acc, int frames, bool may_be_heard) {
    MixVoice* voice = node->voice;
    const uint8_t* bytes = voice->samples->samples;
    const uint64_t end = uint64_t(uint32_t(voice->samples->length)) << 32;
    const bool loop = voice->flags & MIX_LOOP;
    const uint64_t step = frame_step(voice);
    uint64_t p = (uint64_t(uint32_t(node->position)) << 32) | node->fraction;
    if (p >= end) p = 0;
    int frame = 0;

    // A stopped voice and one outside the budget both head for level 0, so they leave their old
    // level the way a volume change does.
    int level = (may_be_heard && !(voice->flags & MIX_FINISHED)) ? node->level : 0;
    int previous = node->previous_level;

    // The old level lasts to the next zero crossing.
    if (previous != 0 && (level != previous || (voice->flags & MIX_RESTART))) {
        const int8_t* row = velk_mix_scale[previous];
        const uint8_t sign = bytes[p >> 32] & 0x80;
        // The wait also ends with the block. At one sample per frame, bytes 130, 140, 129, 120
        // play three frames at the old level and stop before 120, where bit 7 changes.
        while (frame < frames && p < end && (bytes[p >> 32] & 0x80) == sign) {
            acc[frame++] += row[bytes[p >> 32]];
            p += step;
        }
        if (p >= end) {
            p = 0;
            // A pending restart plays the sound again, ended or not.
            if (!loop && !(voice->flags & MIX_RESTART)) voice->flags |= MIX_FINISHED;
        }
    }
    node->previous_level = uint8_t(level);
    if (voice->flags & MIX_RESTART) p = 0;

    if (!(voice->flags & MIX_FINISHED) && frame < frames) {
        if (level == 0) {
            // Silent: jump over the rest of the block.
            uint64_t advance = uint64_t(frames - frame) * uint32_t(voice->rate) / uint32_t(voice->output_rate);
            // With 512 frames left, 22050 Hz into 44100 Hz moves 256 samples on. The fraction is
            // given up, as p is rebuilt from whole samples.
            uint64_t position = (p >> 32) + advance;
            uint64_t length = uint32_t(voice->samples->length);
            if (position >= length) {
                if (loop) {
                    position %= length;
                } else {
                    voice->flags |= MIX_FINISHED;
                    position = 0;
                }
            }
            p = position << 32;
        } else {
            const int8_t* row = velk_mix_scale[level];
            while (frame < frames) {
                // The frames whose reads stay inside the samples.
                uint64_t fit = (end - p - 1) / step + 1;
                // The count above rounds up: with 100 samples, p at 98 and a step of 1.5, the
                // reads at 98 and 99.5 both fit, so fit is 2. It relies on p < end and on a
                // nonzero step, which the minimum rate of 1 ensures.
                int run = frames - frame;
                if (fit < uint64_t(run)) run = int(fit);
                if (step == ONE_SAMPLE) {
                    const uint8_t* s = bytes + (p >> 32);
                    int32_t* a = acc + frame;
                    for (int i = 0; i < run; i++) a[i] += row[s[i]];
                    p += uint64_t(run) << 32;
                } else {
                    int32_t* a = acc + frame;
                    for (int i = 0; i < run; i++) {
                        a[i] += row[bytes[p >> 32]];
                        p += step;
                    }
                }
                frame += run;
                if (p >= end) {
                    if (!loop) {
                        voice->flags |= MIX_FINISHED;
                        p = 0;
                        break;
                    }
                    // The overshoot carries over to keep the loop's timing; the remainder is
                    // needed when one step is longer than the whole sound.
                    p -= end;
                    if (p >= end) p %= end;
                }
            }
        }
    }
    node->position = int32_t(p >> 32);
    node->fraction = uint32_t(p);
}

}  // namespace

int velk_mix_left_level(int volume, int pan) {
    // Full volume at pan 0 gives 32767 * 32767 >> 26 = 15; pan -32768 gives 65535 * 32767 >> 26 =
    // 31 here and 0 on the right.
    return int((int64_t(32767) - pan) * volume >> 26);
}

int velk_mix_right_level(int volume, int pan) {
    return int((int64_t(pan) + 32768) * volume >> 26);
}

MixVoice* velk_mixer_create(MixOutput* output, int length, const uint8_t* samples, int rate) {
    set_up_mixer();
    if (length <= 0 || rate < 0 || output->rate <= 0) return nullptr;
    // 1000 samples at 11025 Hz become 4000 for a 44100 Hz output. The upper limit leaves room for
    // the header within 31 bits.
    int64_t new_length = rate ? int64_t(length) * output->rate / rate : length;
    if (new_length <= 0 || new_length > 0x7fffffff - int64_t(sizeof(SampleData))) return nullptr;
    SampleData* data = static_cast<SampleData*>(malloc(sizeof(SampleData) + size_t(new_length)));
    if (!data) return nullptr;
    data->references = 1;
    data->length = int32_t(new_length);
    data->samples = reinterpret_cast<uint8_t*>(data + 1);
    if (!samples) {
        memset(data->samples, 128, size_t(new_length));
    } else if (new_length == length) {
        memcpy(data->samples, samples, size_t(length));
    } else {
        // Sample k is input sample floor(k x length / new length).
        int64_t whole = length / new_length, part = length % new_length, error = 0, in = 0;
        // The remainder is carried in error instead of multiplying by k. Going from 3 samples to
        // 4, whole is 0 and part is 3, and in runs 0, 0, 1, 2.
        for (int64_t k = 0; k < new_length; k++) {
            data->samples[k] = samples[in];
            in += whole;
            error += part;
            if (error >= new_length) {
                error -= new_length;
                in++;
            }
        }
    }
    MixVoice* voice = new_voice(data);
    if (!voice) {
        free(data);
        return nullptr;
    }
    voice->output_rate = output->rate;
    // The stereo flag and the volume have to be in place before velk_mixer_set_pan, which forces
    // hard left on a mono voice and works out the levels from the volume.
    if (output->stereo) voice->flags |= MIX_STEREO;
    velk_mixer_set_rate(voice, output->rate);
    voice->volume = 32767;
    velk_mixer_set_pan(voice, 0);
    velk_mixer_set_loop(voice, 0);
    return voice;
}

MixVoice* velk_mixer_clone(MixVoice* source) {
    MixVoice* voice = new_voice(source->samples);
    if (!voice) return nullptr;
    source->samples->references++;
    voice->output_rate = source->output_rate;
    voice->rate = source->rate;
    voice->volume = source->volume;
    voice->pan = source->pan;
    // MIX_LINKED must not be copied: update_levels would then unlink nodes that are in no list and
    // overwrite a list head.
    voice->flags = source->flags & (MIX_LOOP | MIX_STEREO);
    update_levels(voice);
    return voice;
}

void velk_mixer_free(MixVoice* voice) {
    if (!voice) return;
    // Unlinking comes first, or the lists would keep pointers into freed memory. The samples go
    // with the last voice that shares them.
    if (voice->flags & MIX_LINKED) unlink_voice(voice);
    if (--voice->samples->references <= 0) free(voice->samples);
    free(voice);
}

int velk_mixer_play(MixVoice* voice) {
    voice->flags |= MIX_RESTART;
    voice->flags &= ~uint32_t(MIX_FINISHED);
    if (!(voice->flags & MIX_LINKED)) link_voice(voice);
    return 1;
}

int velk_mixer_stop(MixVoice* voice) {
    voice->flags |= MIX_FINISHED;
    return 1;
}

int velk_mixer_set_rate(MixVoice* voice, int rate) {
    // A rate of 0 would never move; the slowest rate is 1 Hz.
    voice->rate = rate < 1 ? 1 : rate;
    return 1;
}

int velk_mixer_set_volume(MixVoice* voice, int volume) {
    voice->volume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    update_levels(voice);
    return 1;
}

int velk_mixer_set_pan(MixVoice* voice, int pan) {
    if (!(voice->flags & MIX_STEREO)) pan = -32768;
    voice->pan = pan < -32768 ? -32768 : pan > 32767 ? 32767 : pan;
    update_levels(voice);
    return 1;
}

int velk_mixer_set_loop(MixVoice* voice, int flag) {
    if (flag & 1) voice->flags |= MIX_LOOP;
    else voice->flags &= ~uint32_t(MIX_LOOP);
    return 1;
}

int velk_mixer_get_position(MixVoice* voice) {
    if ((voice->flags & MIX_LINKED) && !(voice->flags & MIX_RESTART)) return voice->left.position;
    return 0;
}

int velk_mixer_write(MixVoice* voice, int length, const uint8_t* bytes, int position) {
    if (length <= 0 || !bytes) return 1;
    write_wrapped_samples(voice->samples->samples, voice->samples->length, length, bytes, position);
    return 1;
}

void write_wrapped_samples(uint8_t* samples, int c, int length, const uint8_t* bytes, int position) {
    if (length <= 0 || c <= 0) return;
    // Skipping the start moves the position by the same amount, so the kept bytes land where a
    // full write would have left them: c 100, length 250 and position 10 keep the last 100 bytes
    // and start at 60.
    if (length > c) {
        bytes += length - c;
        position += length - c;
        length = c;
    }
    // The second remainder brings a negative position into range: -1 with c 100 gives 99.
    int start = int(((int64_t(position) % c) + c) % c);
    int first = c - start < length ? c - start : length;
    memcpy(samples + start, bytes, size_t(first));
    if (first < length) memcpy(samples, bytes + first, size_t(length - first));
}

void velk_mix_fragment(MixOutput* output) {
    set_up_mixer();
    const int frames = output->frames;
    const bool stereo = output->stereo && output->right;
    memset(output->left, 0, sizeof(int32_t) * size_t(frames));
    if (stereo) memset(output->right, 0, sizeof(int32_t) * size_t(frames));

    // The loudest nodes first; only the budget of them is heard.
    int budget = output->audible_nodes;
    for (int level = LEVELS - 1; level >= 0; level--) {
        MixNode* left = left_lists[level];
        MixNode* right = stereo ? right_lists[level] : nullptr;
        // Left and right take turns within a level, so they share the budget evenly while both
        // last. A stereo voice can cost two units; level 0 nodes cost none.
        while (left || right) {
            if (left) {
                bool heard = budget > 0 && level > 0;
                if (heard) budget--;
                mix_node(left, output->left, frames, heard);
                left = left->next;
            }
            if (right) {
                bool heard = budget > 0 && level > 0;
                if (heard) budget--;
                mix_node(right, output->right, frames, heard);
                right = right->next;
            }
        }
    }

    // The left node leads: the right one follows its place in time.
    for (int level = 0; level < LEVELS; level++) {
        MixNode* node = left_lists[level];
        while (node) {
            // unlink_voice clears next, so it is read beforehand. Flags are settled in this second
            // pass because both nodes of a voice must have seen a restart first.
            MixNode* next = node->next;
            MixVoice* voice = node->voice;
            voice->flags &= ~uint32_t(MIX_RESTART);
            voice->right.position = node->position;
            voice->right.fraction = node->fraction;
            if (voice->flags & MIX_FINISHED) {
                voice->flags &= ~uint32_t(MIX_FINISHED);
                unlink_voice(voice);
            }
            node = next;
        }
    }

    uint8_t* out = output->buffer;
    for (int i = 0; i < frames; i++) {
        int32_t l = output->left[i];
        // Sums beyond the 8-bit range are clipped rather than wrapped: 300 becomes 127 and is
        // written as 255.
        l = l < -128 ? -128 : l > 127 ? 127 : l;
        if (stereo) {
            int32_t r = output->right[i];
            r = r < -128 ? -128 : r > 127 ? 127 : r;
            out[2 * i] = uint8_t(l + 128);
            out[2 * i + 1] = uint8_t(r + 128);
        } else {
            out[i] = uint8_t(l + 128);
        }
    }
}
