// The real desktop application (GLIDEON_BIN without --headless) on a private Xvfb with a
// system tray of the test's own: what an X client sees of its window, one phone served over
// a real WebSocket, and the end through the tray menu's "退出".
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "qr_image_reader.h"
#include "support/beast_client.h"
#include "support/child_process.h"
#include "support/temporary_config_home.h"
#include "support/xvfb_display.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "support/x11_tray_host.h"
// clang-format on

namespace glideon {
namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Every line the program writes (its debug log goes to standard error, merged here), read on
// a thread of its own so that the program never blocks on a full pipe.
class OutputLines {
  public:
    explicit OutputLines(testing::ChildProcess& child)
        : reader_([this, &child] {
              while (!stop_) {
                  if (auto line = child.readLine(100ms)) {
                      std::lock_guard lock(mutex_);
                      lines_.push_back(std::move(*line));
                      changed_.notify_all();
                  }
              }
          }) {}
    ~OutputLines() {
        stop_ = true;
        reader_.join();
    }

    bool waitFor(const std::string& line, std::chrono::milliseconds limit = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count(line) > 0; });
    }
    int countPrefix(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        int found = 0;
        for (const auto& line : lines_) {
            found += line.starts_with(prefix) ? 1 : 0;
        }
        return found;
    }
    std::string all() {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& line : lines_) {
            text += line + "\n";
        }
        return text;
    }

  private:
    int count(const std::string& line) const {
        int found = 0;
        for (const auto& logged : lines_) {
            found += logged == line ? 1 : 0;
        }
        return found;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class DesktopAppTest : public ::testing::Test {
  protected:
    virtual bool withTray() const { return true; }

    void SetUp() override {
        x_.reset(XOpenDisplay(xvfb_.name().c_str()));
        ASSERT_NE(x_, nullptr);
        if (withTray()) {
            tray_ = std::make_unique<testing::X11TrayHost>(xvfb_.name());
        }
        // The app on this display, with the X tray: no session bus offers another one.
        setenv("DISPLAY", xvfb_.name().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A sanitizer build reports leaks of system libraries at exit; those are not ours.
        setenv("LSAN_OPTIONS", "suppressions=" GLIDEON_LSAN_SUPPRESSIONS, 1);
        app_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"sh", "-c", "exec \"$0\" 2>&1", GLIDEON_BIN});
        output_ = std::make_unique<OutputLines>(*app_);
    }

    void TearDown() override {
        output_.reset();
        app_.reset();
        tray_.reset();
    }

    // The viewable top-level windows, as a desktop without a window manager has them.
    std::vector<Window> topLevelWindows() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> windows;
        if (XQueryTree(x_.get(), DefaultRootWindow(x_.get()), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(x_.get(), children[i], &attributes) &&
                    attributes.map_state == IsViewable &&
                    (!tray_ || children[i] != tray_->window())) {
                    windows.push_back(children[i]);
                }
            }
            XFree(children);
        }
        return windows;
    }

    // The program's own window once it is up (not the tray's menu); 0 if none comes.
    Window waitForMainWindow() {
        Window window = 0;
        waitUntil([&] {
            for (const Window candidate : topLevelWindows()) {
                if (title(candidate) == "Glideon" && !overrideRedirect(candidate)) {
                    window = candidate;
                    return true;
                }
            }
            return false;
        });
        return window;
    }

    std::string title(Window window) {
        char* name = nullptr;
        std::string text;
        if (XFetchName(x_.get(), window, &name) && name != nullptr) {
            text = name;
            XFree(name);
        }
        return text;
    }

    Geometry geometry(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(x_.get(), window, &attributes);
        Geometry result{0, 0, attributes.width, attributes.height};
        Window child = 0;
        XTranslateCoordinates(x_.get(), window, DefaultRootWindow(x_.get()), 0, 0, &result.x,
                              &result.y, &child);
        return result;
    }

    bool overrideRedirect(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(x_.get(), window, &attributes);
        return attributes.override_redirect;
    }

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    std::vector<long> motifHints(Window window) {
        const Atom hints = XInternAtom(x_.get(), "_MOTIF_WM_HINTS", True);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (hints != 0 &&
            XGetWindowProperty(x_.get(), window, hints, 0, 5, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            const auto* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + items);
            XFree(data);
        }
        return values;
    }

    // What the window shows, as an X client reads it back.
    QImage capture(Window window) {
        const Geometry area = geometry(window);
        XImage* image = XGetImage(x_.get(), window, 0, 0, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        QImage copy(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                    image->bytes_per_line, QImage::Format_RGB32);
        QImage owned = copy.copy();
        XDestroyImage(image);
        return owned;
    }

    void click(int x, int y, unsigned int button) {
        XTestFakeMotionEvent(x_.get(), -1, x, y, CurrentTime);
        XTestFakeButtonEvent(x_.get(), button, True, CurrentTime);
        XTestFakeButtonEvent(x_.get(), button, False, CurrentTime);
        XSync(x_.get(), False);
    }

    template <typename Condition>
    bool waitUntil(Condition condition, std::chrono::milliseconds limit = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    testing::XvfbDisplay xvfb_{"1280x1024x24"};
    testing::TemporaryConfigHome config_;
    std::unique_ptr<Display, DisplayCloser> x_;
    std::unique_ptr<testing::X11TrayHost> tray_;
    std::unique_ptr<testing::ChildProcess> app_;
    std::unique_ptr<OutputLines> output_;
};

TEST_F(DesktopAppTest, FramelessWindowServesAPhoneAndEndsThroughTheTrayExit) {
    // The window: title, 1000 × 700 at (100, 100), no decorations asked of a window manager.
    const Window window = waitForMainWindow();
    ASSERT_NE(window, 0U) << "no window titled Glideon; output:\n" << output_->all();
    const Geometry placed = geometry(window);
    EXPECT_EQ(placed.width, 1000);
    EXPECT_EQ(placed.height, 700);
    EXPECT_EQ(placed.x, 100);
    EXPECT_EQ(placed.y, 100);
    const auto hints = motifHints(window);
    ASSERT_GE(hints.size(), 3U) << "no _MOTIF_WM_HINTS";
    EXPECT_TRUE(hints[0] & 2) << "the decorations field is not in use";  // MWM_HINTS_DECORATIONS
    EXPECT_EQ(hints[2], 0) << "decorations asked for";

    // The tray icon docks in the test's tray.
    const auto icon = tray_->waitForDock(15s);
    ASSERT_TRUE(icon.has_value()) << "the tray icon never asked to dock; output:\n"
                                  << output_->all();

    // The key, read the way a phone reads it: from the QR code on the screen.
    std::string url;
    ASSERT_TRUE(waitUntil([&] {
        const auto decoded = testing::decodeQrImage(capture(window));
        url = decoded.value_or("");
        return decoded.has_value();
    })) << "no QR code on the connection page";
    std::smatch match;
    ASSERT_TRUE(
        std::regex_match(url, match, std::regex(R"(http://.+:8080/web\?key=([0-9a-f]{8}))")))
        << url;

    // With a tray, the title bar's × hides the window and a left click on the icon shows it.
    const auto viewable = [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x_.get(), window, &attributes) &&
               attributes.map_state == IsViewable;
    };
    click(placed.x + placed.width - 23, placed.y + 16, 1);
    ASSERT_TRUE(waitUntil([&] { return !viewable(); })) << "× did not hide the window";
    click(testing::X11TrayHost::kLeft + testing::X11TrayHost::kSide / 2,
          testing::X11TrayHost::kTop + testing::X11TrayHost::kSide / 2, 1);
    ASSERT_TRUE(waitUntil(viewable)) << "the tray icon did not bring the window back";

    // One phone, sending until the program has gone: no frame may meet an emptied handler table.
    testing::WebSocketClient phone(8080);
    phone.handshake("/?key=" + match[1].str());
    ASSERT_TRUE(output_->waitFor("Client connected. Total clients: 1")) << output_->all();
    std::atomic<long> framesSent{0};
    std::thread sender;
    // However the test ends, the program goes and the sender with it.
    struct EndSender {
        std::thread& thread;
        testing::ChildProcess& app;
        ~EndSender() {
            if (thread.joinable()) {
                app.signal(SIGKILL);
                thread.join();
            }
        }
    } endSender{sender, *app_};
    sender = std::thread([&] {
        try {
            for (;;) {
                phone.sendText(R"({"type":"mouse_move","data":{"deltaX":0,"deltaY":0}})");
                ++framesSent;
            }
        } catch (const std::exception&) {
            // the program closed the connection or ended
        }
    });

    // Right click on the icon opens the menu; "退出", its second entry, ends the program.
    ASSERT_TRUE(waitUntil([&] { return framesSent > 100; }));
    click(testing::X11TrayHost::kLeft + testing::X11TrayHost::kSide / 2,
          testing::X11TrayHost::kTop + testing::X11TrayHost::kSide / 2, 3);
    ASSERT_TRUE(output_->waitFor("Tray event: right-click")) << output_->all();
    Window menu = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const Window candidate : topLevelWindows()) {
            if (overrideRedirect(candidate)) {
                menu = candidate;
                return true;
            }
        }
        return false;
    })) << "no menu appeared";
    const Geometry entries = geometry(menu);
    click(entries.x + entries.width / 2, entries.y + entries.height * 3 / 4, 1);

    ASSERT_TRUE(output_->waitFor("WebSocket server stopped"))
        << "the program did not end; output:\n"
        << output_->all();
    const int exitCode = app_->wait();
    sender.join();
    EXPECT_EQ(exitCode, 0) << output_->all();
    EXPECT_GT(framesSent.load(), 100);
    EXPECT_EQ(output_->countPrefix("Unknown message type"), 0) << output_->all();
}

// Starting Glideon again (a second click on its shortcut) while the window sits hidden in the
// tray shows that window and ends the second start at once, leaving one program serving.
TEST_F(DesktopAppTest, ASecondStartShowsTheHiddenWindowAndEnds) {
    const Window window = waitForMainWindow();
    ASSERT_NE(window, 0U) << "no window titled Glideon; output:\n" << output_->all();
    ASSERT_TRUE(tray_->waitForDock(15s).has_value()) << output_->all();
    ASSERT_TRUE(output_->waitFor("WebSocket server started on port 8080")) << output_->all();
    const auto viewable = [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x_.get(), window, &attributes) &&
               attributes.map_state == IsViewable;
    };
    const Geometry placed = geometry(window);
    click(placed.x + placed.width - 23, placed.y + 16, 1);
    ASSERT_TRUE(waitUntil([&] { return !viewable(); })) << "× did not hide the window";

    testing::ChildProcess second({"sh", "-c", "exec \"$0\" 2>&1", GLIDEON_BIN});
    OutputLines secondOutput(second);
    EXPECT_TRUE(secondOutput.waitFor("Glideon already runs; its window was brought to the front."))
        << secondOutput.all();
    EXPECT_EQ(second.wait(), 0) << secondOutput.all();
    EXPECT_TRUE(waitUntil(viewable)) << "the first program did not show its window";
    EXPECT_EQ(topLevelWindows().size(), 1U) << "a second window appeared";
    EXPECT_NO_THROW(testing::WebSocketClient{8080}) << "the first program no longer serves";
}

// A desktop without a tray (stock GNOME): a close request, as a window manager sends it for
// Alt+F4, ends the program with code 0 and frees the port instead of leaving it invisible.
class DesktopAppWithoutTrayTest : public DesktopAppTest {
  protected:
    bool withTray() const override { return false; }
};

TEST_F(DesktopAppWithoutTrayTest, ClosingTheWindowEndsTheProgram) {
    const Window window = waitForMainWindow();
    ASSERT_NE(window, 0U) << "no window titled Glideon; output:\n" << output_->all();
    ASSERT_TRUE(output_->waitFor("WebSocket server started on port 8080")) << output_->all();

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x_.get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_.get(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_.get(), window, False, NoEventMask, &close);
    XSync(x_.get(), False);

    ASSERT_TRUE(output_->waitFor("No system tray: closing the window ends the program"))
        << output_->all();
    EXPECT_EQ(app_->wait(), 0) << output_->all();
    EXPECT_THROW(testing::WebSocketClient{8080}, boost::system::system_error)
        << "the port is still held";
}

}  // namespace
}  // namespace glideon
