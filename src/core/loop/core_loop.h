#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <thread>
#include <utility>

namespace glideon {

// The core's event loop on a thread of its own: the desktop app keeps the main thread for Qt,
// and tests and benchmarks drive the core from outside. Work reaches the core only by being
// posted here.
class CoreLoop {
  public:
    CoreLoop();
    ~CoreLoop();
    CoreLoop(const CoreLoop&) = delete;
    CoreLoop& operator=(const CoreLoop&) = delete;

    boost::asio::io_context& context() { return context_; }

    template <typename Work>
    void post(Work work) {
        boost::asio::post(context_, std::move(work));
    }

    // Runs `work` on the loop and waits for its result. Never call it from the loop itself.
    template <typename Work>
    auto runAndWait(Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        boost::asio::post(context_, [&task] { task(); });
        return result.get();
    }

  private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

}  // namespace glideon
