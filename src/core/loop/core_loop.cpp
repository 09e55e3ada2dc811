/*
 * Runs the loop on its own thread; destruction stops it without draining queued handlers.
 */
#include "core/loop/core_loop.h"

namespace glideon {

CoreLoop::CoreLoop()
    : work_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}

CoreLoop::~CoreLoop() {
    work_.reset();
    context_.stop();
    thread_.join();
}

}  // namespace glideon
