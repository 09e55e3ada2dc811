#include "core/platform/process_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "support/process_run.h"

namespace glideon {
namespace {

using testing::runToEnd;

std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

// posix_spawnp with an argv array: every argument arrives as it was given, no shell between.
TEST(PosixProcessRunner, PassesArgumentsVerbatim) {
    const std::vector<std::string> arguments = {
        "",
        "two words",
        "tab\there",
        R"(say "hi")",
        R"(back\slash\)",
        "$HOME;|&",
        "one\ntwo",
        "\u4f60\u597d",
        "it's \u201cquoted\u201d",
    };
    std::vector<std::string> command = {"-c", R"(printf '%s\0' "$@")", "sh"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto outcome = runToEnd("sh", command);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error) << outcome->error.message();
    EXPECT_EQ(splitAtNul(outcome->result.standardOutput), arguments);
    EXPECT_EQ(outcome->result.exitCode, 0);
}

TEST(PosixProcessRunner, ReturnsBothStreamsAndTheExitCodeOnce) {
    const auto outcome = runToEnd("sh", {"-c", "printf 'out\\n'; printf 'err' >&2; exit 7"});
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->result.standardOutput, "out\n");
    EXPECT_EQ(outcome->result.standardError, "err");
    EXPECT_EQ(outcome->result.exitCode, 7);
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_FALSE(outcome->completedInsideCall);
}

TEST(PosixProcessRunner, StandardInputIsAlreadyAtItsEnd) {
    // `cat` would wait for ever on an open standard input.
    const auto outcome = runToEnd("sh", {"-c", "cat; echo \"read $?\""}, std::chrono::seconds(5));
    ASSERT_TRUE(outcome) << "the child kept waiting for input";
    EXPECT_EQ(outcome->result.standardOutput, "read 0\n");
}

// Only the three standard streams reach the child, whatever this process holds open without
// close-on-exec (Asio's sockets are such): a long-lived child must not keep the server's port
// or a phone's connection open after the program ends.
TEST(PosixProcessRunner, TheChildGetsOnlyTheStandardStreams) {
    const int inherited = dup(STDERR_FILENO);  // dup clears close-on-exec
    ASSERT_GE(inherited, 3);
    const auto outcome = runToEnd("sh", {"-c", "ls /proc/$$/fd"});
    close(inherited);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result.standardOutput, "0\n1\n2\n");
}

TEST(PosixProcessRunner, ReadsLargeOutputOnBothStreamsWithoutDeadlock) {
    // Each stream carries far more than a pipe buffer; the child fills standard error first,
    // so reading the streams one after the other would hang.
    const auto outcome =
        runToEnd("sh", {"-c",
                        "head -c 400000 /dev/zero | tr '\\0' e >&2; head -c 500000 /dev/zero | tr "
                        "'\\0' o"});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result.standardError, std::string(400000, 'e'));
    EXPECT_EQ(outcome->result.standardOutput, std::string(500000, 'o'));
}

TEST(PosixProcessRunner, MissingProgramIsAnError) {
    const auto outcome = runToEnd("glideon-no-such-program", {"x"});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error.value(), ENOENT) << outcome->error.message();
    EXPECT_EQ(outcome->result.standardOutput, "");
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_FALSE(outcome->completedInsideCall);
}

TEST(PosixProcessRunner, ReportsSignalsAndChildrenThatOutliveTheirOutput) {
    const auto killed = runToEnd("sh", {"-c", "kill -TERM $$"});
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->result.exitCode, 128 + SIGTERM);

    // Both pipes close long before the child ends: the exit code still comes back.
    const auto lingering = runToEnd("sh", {"-c", "exec >&- 2>&-; sleep 0.3; exit 4"});
    ASSERT_TRUE(lingering);
    EXPECT_FALSE(lingering->error);
    EXPECT_EQ(lingering->result.exitCode, 4);
}

TEST(PosixProcessRunner, InheritsEnvironmentAndCurrentDirectory) {
    ASSERT_EQ(setenv("GLIDEON_PROBE", "inherited value", 1), 0);
    const auto outcome = runToEnd("sh", {"-c", "printf '%s|' \"$GLIDEON_PROBE\"; pwd -P"});
    unsetenv("GLIDEON_PROBE");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result.standardOutput,
              "inherited value|" +
                  std::filesystem::canonical(std::filesystem::current_path()).string() + "\n");
}

TEST(PosixProcessRunner, TheLoopKeepsRunningWhileTheChildDoes) {
    boost::asio::io_context context;
    std::vector<std::string> events;
    platform::runProcess(context, "sleep", {"0.3"},
                         [&](boost::system::error_code error, platform::ProcessResult result) {
                             EXPECT_FALSE(error);
                             EXPECT_EQ(result.exitCode, 0);
                             events.push_back("child ended");
                         });
    boost::asio::steady_timer timer(context, std::chrono::milliseconds(20));
    timer.async_wait([&](boost::system::error_code) { events.push_back("timer"); });
    context.run_for(std::chrono::seconds(10));
    EXPECT_EQ(events, (std::vector<std::string>{"timer", "child ended"}));
}

}  // namespace
}  // namespace glideon
