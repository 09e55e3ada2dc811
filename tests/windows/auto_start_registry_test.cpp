// The start-with-login registration against the real registry (Wine's, in CI): the value
// "Glideon" under HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Run.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps winsock.h out, which Asio's winsock2.h cannot follow
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/platform/windows/run_key.h"
#include "core/server/web_socket_server.h"
#include "core/services/auto_start_service.h"
#include "support/log_capture.h"
#include "windows/windows_test_support.h"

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

// This program's path as Windows reports it.
std::wstring thisProgram() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Started through the Run value by the test below: write which program runs, and end at once.
[[maybe_unused]] const bool startedThroughRunValue = [] {
    std::wstring report(32768, L'\0');
    report.resize(GetEnvironmentVariableW(L"GLIDEON_RUN_VALUE_REPORT", report.data(),
                                          static_cast<DWORD>(report.size())));
    if (report.empty()) {
        return false;
    }
    std::ofstream out(report.c_str(), std::ios::binary);
    const std::wstring path = thisProgram();
    out.write(reinterpret_cast<const char*>(path.data()),
              static_cast<std::streamsize>(path.size() * sizeof(wchar_t)));
    out.close();
    ExitProcess(0);
}();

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
    // What Windows must read back: this program's own path, in quotes when it has a blank.
    const std::wstring path = thisProgram();
    const std::wstring expected = path.find(L' ') == std::wstring::npos ? path : L'"' + path + L'"';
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

// The stored command, started the way Windows starts it at logon (a command line without a
// separate program name), starts this very program, also from a folder with a blank.
TEST_F(AutoStartRegistryTest, StoredCommandStartsThisProgram) {
    if (std::getenv("GLIDEON_TEST_FOLDER_HAS_BLANK") != nullptr) {
        ASSERT_NE(thisProgram().find(L' '), std::wstring::npos) << "not started from there";
    }
    ASSERT_TRUE(AutoStartService::enableAutoStart());
    const StoredValue stored = readRunValue();
    ASSERT_EQ(stored.status, ERROR_SUCCESS);
    std::wstring command(reinterpret_cast<const wchar_t*>(stored.bytes.data()));

    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring report =
        std::wstring(folder) + L"glideon-run-value-" + std::to_wstring(GetCurrentProcessId());
    DeleteFileW(report.c_str());
    // Where an unquoted command would be looked for first ("C:\Program.exe" for a program in
    // "C:\Program Files"): a copy of this program there would report another path.
    const std::wstring path = thisProgram();
    const std::wstring decoy =
        path.find(L' ') == std::wstring::npos ? L"" : path.substr(0, path.find(L' ')) + L".exe";
    if (!decoy.empty()) {
        ASSERT_TRUE(CopyFileW(path.c_str(), decoy.c_str(), FALSE)) << "error " << GetLastError();
    }
    const testing::ScopedEnvironment reportTo(L"GLIDEON_RUN_VALUE_REPORT", report);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &started))
        << "error " << GetLastError();
    WaitForSingleObject(started.hProcess, 30000);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (!decoy.empty()) {
        DeleteFileW(decoy.c_str());
    }

    std::ifstream in(report.c_str(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileW(report.c_str());
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                           bytes.size() / sizeof(wchar_t)),
              path);
}

TEST_F(AutoStartRegistryTest, AutoStartMessageWritesAndDeletesTheValue) {
    WebSocketServer::clearMessageHandlers();
    AutoStartService::initialize();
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
