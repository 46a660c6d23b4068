/*
 * Shutdown comes before Close because it needs the descriptor still open.
 */
#include "net/NetSocket.h"

void NetSocket::SafeClose(const std::shared_ptr<platform::TcpSocket>& socket) {
    if (!socket || !socket->Connected()) {
        return;
    }
    socket->Shutdown();
    socket->Close();
}
