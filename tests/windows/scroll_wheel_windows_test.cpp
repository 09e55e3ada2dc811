// Wheel turns from "mouse_scroll" frames through the pointer service and the real user32
// (Wine's, on the Xvfb display in CI): a window under the cursor records the amounts of the
// WM_MOUSEWHEEL and WM_MOUSEHWHEEL messages it receives.
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "core/platform/cursor.h"
#include "core/server/web_socket_server.h"
#include "core/services/mouse_service.h"
#include "support/log_capture.h"

namespace glideon {
namespace {

using Messages = std::vector<std::string>;

LRESULT CALLBACK recordWheel(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        auto* received = reinterpret_cast<Messages*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        received->push_back((message == WM_MOUSEWHEEL ? "WM_MOUSEWHEEL " : "WM_MOUSEHWHEEL ") +
                            std::to_string(GET_WHEEL_DELTA_WPARAM(wParam)));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A top-most window over the cursor, in front and focused, that records wheel messages.
class WheelWindow {
  public:
    WheelWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = recordWheel;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"GlideonWheelRecorder";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"wheel recorder",
                                  WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
        SetForegroundWindow(window_);
        SetFocus(window_);
        pump(std::chrono::milliseconds(200));
    }
    ~WheelWindow() {
        DestroyWindow(window_);
        UnregisterClassW(L"GlideonWheelRecorder", GetModuleHandleW(nullptr));
    }
    WheelWindow(const WheelWindow&) = delete;
    WheelWindow& operator=(const WheelWindow&) = delete;

    bool exists() const { return window_ != nullptr; }

    // Dispatches this thread's messages until `count` wheel messages have come (or for
    // `atMost`, whichever is first).
    void pump(std::chrono::milliseconds atMost, std::size_t count = SIZE_MAX) {
        const auto end = std::chrono::steady_clock::now() + atMost;
        while (received.size() < count && std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
    }

    Messages received;

  private:
    HWND window_ = nullptr;
};

// Windows counts a wheel turned away from the user as positive, so a scroll down (positive
// deltaY) arrives as a negative WM_MOUSEWHEEL amount; fractions of a notch go out as they are.
TEST(WindowsScrollWheel, ScrollFramesReachAWindowAsWheelMessages) {
    WheelWindow window;
    ASSERT_TRUE(window.exists());
    SetCursorPos(400, 300);
    testing::LogCapture log;

    boost::asio::io_context context;
    WebSocketServer::clearMessageHandlers();
    MouseService::initialize(context, platform::createSystemCursor(context));
    const std::vector<std::pair<std::string, std::string>> frames{
        {R"({"deltaX":0,"deltaY":1})", "WM_MOUSEWHEEL -120"},
        {R"({"deltaX":0,"deltaY":-0.5})", "WM_MOUSEWHEEL 60"},
        {R"({"deltaX":2,"deltaY":0})", "WM_MOUSEHWHEEL 240"},
        {R"({"deltaX":-0.25,"deltaY":0.0})", "WM_MOUSEHWHEEL -30"},
    };
    Messages expected;
    for (const auto& [data, message] : frames) {
        WebSocketServer::_handleMessage(R"({"type":"mouse_scroll","data":)" + data + "}",
                                        FrameKind::Text);
        context.restart();
        context.run_for(std::chrono::milliseconds(20));
        expected.push_back(message);
        window.pump(std::chrono::seconds(5), expected.size());
    }
    MouseService::shutdown();
    WebSocketServer::clearMessageHandlers();
    EXPECT_EQ(window.received, expected);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace glideon
