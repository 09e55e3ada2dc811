#pragma once

#include <string_view>

namespace glideon {

// The page, the banner and the plain-text answers.
inline constexpr std::string_view htmlContentType = "text/html; charset=utf-8";
inline constexpr std::string_view plainTextContentType = "text/plain; charset=utf-8";
inline constexpr std::string_view jsonContentType = "application/json";
// The local CA certificate: a type phones offer to install, saved under a telling name.
inline constexpr std::string_view caCertificateContentType = "application/x-x509-ca-cert";
inline constexpr std::string_view caCertificateDisposition =
    "attachment; filename=\"glideon-local-ca.crt\"";

// Content type of a static asset by the end of its name (case-sensitive, first match wins).
std::string_view contentTypeForAsset(std::string_view name);

}  // namespace glideon
