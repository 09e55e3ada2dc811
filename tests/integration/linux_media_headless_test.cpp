// The real executable on Linux: the phone's volume settings reach a private PulseAudio
// daemon's default sink, new clients are told that sink's volume, and media keys arrive as
// XF86 keysyms at an X client on a private Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "core/platform/media_control.h"
#include "core/server/web_socket_server.h"
#include "core/services/media_service.h"
#include "support/beast_client.h"
#include "support/child_process.h"
#include "support/display_variable.h"
#include "support/headless_glideon.h"
#include "support/log_capture.h"
#include "support/private_pulseaudio.h"
#include "support/scoped_environment_variable.h"
#include "support/xvfb_display.h"

// Xlib's macros (None, Bool, Status) clash with other headers: they come last.
// clang-format off
#include "support/x11_key_recorder.h"
#include <X11/XF86keysym.h>
// clang-format on

namespace glideon {
namespace {

using namespace std::chrono_literals;

class LinuxMediaHeadless : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.setSinkVolume(42));
        // The child inherits PULSE_SERVER: its pactl reaches the private daemon only.
        glideon_ = testing::startHeadlessGlideon(GLIDEON_BIN, xvfb_.name());
    }

    void TearDown() override {
        if (glideon_.process) {
            glideon_.process->signal(SIGTERM);
            EXPECT_EQ(glideon_.process->wait(), 0);
        }
    }

    std::unique_ptr<testing::WebSocketClient> connect() {
        auto phone = std::make_unique<testing::WebSocketClient>(8080);
        phone->handshake("/?key=" + glideon_.key);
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

    // Empties every keycode that carries `keysym`; returns how many there were.
    int removeFromKeymap(KeySym keysym) {
        Display* display = recorder_.display();
        const testing::Keymap keymap = testing::readKeymap(display);
        int removed = 0;
        std::vector<KeySym> empty(static_cast<std::size_t>(keymap.perKeycode), NoSymbol);
        for (int code = keymap.minKeycode; code <= keymap.maxKeycode(); ++code) {
            const KeySym* levels = keymap.levels(code);
            if (std::find(levels, levels + keymap.perKeycode, keysym) !=
                levels + keymap.perKeycode) {
                XChangeKeyboardMapping(display, code, keymap.perKeycode, empty.data(), 1);
                ++removed;
            }
        }
        XSync(display, False);
        return removed;
    }

    testing::XvfbDisplay xvfb_;
    // Holds the keyboard focus, as the desktop's media player would.
    testing::X11KeyRecorder recorder_{xvfb_.name()};
    testing::PrivatePulseAudio pulse_;
    testing::HeadlessGlideon glideon_;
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

std::string volumeUpdate(int volume) {
    return R"({"type":"volume_update","data":{"value":)" + std::to_string(volume) + "}}";
}

// Whether a pactl client besides the one asking is connected: the server's subscription.
bool subscribed() {
    const auto clients = testing::PrivatePulseAudio::pactl({"list", "clients", "short"});
    std::size_t count = 0;
    for (auto at = clients ? clients->find("pactl") : std::string::npos; at != std::string::npos;
         at = clients->find("pactl", at + 1)) {
        ++count;
    }
    return count >= 2;
}

TEST_F(LinuxMediaHeadless, PhonesFollowTheVolumeWhereverItChanges) {
    auto phone = connect();
    auto second = connect();
    boost::system::error_code error;
    for (auto* client : {phone.get(), second.get()}) {
        ASSERT_EQ(client->read(error), volumeUpdate(42));
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!subscribed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }

    // Changed on the PC itself, as its own mixer would.
    ASSERT_TRUE(pulse_.setSinkVolume(70));
    for (auto* client : {phone.get(), second.get()}) {
        EXPECT_EQ(client->readWithin(10s, error), volumeUpdate(70)) << error.message();
    }
    // A volume key: no desktop here acts on it, and the read-back tells the volume as it is.
    phone->sendText(R"({"type":"media_control","data":{"action":"volume_down"}})");
    for (auto* client : {phone.get(), second.get()}) {
        EXPECT_EQ(client->readWithin(10s, error), volumeUpdate(70)) << error.message();
    }
    phone->close();
    second->close();
}

TEST_F(LinuxMediaHeadless, MediaKeysArriveAsXF86Keysyms) {
    auto phone = connect();
    boost::system::error_code error;
    phone->read(error);  // the volume report

    // Play/pause leaves the keymap first: a spare keycode is bound for it.
    ASSERT_GT(removeFromKeymap(XF86XK_AudioPlay), 0) << "Xvfb's keymap has no XF86AudioPlay";
    ASSERT_EQ(removeFromKeymap(XF86XK_AudioPlay), 0);
    const testing::Keymap withoutPlay = testing::readKeymap(recorder_.display());

    const std::vector<std::pair<std::string, unsigned long>> table{
        {"next", XF86XK_AudioNext},
        {"previous", XF86XK_AudioPrev},
        {"volume_up", XF86XK_AudioRaiseVolume},
        {"volume_down", XF86XK_AudioLowerVolume},
        {"volume_mute", XF86XK_AudioMute},
        {"play", XF86XK_AudioPlay},
        {"volume", XF86XK_AudioPlay},
        {"", XF86XK_AudioPlay},
    };
    std::vector<testing::RecordedKey> expected;
    for (const auto& [action, keysym] : table) {
        phone->sendText(R"({"type":"media_control","data":{"action":")" + action + R"("}})");
        expected.push_back({keysym});
    }
    EXPECT_EQ(recorder_.keys(expected.size()), expected);
    EXPECT_TRUE(recorder_.keysWithin(200ms).empty()) << "each key is pressed once";
    // The keycode bound for play/pause is free again soon after the key, so that nothing of
    // ours stays in the desktop's keymap.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto keymap = testing::readKeymap(recorder_.display()).keysyms;
    while (keymap != withoutPlay.keysyms && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        keymap = testing::readKeymap(recorder_.display()).keysyms;
    }
    EXPECT_EQ(keymap, withoutPlay.keysyms) << "a spare keycode stayed bound";
    phone->close();
}

// Without a display the key cannot be sent: one log line, and the next key tries again.
TEST(LinuxMediaKeys, WithoutADisplayEachKeyIsLogged) {
    // Only X11 is looked at: what else this machine offers does not change the lines.
    testing::ScopedEnvironmentVariable onlyX11("GLIDEON_INPUT", "x11");
    testing::LogCapture log;
    boost::asio::io_context context;
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
    MediaService::initialize(context, platform::createSystemMediaControl(context, {}));
    {
        testing::DisplayVariable noDisplay(nullptr);
        MediaService::controlMedia("next", std::nullopt);
    }
    {
        testing::DisplayVariable nowhere(":65000");
        MediaService::controlMedia("next", std::nullopt);
    }
    auto lines = log.lines();
    // The back end is chosen at the first key.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0],
              "Input: none available (GLIDEON_INPUT=x11; X11 (XTest): no X display: DISPLAY is "
              "not set)");
    lines.erase(lines.begin());
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("Error sending media key with Windows API: ", 0), 0U) << line;
        EXPECT_GT(line.size(), std::string("Error sending media key with Windows API: ").size());
    }
    MediaService::shutdown();
    WebSocketServer::clearMessageHandlers();
    WebSocketServer::clearNewClientActions();
}

}  // namespace
}  // namespace glideon
