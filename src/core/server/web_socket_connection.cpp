#include "core/server/web_socket_connection.h"

#include "core/server/web_socket_connection_impl.h"

namespace glideon {

template class BasicWebSocketConnection<boost::beast::tcp_stream>;

}  // namespace glideon
