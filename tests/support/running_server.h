#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/loop/core_loop.h"
#include "core/server/web_socket_server.h"

namespace glideon::testing {

// A real WebSocketServer on a free loopback port, its loop on a thread of its own. Records
// the callbacks it makes, in order, as "count N" and "connected".
class RunningServer {
  public:
    // Runs `work` on the server's loop and waits for its result.
    template <typename Work>
    auto onLoop(Work work) {
        return loop_.runAndWait(std::move(work));
    }

    // `port` 0 picks a free one.
    explicit RunningServer(std::string key, WebSocketServerOptions options = {},
                           std::uint16_t port = 0) {
        options.address = "127.0.0.1";
        options.port = port;
        server_ = std::make_unique<WebSocketServer>(
            loop_.context(), [this](int count) { record("count " + std::to_string(count)); },
            [this] { record("connected"); }, std::move(key), std::move(options));
        startError_ = start();
    }

    // Starts the server (again); returns the bind result.
    std::error_code start() {
        std::promise<std::error_code> started;
        onLoop([&] { server_->start([&](std::error_code error) { started.set_value(error); }); });
        return started.get_future().get();
    }

    ~RunningServer() {
        onLoop([this] { server_.reset(); });
    }

    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    std::error_code startError() const { return startError_; }
    boost::asio::io_context& context() { return loop_.context(); }
    std::uint16_t port() {
        return onLoop([this] { return server_->boundPort(); });
    }
    std::size_t clientCount() {
        return onLoop([this] { return server_->clientCount(); });
    }

    void stop() {
        std::promise<void> stopped;
        onLoop([&] { server_->stop([&] { stopped.set_value(); }); });
        stopped.get_future().get();
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    void record(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    CoreLoop loop_;
    std::unique_ptr<WebSocketServer> server_;
    std::error_code startError_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace glideon::testing
