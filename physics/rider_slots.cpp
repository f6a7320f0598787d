/*
 * Storage for the rider slots and the standings; at start the slots are empty and no standings
 * entry is valid.
 */
#include "physics/rider_slots.h"

BikeInstance* riders[MAX_RIDERS];
// Spelled out because zero filling would mean SLOT_LOCAL; 16 times K10 gives the 160 entries.
int rider_kinds[MAX_RIDERS] = {
#define K10 SLOT_HISTORY, SLOT_HISTORY, SLOT_HISTORY, SLOT_HISTORY, SLOT_HISTORY, \
            SLOT_HISTORY, SLOT_HISTORY, SLOT_HISTORY, SLOT_HISTORY, SLOT_HISTORY,
    K10 K10 K10 K10 K10 K10 K10 K10 K10 K10 K10 K10 K10 K10 K10 K10
#undef K10
};
StandingsEntry standings[MAX_RIDERS];
int standings_count = 0;
