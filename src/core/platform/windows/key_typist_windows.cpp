// Keystrokes on Windows go through the PowerShell key script.
#include "core/platform/key_typist.h"

namespace glideon::platform {

std::shared_ptr<KeyTypist> createSystemKeyTypist(boost::asio::io_context& context) {
    return createPowerShellKeyTypist(context);
}

}  // namespace glideon::platform
