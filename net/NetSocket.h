#pragma once
// `NetSocket`: closing a connection's socket.

#include <memory>

#include "platform/os/TcpSocket.h"

class NetSocket {
public:
    // Shuts a connected socket down in both directions, then closes it. A missing socket, or
    // one that is not connected, is left alone: dropping it gives its descriptor back.
    static void SafeClose(const std::shared_ptr<platform::TcpSocket>& socket);
};
