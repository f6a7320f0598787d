// The per-slot history of Snapshots: for each of the 160 slots a ring of its
// 128 newest time-stamped samples.  Demo recording samples the simulated
// riders into it, demo playback and the network fill it for riders that are
// not simulated here, and every history-driven rider is posed from it each
// tick: the two samples around the wanted tick interpolated field by field,
// extrapolated at most half a second past the newest.
//
// Ring invariants: walking back from newest (index - 1, 127 after 0) the
// ticks strictly decrease until an empty entry (tick -1) or a full turn; no
// tick appears twice.
#pragma once
#include <stdint.h>

#include "physics/snapshot.h"
#include "engine/game_clock.h"

enum { HISTORY_SAMPLES = 128 };

struct HistoryRing {
    uint8_t records[HISTORY_SAMPLES][SNAPSHOT_BYTES];
    int ticks[HISTORY_SAMPLES];     // -1 = empty
    int newest;                     // 0..127
    int pending;                    // samples since this slot's last demo chunk, 0..128
};

extern HistoryRing history[MAX_RIDERS];

// Empties one ring (newest and pending 0, ticks -1, records zero) / all.
void clear_history_ring(HistoryRing* ring);
void clear_all_history();

// Adds a sample in tick order.  A slot outside 0..159 posts
// "add_state_to_history: slot out of range"; a tick already held is dropped;
// a sample older than every sample of a full ring is dropped too (it is the
// one that would be overwritten).
void add_state_to_history(int slot, const uint8_t snapshot[SNAPSHOT_BYTES], int tick);

// The ring entries around tick t (t below 0 counts as 0): older m, newer g.
// 0 when the ring is empty.
int history_bracket(const HistoryRing* ring, int t, int* older, int* newer);

// Poses the slot's rider at tick t from its ring (apply_remote_snapshots);
// an empty ring or an empty slot leaves the rider as it is.
void apply_history(int slot, int tick);

// The Snapshot at fraction f (>= 0) from a to b: positions with f as given
// (extrapolating beyond 1, clamped to the box), everything else with f
// capped at 1; quaternions sign-aligned and normalised (a damaged one of
// length below 1e-6 keeps a's bytes); wheel angles the short way backwards
// (under 1/8 turn) or else forwards; the state byte from a; bit 0 of byte 18
// cleared.  f = 0, or a version-4 demo being played: a itself.
void interpolate_snapshot(uint8_t out[SNAPSHOT_BYTES], const uint8_t a[SNAPSHOT_BYTES],
                          const uint8_t b[SNAPSHOT_BYTES], float f);
