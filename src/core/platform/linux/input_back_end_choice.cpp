#include "core/platform/linux/input_back_end_choice.h"

namespace glideon::platform {

InputChoice chooseInputBackEnd(const InputProbes& probes) {
    if (probes.x11.available) {
        return {InputBackEnd::x11, {}};
    }
    return {InputBackEnd::none, "Input: none available (" + probes.x11.detail + ")"};
}

}  // namespace glideon::platform
