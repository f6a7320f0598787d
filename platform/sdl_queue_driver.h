// The waveOut driver's own parts beyond its driver table: the fragment
// arithmetic and a hook for tests that must line sound operations up with
// the fragments the mixing thread makes.
#pragma once

// Frames of one fragment at the rate: 1/64 s, rounded down (0 below 64 Hz,
// which the driver refuses).
int velk_waveout_fragment_frames(int rate);
// Fragments kept queued for a mix-ahead in milliseconds: 1..32.
int velk_waveout_fragments_ahead(int mixahead_ms);

// When set, called on the mixing thread with the number of the fragment
// about to be mixed (0, 1, 2, ...), before the mixer mutex is taken; it may
// call the sound operations.
extern void (*velk_waveout_fragment_hook)(int fragment);
