/*
 * Counts refusals per peer in fixed windows, dropping ended ones before each check or count.
 */
#include "core/server/refusal_budget.h"

#include <iterator>

namespace glideon {

bool RefusalBudget::allowsCheck(const boost::asio::ip::address& peer, Clock::time_point now) {
    forgetEndedWindows(now);
    const auto found = windows_.find(peer);
    // With a budget of 20, a peer with 19 refusals is still checked; with 20 it is not.
    return found == windows_.end() || found->second.refused < budget_;
}

bool RefusalBudget::recordRefusal(const boost::asio::ip::address& peer, Clock::time_point now) {
    forgetEndedWindows(now);
    // An existing window keeps its start, so further refusals do not prolong it.
    auto [entry, isNew] = windows_.try_emplace(peer, Window{now, 0});
    ++entry->second.refused;
    return isNew;
}

void RefusalBudget::forgetEndedWindows(Clock::time_point now) {
    // Only refused peers are kept, and only for one window each.
    for (auto entry = windows_.begin(); entry != windows_.end();) {
        entry = now - entry->second.start >= window_ ? windows_.erase(entry) : std::next(entry);
    }
}

}  // namespace glideon
