#include "core/server/tls_session_stream.h"
#include "core/server/web_socket_connection.h"
#include "core/server/web_socket_connection_impl.h"

namespace glideon {

// Apart from the HTTP session over TLS: the two are the heaviest to compile and build in
// parallel.
template class BasicWebSocketConnection<TlsStream>;

}  // namespace glideon
