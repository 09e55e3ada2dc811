/*
 * Decides the next state from the current state and the event alone, keeping nothing between
 * calls. A connection that closes normally goes through Handshaking, Open, Closing, CloseSent and
 * Ended.
 */
#include "core/server/web_socket_connection_state.h"

namespace glideon {

std::optional<ConnectionState> nextState(ConnectionState state, ConnectionEvent event) {
    using State = ConnectionState;
    using Event = ConnectionEvent;
    // This comes first because Finished below accepts whatever state is left; a second end must
    // yield nothing.
    if (state == State::Ended) {
        return std::nullopt;
    }
    switch (event) {
        case Event::Accepted:
            return state == State::Handshaking ? std::optional(State::Open) : std::nullopt;
        case Event::HandshakeAbandoned:
            return state == State::Handshaking ? std::optional(State::Ended) : std::nullopt;
        case Event::CloseRequested:
            return state == State::Handshaking || state == State::Open
                       ? std::optional(State::Closing)
                       : std::nullopt;
        case Event::CloseStarted:
            return state == State::Closing ? std::optional(State::CloseSent) : std::nullopt;
        case Event::Finished:
            return State::Ended;
    }
    return std::nullopt;
}

}  // namespace glideon
