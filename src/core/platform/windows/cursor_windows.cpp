// The cursor through user32: GetCursorPos, SetCursorPos and mouse_event.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "core/platform/cursor.h"

namespace glideon::platform {
namespace {

using MouseEventFunction = VOID(WINAPI*)(DWORD, DWORD, DWORD, DWORD, ULONG_PTR);

std::string lastErrorText(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

class WindowsCursor final : public Cursor {
  public:
    bool getCursorPos(CursorPoint& point) override {
        POINT position{};
        if (GetCursorPos(&position) == 0) {
            return false;
        }
        point = {static_cast<std::int32_t>(position.x), static_cast<std::int32_t>(position.y)};
        return true;
    }

    void setCursorPos(std::int32_t x, std::int32_t y) override { SetCursorPos(x, y); }

    void mouseEvent(std::uint32_t flags) override { mouseEventFunction()(flags, 0, 0, 0, 0); }

    // Windows counts a wheel turned away from the user as positive: the opposite of ours.
    // Amounts below one notch are sent as they are; applications add them up.
    void scrollWheel(std::int32_t horizontal, std::int32_t vertical) override {
        const MouseEventFunction mouseEvent = mouseEventFunction();
        if (vertical != 0) {
            mouseEvent(MOUSEEVENTF_WHEEL, 0, 0, 0U - static_cast<DWORD>(vertical),
                       0);  // modulo 2^32, no overflow
        }
        if (horizontal != 0) {
            mouseEvent(MOUSEEVENTF_HWHEEL, 0, 0, static_cast<DWORD>(horizontal), 0);
        }
    }

    std::int32_t wheelStep() const override { return 1; }

  private:
    static MouseEventFunction mouseEventFunction() {
        // user32 is loaded in every GUI process; the look-up happens once.
        static const MouseEventFunction mouseEvent = [] {
            HMODULE user32 = GetModuleHandleW(L"user32.dll");
            if (user32 == nullptr) {
                user32 = LoadLibraryW(L"user32.dll");
            }
            if (user32 == nullptr) {
                throw std::runtime_error(lastErrorText("loading user32.dll"));
            }
            const auto function = reinterpret_cast<MouseEventFunction>(
                reinterpret_cast<void*>(GetProcAddress(user32, "mouse_event")));
            if (function == nullptr) {
                throw std::runtime_error(lastErrorText("looking up mouse_event"));
            }
            return function;
        }();
        return mouseEvent;
    }
};

}  // namespace

std::unique_ptr<Cursor> createSystemCursor(boost::asio::io_context&) {
    return std::make_unique<WindowsCursor>();
}

}  // namespace glideon::platform
