#include <windows.h>

#include <array>
#include <boost/asio/windows/object_handle.hpp>
#include <utility>

#include "core/platform/single_instance.h"
#include "core/platform/windows/unique_handle.h"
#include "core/platform/windows/windows_error.h"

namespace glideon::platform {
namespace {

// "Local\": the objects of the user's own session, which no other user's process can make.
// The installer (packaging/windows/glideon.nsi) uses the same names.
constexpr const wchar_t* kInstanceMutex = L"Local\\Glideon.Instance";
constexpr const wchar_t* kShowEvent = L"Local\\Glideon.Show";
constexpr const wchar_t* kQuitEvent = L"Local\\Glideon.Quit";

UniqueHandle createEvent(const wchar_t* name) {
    // Auto-reset: each wait that sees the event takes one request.
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, name));
    if (!event) {
        throw windowsError(GetLastError(), "cannot create the event of a later start");
    }
    return event;
}

class WindowsInstanceClaim final : public InstanceClaim {
  public:
    WindowsInstanceClaim(UniqueHandle mutex, UniqueHandle show, UniqueHandle quit)
        : mutex_(std::move(mutex)), show_(std::move(show)), quit_(std::move(quit)) {}

    void listen(boost::asio::any_io_executor executor,
                std::function<void(InstanceRequest)> handler) override {
        handler_ = std::move(handler);
        showWait_ = waitFor(executor, show_.get(), InstanceRequest::show);
        quitWait_ = waitFor(executor, quit_.get(), InstanceRequest::quit);
    }

  private:
    using Wait = boost::asio::windows::object_handle;

    std::unique_ptr<Wait> waitFor(const boost::asio::any_io_executor& executor, HANDLE event,
                                  InstanceRequest request) {
        HANDLE copy = nullptr;
        // The wait owns (and closes) a handle of its own.
        if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            throw windowsError(GetLastError(), "cannot wait for a later start");
        }
        auto wait = std::make_unique<Wait>(executor, copy);
        arm(*wait, request);
        return wait;
    }

    void arm(Wait& wait, InstanceRequest request) {
        wait.async_wait([this, &wait, request](const boost::system::error_code& error) {
            if (error) {
                return;  // closed: the claim ends
            }
            handler_(request);
            arm(wait, request);
        });
    }

    UniqueHandle mutex_;
    UniqueHandle show_;
    UniqueHandle quit_;
    std::function<void(InstanceRequest)> handler_;
    std::unique_ptr<Wait> showWait_;
    std::unique_ptr<Wait> quitWait_;
};

}  // namespace

std::unique_ptr<InstanceClaim> claimInstance() {
    // The events come first, so that a later start that finds the mutex finds them too.
    auto show = createEvent(kShowEvent);
    auto quit = createEvent(kQuitEvent);
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kInstanceMutex));
    const DWORD error = GetLastError();
    if (!mutex) {
        throw windowsError(error, "cannot create the mutex of the running Glideon");
    }
    if (error == ERROR_ALREADY_EXISTS) {
        return nullptr;
    }
    return std::make_unique<WindowsInstanceClaim>(std::move(mutex), std::move(show),
                                                  std::move(quit));
}

bool sendInstanceRequest(InstanceRequest request) {
    const wchar_t* name = request == InstanceRequest::quit ? kQuitEvent : kShowEvent;
    UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    if (!event) {
        return false;
    }
    // This start is the one the user just made, so Windows lets it hand the right to take the
    // foreground on to the running Glideon.
    AllowSetForegroundWindow(ASFW_ANY);
    return SetEvent(event.get()) != 0;
}

}  // namespace glideon::platform
