// Address changes from the kernel through an rtnetlink socket subscribed to the IPv4 and IPv6
// address groups: a quiet network costs no system call at all.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/generic/raw_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "core/platform/network_change_watch.h"

namespace glideon::platform {
namespace {

using boost::asio::generic::raw_protocol;

// After a failed read the socket is read again after this pause, so that a socket that keeps
// failing becomes a slow poll rather than a busy loop.
constexpr auto pauseAfterError = std::chrono::seconds(3);

raw_protocol::socket::native_handle_type openAddressSocket() {
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) {
        throw std::system_error(errno, std::generic_category(), "netlink socket");
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(socket);
        throw std::system_error(error, std::generic_category(), "netlink bind");
    }
    return socket;
}

class NetlinkChangeWatch final : public NetworkChangeWatch {
  public:
    NetlinkChangeWatch(boost::asio::io_context& context, std::function<void()> changed)
        : state_(std::make_shared<State>(context, std::move(changed))) {
        read(state_);
    }
    ~NetlinkChangeWatch() override {
        boost::system::error_code ignored;
        state_->socket.close(ignored);
        state_->pause.cancel();
    }
    NetlinkChangeWatch(const NetlinkChangeWatch&) = delete;
    NetlinkChangeWatch& operator=(const NetlinkChangeWatch&) = delete;

  private:
    struct State {
        State(boost::asio::io_context& context, std::function<void()> changed)
            : socket(context, raw_protocol(AF_NETLINK, NETLINK_ROUTE), openAddressSocket()),
              pause(context),
              changed(std::move(changed)) {}
        raw_protocol::socket socket;
        boost::asio::steady_timer pause;
        std::function<void()> changed;
        std::array<char, 8192> buffer{};
    };

    // Any message of these groups is news, and so is a lost one (ENOBUFS when the socket's
    // queue overflowed): the caller lists the interfaces again either way.
    static void read(const std::shared_ptr<State>& state) {
        state->socket.async_receive(
            boost::asio::buffer(state->buffer),
            [weak = std::weak_ptr<State>(state)](boost::system::error_code error, std::size_t) {
                const auto state = weak.lock();
                if (!state || error == boost::asio::error::operation_aborted ||
                    !state->socket.is_open()) {
                    return;
                }
                state->changed();
                if (!error || error.value() == ENOBUFS) {
                    read(state);
                    return;
                }
                state->pause.expires_after(pauseAfterError);
                state->pause.async_wait([weak](boost::system::error_code timerError) {
                    if (const auto state = weak.lock(); state && !timerError) {
                        read(state);
                    }
                });
            });
    }

    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<NetworkChangeWatch> watchNetworkChanges(boost::asio::io_context& context,
                                                        std::function<void()> changed) {
    return std::make_unique<NetlinkChangeWatch>(context, std::move(changed));
}

}  // namespace glideon::platform
