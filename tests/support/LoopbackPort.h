#pragma once

// Loopback ports for the servers the tests start or stand in for.
namespace LoopbackPort {

// A port nothing listens on now.
int free();
// Whether something accepts a connection on the port.
bool accepts(int port);

// A socket that listens on a free port and never answers: a catalogue
// server that does not respond. Closed when destroyed.
class Silent {
public:
    Silent();
    ~Silent();
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace LoopbackPort
