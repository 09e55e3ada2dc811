// Media keys and the master volume through PowerShell scripts: keybd_event for the keys,
// Core Audio for the volume.
#include <utility>

#include "core/platform/media_control.h"
#include "core/platform/power_shell.h"
#include "core/platform/windows_media_scripts.h"

namespace glideon::platform {
namespace {

class PowerShellMediaControl final : public MediaControl {
  public:
    PowerShellMediaControl(boost::asio::io_context& context, ScriptStarter startScript)
        : context_(context), startScript_(std::move(startScript)) {}

    void pressMediaKey(std::uint8_t virtualKey, WorkEnded ended) override {
        startScript_(mediaKeyScript(virtualKey), std::move(ended));
    }

    void setMasterVolume(std::int64_t percent, ProcessCompletion done) override {
        runPowerShell(context_, volumeSettingScript(percent), std::move(done));
    }

    void readMasterVolume(ProcessCompletion done) override {
        runPowerShell(context_, volumeReadScript(), std::move(done));
    }

    // Core Audio tells of changes only to a COM callback in a process that stays; the read
    // script is a PowerShell start and a C# compile, far too costly to poll. Changes made on
    // the PC itself reach the phones with the next read.
    void watchVolume(std::function<void()>, FailureReport) override {}

  private:
    boost::asio::io_context& context_;
    ScriptStarter startScript_;
};

}  // namespace

std::unique_ptr<MediaControl> createSystemMediaControl(boost::asio::io_context& context,
                                                       ScriptStarter startScript) {
    return std::make_unique<PowerShellMediaControl>(context, std::move(startScript));
}

}  // namespace glideon::platform
