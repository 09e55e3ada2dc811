#pragma once

#include <optional>
#include <string>

namespace glideon::fuzzing {

// What the stand-ins of the services saw for one message.
struct ServiceCalls {
    int count = 0;
    // The angles of the last "gyro_data" that reached the mouse service.
    std::optional<double> alpha, beta, gamma;
};

ServiceCalls& serviceCalls();

// Enters the real handlers of every control message into the dispatcher's table, bound to
// the stand-ins. Once per process.
void enterRealHandlers();

}  // namespace glideon::fuzzing
