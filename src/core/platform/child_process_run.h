#pragma once

#include <array>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/process_runner.h"

namespace glideon::platform {

// The shared bookkeeping of one child process: its two output streams are read to the end and
// its exit code is awaited, in any order; once all three are in, the completion is posted.
// Lives in a shared_ptr held by the pending operations.
class ChildProcessRun {
  public:
    ChildProcessRun(boost::asio::io_context& context, ProcessCompletion done)
        : context_(context), done_(std::move(done)) {}

    ProcessResult& result() { return result_; }

    // Reads `stream` until the child closes its end, appending to `text`.
    template <class Stream>
    static void readToEnd(std::shared_ptr<ChildProcessRun> run, Stream& stream, std::string& text) {
        boost::asio::async_read(stream, boost::asio::dynamic_buffer(text),
                                [run = std::move(run)](boost::system::error_code error,
                                                       std::size_t) { run->streamEnded(error); });
    }

    // Hands `stream` to `onChunk` a piece at a time, as the child writes it, until the child
    // closes its end.
    template <class Stream>
    static void readPieces(std::shared_ptr<ChildProcessRun> run, Stream& stream,
                           std::function<void(std::string_view)> onChunk) {
        auto buffer = std::make_shared<std::array<char, 4096>>();
        stream.async_read_some(boost::asio::buffer(*buffer),
                               [run = std::move(run), &stream, onChunk = std::move(onChunk),
                                buffer](boost::system::error_code error, std::size_t size) mutable {
                                   if (!error) {
                                       onChunk(std::string_view(buffer->data(), size));
                                       readPieces(std::move(run), stream, std::move(onChunk));
                                       return;
                                   }
                                   run->streamEnded(error);
                               });
    }

    // Called once both output streams are complete; POSIX reaps the child from here.
    std::function<void()> onStreamsEnded;

    // Called once everything is in, before the completion; Windows decodes the texts here.
    std::function<void(ProcessResult&)> beforeCompletion;

    void exited(int exitCode) {
        result_.exitCode = exitCode;
        exited_ = true;
        finishIfComplete();
    }

    bool hasExited() const { return exited_; }

  private:
    void streamEnded(boost::system::error_code error) {
        // The writer going away reads as end of file on POSIX and as a broken pipe on Windows:
        // both mean the stream is complete.
        if (error == boost::asio::error::eof || error == boost::asio::error::broken_pipe) {
            error = {};
        }
        if (error && !error_) {
            error_ = error;
        }
        if (--openStreams_ == 0 && onStreamsEnded) {
            onStreamsEnded();
        }
        finishIfComplete();
    }

    void finishIfComplete() {
        if (openStreams_ > 0 || !exited_ || finished_) {
            return;
        }
        finished_ = true;
        if (beforeCompletion) {
            beforeCompletion(result_);
        }
        boost::asio::post(
            context_, [done = std::move(done_), error = error_,
                       result = std::move(result_)]() mutable { done(error, std::move(result)); });
    }

    boost::asio::io_context& context_;
    ProcessCompletion done_;
    ProcessResult result_;
    boost::system::error_code error_;
    int openStreams_ = 2;
    bool exited_ = false;
    bool finished_ = false;
};
// Posts `done` with `error` and an empty result: the child could not be started.
inline void postStartFailure(boost::asio::io_context& context, ProcessCompletion done,
                             boost::system::error_code error) {
    boost::asio::post(context, [done = std::move(done), error]() { done(error, ProcessResult{}); });
}

}  // namespace glideon::platform
