#include "core/services/media_service.h"

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/log/debug_log.h"
#include "core/loop/coalescing_throttle.h"
#include "core/protocol/volume_update.h"
#include "core/server/web_socket_connection.h"
#include "core/server/web_socket_server.h"
#include "core/util/decimal_parse.h"

namespace glideon {
namespace {

constexpr auto volumeWaitingPeriod = std::chrono::milliseconds(50);
constexpr std::int64_t startVolume = 50;
// How long the last known volume stands for the PC's volume when a setting equal to it comes:
// the volume keys and the PC's own mixer move the volume without telling, so an older value
// may be stale, and a setting equal to it is applied after all.
constexpr auto lastKnownVolumeTrusted = std::chrono::seconds(2);
// The read that follows a change waits this long for the change to settle, and reads run no
// more often.
constexpr auto readBackPeriod = std::chrono::milliseconds(300);

using Clock = std::chrono::steady_clock;

struct MediaState {
    std::shared_ptr<platform::MediaControl> media;
    std::int64_t lastKnownVolume = startVolume;
    // When the last known volume was set or read; nothing while it is a guess (the start
    // value, or after a volume key or a failed setting).
    std::optional<Clock::time_point> lastKnownSince;
    std::unique_ptr<boost::asio::steady_timer> volumeTimer;
    // Counts the timers armed: a wait that already completed when a newer setting replaced
    // it must not apply its value. A read that sees it change read a volume that a setting
    // has overtaken since.
    std::uint64_t volumeTimerGeneration = 0;
    bool settingTimerArmed = false;
    bool settingRunning = false;
    std::optional<std::int64_t> waitingSetting;
    // Every client that was told the volume, so that each hears of its changes.
    std::vector<std::weak_ptr<WebSocketConnection>> clients;
    std::unique_ptr<CoalescingThrottle> readBack;
    bool watching = false;
};

MediaState& state() {
    static MediaState instance;
    return instance;
}

void setLastKnownVolume(std::int64_t volume) {
    state().lastKnownVolume = volume;
    state().lastKnownSince = Clock::now();
}

bool lastKnownVolumeIsCurrent() {
    const auto& since = state().lastKnownSince;
    return since && Clock::now() - *since < lastKnownVolumeTrusted;
}

void forgetLastKnownVolume() {
    state().lastKnownSince.reset();
}

// A setting waits for its period, runs, or waits for the one running: the PC's volume is
// about to change, so a read now tells nothing of where it will be.
bool settingUnderWay() {
    const auto& current = state();
    return current.settingTimerArmed || current.settingRunning || current.waitingSetting;
}

// Reads are for the clients' sliders: with none connected, none is made.
void requestReadBack() {
    auto& current = state();
    std::erase_if(current.clients, [](const auto& client) { return client.expired(); });
    if (current.readBack && !current.clients.empty()) {
        current.readBack->request();
    }
}

// Sends the volume to every client still connected and forgets the others.
void broadcastVolume(std::int64_t volume) {
    auto& clients = state().clients;
    std::erase_if(clients, [](const auto& client) { return client.expired(); });
    const std::string update = makeVolumeUpdate(volume);
    for (const auto& client : clients) {
        if (const auto alive = client.lock()) {
            try {
                alive->sendText(update);
            } catch (const std::exception& error) {
                debugLog(std::string("Error sending volume update: ") + error.what());
            }
        }
    }
}

bool changesVolume(std::uint8_t virtualKey) {
    return virtualKey == platform::virtualKeyVolumeUp ||
           virtualKey == platform::virtualKeyVolumeDown ||
           virtualKey == platform::virtualKeyVolumeMute;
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
    state().media = std::move(media);
    state().volumeTimer = std::make_unique<boost::asio::steady_timer>(context);
    state().readBack =
        std::make_unique<CoalescingThrottle>(context, readBackPeriod, [](auto finished) {
            readVolume([finished = std::move(finished)](std::optional<VolumeReading> reading) {
                if (reading && !reading->overtaken) {
                    broadcastVolume(reading->volume);
                } else if (reading && !settingUnderWay()) {
                    // The setting that overtook it was dropped as already in place: read
                    // again, since no setting's end will ask for it.
                    requestReadBack();
                }
                // Otherwise the read that follows the setting's end tells the clients.
                finished();
            });
        });
    registerMessageHandlers();
    WebSocketServer::addNewClientAction(&MediaService::_sendCurrentVolume);
}

void MediaService::shutdown() {
    auto& current = state();
    if (current.volumeTimer) {
        current.volumeTimer->cancel();
        current.volumeTimer.reset();
    }
    current.readBack.reset();
    current.media.reset();
    current.clients.clear();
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
        const std::uint8_t key = mediaKeyFor(action);
        media().pressMediaKey(key, [key](const std::optional<std::string>& failure) {
            if (failure) {
                debugLog(failureLine + *failure);
            } else if (changesVolume(key)) {
                requestReadBack();
            }
        });
        if (changesVolume(key)) {
            forgetLastKnownVolume();
        }
    } catch (const std::exception& error) {
        debugLog(failureLine + std::string(error.what()));
    }
}

void MediaService::_setVolumeWithWindowsAPI(std::int64_t volume) {
    auto& current = state();
    if (!current.volumeTimer) {
        throw std::runtime_error("no event loop");
    }
    if (volume == current.lastKnownVolume && lastKnownVolumeIsCurrent()) {
        // The PC is there already, or will be once the setting under way ends: a setting
        // still waiting would move it away again.
        ++current.volumeTimerGeneration;
        current.settingTimerArmed = false;
        current.volumeTimer->cancel();
        return;
    }
    // Re-arming cancels the wait in progress.
    const auto generation = ++current.volumeTimerGeneration;
    current.settingTimerArmed = true;
    current.volumeTimer->expires_after(volumeWaitingPeriod);
    current.volumeTimer->async_wait([generation, volume](const boost::system::error_code& error) {
        if (error || state().volumeTimerGeneration != generation) {
            return;  // replaced by a newer setting, or shut down
        }
        state().settingTimerArmed = false;
        applyVolume(volume);
    });
}

void MediaService::applyVolume(std::int64_t volume) {
    auto& current = state();
    if (current.settingRunning) {
        // Applied once the running child has ended; a value waiting before is stale now.
        current.waitingSetting = volume;
        setLastKnownVolume(volume);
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
        setLastKnownVolume(volume);
    } catch (const std::exception& error) {
        debugLog(std::string("Error setting volume with Windows API: ") + error.what());
    }
}

void MediaService::volumeSettingEnded(boost::system::error_code error,
                                      const platform::ProcessResult& result) {
    auto& current = state();
    if (error) {
        debugLog("Error setting volume with Windows API: " + error.message());
    } else if (result.exitCode != 0) {
        debugLog("Error setting volume: " + result.standardError);
    } else {
        debugLog("Volume set successfully");
    }
    if (error || result.exitCode != 0) {
        // The volume is not what was asked for; a waiting setting sets the value anew.
        if (!current.waitingSetting) {
            forgetLastKnownVolume();
        }
    }
    current.settingRunning = false;
    requestReadBack();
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
    readVolume([done = std::move(done)](std::optional<VolumeReading> reading) {
        if (reading) {
            done(reading->volume);
            return;
        }
        const std::int64_t volume = state().lastKnownVolume;
        debugLog("Getting volume: returning " + std::to_string(volume) + "% (fallback)");
        done(volume);
    });
}

void MediaService::readVolume(std::function<void(std::optional<VolumeReading>)> done) {
    const auto readEnded = [done, generationAtStart = state().volumeTimerGeneration,
                            underWayAtStart = settingUnderWay()](
                               boost::system::error_code error,
                               const platform::ProcessResult& result) {
        if (error) {
            debugLog("Error getting volume with Windows API: " + error.message());
            done(std::nullopt);
            return;
        }
        if (result.exitCode != 0) {
            debugLog("Error getting volume: " + result.standardError);
            done(std::nullopt);
            return;
        }
        std::int64_t volume = 0;
        try {
            volume = parseDecimalInteger(trimWhitespace(result.standardOutput));
        } catch (const std::exception& parseError) {
            debugLog(std::string("Error parsing volume: ") + parseError.what());
            done(std::nullopt);
            return;
        }
        // Only a read that no setting overtook tells where the PC is: one that began before
        // a setting, or ran while one waited or ran, may hold the volume from before it, and
        // taking that for known would skip a setting of that very value.
        const bool overtaken = underWayAtStart ||
                               state().volumeTimerGeneration != generationAtStart ||
                               settingUnderWay();
        if (!overtaken) {
            setLastKnownVolume(volume);
        }
        debugLog("Getting volume: returning " + std::to_string(volume) + "%");
        done(VolumeReading{volume, overtaken});
    };
    try {
        media().readMasterVolume(readEnded);
    } catch (const std::exception& error) {
        debugLog(std::string("Error getting volume with Windows API: ") + error.what());
        done(std::nullopt);
    }
}

void MediaService::_sendCurrentVolume(const std::shared_ptr<WebSocketConnection>& connection) {
    auto& current = state();
    current.clients.push_back(connection);
    // Changes made on the PC itself matter from the first phone on.
    if (!std::exchange(current.watching, true)) {
        try {
            media().watchVolume(&requestReadBack, [](const std::string& description) {
                debugLog("Error watching volume: " + description);
            });
        } catch (const std::exception& error) {
            debugLog(std::string("Error watching volume: ") + error.what());
        }
    }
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
