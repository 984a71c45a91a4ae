#pragma once

#include <QtGlobal>

// A listener on a system-chosen loopback port whose queue of connections waiting to be
// accepted is full, so the kernel drops the first packet of every new handshake: an attempt
// to connect to it stays under way, its packet resent after 1 s, 3 s, 7 s..., until room is
// made.
class FullListener
{
public:
    FullListener() = default;
    ~FullListener();
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;

    bool open();
    quint16 port() const { return m_port; }
    // Accepts the connection that fills the queue, so the next handshake gets through.
    bool makeRoom();
    // The port the next connection waiting in the queue came from; 0 when none is waiting.
    quint16 takeWaitingPeerPort();

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};
