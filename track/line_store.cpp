/*
 * Keeps the line slots of all segments in one flat array, with a second array of three plan ints
 * per segment. Each slot owns its points, so these are freed before the slot is emptied or the
 * array goes.
 */
#include "track/line_store.h"

#include <cstdlib>

#include "engine/core_utils.h"

LineSlot* line_store = nullptr;
int line_store_segments = 0;
int* line_plans = nullptr;
int line_serial = 0;

// Overwrites points without freeing them, so the slot must be fresh memory or have had its points
// freed. last_picked is left alone, which is why make_line_store sets it itself.
static void empty_slot(LineSlot* slot) {
    slot->points = nullptr;
    slot->count = 0;
    slot->time1 = LINE_EMPTY_TIME;
    slot->time2 = LINE_EMPTY_TIME;
    slot->completions = 0;
    slot->best1 = LINE_EMPTY_TIME;
    slot->best2 = LINE_EMPTY_TIME;
    slot->sum1 = 0;
    slot->sum2 = 0;
    slot->failures = 0;
    slot->id = 0;
}

void clear_line_slot(LineSlot* slot) {
    free(slot->points);
    empty_slot(slot);
}

void make_line_store(int segments) {
    free_line_store();
    if (segments < 0) segments = 0;
    size_t slots = (size_t)segments * LINE_SLOTS_PER_SEGMENT;
    line_store = static_cast<LineSlot*>(alloc_or_die(slots ? slots * sizeof(LineSlot) : 1));
    for (size_t i = 0; i < slots; i++) {
        empty_slot(&line_store[i]);
        line_store[i].last_picked = 0;
    }
    line_plans = static_cast<int*>(alloc_or_die(segments ? 3 * (size_t)segments * sizeof(int) : 1));
    for (int i = 0; i < 3 * segments; i++) line_plans[i] = 0;
    line_store_segments = segments;
    line_serial = 0;
}

void free_line_store() {
    if (line_store) {
        size_t slots = (size_t)line_store_segments * LINE_SLOTS_PER_SEGMENT;
        // line_store_segments must still hold the count the store was made with; make_line_store
        // therefore changes it only after this has run.
        for (size_t i = 0; i < slots; i++) free(line_store[i].points);
        free(line_store);
    }
    free(line_plans);
    line_store = nullptr;
    line_plans = nullptr;
    line_store_segments = 0;
}
