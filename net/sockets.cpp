/*
 * Wraps the IPv4 UDP socket calls so that callers deal in PeerAddress values and error names, not
 * sockaddr structures and errno. The usual path is resolve_server_address, open_udp_socket, then
 * send_datagram and receive_datagram, and close_socket at the end. These calls share
 * wsa_error_text: each clears it on entry and a failing socket call may set it, so it has to be
 * read before the next call. When receive_datagram returns -1 with a null text, nothing was
 * waiting or the call was interrupted.
 */
#include "net/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int net_started = 0;
const char* wsa_error_text = nullptr;
const DatagramSeams* datagram_seams = nullptr;

namespace {

enum { HOST_TEXT_LIMIT = 1024, IPV4_FAMILY = 2 };

// The errno values a non-blocking UDP socket can meet, by the names the
// players' and server operators' documentation uses for the same meaning.
struct ErrorName {
    int code;
    const char* name;
};
// Names are not unique: ENFILE shares one with EMFILE, and ENOMEM with ENOBUFS, so the text cannot
// tell those apart.
const ErrorName error_names[] = {
    {EBADF, "WSAEBADF"},
    {EACCES, "WSAEACCES"},
    {EFAULT, "WSAEFAULT"},
    {EINVAL, "WSAEINVAL"},
    {EMFILE, "WSAEMFILE"},
    {ENFILE, "WSAEMFILE"},
    {ENOTSOCK, "WSAENOTSOCK"},
    {EDESTADDRREQ, "WSAEDESTADDRREQ"},
    {EMSGSIZE, "WSAEMSGSIZE"},
    {EPROTOTYPE, "WSAEPROTOTYPE"},
    {ENOPROTOOPT, "WSAENOPROTOOPT"},
    {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {EOPNOTSUPP, "WSAEOPNOTSUPP"},
    {EPFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {EAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {EADDRINUSE, "WSAEADDRINUSE"},
    {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {ENETDOWN, "WSAENETDOWN"},
    {ENETUNREACH, "WSAENETUNREACH"},
    {ENETRESET, "WSAENETRESET"},
    {ECONNABORTED, "WSAECONNABORTED"},
    {ECONNRESET, "WSAECONNRESET"},
    {ENOBUFS, "WSAENOBUFS"},
    {ENOMEM, "WSAENOBUFS"},
    {EISCONN, "WSAEISCONN"},
    {ENOTCONN, "WSAENOTCONN"},
    {ETIMEDOUT, "WSAETIMEDOUT"},
    {ECONNREFUSED, "WSAECONNREFUSED"},
    {EHOSTDOWN, "WSAEHOSTDOWN"},
    {EHOSTUNREACH, "WSAEHOSTUNREACH"},
};

// Outlives socket_error_name because wsa_error_text keeps pointing at it; the next unlisted code
// overwrites it. The longest int, -2147483648, needs 12 bytes with its terminator.
char error_number_text[16];

void clear_error() { wsa_error_text = nullptr; }

void start_sockets() { net_started = 1; }

// The port after the last colon: 1 when the rest is a decimal number (kept
// in *port, which may be out of range), 0 when it is not a number.
int port_after_colon(const char* text, const char** colon, long* port) {
    *colon = strrchr(text, ':');
    if (!*colon) return 0;
    const char* digits = *colon + 1;
    // strtol would skip blanks and take a sign, so "host:-5" has to be turned down here, as is
    // "host:".
    if (*digits < '0' || *digits > '9') return 0;
    char* end = nullptr;
    errno = 0;
    long v = strtol(digits, &end, 10);
    if (*end != 0) return 0;
    // strtol saturates a number too large for long. 0x10000, one past the highest port, stands in
    // for it so that the caller's range check refuses it.
    if (errno == ERANGE) v = 0x10000;
    *port = v;
    return 1;
}

// The port is kept in host order and swapped here, while ip already holds the bytes in network
// order and is copied unchanged.
void to_sockaddr(const PeerAddress* a, sockaddr_in* out) {
    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(a->port);
    memcpy(&out->sin_addr.s_addr, a->ip, 4);
}

}  // namespace

void socket_error_name(int code) {
    wsa_error_text = nullptr;
    // These codes mean that the call can simply be tried again, so no error text is set.
    if (code == EINTR || code == EAGAIN || code == EWOULDBLOCK) return;
    for (const ErrorName& e : error_names) {
        if (e.code == code) {
            wsa_error_text = e.name;
            return;
        }
    }
    snprintf(error_number_text, sizeof error_number_text, "%d", code);
    wsa_error_text = error_number_text;
}

int resolve_server_address(PeerAddress* out, const char* text, int default_port) {
    if (!net_started) start_sockets();
    clear_error();
    memset(out, 0, sizeof *out);
    out->length = PEER_ADDRESS_LENGTH;
    out->family = IPV4_FAMILY;
    if (!text) return 0;
    const char* colon = nullptr;
    long port = default_port;
    size_t host_length = strlen(text);
    // "example:7000" gives a host length of 7 and port 7000. In "example:abc" no number follows
    // the colon, so the whole text is looked up as the host with the default port.
    if (port_after_colon(text, &colon, &port)) {
        host_length = size_t(colon - text);
        if (port <= 0 || port > 0xffff) return 0;
    } else {
        port = default_port;
    }
    if (host_length == 0 || host_length >= HOST_TEXT_LIMIT) return 0;
    char host[HOST_TEXT_LIMIT];
    memcpy(host, text, host_length);
    host[host_length] = 0;

    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 0;
    int ok = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        const sockaddr_in* in = (const sockaddr_in*)a->ai_addr;
        memcpy(out->ip, &in->sin_addr.s_addr, 4);
        ok = 1;
        break;
    }
    freeaddrinfo(found);
    out->port = (uint16_t)port;
    return ok;
}

int open_udp_socket() {
    if (!net_started) start_sockets();
    clear_error();
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        socket_error_name(errno);
        return -1;
    }
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        // The name is taken before close, which may change errno.
        socket_error_name(errno);
        close(s);
        return -1;
    }
    return s;
}

int send_datagram(int socket, const void* bytes, int length, const PeerAddress* to) {
    clear_error();
    if (length < 0) length = 0;
    // When a table is set it replaces sendto entirely, and its result is returned without deriving
    // an error name here.
    if (datagram_seams) return datagram_seams->send(socket, bytes, length, to);
    sockaddr_in address;
    to_sockaddr(to, &address);
    ssize_t n = sendto(socket, bytes, size_t(length), 0, (const sockaddr*)&address, sizeof address);
    if (n < 0) {
        socket_error_name(errno);
        return -1;
    }
    return int(n);
}

int receive_datagram(int socket, void* buffer, int size, PeerAddress* from) {
    clear_error();
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    socklen_t length = sizeof address;
    // Each call takes one datagram, and whatever exceeds size is discarded by the system. A result
    // of 0 is an empty datagram, not a closed connection.
    ssize_t n = recvfrom(socket, buffer, size > 0 ? size_t(size) : 0, 0, (sockaddr*)&address, &length);
    if (n < 0) {
        socket_error_name(errno);
        return -1;
    }
    memset(from, 0, sizeof *from);
    from->length = PEER_ADDRESS_LENGTH;
    from->family = address.sin_family == AF_INET ? int(IPV4_FAMILY) : int(address.sin_family);
    from->port = ntohs(address.sin_port);
    memcpy(from->ip, &address.sin_addr.s_addr, 4);
    return int(n);
}

void close_socket(int socket) {
    clear_error();
    // A negative handle, as a failed open_udp_socket returns, is ignored.
    if (socket >= 0 && close(socket) != 0) socket_error_name(errno);
}

// Clears the flag without closing any socket; the next resolve or open sets it again.
void shutdown_sockets() {
    clear_error();
    net_started = 0;
}

// The length field is not compared; family, port and the four address bytes decide.
int same_peer(const PeerAddress* a, const PeerAddress* b) {
    return a->family == b->family && a->port == b->port && memcmp(a->ip, b->ip, 4) == 0;
}
