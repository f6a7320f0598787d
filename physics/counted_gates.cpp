/*
 * Turns gate positions passed into counted gates, folding later laps onto one list.
 */
#include "physics/counted_gates.h"

#include "track/timing_gates.h"

static int count_in(int from, int to) {
    int counted = 0;
    for (int i = from; i < to; i++)
        if (lap_sequence[i] < LAP_UNCOUNTED) counted++;
    return counted;
}

int counted_gates(int n) {
    if (n <= 0 || !lap_sequence || first_lap_length < 0) return 0;
    const int F = first_lap_length, L = normal_lap_length;
    if (n < F) return count_in(0, n);
    if (L <= 0) return first_lap_segments;
    int into_lap = (n - F) % L;
    // With F 5, L 4 and n 12: one full lap plus entries 5 to 7.
    return first_lap_segments + ((n - F) / L) * normal_lap_segments + count_in(F, F + into_lap);
}
