// The start-with-login registration against the real registry (Wine's, in CI): the value
// "Glideon" under HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Run.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps winsock.h out, which Asio's winsock2.h cannot follow
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/platform/executable_path.h"
#include "core/platform/windows/run_key.h"
#include "core/server/web_socket_server.h"
#include "core/services/auto_start_service.h"
#include "support/log_capture.h"

namespace glideon {
namespace {

using platform::windows::kRunKeyPath;
using platform::windows::kRunValueName;

struct StoredValue {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

StoredValue readRunValue() {
    StoredValue value;
    DWORD size = 0;
    value.status = RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName,
                                RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size);
    if (value.status != ERROR_SUCCESS) {
        return value;
    }
    value.bytes.resize(size);
    value.status = RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName,
                                RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
    return value;
}

void writeRunValue(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, kRunValueName, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class AutoStartRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The Run key exists on every Windows; a fresh Wine prefix may lack it.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegDeleteValueW(key, kRunValueName);
        RegCloseKey(key);
    }
    void TearDown() override { SetUp(); }

    testing::LogCapture log;
};

TEST_F(AutoStartRegistryTest, EnableWritesThisExecutableAsStringAndDisableDeletesIt) {
    EXPECT_FALSE(AutoStartService::isAutoStartEnabled());
    EXPECT_TRUE(AutoStartService::enableAutoStart());
    EXPECT_TRUE(AutoStartService::enableAutoStart());  // twice: overwritten, still one value
    EXPECT_TRUE(AutoStartService::isAutoStartEnabled());

    const StoredValue stored = readRunValue();
    ASSERT_EQ(stored.status, ERROR_SUCCESS);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    const std::wstring expected =
        platform::windows::runValueCommand(platform::runningExecutablePath().native());
    // UTF-16LE with the terminating NUL counted in the size.
    ASSERT_EQ(stored.bytes.size(), (expected.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored.bytes.data())), expected);
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(stored.bytes.data())[expected.size()], L'\0');

    EXPECT_TRUE(AutoStartService::disableAutoStart());
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(AutoStartService::isAutoStartEnabled());
    EXPECT_FALSE(AutoStartService::disableAutoStart());  // no value: the delete fails
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AutoStartRegistryTest, AnyValueOfThatNameCountsAsEnabled) {
    const std::wstring elsewhere = L"D:\\old place\\glideon.exe";
    writeRunValue(REG_SZ, elsewhere.c_str(),
                  static_cast<DWORD>((elsewhere.size() + 1) * sizeof(wchar_t)));
    EXPECT_TRUE(AutoStartService::isAutoStartEnabled());

    const DWORD number = 7;
    writeRunValue(REG_DWORD, &number, sizeof(number));
    EXPECT_TRUE(AutoStartService::isAutoStartEnabled());

    // Enabling rewrites it for this executable.
    EXPECT_TRUE(AutoStartService::enableAutoStart());
    EXPECT_EQ(readRunValue().type, static_cast<DWORD>(REG_SZ));
}

TEST_F(AutoStartRegistryTest, ToggleGivesTheResultsOfEnableAndDisable) {
    EXPECT_FALSE(AutoStartService::toggleAutoStart(false));
    EXPECT_TRUE(AutoStartService::toggleAutoStart(true));
    EXPECT_EQ(readRunValue().status, ERROR_SUCCESS);
    EXPECT_TRUE(AutoStartService::toggleAutoStart(false));
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
}

TEST_F(AutoStartRegistryTest, PathWithBlankIsQuoted) {
    using platform::windows::runValueCommand;
    EXPECT_EQ(runValueCommand(L"C:\\Program Files\\Glideon\\glideon.exe"),
              L"\"C:\\Program Files\\Glideon\\glideon.exe\"");
    EXPECT_EQ(runValueCommand(L"C:\\Glideon\\glideon.exe"), L"C:\\Glideon\\glideon.exe");
}

TEST_F(AutoStartRegistryTest, AutoStartMessageWritesAndDeletesTheValue) {
    WebSocketServer::clearMessageHandlers();
    AutoStartService::addMessageHandler();
    WebSocketServer::_handleMessage(R"({"type":"auto_start","data":{"enable":true}})",
                                    FrameKind::Text);
    EXPECT_EQ(readRunValue().status, ERROR_SUCCESS);
    WebSocketServer::_handleMessage(R"({"type":"auto_start","data":{"enable":false}})",
                                    FrameKind::Text);
    EXPECT_EQ(readRunValue().status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Auto start: true", "Auto start: false"}));
    WebSocketServer::clearMessageHandlers();
}

}  // namespace
}  // namespace glideon
