// The DirectSound driver's decibel mapping: linear volumes 0..32767 as
// attenuations in hundredths of a decibel, through a table of 1025 entries
// (entry 0 is -10000, entry i is 2000 x log10(i / 1024) truncated toward
// zero, entry 1024 is 0) interpolated in steps of 32.
#pragma once

// The attenuation of a linear value: -10000 below 0, 0 above 32767.
int velk_db(int value);

struct VelkSound;
struct SoundBuffer;
// The sound buffer service's buffer behind a sound of this driver.
SoundBuffer* velk_dsound_buffer(VelkSound* sound);
