// What the race code reads of a network race.  The race is its lowest
// reader, so the values live here; the multiplayer client above writes them
// (offline: net_socket -1 and the tables as an offline start leaves them).
#pragma once
#include "physics/rider_slots.h"

// The seven strings of a network or demo rider, interned (the table owns no
// memory).  name is also where every rider's displayed name lives.
struct RemoteRider {
    const char* bike;
    char number[4];             // at most 3 characters
    const char* name;
    const char* body_skin;
    const char* head_skin;
    const char* bike_skin;
    const char* wheel_skin;
};

extern int net_socket;                          // -1 offline
// The server to join ("host" or "host:port"; NULL: none) and the join
// password (NULL: none; never logged, shown or stored).  The command line
// and the Multiplayer screen set them; the client's reset clears the host.
extern const char* connect_host;
extern const char* connect_password;
extern int client_slot;                         // the local player's slot on the server, NO_SLOT none
extern int race_entry_slot;                     // NO_SLOT while only spectating
extern int last_update_tick[MAX_RIDERS];        // race tick of each slot's last network state
extern RemoteRider remote_riders[MAX_RIDERS];
extern int remote_kinds[MAX_RIDERS];            // the server's line-up (LineupKind values)
extern int slot_ping[MAX_RIDERS];
extern int last_bike_info_slot;
extern int server_tick_estimate;
extern int server_tick;
extern int gates_reported;
extern int server_gate_drop;                    // the gate-drop tick the server sent
extern const char* server_track_name;           // the server's track folder
extern float off_course_scale;                  // a server setting
extern float off_course_bias;                   // seconds, a server setting
// Their values until a server sends its own.
constexpr float DEFAULT_OFF_COURSE_SCALE = 1.5f;
constexpr float DEFAULT_OFF_COURSE_BIAS = 10.0f;
// The player description changed (name, number, bike, skins): the client
// sends it to the server again.
extern int player_info_changed;

// 1 online (net_socket is not -1).
inline int race_online() { return net_socket != -1; }
// 1 online while this client only watches: race_entry_slot NO_SLOT, or a
// slot outside the table.
int spectating_online();
// The offline start's reset of the network tables: every slot's strings
// none, kind empty, tick and ping 0; race_entry_slot and last_bike_info_slot
// NO_SLOT; the server clocks and gates_reported 0.
void clear_online_tables();
