#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Ports on 127.0.0.1 for the servers the tests start.
namespace loopback {

inline sockaddr_in address(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on just now.
inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound = address(0);
    socklen_t length = sizeof bound;
    ::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    ::close(fd);
    return ntohs(bound.sin_port);
}

// Whether a server on the port greets with `greeting` within a second.
inline bool greets(int port, const QByteArray& greeting)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = address(port);
    timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    QByteArray received(greeting.size(), '\0');
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0
                    && ::recv(fd, received.data(), size_t(received.size()), MSG_WAITALL) == received.size()
                    && received == greeting;
    ::close(fd);
    return ok;
}

} // namespace loopback
