#include <windows.h>

#include <array>
#include <atomic>
#include <boost/asio/windows/object_handle.hpp>
#include <boost/asio/windows/stream_handle.hpp>
#include <exception>
#include <string>

#include "core/platform/child_process_run.h"
#include "core/platform/executable_search.h"
#include "core/platform/process_runner.h"
#include "core/platform/secure_random.h"
#include "core/platform/wide_text.h"
#include "core/platform/windows/unique_handle.h"
#include "core/platform/windows_command_line.h"

namespace glideon::platform {
namespace {

using boost::system::error_code;

struct WindowsChild {
    WindowsChild(boost::asio::io_context& context, ProcessCompletion done)
        : run(context, std::move(done)),
          standardOutput(context),
          standardError(context),
          process(context) {}

    ChildProcessRun run;
    boost::asio::windows::stream_handle standardOutput;
    boost::asio::windows::stream_handle standardError;
    boost::asio::windows::object_handle process;
};

error_code lastError() {
    return error_code(static_cast<int>(GetLastError()), boost::system::system_category());
}

// One output stream of the child: our end is overlapped so the loop reads it without a
// thread; the child's end is inheritable. Anonymous pipes cannot be overlapped, hence a named
// pipe with one instance, an unguessable name, and no remote clients.
struct OutputPipe {
    UniqueHandle ours;
    UniqueHandle childs;
};

error_code openOutputPipe(OutputPipe& pipe) {
    static std::atomic<unsigned> counter{0};
    std::array<std::uint8_t, 8> random{};
    fillSecureRandom(random);
    std::wstring name = L"\\\\.\\pipe\\glideon-child-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(counter++) + L"-";
    for (const auto byte : random) {
        name += L"0123456789abcdef"[byte >> 4];
        name += L"0123456789abcdef"[byte & 0x0F];
    }
    pipe.ours.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        64 * 1024, 0, nullptr));
    if (pipe.ours.get() == INVALID_HANDLE_VALUE) {
        pipe.ours.release();
        return lastError();
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.childs.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (pipe.childs.get() == INVALID_HANDLE_VALUE) {
        pipe.childs.release();
        return lastError();
    }
    return {};
}

// Standard input: the reading end of a pipe whose writing end is closed before the child
// starts, so the child reads the end of its input at once.
error_code openClosedInput(UniqueHandle& childs) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) {
        return lastError();
    }
    childs.reset(read);
    CloseHandle(write);
    return {};
}

// Passes exactly the three standard handles to the child, even if other inheritable handles
// exist in this process at that moment.
class InheritedHandles {
  public:
    explicit InheritedHandles(std::array<HANDLE, 3> handles) : handles_(handles) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<unsigned char[]>(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            error_ = lastError();
            list_ = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       sizeof(HANDLE) * handles_.size(), nullptr, nullptr)) {
            error_ = lastError();
        }
    }
    ~InheritedHandles() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }
    error_code error() const { return error_; }

  private:
    std::array<HANDLE, 3> handles_;
    std::unique_ptr<unsigned char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    error_code error_;
};

// Starts the child; fills `process` and `output`/`errors` (our ends) on success.
error_code startChild(const std::string& program, const std::vector<std::string>& arguments,
                      UniqueHandle& process, OutputPipe& output, OutputPipe& errors) {
    const auto line = buildWindowsCommandLine(program, arguments);
    if (!line) {
        return error_code(ERROR_INVALID_PARAMETER, boost::system::system_category());
    }
    std::wstring commandLine;
    std::wstring name;
    try {
        commandLine = utf8ToWide(*line);
        name = utf8ToWide(program);
    } catch (const std::exception&) {
        return error_code(ERROR_NO_UNICODE_TRANSLATION, boost::system::system_category());
    }
    const auto executable = findExecutable(name, systemExecutableSearch());
    if (!executable) {
        return error_code(ERROR_FILE_NOT_FOUND, boost::system::system_category());
    }

    UniqueHandle input;
    if (auto error = openClosedInput(input)) {
        return error;
    }
    if (auto error = openOutputPipe(output)) {
        return error;
    }
    if (auto error = openOutputPipe(errors)) {
        return error;
    }
    InheritedHandles inherited({input.get(), output.childs.get(), errors.childs.get()});
    if (inherited.error()) {
        return inherited.error();
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.childs.get();
    startup.StartupInfo.hStdError = errors.childs.get();
    startup.lpAttributeList = inherited.list();
    PROCESS_INFORMATION started{};
    // No environment and no directory given: the child inherits ours.
    if (!CreateProcessW(
            executable->c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
            nullptr, &startup.StartupInfo, &started)) {
        return lastError();
    }
    CloseHandle(started.hThread);
    process.reset(started.hProcess);
    // Our copies of the child's ends go now, so its exit ends our reads.
    output.childs.reset();
    errors.childs.reset();
    return {};
}

void decodeOutput(ProcessResult& result) {
    for (std::string* text : {&result.standardOutput, &result.standardError}) {
        try {
            *text = systemCodePageToUtf8(*text);
        } catch (const std::exception&) {
            // Left as the child wrote it.
        }
    }
}

}  // namespace

void runProcess(boost::asio::io_context& context, const std::string& program,
                const std::vector<std::string>& arguments, ProcessCompletion done) {
    UniqueHandle process;
    OutputPipe output;
    OutputPipe errors;
    if (const auto error = startChild(program, arguments, process, output, errors)) {
        postStartFailure(context, std::move(done), error);
        return;
    }

    auto child = std::make_shared<WindowsChild>(context, std::move(done));
    child->run.beforeCompletion = decodeOutput;
    child->standardOutput.assign(output.ours.release());
    child->standardError.assign(errors.ours.release());
    child->process.assign(process.release());

    // Each pending operation holds the whole child state, and so its handles, until it ends.
    const std::shared_ptr<ChildProcessRun> run(child, &child->run);
    ChildProcessRun::readToEnd(run, child->standardOutput, child->run.result().standardOutput);
    ChildProcessRun::readToEnd(run, child->standardError, child->run.result().standardError);
    child->process.async_wait([child](error_code error) {
        DWORD code = 0;
        if (error || !GetExitCodeProcess(child->process.native_handle(), &code)) {
            child->run.exited(-1);
            return;
        }
        child->run.exited(static_cast<int>(code));
    });
}

}  // namespace glideon::platform
