// The reliable channel inside the race-server protocol: numbered messages
// in each direction, acknowledged one by one, resent until acknowledged and
// delivered in order exactly once.  Client to server it carries the
// player's changed description, chat, the local rider's gate crossings and
// the file upload; server to client message texts, the other riders' gate
// crossings and the server's commands.
//
// Outgoing: stop and wait, only the head of reliable_queue is in flight,
// sent at the first update after it became the head and again every
// RELIABLE_RESEND seconds.  The slot and session bytes are written at each
// send, and nothing goes out before the welcome gave the client a slot.
// Incoming: reliable_seq_in is the next number expected; messages ahead of
// it (at most RELIABLE_AHEAD_LIMIT numbers ahead) wait in reliable_pending,
// ascending, no number twice.
#pragma once
#include <stdint.h>

#include "net/wire.h"

enum {
    RELIABLE_AHEAD_LIMIT = 256,
};
constexpr double RELIABLE_RESEND = 0.5;

struct ReliableNode {
    double next_send;               // game_time; 0 = at the next chance
    ReliableNode* next;
    uint32_t sequence;
    int length;                     // bytes of packet
    uint8_t packet[DATAGRAM_LIMIT + 1];
};

extern ReliableNode* reliable_queue;
extern ReliableNode* reliable_pending;
extern uint32_t reliable_seq_out;
extern uint32_t reliable_seq_in;

// Queues one message (a payload over 466 bytes is cut); offline it shows
// "Not connected to server" and queues nothing.
void queue_reliable(int inner, const void* payload, int length);
// Step 6 of the update: the head of the queue when it is due.
void send_reliable_head();
// The server's MSG_ACK for the sequence number.
void reliable_acknowledged(uint32_t sequence);
// The server's MSG_RELIABLE: acknowledged, then handled in its turn, held
// or dropped.  data has room for length + 1 bytes.
void reliable_received(uint8_t* data, int length);
// Carries out one server message whose turn has come, by its inner type.
void handle_reliable_message(uint8_t* data, int length);
// Frees both lists and zeroes both counters.
void reset_reliable_channel();
int reliable_pending_count();
int reliable_queue_count();
