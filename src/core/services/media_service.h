#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/media_control.h"

namespace glideon {

class WebSocketConnection;

// Media keys and the master volume for every connected phone, and the volume report that
// each new client receives. Program-wide state on the core loop; nothing is locked.
//
// A volume setting waits 50 ms and a newer one within that time replaces it, so a dragged
// slider costs one child for its last value. Setting children run one after another: while
// one runs, the newest value waits and older waiting values are dropped, so the last value
// asked for is the one that stays. A setting equal to the volume set or read in the last two
// seconds starts nothing and cancels one still waiting. A read counts only when no setting
// waited or ran while it did: one a setting overtook may hold the volume from before it.
//
// After a volume key, an applied setting or a change the system reports, the volume is read
// back (at most once per 300 ms) and sent to every connected client; a read a setting
// overtook is not sent, since the read after that setting's end tells the clients.
class MediaService {
  public:
    // Resets the state, takes the loop and the back end, enters the "media_control" handler
    // into the dispatcher's table and the volume report into the server's new-client actions.
    static void initialize(boost::asio::io_context& context,
                           std::shared_ptr<platform::MediaControl> media);
    // Cancels the volume timer and lets go of the loop and the back end.
    static void shutdown();

    // "volume" with a value sets the volume; every other action presses a media key. Never
    // throws and never waits for a child.
    static void controlMedia(const std::string& action, std::optional<std::int64_t> value);

    // Reads the master volume and hands it to `done` exactly once, on the loop: the volume
    // read, or the last known volume when the read fails.
    static void getCurrentVolume(std::function<void(std::int64_t)> done);

    // The Windows virtual-key code that an action presses: play/pause for an unknown action.
    static std::uint8_t mediaKeyFor(const std::string& action);

    // The volume last read or last asked for; 50 at start.
    static std::int64_t lastKnownVolume();

  private:
    struct VolumeReading {
        std::int64_t volume;
        // A setting waited or ran while the read did: the volume may be from before it.
        bool overtaken;
    };

    static void registerMessageHandlers();
    static void _sendCurrentVolume(const std::shared_ptr<WebSocketConnection>& connection);
    static void _sendMediaKeyWithWindowsAPI(const std::string& action);
    static void _setVolumeWithWindowsAPI(std::int64_t volume);
    static void applyVolume(std::int64_t volume);
    static void startVolumeSetting(std::int64_t volume);
    static void volumeSettingEnded(boost::system::error_code error,
                                   const platform::ProcessResult& result);
    static void _getVolumeWithWindowsAPI(std::function<void(std::int64_t)> done);
    // Reads the master volume: hands `done` the reading, or nothing (logged) when the read
    // failed. Only a reading no setting overtook becomes the last known volume.
    static void readVolume(std::function<void(std::optional<VolumeReading>)> done);
};

}  // namespace glideon
