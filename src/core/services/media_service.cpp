#include "core/services/media_service.h"

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/log/debug_log.h"
#include "core/protocol/volume_update.h"
#include "core/server/web_socket_connection.h"
#include "core/server/web_socket_server.h"
#include "core/util/decimal_parse.h"

namespace glideon {
namespace {

constexpr auto volumeWaitingPeriod = std::chrono::milliseconds(50);
constexpr std::int64_t startVolume = 50;

struct MediaState {
    boost::asio::io_context* context = nullptr;
    std::shared_ptr<platform::MediaControl> media;
    std::int64_t lastKnownVolume = startVolume;
    std::unique_ptr<boost::asio::steady_timer> volumeTimer;
    // Counts the timers armed: a wait that already completed when a newer setting replaced
    // it must not apply its value.
    std::uint64_t volumeTimerGeneration = 0;
    bool volumeTimerWaiting = false;
    bool settingRunning = false;
    std::optional<std::int64_t> waitingSetting;
};

MediaState& state() {
    static MediaState instance;
    return instance;
}

platform::MediaControl& media() {
    if (!state().media) {
        throw std::runtime_error("no media back end");
    }
    return *state().media;
}

}  // namespace

void MediaService::initialize(boost::asio::io_context& context,
                              std::shared_ptr<platform::MediaControl> media) {
    shutdown();
    state() = MediaState{};
    state().context = &context;
    state().media = std::move(media);
    state().volumeTimer = std::make_unique<boost::asio::steady_timer>(context);
    registerMessageHandler();
    WebSocketServer::addNewClientAction(&MediaService::_sendCurrentVolume);
}

void MediaService::shutdown() {
    auto& current = state();
    if (current.volumeTimer) {
        current.volumeTimer->cancel();
        current.volumeTimer.reset();
    }
    current.volumeTimerWaiting = false;
    current.media.reset();
    current.context = nullptr;
}

std::int64_t MediaService::lastKnownVolume() {
    return state().lastKnownVolume;
}

void MediaService::controlMedia(const std::string& action, std::optional<std::int64_t> value) {
    try {
        if (action == "volume" && value) {
            _setVolumeWithWindowsAPI(*value);
        } else {
            _sendMediaKeyWithWindowsAPI(action);
        }
    } catch (...) {
        // Dropped without a log line: both operations log their own failures.
    }
}

std::uint8_t MediaService::mediaKeyFor(const std::string& action) {
    if (action == "next") {
        return platform::virtualKeyNextTrack;
    }
    if (action == "previous") {
        return platform::virtualKeyPreviousTrack;
    }
    if (action == "volume_up") {
        return platform::virtualKeyVolumeUp;
    }
    if (action == "volume_down") {
        return platform::virtualKeyVolumeDown;
    }
    if (action == "volume_mute") {
        return platform::virtualKeyVolumeMute;
    }
    return platform::virtualKeyPlayPause;
}

void MediaService::_sendMediaKeyWithWindowsAPI(const std::string& action) {
    static constexpr auto failureLine = "Error sending media key with Windows API: ";
    try {
        media().pressMediaKey(mediaKeyFor(action), [](const std::string& description) {
            debugLog(failureLine + description);
        });
    } catch (const std::exception& error) {
        debugLog(failureLine + std::string(error.what()));
    }
}

void MediaService::_setVolumeWithWindowsAPI(std::int64_t volume) {
    auto& current = state();
    if (volume == current.lastKnownVolume) {
        return;  // a setting still waiting goes on waiting
    }
    if (!current.volumeTimer) {
        throw std::runtime_error("no event loop");
    }
    // Re-arming cancels the wait in progress.
    const auto generation = ++current.volumeTimerGeneration;
    current.volumeTimerWaiting = true;
    current.volumeTimer->expires_after(volumeWaitingPeriod);
    current.volumeTimer->async_wait([generation, volume](const boost::system::error_code& error) {
        if (error || state().volumeTimerGeneration != generation) {
            return;  // replaced by a newer setting, or shut down
        }
        state().volumeTimerWaiting = false;
        applyVolume(volume);
    });
}

void MediaService::applyVolume(std::int64_t volume) {
    auto& current = state();
    if (current.settingRunning) {
        // Applied once the running child has ended; a value waiting before is stale now.
        current.waitingSetting = volume;
        current.lastKnownVolume = volume;
        return;
    }
    startVolumeSetting(volume);
}

void MediaService::startVolumeSetting(std::int64_t volume) {
    auto& current = state();
    try {
        debugLog("Setting volume to " + std::to_string(volume) + "%");
        media().setMasterVolume(volume, &MediaService::volumeSettingEnded);
        current.settingRunning = true;
        current.lastKnownVolume = volume;
    } catch (const std::exception& error) {
        debugLog(std::string("Error setting volume with Windows API: ") + error.what());
    }
}

void MediaService::volumeSettingEnded(boost::system::error_code error,
                                      const platform::ProcessResult& result) {
    if (error) {
        debugLog("Error setting volume with Windows API: " + error.message());
    } else if (result.exitCode != 0) {
        debugLog("Error setting volume: " + result.standardError);
    } else {
        debugLog("Volume set successfully");
    }
    auto& current = state();
    current.settingRunning = false;
    if (current.waitingSetting) {
        startVolumeSetting(*std::exchange(current.waitingSetting, std::nullopt));
    }
}

void MediaService::getCurrentVolume(std::function<void(std::int64_t)> done) {
    // The read catches its own failures; this is the last guard, so that `done` still runs,
    // and runs once.
    struct Pending {
        std::function<void(std::int64_t)> done;
        bool yielded = false;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(done)});
    const auto yield = [pending](std::int64_t volume) {
        if (!std::exchange(pending->yielded, true)) {
            pending->done(volume);
        }
    };
    try {
        _getVolumeWithWindowsAPI(yield);
    } catch (...) {
        yield(startVolume);
    }
}

void MediaService::_getVolumeWithWindowsAPI(std::function<void(std::int64_t)> done) {
    const auto fallBack = [](const std::function<void(std::int64_t)>& yield) {
        const std::int64_t volume = state().lastKnownVolume;
        debugLog("Getting volume: returning " + std::to_string(volume) + "% (fallback)");
        yield(volume);
    };
    const auto readEnded = [fallBack, done](boost::system::error_code error,
                                            const platform::ProcessResult& result) {
        if (error) {
            debugLog("Error getting volume with Windows API: " + error.message());
            fallBack(done);
            return;
        }
        if (result.exitCode != 0) {
            debugLog("Error getting volume: " + result.standardError);
            fallBack(done);
            return;
        }
        std::int64_t volume = 0;
        try {
            volume = parseDecimalInteger(trimWhitespace(result.standardOutput));
        } catch (const std::exception& parseError) {
            debugLog(std::string("Error parsing volume: ") + parseError.what());
            fallBack(done);
            return;
        }
        state().lastKnownVolume = volume;
        debugLog("Getting volume: returning " + std::to_string(volume) + "%");
        done(volume);
    };
    try {
        media().readMasterVolume(readEnded);
    } catch (const std::exception& error) {
        debugLog(std::string("Error getting volume with Windows API: ") + error.what());
        fallBack(done);
    }
}

void MediaService::_sendCurrentVolume(const std::shared_ptr<WebSocketConnection>& connection) {
    getCurrentVolume(
        [client = std::weak_ptr<WebSocketConnection>(connection)](std::int64_t volume) {
            try {
                if (const auto alive = client.lock()) {
                    alive->sendText(makeVolumeUpdate(volume));
                }
            } catch (const std::exception& error) {
                debugLog(std::string("Error sending volume update: ") + error.what());
            }
        });
}

}  // namespace glideon
