#pragma once

#include <stdexcept>
#include <string_view>

namespace glideon::tls {

// A failed OpenSSL call: `what` followed by the reasons OpenSSL queued (the queue is emptied).
class OpenSslError : public std::runtime_error {
  public:
    explicit OpenSslError(std::string_view what);
};

// Throws OpenSslError(what) unless `ok` (OpenSSL's 1 or a non-null pointer).
void checkOpenSsl(bool ok, std::string_view what);

}  // namespace glideon::tls
