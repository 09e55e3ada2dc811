// Keystrokes through Windows PowerShell: a child per request runs SendKeys.SendWait, which
// sends to the active window; the runner starts it without a console window, so it takes no
// focus.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/platform/key_script.h"
#include "core/platform/key_typist.h"
#include "core/platform/power_shell.h"

namespace glideon::platform {
namespace {

class PowerShellKeyTypist final : public KeyTypist {
  public:
    explicit PowerShellKeyTypist(boost::asio::io_context& context) : context_(context) {}

    void typeKeys(const std::string& keys, TypingDone done) override {
        run(keyScript(keys), std::move(done));
    }

    void clearInput(TypingDone done) override {
        run(std::string(clearInputScript), std::move(done));
    }

    // A script that cannot go on one command line (a NUL, or too long) starts no child.
    bool accepts(std::string_view keys) const override {
        return powerShellCommandLine(keyScript(keys)).has_value();
    }

  private:
    // SendKeys reports a rejected string on standard error, has typed nothing then, and the
    // child ends with a non-zero code.
    void run(const std::string& script, TypingDone done) {
        runPowerShell(
            context_, script,
            [done = std::move(done)](boost::system::error_code error, ProcessResult result) {
                if (error) {
                    done(std::make_exception_ptr(
                        std::runtime_error("cannot start powershell: " + error.message())));
                } else if (result.exitCode != 0) {
                    done(std::make_exception_ptr(std::runtime_error(
                        "powershell ended with code " + std::to_string(result.exitCode) + ": " +
                        result.standardError)));
                } else {
                    done(nullptr);
                }
            });
    }

    boost::asio::io_context& context_;
};

}  // namespace

std::shared_ptr<KeyTypist> createPowerShellKeyTypist(boost::asio::io_context& context) {
    return std::make_shared<PowerShellKeyTypist>(context);
}

}  // namespace glideon::platform
