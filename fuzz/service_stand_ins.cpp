// Stand-ins for the service operations that the real message handlers call, and for the
// operating system below the auto-start and sleep services: the handlers read their members
// exactly as in the program, and what they call is only counted and checked here.
#include "service_stand_ins.h"

#include <boost/asio/io_context.hpp>
#include <cmath>
#include <memory>

#include "core/platform/autostart.h"
#include "core/platform/executable_path.h"
#include "core/platform/machine_suspend.h"
#include "core/services/auto_start_service.h"
#include "core/services/keyboard_service.h"
#include "core/services/media_service.h"
#include "core/services/mouse_service.h"
#include "core/services/system_service.h"
#include "fuzz_check.h"

namespace glideon {
namespace fuzzing {

ServiceCalls& serviceCalls() {
    static ServiceCalls calls;
    return calls;
}

namespace {

void called() {
    ++serviceCalls().count;
}

// Takes the place of the machine's suspend: the request is counted, and the completion it receives
// is dropped without being run.
class SuspendStandIn final : public platform::MachineSuspend {
  public:
    void suspendMachine(platform::ProcessCompletion) override { called(); }
};

}  // namespace

// Registers the message handlers without back ends. The null pointers and the short-lived `unused`
// context are enough because the mouse, keyboard and media initializers below ignore their
// arguments and keep no reference to them.
void enterRealHandlers() {
    boost::asio::io_context unused;
    MouseService::initialize(unused, nullptr);
    KeyboardService::initialize(nullptr);
    MediaService::initialize(unused, nullptr);
    SystemService::initialize(std::make_shared<SuspendStandIn>());
    AutoStartService::initialize();
}

}  // namespace fuzzing

using fuzzing::called;
using fuzzing::require;

void MouseService::initialize(boost::asio::io_context&, std::shared_ptr<platform::Cursor>) {
    registerMessageHandlers();
}
void MouseService::moveMouse(std::int64_t, std::int64_t) {
    called();
}
// A NaN or infinite delta that gets through the handler's reading of the message ends the process
// here, before the call is counted.
void MouseService::scrollMouse(double deltaX, double deltaY) {
    require(std::isfinite(deltaX) && std::isfinite(deltaY), "wheel turns are finite");
    called();
}
void MouseService::mouseDown(const std::string&) {
    called();
}
void MouseService::mouseUp(const std::string&) {
    called();
}
// Keeps the angles as they arrive, besides counting the call, so that they can be compared with
// the message. A later sample overwrites them.
void MouseService::handleGyroData(double alpha, double beta, double gamma) {
    auto& calls = fuzzing::serviceCalls();
    calls.alpha = alpha;
    calls.beta = beta;
    calls.gamma = gamma;
    called();
}
void MouseService::setMouseSpeed(std::int64_t) {
    called();
}
void MouseService::setGyroSensitivityFactor(double factor) {
    require(std::isfinite(factor), "the gyroscope sensitivity is finite");
    called();
}

void KeyboardService::initialize(std::shared_ptr<platform::KeyTypist>) {
    registerMessageHandlers();
}
void KeyboardService::pressText(const std::string&) {
    called();
}
void KeyboardService::pressKey(const std::string&) {
    called();
}
void KeyboardService::clearInput() {
    called();
}

void MediaService::initialize(boost::asio::io_context&, std::shared_ptr<platform::MediaControl>) {
    registerMessageHandlers();
}
void MediaService::controlMedia(const std::string&, std::optional<std::int64_t>) {
    called();
}

namespace platform {

// Reports success without touching the disk, so the caller follows its success path.
bool writeAutoStartEntry(const std::filesystem::path&) {
    called();
    return true;
}
bool removeAutoStartEntry() {
    called();
    return true;
}
// The answer stays false even after a write, so no state carries over from one input to the next;
// the query is not counted either.
bool autoStartEntryExists() {
    return false;
}
// A fixed path keeps the result independent of where the running program lies.
std::filesystem::path runningExecutablePath() {
    return "/opt/glideon/glideon";
}

}  // namespace platform
}  // namespace glideon
