// SystemService with the Windows back end on the real Windows API (under Wine in CI), against
// the stand-in powershell.exe built beside this test executable: nothing is suspended.
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/machine_suspend.h"
#include "core/server/web_socket_server.h"
#include "core/services/system_service.h"
#include "support/log_capture.h"
#include "windows/windows_test_support.h"

namespace glideon {
namespace {

using Lines = std::vector<std::string>;
using testing::ScopedEnvironment;

// What PowerShell must be given, written out here on its own: 24 lines, the blank lines made
// of spaces, the last one six spaces without a line feed.
// clang-format off
const std::string kExpectedScript =
    "      Add-Type -AssemblyName System.Windows.Forms\n"
    "      Add-Type -AssemblyName System.Runtime.InteropServices\n"
    "      \n"
    "      # 定义用于发送系统命令的类\n"
    "      Add-Type -TypeDefinition '\n"
    "      using System;\n"
    "      using System.Runtime.InteropServices;\n"
    "      \n"
    "      public class SystemPower {\n"
    "          [DllImport(\"user32.dll\")]\n"
    "          public static extern void SendMessage(IntPtr hWnd, uint Msg, IntPtr wParam, IntPtr lParam);\n"
    "          \n"
    "          [DllImport(\"powrprof.dll\", SetLastError = true)]\n"
    "          public static extern bool SetSuspendState(bool hibernate, bool forceCritical, bool disableWakeEvent);\n"
    "          \n"
    "          public static void Sleep() {\n"
    "              SetSuspendState(false, true, false);\n"
    "          }\n"
    "      }\n"
    "      '\n"
    "      \n"
    "      # 调用睡眠方法\n"
    "      [SystemPower]::Sleep()\n"
    "      ";
// clang-format on

class SystemServiceWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recordPath = std::filesystem::temp_directory_path() /
                     ("glideon-sleep-record-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove(recordPath);
        WebSocketServer::clearMessageHandlers();
        SystemService::initialize(platform::createMachineSuspend(context));
    }
    void TearDown() override {
        SystemService::shutdown();
        WebSocketServer::clearMessageHandlers();
        std::filesystem::remove(recordPath);
    }

    // One "sleep" frame, then the loop runs until the child has ended and been handled.
    void sleepAndWaitForTheChild() {
        WebSocketServer::_handleMessage(R"({"type":"sleep","data":{}})", FrameKind::Text);
        context.restart();
        context.run_for(std::chrono::seconds(30));
    }

    boost::asio::io_context context;
    std::filesystem::path recordPath;
    testing::LogCapture log;
};

TEST_F(SystemServiceWindowsTest, PowerShellGetsTheSleepScriptByteForByte) {
    const ScopedEnvironment record(L"GLIDEON_STAND_IN_RECORD", recordPath.wstring());
    sleepAndWaitForTheChild();
    const auto starts = testing::readStandInRecord(recordPath.wstring());
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0], (Lines{"-ExecutionPolicy", "Bypass", "-Command", kExpectedScript}));
    EXPECT_EQ(kExpectedScript.size() - kExpectedScript.rfind('\n'), 7U) << "six spaces at the end";
    EXPECT_EQ(log.lines(), Lines{"Sleep mode toggle"});
}

struct ChildEnd {
    const char* name;
    const wchar_t* exitCode;
    const wchar_t* standardError;
    Lines expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ChildEnd& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SleepChildEndWindows : public SystemServiceWindowsTest,
                             public ::testing::WithParamInterface<ChildEnd> {};

TEST_P(SleepChildEndWindows, IsLoggedByTheExitCode) {
    const ScopedEnvironment record(L"GLIDEON_STAND_IN_RECORD", recordPath.wstring());
    const ScopedEnvironment exitCode(L"GLIDEON_STAND_IN_EXIT", GetParam().exitCode);
    const ScopedEnvironment errors(L"GLIDEON_STAND_IN_STDERR", GetParam().standardError);
    sleepAndWaitForTheChild();
    EXPECT_EQ(testing::readStandInRecord(recordPath.wstring()).size(), 1U);
    EXPECT_EQ(log.lines(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SleepChildEndWindows,
    ::testing::Values(ChildEnd{"exit_1_error_text_with_its_line_end",
                               L"1",
                               L"boom\r\n",
                               {"Sleep mode toggle", "Error sending sleep command: boom\r\n"}},
                      ChildEnd{
                          "exit_0_logs_nothing_more", L"0", L"boom\r\n", {"Sleep mode toggle"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glideon
