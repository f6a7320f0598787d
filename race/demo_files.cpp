/*
 * Defines the shared demo tables and settings, and the record sizes of the old formats.
 */
#include "race/demo_files.h"

int demo_rider_count = 0;
RemoteRider demo_riders[MAX_RIDERS];
int demo_rider_slot[MAX_RIDERS];

const char* demo_argument = nullptr;
char demo_name[DEMO_NAME_SIZE];
int demo_backup_count = 0;
int accurate_skip = 0;

// Version 6 gives 0, as its chunks carry their own length.
int demo_record_size(int version) {
    if (version == 4) return 26;
    if (version == 5) return 39;
    return 0;
}
