#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/power_shell.h"
#include "core/platform/process_runner.h"

namespace glideon::platform {

// Windows virtual-key codes of the media keys; other back ends map them to their own keys.
inline constexpr std::uint8_t virtualKeyVolumeMute = 0xAD;
inline constexpr std::uint8_t virtualKeyVolumeDown = 0xAE;
inline constexpr std::uint8_t virtualKeyVolumeUp = 0xAF;
inline constexpr std::uint8_t virtualKeyNextTrack = 0xB0;
inline constexpr std::uint8_t virtualKeyPreviousTrack = 0xB1;
inline constexpr std::uint8_t virtualKeyPlayPause = 0xB3;

// The media keys and the master volume of the default output device.
class MediaControl {
  public:
    virtual ~MediaControl() = default;

    // Presses and releases the key without waiting for it to take effect. Throws
    // std::runtime_error when the key cannot be sent at once; `ended` learns later, on the
    // loop, that the key went out or why it failed.
    virtual void pressMediaKey(std::uint8_t virtualKey, WorkEnded ended) = 0;

    // Sets the master volume to `percent`. `done` runs later on the loop: exit code 0 when it
    // worked, otherwise the standard-error text says why; an error code when no child could
    // be started.
    virtual void setMasterVolume(std::int64_t percent, ProcessCompletion done) = 0;

    // Reads the master volume. `done` runs later on the loop; on exit code 0 the standard
    // output holds the percentage as decimal text, possibly surrounded by white space.
    virtual void readMasterVolume(ProcessCompletion done) = 0;

    // Calls `changed` on the loop whenever the master volume may have changed on the PC
    // itself, for as long as this object lives, where the system tells of such changes
    // cheaply; elsewhere never. Why the watch stopped working goes to `failed`.
    using FailureReport = std::function<void(const std::string& description)>;
    virtual void watchVolume(std::function<void()> changed, FailureReport failed) = 0;
};

// This operating system's media keys and volume. Windows runs PowerShell scripts, the key
// script through `startScript`; other systems do not use it.
std::unique_ptr<MediaControl> createSystemMediaControl(boost::asio::io_context& context,
                                                       ScriptStarter startScript);

}  // namespace glideon::platform
