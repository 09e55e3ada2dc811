#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/services/control_services.h"
#include "support/recording_cursor.h"
#include "support/recording_key_typist.h"
#include "support/recording_media_control.h"
#include "support/recording_suspend.h"

namespace glideon::testing {

// Every control service started as the program starts them, with the real message handlers in
// the dispatcher's table, on a loop of its own; only the operating system below them records
// instead of acting. Start-with-login writes the real entry: give it a TemporaryConfigHome.
// One at a time (the services are program-wide).
class RecordingControlServices {
  public:
    RecordingControlServices() { startControlServices(context, {cursor, typist, media, suspend}); }
    ~RecordingControlServices() {
        stopControlServices();
        context.restart();
        context.poll();  // the cancelled timers' handlers
    }
    RecordingControlServices(const RecordingControlServices&) = delete;
    RecordingControlServices& operator=(const RecordingControlServices&) = delete;

    // Runs the loop until it is out of work (the 2 ms pointer batch, the 50 ms volume wait and
    // the volume read after it), at most for `limit`.
    void settle(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        context.restart();
        context.run_for(limit);
    }

    // What reached the operating system so far, one back end after the other:
    // "cursor get", "typist keys {LEFT}", "media key 0xAD", "suspend" ...
    std::vector<std::string> backEndCalls() const {
        std::vector<std::string> calls;
        const auto append = [&calls](const char* backEnd, const std::vector<std::string>& list) {
            for (const auto& call : list) {
                calls.push_back(std::string(backEnd) + " " + call);
            }
        };
        append("cursor", cursor->calls);
        append("typist", typist->requests);
        append("media", media->calls);
        calls.insert(calls.end(), static_cast<std::size_t>(suspend->requests), "suspend");
        return calls;
    }

    boost::asio::io_context context;
    std::shared_ptr<RecordingCursor> cursor = std::make_shared<RecordingCursor>();
    std::shared_ptr<RecordingKeyTypist> typist = std::make_shared<RecordingKeyTypist>(context);
    std::shared_ptr<RecordingMediaControl> media = std::make_shared<RecordingMediaControl>(context);
    std::shared_ptr<RecordingSuspend> suspend = std::make_shared<RecordingSuspend>();
};

}  // namespace glideon::testing
