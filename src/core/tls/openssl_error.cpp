/*
 * Turns a failed OpenSSL call into an exception that carries the caller's words and the reasons
 * queued for this thread.
 */
#include "core/tls/openssl_error.h"

#include <openssl/err.h>

#include <array>
#include <string>

namespace glideon::tls {
namespace {

std::string describe(std::string_view what) {
    std::string text(what);
    std::array<char, 256> reason{};
    while (const unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, reason.data(), reason.size());
        // The lengths are equal only before the first reason, which gives "what: first; second",
        // oldest first.
        text += text.size() == what.size() ? ": " : "; ";
        text += reason.data();
    }
    return text;
}

}  // namespace

OpenSslError::OpenSslError(std::string_view what) : std::runtime_error(describe(what)) {}

void checkOpenSsl(bool ok, std::string_view what) {
    if (!ok) {
        throw OpenSslError(what);
    }
}

}  // namespace glideon::tls
