#include "race/demo_files.h"

int demo_rider_count = 0;
RemoteRider demo_riders[MAX_RIDERS];
int demo_rider_slot[MAX_RIDERS];

int open_demo() { return 0; }
void close_played_demo() {}
int demo_version_playing() { return 0; }
void start_demo_recording() {}
void stop_demo_recording() {}
void record_demo_states(int) {}
void read_demo_ahead() {}
void restart_time_trial() {}
void time_trial_laps(int, int) {}
