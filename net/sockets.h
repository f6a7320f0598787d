// The socket layer of the multiplayer client: one non-blocking IPv4 UDP
// socket over POSIX, name resolution with an optional ":port", and the name
// of the last socket error for the callers' messages.  No call shows
// anything itself; every call clears wsa_error_text first and sets it when
// it fails.
#pragma once
#include <stdint.h>

enum {
    DEFAULT_SERVER_PORT = 19800,
    PEER_ADDRESS_LENGTH = 16,       // the length of an IPv4 socket address
};

// One IPv4 address and port, as the receive call fills it for every sender.
struct PeerAddress {
    int length;                     // PEER_ADDRESS_LENGTH once filled
    int family;                     // 2, IPv4
    uint16_t port;                  // host byte order
    uint8_t ip[4];                  // network order: 127.0.0.1 is {127, 0, 0, 1}
};

extern int net_started;             // the socket layer has been set up
// The name of the last failed call's error ("WSAECONNRESET", or the code's
// number as text), NULL after a call that succeeded, would block or was
// interrupted.
extern const char* wsa_error_text;

// "host", "host:port": the host is looked up as an IPv4 name.  The part after
// the last colon must be a decimal number to be the port; otherwise the whole
// text is the host and default_port is used.  A port of 0 or above 65535,
// and a host that can't be found, give 0 (without an error text).
int resolve_server_address(PeerAddress* out, const char* text, int default_port);
// A new non-blocking UDP socket, or -1 (error text set).
int open_udp_socket();
// Where send_datagram's datagrams go instead of the socket, for the
// benchmarks that measure the client in memory; NULL (the default): the
// socket.
struct DatagramSeams {
    int (*send)(int socket, const void* bytes, int length, const PeerAddress* to);
};
extern const DatagramSeams* datagram_seams;
// One datagram to the address: bytes sent, or -1 with the error text set.
int send_datagram(int socket, const void* bytes, int length, const PeerAddress* to);
// One waiting datagram of at most size bytes and its sender: bytes read, or
// -1 when nothing is waiting (no error text) or on an error (text set).
int receive_datagram(int socket, void* buffer, int size, PeerAddress* from);
void close_socket(int socket);
// Ends the use of the socket layer (net_started 0).
void shutdown_sockets();
// Sets wsa_error_text for an errno value: none for EINTR and
// EAGAIN/EWOULDBLOCK, the socket error's name for those a UDP socket can
// meet, else the number as text (one buffer, overwritten by the next).
void socket_error_name(int code);
// 1 when both are the same IPv4 address and port.
int same_peer(const PeerAddress* a, const PeerAddress* b);
