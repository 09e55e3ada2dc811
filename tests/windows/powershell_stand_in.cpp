// Stands in for powershell.exe in the Windows tests. Built as powershell.exe beside the test
// executable, where the search for "powershell" looks before the system folders.
//
// By default it writes a report to standard output, one line each, every text as the hex of
// its UTF-8 bytes so that no code page can change it:
//   arg <hex>        each argument the C run-time parsed from the command line
//   stdin <state>    closed (end of input at once), data, or none
//   cwd <hex>        its current directory
//   probe <hex>      the environment variable GLIDEON_STAND_IN_PROBE
// The environment can make it do other things instead:
//   GLIDEON_STAND_IN_STDOUT / _STDERR  text written (in the system code page) to that stream
//   GLIDEON_STAND_IN_REPEAT            how many times to write those texts
//   GLIDEON_STAND_IN_SLEEP_MS          pause before ending
//   GLIDEON_STAND_IN_EXIT              exit code
// And it can keep a record of every start, whatever else it does:
//   GLIDEON_STAND_IN_RECORD            a file that gets one line per start, the arguments as
//                                      hex separated by blanks, written with one append
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string toCodePage(UINT codePage, const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
    return out;
}

std::string hex(const std::wstring& text) {
    std::string out;
    for (const unsigned char byte : toCodePage(CP_UTF8, text)) {
        out += "0123456789abcdef"[byte >> 4];
        out += "0123456789abcdef"[byte & 0x0F];
    }
    return out;
}

bool environment(const wchar_t* name, std::wstring& value) {
    value.assign(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return false;
    }
    value.resize(length);
    return true;
}

void writeAll(DWORD which, const std::string& bytes) {
    const HANDLE handle = GetStdHandle(which);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr)) {
            return;
        }
        done += written;
    }
}

std::string inputState() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return "none";
    }
    char byte = 0;
    DWORD read = 0;
    const BOOL ok = ReadFile(input, &byte, 1, &read, nullptr);
    if ((ok && read == 0) || (!ok && GetLastError() == ERROR_BROKEN_PIPE)) {
        return "closed";
    }
    return ok ? "data" : "error " + std::to_string(GetLastError());
}

// One line per start, appended in a single write so that children running at once do not
// interleave their lines; the order of the lines is the order in which they started writing.
void record(const std::wstring& path, int argc, wchar_t** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += (i > 1 ? " " : "") + hex(argv[i]);
    }
    line += "\n";
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring value;
    if (environment(L"GLIDEON_STAND_IN_RECORD", value)) {
        record(value, argc, argv);
    }
    const int repeat = environment(L"GLIDEON_STAND_IN_REPEAT", value) ? _wtoi(value.c_str()) : 1;
    bool custom = false;
    for (const auto& [name, stream] : {std::pair{L"GLIDEON_STAND_IN_STDERR", STD_ERROR_HANDLE},
                                       std::pair{L"GLIDEON_STAND_IN_STDOUT", STD_OUTPUT_HANDLE}}) {
        if (environment(name, value)) {
            custom = true;
            const std::string text = toCodePage(CP_ACP, value);
            std::string all;
            for (int i = 0; i < repeat; ++i) {
                all += text;
            }
            writeAll(stream, all);
        }
    }
    if (!custom) {
        std::string report;
        for (int i = 1; i < argc; ++i) {
            report += "arg " + hex(argv[i]) + "\n";
        }
        report += "stdin " + inputState() + "\n";
        wchar_t directory[MAX_PATH * 4] = {};
        GetCurrentDirectoryW(MAX_PATH * 4, directory);
        report += "cwd " + hex(directory) + "\n";
        if (environment(L"GLIDEON_STAND_IN_PROBE", value)) {
            report += "probe " + hex(value) + "\n";
        }
        writeAll(STD_OUTPUT_HANDLE, report);
    }
    if (environment(L"GLIDEON_STAND_IN_SLEEP_MS", value)) {
        Sleep(static_cast<DWORD>(_wtoi(value.c_str())));
    }
    return environment(L"GLIDEON_STAND_IN_EXIT", value)
               ? static_cast<int>(std::wcstoul(value.c_str(), nullptr, 0))
               : 0;
}
