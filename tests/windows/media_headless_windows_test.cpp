// glideon.exe --headless under the real Windows API (Wine in CI), started from a private
// folder so that the search for "powershell" finds only what the test puts beside it: a new
// client is told the volume that PowerShell prints, or 50 when there is no PowerShell at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "core/platform/windows_media_scripts.h"
#include "support/beast_client.h"
#include "windows/windows_test_support.h"

namespace glideon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path thisFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return fs::path(path).parent_path();
}

// The build gives the executable's path as the build machine wrote it: a POSIX path when cross
// built, which Wine reaches through drive Z:.
fs::path glideonExecutable() {
    std::string path = GLIDEON_EXE;
    // For example, "/build/glideon.exe" becomes "Z:/build/glideon.exe"; a path that starts with a
    // drive letter stays as it is.
    if (!path.empty() && path.front() == '/') {
        path = "Z:" + path;
    }
    return fs::path(path);
}

// Reads a file that another process may still be writing.
std::string readShared(const fs::path& path) {
    // Sharing must allow writing, because glideon.exe still holds its output files open for
    // writing; without that flag the open would fail.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A file that cannot be opened reads as empty, so a caller that polls simply finds no
        // match yet.
        return {};
    }
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so both conditions are needed to end
    // the loop.
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        text.append(chunk, got);
    }
    CloseHandle(file);
    return text;
}

HANDLE inheritableFile(const fs::path& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable. Without it the child could not use the handle as a
    // standard stream.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with PATH replaced and `extra` added, as a CreateProcessW block.
std::wstring environmentBlock(const std::wstring& path, const std::vector<std::wstring>& extra) {
    std::vector<std::wstring> entries;
    wchar_t* strings = GetEnvironmentStringsW();
    // The block is a run of null-terminated strings closed by an empty one, so each step skips the
    // text and its terminator.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Ignores case because Windows often spells the name "Path". The "=" is part of the
        // comparison, so PATHEXT is kept.
        if (_wcsnicmp(text.c_str(), L"PATH=", 5) != 0) {
            entries.push_back(text);
        }
    }
    FreeEnvironmentStringsW(strings);
    entries.push_back(L"PATH=" + path);
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    // The second null closes the block: "A=1" and "PATH=x" become A=1, null, PATH=x, null, null.
    block.push_back(L'\0');
    return block;
}

// A copy of glideon.exe in a folder of its own, run headless with its output in files there.
class HeadlessGlideon {
  public:
    HeadlessGlideon() {
        // The process id keeps test programs that run at the same time apart. Process ids are
        // reused, so a leftover folder of the same name is removed first.
        folder_ = fs::temp_directory_path() /
                  (L"glideon-media-headless-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(glideonExecutable(), folder_ / L"glideon.exe");
    }

    ~HeadlessGlideon() {
        if (process_ != nullptr) {
            // TerminateProcess returns before the process has ended, and Windows does not delete
            // the file of a running program. Hence the wait before the folder is removed.
            TerminateProcess(process_, 0);
            WaitForSingleObject(process_, 10000);
            CloseHandle(process_);
        }
        // The overload with an error code does not throw for a file that cannot be removed, which
        // matters in a destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A copy would end the same process, close its handle twice and delete the folder under the
    // other object.
    HeadlessGlideon(const HeadlessGlideon&) = delete;
    HeadlessGlideon& operator=(const HeadlessGlideon&) = delete;

    const fs::path& folder() const { return folder_; }

    void putStandInBeside() {
        fs::copy_file(thisFolder() / L"powershell.exe", folder_ / L"powershell.exe");
    }

    // Starts it with only the system folders on PATH, and returns the key of the URL it prints.
    std::optional<std::string> start(const std::vector<std::wstring>& extraEnvironment) {
        wchar_t system[MAX_PATH] = {};
        wchar_t windows[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        GetWindowsDirectoryW(windows, MAX_PATH);
        std::wstring environment =
            environmentBlock(std::wstring(system) + L";" + windows, extraEnvironment);

        // Reading from NUL gives the end of the input at once, so the child never waits for the
        // test's console.
        const HANDLE input = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
        const HANDLE output =
            inheritableFile(folder_ / L"stdout.txt", GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE errors =
            inheritableFile(folder_ / L"stderr.txt", GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Without this flag the three handles below are ignored.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = errors;
        const std::wstring program = (folder_ / L"glideon.exe").wstring();
        // CreateProcessW may write into the command line, so this string is not const. The quotes
        // keep a path with spaces in one argument.
        std::wstring commandLine = L"\"" + program + L"\" --headless";
        PROCESS_INFORMATION started{};
        // The handles reach the child only because inheritance is TRUE here, and the wide
        // environment block is read correctly only with CREATE_UNICODE_ENVIRONMENT.
        const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                       environment.data(), folder_.c_str(), &startup, &started);
        // The child has its own copies by now, so these are closed whether or not it started.
        CloseHandle(input);
        CloseHandle(output);
        CloseHandle(errors);
        if (!ok) {
            return std::nullopt;
        }
        CloseHandle(started.hThread);
        // Stored before the wait for the URL, so the destructor ends the process even when no URL
        // ever comes.
        process_ = started.hProcess;

        // The line end is part of the pattern, so a line that is only partly written does not
        // match. Group 1 is the key of eight hexadecimal digits.
        const std::regex url(R"(http://.+:8080/web\?key=([0-9a-f]{8})\r?\n)");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string printed = standardOutput();
            std::smatch match;
            if (std::regex_search(printed, match, url)) {
                return match[1].str();
            }
            // A timeout of zero only asks whether the process has ended, which saves waiting out
            // the 60 seconds after an early exit.
            if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
                return std::nullopt;  // it ended without a URL: its standard error says why
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    std::string standardOutput() const { return readShared(folder_ / L"stdout.txt"); }
    std::string standardError() const { return readShared(folder_ / L"stderr.txt"); }

  private:
    fs::path folder_;
    HANDLE process_ = nullptr;
};

// Connects as a new client with the key from the printed URL and returns the first frame it is
// sent. The port must be the one in the URL pattern of start().
std::string firstFrame(const std::string& key) {
    testing::WebSocketClient phone(8080);
    phone.handshake("/?key=" + key);
    boost::system::error_code error;
    const std::string frame = phone.read(error);
    phone.close();
    return frame;
}

TEST(WindowsHeadlessVolume, ANewClientIsToldTheVolumeThatPowerShellPrints) {
    HeadlessGlideon glideon;
    glideon.putStandInBeside();
    const fs::path record = glideon.folder() / L"record.txt";
    // The variables go only into the child's environment; its PowerShell children inherit them
    // from there.
    const auto key = glideon.start(
        {L"GLIDEON_STAND_IN_STDOUT=37\r\n", L"GLIDEON_STAND_IN_RECORD=" + record.wstring()});
    ASSERT_TRUE(key) << glideon.standardError();

    EXPECT_EQ(firstFrame(*key), R"({"type":"volume_update","data":{"value":37}})");
    const auto starts = testing::readStandInRecord(record.wstring());
    // Exactly one start: greeting one client takes a single read of the volume and sets nothing.
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0], (std::vector<std::string>{"-ExecutionPolicy", "Bypass", "-Command",
                                                   platform::volumeReadScript()}));
}

TEST(WindowsHeadlessVolume, WithoutPowerShellANewClientIsToldFifty) {
    HeadlessGlideon glideon;
    const auto key = glideon.start({});
    ASSERT_TRUE(key) << glideon.standardError();

    EXPECT_EQ(firstFrame(*key), R"({"type":"volume_update","data":{"value":50}})");
    const std::string log = glideon.standardError();
    // The reason after the colon comes from the system and may vary, so it only has to be
    // non-empty. The fallback line must follow directly.
    EXPECT_TRUE(
        std::regex_search(log, std::regex("\nError getting volume with Windows API: [^\r\n]+\r?\n"
                                          "Getting volume: returning 50% \\(fallback\\)\r?\n")))
        << log;
}

}  // namespace
}  // namespace glideon
