// The local certificate authority on Windows: the folder it makes and the keys and certificates
// it writes there are the user's alone (read back from the file system; see file_protection.h).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps winsock.h out, which Asio's winsock2.h cannot follow
#endif
#include <gtest/gtest.h>

#include "core/tls/local_certificates.h"
#include "windows/file_protection.h"

namespace glideon {
namespace {

using testing::expectPrivate;
using testing::kInheritedByContents;

class LocalCertificatesWindows : public testing::TemporaryFolder {};

TEST_F(LocalCertificatesWindows, TheFolderAndItsKeysAndCertificatesArePrivate) {
    // A folder that does not exist yet, with a name that is not ASCII.
    const auto config = folder_ / L"Glideon 测试";
    tls::LocalCertificates certificates(config, "test-pc");
    certificates.addressesChanged({"127.0.0.1"});
    ASSERT_NE(certificates.context(), nullptr);

    expectPrivate(config, kInheritedByContents);
    for (const char* name : {"ca.key", "ca.crt", "server.key", "server.crt"}) {
        expectPrivate(config / name, 0);
    }
}

}  // namespace
}  // namespace glideon
