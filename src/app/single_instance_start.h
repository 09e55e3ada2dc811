#pragma once

#include <iosfwd>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "core/platform/single_instance.h"

namespace glideon {

// How this start goes on under the rule of one Glideon per user.
struct InstanceStart {
    // Held while this process runs; empty when the claim could not be checked (the start goes
    // on, as before there was a rule) or when this start ends at once.
    std::unique_ptr<platform::InstanceClaim> claim;
    // Set when another Glideon of this user runs: it was asked to show its window, and this
    // start ends with this exit code.
    std::optional<int> exitCode;
};

// Claims this process as the user's Glideon, or hands the running one a request to come to the
// front. Says what it did on `out` or `err`.
InstanceStart startSingleInstance(FrontEnd frontEnd, std::ostream& out, std::ostream& err);

}  // namespace glideon
