#pragma once

#include <optional>

namespace glideon {

// Where a WebSocket control connection is in its life.
enum class ConnectionState {
    Handshaking,  // the opening handshake runs; not a client yet
    Open,         // a listed client whose frames are read
    Closing,      // a close was asked for; it goes out after the queued writes
    CloseSent,    // the close frame is on its way; the peer's answer ends the connection
    Ended,        // over: its end was reported, or it never became a client
};

// What happens to a connection.
enum class ConnectionEvent {
    Accepted,            // the handshake finished while the server runs
    HandshakeAbandoned,  // the handshake failed, the server went away, or it stopped first
    CloseRequested,      // a normal close was asked for
    CloseStarted,        // the write queue is empty: the close frame goes out
    // The read side ended (the peer closed, went away or broke the protocol), or a handler
    // failed and the socket was closed without a close frame.
    Finished,
};

// The connection's one transition table: the state that `event` leads to, or nothing when
// the event means nothing in `state` (a second end, a close after the close, a handshake
// result after the handshake was abandoned).
std::optional<ConnectionState> nextState(ConnectionState state, ConnectionEvent event);

}  // namespace glideon
