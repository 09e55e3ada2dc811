// The child-process runner on the real Windows API (under Wine in CI), against the stand-in
// powershell.exe that is built beside this test executable.
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/asio/steady_timer.hpp>
#include <filesystem>
#include <map>

#include "core/platform/power_shell.h"
#include "core/platform/process_runner.h"
#include "core/platform/wide_text.h"
#include "support/process_run.h"
#include "windows/windows_test_support.h"

namespace glideon {
namespace {

using testing::ProcessOutcome;
using testing::ScopedEnvironment;
using testing::unhex;

// The stand-in's report: its arguments, and the other lines by their key.
struct StandInReport {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> lines;
};

// Splits the report at line feeds and each line at its first blank. "arg" lines keep their order
// in a list. The other keys go into a map, where a repeated key would overwrite the earlier value.
StandInReport parseReport(const std::string& text) {
    StandInReport report;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // Without a final line feed, find gives npos: substr then takes the rest of the text and
        // start jumps to the end, which stops the loop.
        start = end == std::string::npos ? text.size() : end + 1;
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        // An empty argument arrives as "arg " with nothing after the blank, and still counts as
        // one empty entry in the list.
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "arg") {
            report.arguments.push_back(unhex(value));
        } else {
            report.lines[key] = key == "stdin" ? value : unhex(value);
        }
    }
    return report;
}

// Runs its own loop until the handler has run and no work is left, at most 30 seconds. An empty
// result means the handler did not run in that time, so callers assert on it before they look
// inside.
std::optional<ProcessOutcome> runPowerShellToEnd(const std::string& script) {
    boost::asio::io_context context;
    std::optional<ProcessOutcome> outcome;
    platform::runPowerShell(context, script,
                            [&](boost::system::error_code error, platform::ProcessResult result) {
                                // The 1 and the false are constants here, not measurements; the
                                // tests that check how often and when the handler runs go through
                                // testing::runToEnd.
                                outcome = ProcessOutcome{error, std::move(result), 1, false};
                            });
    context.run_for(std::chrono::seconds(30));
    return outcome;
}

std::string currentDirectory() {
    wchar_t directory[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, directory);
    return platform::wideToUtf8(directory);
}

struct ArgumentCase {
    // Also becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::string script;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ArgumentCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PowerShellArgumentRoundTrip : public ::testing::TestWithParam<ArgumentCase> {};

// The script goes through our command-line quoting and comes back out of the C run-time's
// parser in the child: it must be the fourth of exactly four arguments, unchanged.
TEST_P(PowerShellArgumentRoundTrip, ArrivesAsTheFourthOfFourArguments) {
    // Set in this process before the start, so the child sees it only if it gets the parent's
    // environment; the accented letter shows that non-ASCII text survives as well.
    const ScopedEnvironment probe(L"GLIDEON_STAND_IN_PROBE", L"inherited \u00e9");
    const auto outcome = runPowerShellToEnd(GetParam().script);
    ASSERT_TRUE(outcome) << "the stand-in did not finish";
    ASSERT_FALSE(outcome->error) << outcome->error.message();
    EXPECT_EQ(outcome->result.exitCode, 0);
    const auto report = parseReport(outcome->result.standardOutput);
    EXPECT_EQ(report.arguments, (std::vector<std::string>{"-ExecutionPolicy", "Bypass", "-Command",
                                                          GetParam().script}));
    // The child reads one byte and must meet the end of input at once; a child that waited for
    // input would otherwise hang.
    EXPECT_EQ(report.lines.at("stdin"), "closed");
    EXPECT_EQ(report.lines.at("cwd"), currentDirectory());
    EXPECT_EQ(report.lines.at("probe"), "inherited \u00e9");
}

// The cases press on the C run-time's parsing rules: an empty argument vanishes unless quoted, and
// backslashes are special only before a double quote. The script ending in "Files" and two
// backslashes contains blanks and so needs quotes; its two backslashes must be sent as four,
// because two before the closing quote would be read as one.
INSTANTIATE_TEST_SUITE_P(
    Table, PowerShellArgumentRoundTrip,
    ::testing::Values(
        ArgumentCase{"Empty", ""}, ArgumentCase{"Plain", "Get-Date"},
        ArgumentCase{"Spaces", "Get-Date | Out-Null"}, ArgumentCase{"Tabs", "a\tb\t"},
        ArgumentCase{"DoubleQuotes", R"(Write-Output "hello" "")"},
        ArgumentCase{"BackslashesBeforeQuote", R"(Write-Output "C:\dir\\" a\"b \\\")"},
        ArgumentCase{"BackslashesAtTheEnd", R"(cd C:\Program Files\\)"},
        ArgumentCase{"BackslashAtTheEndUnquoted", R"(C:\dir\)"},
        ArgumentCase{"MultiLineScript",
                     "Add-Type -AssemblyName System.Windows.Forms\r\n"
                     "[System.Windows.Forms.SendKeys]::SendWait(\"{ENTER}\")\nexit 0"},
        ArgumentCase{"Cjk", "SendWait('\u4f60\u597d\uff0c\u4e16\u754c')"},
        ArgumentCase{"ApostrophesAndTypographicQuotes",
                     "Write-Output 'it''s' \u201cdouble\u201d \u2018single\u2019"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsProcessRunner, ReturnsOutputErrorAndExitCodeDecodedFromTheSystemCodePage) {
    const ScopedEnvironment output(L"GLIDEON_STAND_IN_STDOUT", L"caf\u00e9 out\r\n");
    const ScopedEnvironment errors(L"GLIDEON_STAND_IN_STDERR", L"error text");
    const ScopedEnvironment exit(L"GLIDEON_STAND_IN_EXIT", L"3");
    const auto outcome = testing::runToEnd("powershell", {"-Command", "x"});
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error.message();
    EXPECT_EQ(outcome->result.standardOutput, "caf\u00e9 out\r\n") << "code page " << GetACP();
    EXPECT_EQ(outcome->result.standardError, "error text");
    EXPECT_EQ(outcome->result.exitCode, 3);
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_FALSE(outcome->completedInsideCall);
}

TEST(WindowsProcessRunner, TheStandInRecordsEveryStartInOrder) {
    const auto record = std::filesystem::temp_directory_path() / "glideon-stand-in-record.txt";
    std::filesystem::remove(record);
    const ScopedEnvironment recording(L"GLIDEON_STAND_IN_RECORD", record.wstring());
    // Each call returns after its child has ended, so the order of the two lines is fixed. The
    // line feed inside this script cannot split the record, since arguments are stored as hex.
    ASSERT_TRUE(runPowerShellToEnd("first 'script'\n  "));
    ASSERT_TRUE(runPowerShellToEnd("\u4f60\u597d"));
    const auto starts = testing::readStandInRecord(record.wstring());
    std::filesystem::remove(record);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], (std::vector<std::string>{"-ExecutionPolicy", "Bypass", "-Command",
                                                   "first 'script'\n  "}));
    EXPECT_EQ(starts[1].back(), "\u4f60\u597d");
}

TEST(WindowsProcessRunner, ReadsLargeOutputOnBothStreamsWithoutDeadlock) {
    // Standard error is written first and far beyond a pipe buffer: reading one stream
    // after the other would hang.
    const ScopedEnvironment output(L"GLIDEON_STAND_IN_STDOUT", L"0123456789abcdef");
    const ScopedEnvironment errors(L"GLIDEON_STAND_IN_STDERR", L"e");
    const ScopedEnvironment repeat(L"GLIDEON_STAND_IN_REPEAT", L"30000");
    const auto outcome = testing::runToEnd("powershell", {});
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->error) << outcome->error.message();
    EXPECT_EQ(outcome->result.standardError, std::string(30000, 'e'));
    EXPECT_EQ(outcome->result.standardOutput.size(), 16u * 30000u);
}

TEST(WindowsProcessRunner, ExitCodesAboveIntMaxReadAsNegative) {
    const ScopedEnvironment exit(L"GLIDEON_STAND_IN_EXIT", L"0xC0000005");
    const auto outcome = testing::runToEnd("powershell", {});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result.exitCode, static_cast<int>(0xC0000005u));
}

TEST(WindowsProcessRunner, AProgramThatDoesNotExistIsAnError) {
    // A failed start must still reach the handler, once and after the call has returned, with the
    // Windows error code as its value.
    const auto outcome = testing::runToEnd("glideon-no-such-program", {"x"});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error.value(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(outcome->error.message().empty());
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_FALSE(outcome->completedInsideCall);
}

TEST(WindowsProcessRunner, NeverStartsAProgramPlantedInTheCurrentDirectory) {
    namespace fs = std::filesystem;
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    // Located from this executable's own path, so it does not depend on the current directory,
    // which changes below.
    const fs::path standIn = fs::path(self).parent_path() / L"powershell.exe";
    const fs::path folder = fs::temp_directory_path() / L"glideon-planted";
    fs::create_directories(folder);
    fs::copy_file(standIn, folder / L"glideon-planted.exe", fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const auto planted = testing::runToEnd("glideon-planted", {});
    // Control run: the same copy starts when named by its full path, so the failure above comes
    // from the search and not from a broken copy.
    const auto byPath = testing::runToEnd((folder / L"glideon-planted.exe").string(), {"x"});
    // Must come before the removal, as Windows does not delete a folder that is a process's
    // current directory.
    fs::current_path(before);
    fs::remove_all(folder);

    // The checks wait until the clean-up is done, because a failing ASSERT returns at once and
    // would leave later tests in the planted folder.
    ASSERT_TRUE(planted);
    EXPECT_EQ(planted->error.value(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(byPath);
    EXPECT_FALSE(byPath->error) << byPath->error.message();
    EXPECT_EQ(parseReport(byPath->result.standardOutput).arguments, std::vector<std::string>{"x"});
}

TEST(WindowsProcessRunner, TheLoopKeepsRunningWhileTheChildDoes) {
    const ScopedEnvironment sleep(L"GLIDEON_STAND_IN_SLEEP_MS", L"300");
    boost::asio::io_context context;
    std::vector<std::string> events;
    platform::runPowerShell(context, "Start-Sleep -Milliseconds 300",
                            [&](boost::system::error_code error, platform::ProcessResult) {
                                EXPECT_FALSE(error) << error.message();
                                events.push_back("child ended");
                            });
    // Starts counting only after runPowerShell has returned. Its 20 ms end well within the child's
    // 300 ms, so "timer" comes first unless the runner holds up the loop.
    boost::asio::steady_timer timer(context, std::chrono::milliseconds(20));
    timer.async_wait([&](boost::system::error_code) { events.push_back("timer"); });
    context.run_for(std::chrono::seconds(30));
    EXPECT_EQ(events, (std::vector<std::string>{"timer", "child ended"}));
}

}  // namespace
}  // namespace glideon
