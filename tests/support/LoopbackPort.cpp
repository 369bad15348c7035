/*
 * Finds, probes and holds TCP ports on the IPv4 loopback address. bound binds to port 0, so the
 * system picks a free one, and reads the number back. free closes that socket at once, so the port
 * is not reserved afterwards, while Silent keeps its socket until destroyed.
 */
#include "support/LoopbackPort.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

// A socket bound to a free loopback port; its port in `port`.
int bound(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (s >= 0)
            ::close(s);
        // port is left untouched on failure, so free returns 0 and Silent keeps port 0.
        return -1;
    }
    port = ntohs(address.sin_port);
    return s;
}

} // namespace

namespace LoopbackPort {

int free() {
    int port = 0;
    const int s = bound(port);
    if (s >= 0)
        ::close(s);
    return port;
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0)
        ::close(s);
    return connected;
}

Silent::Silent() {
    m_socket = bound(m_port);
    // The system completes connections into this queue without an accept, so a client connects and
    // then waits.
    if (m_socket >= 0)
        ::listen(m_socket, 8);
}

Silent::~Silent() {
    if (m_socket >= 0)
        ::close(m_socket);
}

} // namespace LoopbackPort
