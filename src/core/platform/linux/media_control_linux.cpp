// The master volume of PulseAudio's default sink through `pactl` (PipeWire answers it too,
// through its PulseAudio server); media keys as XF86 audio keysyms through the desktop's input
// back end.
#include <boost/asio/post.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/linux/desktop_input.h"
#include "core/platform/linux/pactl_volume.h"
#include "core/platform/linux/pactl_volume_watch.h"
#include "core/platform/media_control.h"

namespace glideon::platform {
namespace {

constexpr const char* defaultSink = "@DEFAULT_SINK@";

// Sets the default sink to `percent` with one pactl call per channel volume.
void setChannelVolumes(boost::asio::io_context& context, const std::vector<std::uint32_t>& channels,
                       ProcessCompletion done) {
    std::vector<std::string> arguments{"set-sink-volume", defaultSink};
    for (const std::uint32_t channel : channels) {
        arguments.push_back(std::to_string(channel));
    }
    runProcess(context, "pactl", arguments, std::move(done));
}

class PulseAudioMediaControl final : public MediaControl {
  public:
    explicit PulseAudioMediaControl(boost::asio::io_context& context) : context_(context) {}

    // Sent at once: there is nothing left to fail later.
    void pressMediaKey(std::uint8_t virtualKey, WorkEnded ended) override {
        // Made at the first key: the volume alone needs no input back end.
        if (!keys_) {
            keys_ = sharedDesktopInput(context_)->createMediaKeys();
        }
        keys_->press(virtualKey);
        boost::asio::post(context_, [ended = std::move(ended)] { ended(std::nullopt); });
    }

    void setMasterVolume(std::int64_t percent, ProcessCompletion done) override {
        // pactl reads "-5%" as "5 % lower" and goes above 100 % by amplifying; Core Audio
        // refuses both, and so does this.
        if (percent < 0 || percent > 100) {
            ProcessResult refused;
            refused.exitCode = 1;
            refused.standardError = "volume " + std::to_string(percent) + "% is outside 0 to 100%";
            boost::asio::post(context_, [done = std::move(done), refused]() mutable {
                done({}, std::move(refused));
            });
            return;
        }
        // One percentage would set every channel to it and lose the balance between them:
        // the channels are read first and scaled together. Where they cannot be read, the
        // percentage goes alone.
        runProcess(context_, "pactl", {"get-sink-volume", defaultSink},
                   [&context = context_, percent, done = std::move(done)](
                       boost::system::error_code error, ProcessResult result) mutable {
                       const auto channels = error || result.exitCode != 0
                                                 ? std::vector<std::uint32_t>{}
                                                 : pactlChannelVolumes(result.standardOutput);
                       if (channels.empty()) {
                           runProcess(
                               context, "pactl",
                               {"set-sink-volume", defaultSink, std::to_string(percent) + "%"},
                               std::move(done));
                       } else {
                           setChannelVolumes(context, balancedChannelVolumes(channels, percent),
                                             std::move(done));
                       }
                   });
    }

    void readMasterVolume(ProcessCompletion done) override {
        runProcess(context_, "pactl", {"get-sink-volume", defaultSink},
                   [done = std::move(done)](boost::system::error_code error, ProcessResult result) {
                       // The percentage replaces pactl's channel list; output without one is
                       // passed on as it is, for the caller to reject.
                       if (!error && result.exitCode == 0) {
                           if (const auto percent = pactlVolumePercent(result.standardOutput)) {
                               result.standardOutput = std::to_string(*percent) + "\n";
                           }
                       }
                       done(error, std::move(result));
                   });
    }

    void watchVolume(std::function<void()> changed, FailureReport failed) override {
        watch_ =
            std::make_unique<PactlVolumeWatch>(context_, std::move(changed), std::move(failed));
    }

  private:
    boost::asio::io_context& context_;
    std::unique_ptr<MediaKeys> keys_;
    std::unique_ptr<PactlVolumeWatch> watch_;
};

}  // namespace

std::unique_ptr<MediaControl> createSystemMediaControl(boost::asio::io_context& context,
                                                       ScriptStarter) {
    return std::make_unique<PulseAudioMediaControl>(context);
}

}  // namespace glideon::platform
