/*
 * Samples enter a rider's ring in tick order, even when they arrive late, and come out as a pose
 * for whatever tick is asked. Posing finds the two entries around the tick, blends their packed
 * bytes directly and hands the result to the rider together with both samples. The ring also
 * counts what has been added since the last demo chunk, which the demo writer reads and resets.
 */
#include "race/history.h"

#include <math.h>
#include <string.h>

#include "engine/core_utils.h"
#include "race/demo_files.h"
#include "physics/rider_slots.h"

// Must be cleared before use: the zeros it starts with would read as samples at tick 0, since
// empty entries are marked by -1.
HistoryRing history[MAX_RIDERS];

// Half a second: the most a pose runs on past the newest sample.
static const int EXTRAPOLATION_TICKS = (int)(0.5 / tick_dt);

static inline int ring_prev(int i) { return (i + HISTORY_SAMPLES - 1) % HISTORY_SAMPLES; }
static inline int ring_next(int i) { return (i + 1) % HISTORY_SAMPLES; }

void clear_history_ring(HistoryRing* ring) {
    memset(ring->records, 0, sizeof ring->records);
    for (int i = 0; i < HISTORY_SAMPLES; i++) ring->ticks[i] = -1;
    ring->newest = 0;
    ring->pending = 0;
}

void clear_all_history() {
    for (int s = 0; s < MAX_RIDERS; s++) clear_history_ring(&history[s]);
}

void add_state_to_history(int slot, const uint8_t snapshot[SNAPSHOT_BYTES], int tick) {
    if (slot < 0 || slot >= MAX_RIDERS) {
        show_message("add_state_to_history: slot out of range");
        return;
    }
    HistoryRing* ring = &history[slot];
    int at = ring->newest, later = 0;
    // Empty entries hold -1, so they stop this walk for any tick from 0 up.
    while (later < HISTORY_SAMPLES && ring->ticks[at] > tick) {
        at = ring_prev(at);
        later++;
    }
    if (later == HISTORY_SAMPLES) return;       // older than a full ring holds
    if (ring->ticks[at] == tick) return;
    // The `later` newer samples move one place up; the new one takes the
    // freed place.
    int to = ring_next(ring->newest);
    // Adding 44 to 40, 48, 56 gives later = 2: 56 moves up, then 48, and 44 lands where 48 was. In
    // a full ring the first move overwrites the oldest sample.
    for (int k = 0; k < later; k++) {
        int from = ring_prev(to);
        memcpy(ring->records[to], ring->records[from], SNAPSHOT_BYTES);
        ring->ticks[to] = ring->ticks[from];
        to = from;
    }
    memcpy(ring->records[to], snapshot, SNAPSHOT_BYTES);
    ring->ticks[to] = tick;
    // Moves on even for a late sample, because the newest one has shifted up a place.
    ring->newest = ring_next(ring->newest);
    if (ring->pending < HISTORY_SAMPLES) ring->pending++;
}

// For samples at 10, 18 and 26, t = 30 gives 18 and 26 to extrapolate from, t = 18 gives 10 and
// 18, and t = 5 gives the two oldest. A lone sample is returned as both.
int history_bracket(const HistoryRing* ring, int t, int* older, int* newer) {
    if (t < 0) t = 0;
    int c = ring->newest, steps = 0;
    while (steps < HISTORY_SAMPLES && ring->ticks[c] >= t) {
        c = ring_prev(c);
        steps++;
    }
    if (steps == 0) {
        if (ring->ticks[ring->newest] == -1) return 0;
        *newer = ring->newest;
        int before = ring_prev(ring->newest);
        *older = ring->ticks[before] == -1 ? ring->newest : before;
    } else if (steps < HISTORY_SAMPLES && ring->ticks[c] != -1) {
        *older = c;
        *newer = ring_next(c);
    } else {
        *older = ring_next(c);
        *newer = steps > 1 ? ring_next(*older) : *older;
    }
    return 1;
}

void apply_history(int slot, int tick) {
    if (slot < 0 || slot >= MAX_RIDERS || !riders[slot]) return;
    const HistoryRing* ring = &history[slot];
    int m, g;
    if (tick < 0) tick = 0;
    if (!history_bracket(ring, tick, &m, &g)) return;
    int tm = ring->ticks[m], tg = ring->ticks[g];
    int format = demo_version_playing() ? demo_version_playing() : SNAPSHOT_FORMAT;
    const uint8_t* older = ring->records[m];
    const uint8_t* newer = ring->records[g];
    // Before the oldest sample, or with a single one, the pose is held; this also keeps tg - tm
    // from being zero in the division below.
    if (tm >= tick || tm == tg) {
        apply_remote_snapshots(riders[slot], older, older, older, 1, format);
    } else if (tg == tick) {
        apply_remote_snapshots(riders[slot], newer, older, newer, tg - tm, format);
    } else {
        // With samples at 100 and 108 and tick 300, l stops at 172 and the fraction is 9.
        int l = tg + EXTRAPOLATION_TICKS < tick ? tg + EXTRAPOLATION_TICKS : tick;
        uint8_t current[SNAPSHOT_BYTES];
        interpolate_snapshot(current, older, newer, (float)(l - tm) / (float)(tg - tm));
        apply_remote_snapshots(riders[slot], current, older, newer, tg - tm, format);
    }
}

// Little-endian unsigned fields of n bytes as fractions 0..1 and back.
static float read_fraction(const uint8_t* p, int n, float scale) {
    uint32_t raw = 0;
    for (int i = n - 1; i >= 0; i--) raw = raw << 8 | p[i];
    return (float)raw / scale;
}
static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
static void write_fraction(uint8_t* p, int n, float scale, float v) {
    uint32_t raw = (uint32_t)floorf(clamp01(v) * scale);
    for (int i = 0; i < n; i++) p[i] = (uint8_t)(raw >> (8 * i));
}
// f may exceed 1 here, and the write clamps the result: bytes 100 and 200 at f = 2 would reach 300
// and give 255.
static void lerp_field(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, float f) {
    const float scale = n == 1 ? 255.0f : (n == 2 ? 65535.0f : 16777215.0f);
    float va = read_fraction(a, n, scale), vb = read_fraction(b, n, scale);
    write_fraction(out, n, scale, va + (vb - va) * f);
}

static void lerp_quaternion(uint8_t* out, const uint8_t* a, const uint8_t* b, float f) {
    float qa[4], qb[4], q[4], dot = 0, length2 = 0;
    for (int i = 0; i < 4; i++) {
        qa[i] = 2 * read_fraction(a + 2 * i, 2, 65535.0f) - 1;
        qb[i] = 2 * read_fraction(b + 2 * i, 2, 65535.0f) - 1;
        dot += qa[i] * qb[i];
    }
    for (int i = 0; i < 4; i++) {
        // q and -q are the same rotation; without the flip the blend could take the long way round
        // or shrink to almost nothing.
        if (dot < 0) qa[i] = -qa[i];
        q[i] = qa[i] + (qb[i] - qa[i]) * f;
        length2 += q[i] * q[i];
    }
    float length = sqrtf(length2);
    // Written as a negated test so that a NaN length is caught too.
    if (!(length >= 1e-6f)) {
        memcpy(out, a, 8);      // a damaged record: keep the older sample
        return;
    }
    for (int i = 0; i < 4; i++) {
        float c = q[i] / length;
        c = c < -1 ? -1 : (c > 1 ? 1 : c);
        write_fraction(out + 2 * i, 2, 65535.0f, (c + 1) * 0.5f);
    }
}

// Angles are fractions of a turn. From 0.9 to 0.1, a becomes -0.1 and the wheel rolls forward
// through zero: f = 0.25 gives -0.05, stored as 0.95. From 0.05 to 0.95, b becomes -0.05 and it
// rolls back a tenth.
static uint8_t lerp_wheel(uint8_t a, uint8_t b, float f) {
    float va = a / 255.0f, vb = b / 255.0f;
    if (vb < va - 0.125f)
        va -= 1;
    else if (vb > va + 0.875f)
        vb -= 1;
    float v = va + (vb - va) * f;
    if (v < 0) v += 1;
    return (uint8_t)floorf(clamp01(v) * 255.0f);
}

void interpolate_snapshot(uint8_t out[SNAPSHOT_BYTES], const uint8_t a[SNAPSHOT_BYTES],
                          const uint8_t b[SNAPSHOT_BYTES], float f) {
    if (f == 0 || demo_version_playing() == SNAPSHOT_OLD_FORMAT) {
        memcpy(out, a, SNAPSHOT_BYTES);
        return;
    }
    for (int axis = 0; axis < 3; axis++) lerp_field(out + 3 * axis, a + 3 * axis, b + 3 * axis, 3, f);
    // Has to follow the positions, the only fields that run on past the newer sample.
    if (f > 1) f = 1;
    lerp_quaternion(out + 9, a + 9, b + 9, f);
    lerp_quaternion(out + 26, a + 26, b + 26, f);
    for (int i = 17; i <= 19; i++) lerp_field(out + i, a + i, b + i, 1, f);
    for (int i = 20; i <= 24; i += 2) lerp_field(out + i, a + i, b + i, 2, f);
    lerp_field(out + 37, a + 37, b + 37, 2, f);
    out[34] = lerp_wheel(a[34], b[34], f);
    out[35] = lerp_wheel(a[35], b[35], f);
    out[36] = a[36];
    // Must come after the loop over bytes 17 to 19, which writes the whole of byte 18.
    out[18] &= (uint8_t)~1u;
}
