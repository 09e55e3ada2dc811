#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/server/web_socket_server.h"

namespace glideon::testing {

// A real WebSocketServer on a free loopback port, its loop on a thread of its own. Records
// the callbacks it makes, in order, as "count N" and "connected".
class RunningServer {
  public:
    // Runs `work` on the server's loop and waits for its result.
    template <typename Work>
    auto onLoop(Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        boost::asio::post(context_, [&task] { task(); });
        return result.get();
    }

    explicit RunningServer(std::string key, WebSocketServerOptions options = {})
        : work_(boost::asio::make_work_guard(context_)) {
        options.address = "127.0.0.1";
        options.port = 0;
        server_ = std::make_unique<WebSocketServer>(
            context_, [this](int count) { record("count " + std::to_string(count)); },
            [this] { record("connected"); }, std::move(key), std::move(options));
        thread_ = std::thread([this] { context_.run(); });
        std::promise<std::error_code> started;
        onLoop([&] { server_->start([&](std::error_code error) { started.set_value(error); }); });
        startError_ = started.get_future().get();
    }

    ~RunningServer() {
        onLoop([this] { server_.reset(); });
        work_.reset();
        context_.stop();
        thread_.join();
    }

    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    std::error_code startError() const { return startError_; }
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

    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::unique_ptr<WebSocketServer> server_;
    std::thread thread_;
    std::error_code startError_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace glideon::testing
