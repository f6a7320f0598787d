// The multiplayer client: once connect_host is set it opens a socket, walks
// the server's handshake, starts the server's race locally and then sends
// the local rider's state every 4th tick and feeds the other riders' states
// into their histories.  update_network_client runs once per fixed step,
// before the race step; everything happens on the main thread and no call
// waits (the socket is non-blocking).
//
// What the race reads of the session (net_socket, client_slot, the per-slot
// tables, the server's clocks and settings, connect_host) is declared in
// race/online_state.h; this is the client's own state.
#pragma once
#include <stdint.h>

#include "net/sockets.h"
#include "net/wire.h"

// The connection states.  Each sends its message at once after a change
// that zeroes last_state_send and then every state_resend_interval; racing
// acts on every update.
enum NetState {
    NET_HELLO = 0,
    NET_CLIENT_INFO = 3,
    NET_TRACK_ACK = 5,
    NET_BIKE_ACK = 7,
    NET_READY = 9,
    NET_RACING = 11,
    NET_RESTART_ACK = 14,
    NET_LEAVING = 15,
};

enum {
    LAG_SLOTS = 1024,
    LAG_SLOT_BYTES = 1024,
    // A step handles at most this many datagrams; the rest wait.
    DATAGRAMS_PER_STEP = 1024,
    // Unanswered disconnect messages after which the client leaves anyway.
    DISCONNECT_ATTEMPTS = 5,
    // Ticks from the server at or above this are not believed.
    SERVER_TICK_LIMIT = 1 << 30,
};

extern PeerAddress server_address;
extern int net_state;                       // a NetState
extern double last_state_send;              // game_time of the state's last send
extern const double state_resend_interval;  // 1.0 s
extern uint32_t session_id;
extern uint32_t race_id;                    // 0 = none yet
extern int server_race_ticks;               // the race's time limit, 0 = a lap race
extern int server_race_laps;
extern uint8_t server_track_digest[TRACK_DIGEST_BYTES];
extern int disconnect_sends;                // MSG_DISCONNECT sent without an answer

// The simulated lag and loss of incoming datagrams (--fake-lag in seconds,
// 0..1, --fake-loss in percent, 0..100).
extern float fake_lag;
extern int fake_loss;
// The 15-bit random numbers of the simulated loss (0..32767), from their seed.
extern uint32_t net_random_seed;
int net_random();

// What the client needs of the layers above and of the race start, one
// table set once: whether the screen open edits the description (the list
// chooser or Bike Setup, where a changed description waits until the
// player is done), whether races are recorded (the Record Demo setting),
// and the start of the server's race with the online line-up.  The
// headless table: neither, and start_race itself.
struct NetSeams {
    int (*description_being_edited)();
    int (*record_demo_wanted)();
    void (*start_race)(const int* lineup, int record, int limit, int laps);
};
extern const NetSeams headless_net_seams;
extern const NetSeams* net_seams;       // never NULL

// One fixed step of the client; nothing while connect_host is NULL.
void update_network_client();
// Reads and handles the waiting datagrams (at most DATAGRAMS_PER_STEP).
void receive_server_messages();
// One server datagram whose sender is the server (the data may be cut up:
// texts are ended in place, so data must have room for length + 1 bytes).
void handle_server_message(uint8_t* data, int length);
// Closes the socket and puts every client variable back to offline.
void reset_network_client();
// The player's description into buffer: the long form
// "bike|gear|bike skin|wheel skin|helmet\nnumber\nname", or when that does
// not fit the room the short form "bike\nnumber\nname", cut to the room.
void format_player_info(char* buffer, int room);
// Sends one datagram to the server; a failure with an error text shows
// "sendto error (...)".  The send's result.
int send_to_server(const uint8_t* bytes, int length);
// The disconnect message, then the reset: before a local race and at exit.
void leave_server();
