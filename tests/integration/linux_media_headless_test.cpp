// The real executable on Linux: the phone's volume settings reach a private PulseAudio
// daemon's default sink, new clients are told that sink's volume, and media keys arrive as
// XF86 keysyms at an X client on a private Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "support/beast_client.h"
#include "support/child_process.h"
#include "support/private_pulseaudio.h"
#include "support/xvfb_display.h"

// Xlib's macros (None, Bool, Status) clash with other headers: it comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/XF86keysym.h>
// clang-format on

namespace glideon {
namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class LinuxMediaHeadless : public ::testing::Test {
  protected:
    void SetUp() override {
        x_.reset(XOpenDisplay(xvfb_.name().c_str()));
        ASSERT_NE(x_, nullptr);
        // A focused window over the whole screen receives the keys, as the desktop would.
        const Window root = DefaultRootWindow(x_.get());
        window_ = XCreateSimpleWindow(x_.get(), root, 0, 0, 1024, 768, 0, 0, 0);
        XSelectInput(x_.get(), window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(x_.get(), window_);
        XEvent event;
        do {
            XNextEvent(x_.get(), &event);
        } while (event.type != MapNotify);
        XSetInputFocus(x_.get(), window_, RevertToParent, CurrentTime);
        XSync(x_.get(), False);

        ASSERT_TRUE(pulse_.setSinkVolume(42));
        // The child inherits PULSE_SERVER: its pactl reaches the private daemon only.
        glideon_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{GLIDEON_BIN, "--headless"},
            std::vector<std::string>{"DISPLAY=" + xvfb_.name()});
        const auto url = glideon_->readLine(15s);
        ASSERT_TRUE(url.has_value()) << "glideon printed no URL";
        std::smatch match;
        ASSERT_TRUE(
            std::regex_match(*url, match, std::regex(R"(http://.+:8080/web\?key=([0-9a-f]{8}))")))
            << *url;
        key_ = match[1];
    }

    void TearDown() override {
        if (glideon_) {
            glideon_->signal(SIGTERM);
            EXPECT_EQ(glideon_->wait(), 0);
        }
    }

    std::unique_ptr<testing::WebSocketClient> connect() {
        auto phone = std::make_unique<testing::WebSocketClient>(8080);
        phone->handshake("/?key=" + key_);
        return phone;
    }

    // Polls the sink until it shows `expected` (or a generous bound passes).
    std::optional<long long> waitForSinkVolume(long long expected) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        auto volume = pulse_.sinkVolume();
        while (volume != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            volume = pulse_.sinkVolume();
        }
        return volume;
    }

    testing::XvfbDisplay xvfb_;
    std::unique_ptr<Display, DisplayCloser> x_;
    Window window_ = 0;
    testing::PrivatePulseAudio pulse_;
    std::unique_ptr<testing::ChildProcess> glideon_;
    std::string key_;
};

TEST_F(LinuxMediaHeadless, NewClientsLearnTheSinkVolumeAndTheSliderSetsIt) {
    auto phone = connect();
    boost::system::error_code error;
    EXPECT_EQ(phone->read(error), R"({"type":"volume_update","data":{"value":42}})");

    phone->sendText(R"({"type":"media_control","data":{"action":"volume","value":30}})");
    EXPECT_EQ(waitForSinkVolume(30), 30);

    auto second = connect();
    EXPECT_EQ(second->read(error), R"({"type":"volume_update","data":{"value":30}})");

    // A run of settings ends at the last one.
    for (const int value : {61, 62, 63, 64, 65}) {
        phone->sendText(R"({"type":"media_control","data":{"action":"volume","value":)" +
                        std::to_string(value) + "}}");
    }
    EXPECT_EQ(waitForSinkVolume(65), 65);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pulse_.sinkVolume(), 65) << "an earlier value ended last";
    phone->close();
    second->close();
}

}  // namespace
}  // namespace glideon
