/*
 * Holds the state a network race shares with the race code as plain globals that start at their
 * offline values, and resets the per-slot tables in one go.
 */
#include "race/online_state.h"

#include <string.h>

int net_socket = -1;
const char* connect_host = nullptr;
const char* connect_password = nullptr;
int client_slot = NO_SLOT;
int race_entry_slot = NO_SLOT;
int last_update_tick[MAX_RIDERS];
RemoteRider remote_riders[MAX_RIDERS];
int remote_kinds[MAX_RIDERS];
int slot_ping[MAX_RIDERS];
int last_bike_info_slot = NO_SLOT;
int server_tick_estimate = 0;
int server_tick = 0;
int gates_reported = 0;
int server_gate_drop = 0;
const char* server_track_name = nullptr;
float off_course_scale = DEFAULT_OFF_COURSE_SCALE;
float off_course_bias = DEFAULT_OFF_COURSE_BIAS;
int player_info_changed = 0;

// Offline this is 0 whatever race_entry_slot holds.
int spectating_online() {
    return race_online() && (race_entry_slot < 0 || race_entry_slot >= NO_SLOT);
}

// The socket, client_slot, server_gate_drop and the off-course settings keep their values. Zeroing
// the string pointers leaks nothing, because they are interned.
void clear_online_tables() {
    memset(remote_riders, 0, sizeof remote_riders);
    memset(remote_kinds, 0, sizeof remote_kinds);
    memset(last_update_tick, 0, sizeof last_update_tick);
    memset(slot_ping, 0, sizeof slot_ping);
    race_entry_slot = NO_SLOT;
    last_bike_info_slot = NO_SLOT;
    server_tick_estimate = 0;
    server_tick = 0;
    gates_reported = 0;
}
