// The real executable on a real X server: frames sent over a real WebSocket move the X
// pointer and click buttons that another X client sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/platform/cursor.h"
#include "support/beast_client.h"
#include "support/headless_glideon.h"
#include "support/xvfb_display.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace glideon {
namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class X11Pointer : public ::testing::Test {
  protected:
    void SetUp() override {
        x_.reset(XOpenDisplay(xvfb_.name().c_str()));
        ASSERT_NE(x_, nullptr);
        // A window over the whole screen receives the clicks, as the desktop would.
        const Window root = DefaultRootWindow(x_.get());
        window_ = XCreateSimpleWindow(x_.get(), root, 0, 0, 1024, 768, 0, 0, 0);
        XSelectInput(x_.get(), window_, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        XMapWindow(x_.get(), window_);
        XEvent event;
        do {
            XNextEvent(x_.get(), &event);
        } while (event.type != MapNotify);
        XWarpPointer(x_.get(), None, root, 0, 0, 0, 0, 100, 100);
        XSync(x_.get(), False);

        glideon_ = testing::startHeadlessGlideon(GLIDEON_BIN, xvfb_.name());
    }

    void TearDown() override {
        if (glideon_.process) {
            glideon_.process->signal(SIGTERM);
            EXPECT_EQ(glideon_.process->wait(), 0);
        }
    }

    std::pair<int, int> pointer() {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int wx = 0;
        int wy = 0;
        unsigned int mask = 0;
        XQueryPointer(x_.get(), DefaultRootWindow(x_.get()), &root, &child, &x, &y, &wx, &wy,
                      &mask);
        return {x, y};
    }

    // Polls until the pointer reaches `expected` (or a generous bound passes).
    std::pair<int, int> waitForPointer(std::pair<int, int> expected) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (pointer() != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return pointer();
    }

    // The next button event on the window, as "press 1" or "release 3".
    std::string nextButtonEvent() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(x_.get()) > 0) {
                XEvent event;
                XNextEvent(x_.get(), &event);
                if (event.type == ButtonPress || event.type == ButtonRelease) {
                    return std::string(event.type == ButtonPress ? "press " : "release ") +
                           std::to_string(event.xbutton.button);
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return "none";
    }

    testing::XvfbDisplay xvfb_;
    std::unique_ptr<Display, DisplayCloser> x_;
    Window window_ = 0;
    testing::HeadlessGlideon glideon_;
};

TEST_F(X11Pointer, MovesThePointerAndClicksOverARealWebSocket) {
    testing::WebSocketClient phone(8080);
    phone.handshake("/?key=" + glideon_.key);

    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":30,"deltaY":-20}})");
    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":2.5,"deltaY":0.4}})");
    EXPECT_EQ(waitForPointer({133, 80}), std::make_pair(133, 80));

    phone.sendText(R"({"type":"config","data":{"mouse_speed":100}})");
    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":5,"deltaY":5}})");
    EXPECT_EQ(waitForPointer({143, 90}), std::make_pair(143, 90));

    phone.sendText(R"({"type":"mouse_down","data":{"button":"left"}})");
    phone.sendText(R"({"type":"mouse_up","data":{"button":"left"}})");
    phone.sendText(R"({"type":"mouse_down","data":{"button":"right"}})");
    phone.sendText(R"({"type":"mouse_up","data":{"button":"right"}})");
    EXPECT_EQ(nextButtonEvent(), "press 1");
    EXPECT_EQ(nextButtonEvent(), "release 1");
    EXPECT_EQ(nextButtonEvent(), "press 3");
    EXPECT_EQ(nextButtonEvent(), "release 3");
    phone.close();
}

// Wheel notches become clicks of buttons 4 to 7 (up, down, left, right); a fraction of a
// notch waits until it makes a whole one.
TEST_F(X11Pointer, ScrollFramesOverARealWebSocketClickTheWheelButtons) {
    testing::WebSocketClient phone(8080);
    phone.handshake("/?key=" + glideon_.key);
    const auto scroll = [&](const std::string& x, const std::string& y) {
        phone.sendText(R"({"type":"mouse_scroll","data":{"deltaX":)" + x + R"(,"deltaY":)" + y +
                       "}}");
    };
    const auto clicks = [&](int count) {
        std::vector<std::string> events;
        for (int i = 0; i < 2 * count; ++i) {
            events.push_back(nextButtonEvent());
        }
        return events;
    };
    using Events = std::vector<std::string>;

    scroll("0", "2");
    EXPECT_EQ(clicks(2), (Events{"press 5", "release 5", "press 5", "release 5"}));
    scroll("0", "-1.0");
    EXPECT_EQ(clicks(1), (Events{"press 4", "release 4"}));
    scroll("1.5", "0");
    EXPECT_EQ(clicks(1), (Events{"press 7", "release 7"}));
    scroll("0.5", "0");  // with the half notch left over
    EXPECT_EQ(clicks(1), (Events{"press 7", "release 7"}));
    scroll("-1", "\"1\"");  // a bad frame is dropped whole
    scroll("-0.6", "0");
    scroll("-0.6", "0");
    EXPECT_EQ(clicks(1), (Events{"press 6", "release 6"}));

    // The pointer still moves, and a scroll in the same period acts after the move.
    phone.sendText(R"({"type":"mouse_move","data":{"deltaX":10,"deltaY":10}})");
    scroll("0", "1");
    EXPECT_EQ(clicks(1), (Events{"press 5", "release 5"}));
    EXPECT_EQ(pointer(), std::make_pair(110, 110));
    phone.close();
}

TEST(X11Cursor, WithoutADisplayEveryCallFailsWithAClearReason) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved == nullptr ? "" : saved;
    unsetenv("DISPLAY");
    boost::asio::io_context context;
    const auto cursor = platform::createSystemCursor(context);
    platform::CursorPoint point;
    EXPECT_THROW(
        {
            try {
                cursor->getCursorPos(point);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "no X display: DISPLAY is not set");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(cursor->mouseEvent(platform::mouseLeftDown), std::runtime_error);
    setenv("DISPLAY", ":65000", 1);  // no server there
    EXPECT_THROW(cursor->setCursorPos(1, 1), std::runtime_error);
    if (saved != nullptr) {
        setenv("DISPLAY", previous.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace
}  // namespace glideon
