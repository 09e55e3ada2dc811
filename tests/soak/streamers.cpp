/*
 * Keeps a set of WebSocket clients streaming small mouse moves to a server and gathers the worst
 * pauses they saw. Each client runs two chains of callbacks: one keeps a read pending, the other
 * goes from wait to send, sometimes to ping, and back to wait. The constructor connects with
 * blocking calls before the loop thread starts. From then until finish has joined that thread,
 * client state is touched on it alone, which is why finish posts its changes to the context.
 */
#include "soak/streamers.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <map>

#include "soak/source_addresses.h"
#include "support/beast_client.h"

namespace glideon::soak {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

// With a 20 ms frame period a ping goes out about every 100 ms, so an undisturbed run still shows
// a pong gap of roughly that size.
constexpr int framesPerPing = 5;

// The deltas of a pair add up to zero, so the pointer does not drift. The strings outlive each
// write because async_write uses the bytes in place until its handler runs.
const std::string rightward = R"({"type":"mouse_move","data":{"deltaX":1,"deltaY":0}})";
const std::string leftward = R"({"type":"mouse_move","data":{"deltaX":-1,"deltaY":0}})";

}  // namespace

// Handlers hold a shared_ptr to the client, which keeps its stream and buffer alive while an
// operation is pending.
struct StreamingClients::Client : std::enable_shared_from_this<Client> {
    Client(boost::asio::io_context& context, std::chrono::milliseconds framePeriod)
        : stream(context), timer(context), period(framePeriod) {}

    void start() {
        // Both gaps count from here, so time spent connecting the other clients does not look like
        // a stall.
        lastSend = lastPong = Clock::now();
        // Pongs are reported while a read is in progress, hence the pending read. The callback
        // captures a plain this: the stream is a member, and a shared_ptr stored in it would form
        // a cycle.
        stream.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) {
                onPong(std::string(payload));
            }
        });
        read();
        wait();
    }

    void read() {
        stream.async_read(buffer,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error) {
                                  // Once stopping is set, the read is expected to end with the
                                  // close handshake; before that, its end means a lost connection.
                                  if (!self->stopping) {
                                      self->fail("read: " + error.message());
                                  }
                                  return;
                              }
                              // Server messages are discarded; without this the buffer would grow
                              // with each one.
                              self->buffer.consume(self->buffer.size());
                              self->read();
                          });
    }

    // The period starts after the last write or ping has completed, so a blocked write delays the
    // next frame instead of overlapping it. The check covers a stop that came during a write or
    // ping, when no timer was there to cancel.
    void wait() {
        if (stopping) {
            close();
            return;
        }
        timer.expires_after(period);
        // The error is not examined: finish cancels the timer to wake this handler early, and
        // stopping then selects close.
        timer.async_wait([self = shared_from_this()](beast::error_code) {
            self->stopping ? self->close() : self->send();
        });
    }

    void send() {
        stream.text(true);
        const std::string& frame = framesSent % 2 == 0 ? rightward : leftward;
        stream.async_write(boost::asio::buffer(frame), [self = shared_from_this()](
                                                           beast::error_code error, std::size_t) {
            if (error) {
                self->fail("write: " + error.message());
                return;
            }
            const auto now = Clock::now();
            // The gap includes the frame period: a write held up for 300 ms after a 20 ms wait
            // counts as about 320 ms.
            self->longestSendGap = std::max(self->longestSendGap, now - self->lastSend);
            self->lastSend = now;
            ++self->framesSent;
            self->framesSent % framesPerPing == 0 ? self->ping() : self->wait();
        });
    }

    // The payload is the frame count, "5" then "10" and so on, and the pong echoes it. That lets
    // onPong match the right send time even with several pings unanswered.
    void ping() {
        const std::string payload = std::to_string(framesSent);
        pingsInFlight[payload] = Clock::now();
        stream.async_ping(websocket::ping_data(payload.c_str()),
                          [self = shared_from_this()](beast::error_code error) {
                              if (error) {
                                  self->fail("ping: " + error.message());
                                  return;
                              }
                              self->wait();
                          });
    }

    // A payload that is not in the map gives no round trip, but still counts as a pong and ends
    // the gap.
    void onPong(const std::string& payload) {
        const auto now = Clock::now();
        if (const auto sent = pingsInFlight.find(payload); sent != pingsInFlight.end()) {
            longestRoundTrip = std::max(longestRoundTrip, now - sent->second);
            pingsInFlight.erase(sent);
        }
        longestPongGap = std::max(longestPongGap, now - lastPong);
        lastPong = now;
        ++pongs;
    }

    void close() {
        if (closing) {
            return;
        }
        closing = true;
        // A stall at the very end counts as much as one in the middle.
        const auto now = Clock::now();
        longestSendGap = std::max(longestSendGap, now - lastSend);
        longestPongGap = std::max(longestPongGap, now - lastPong);
        stream.async_close(websocket::close_code::normal,
                           [self = shared_from_this()](beast::error_code error) {
                               if (error) {
                                   self->fail("close: " + error.message());
                               }
                           });
    }

    // Keeps the first reason only, because closing the socket makes other pending operations fail
    // too. After the 10 s cut-off, the aborted async_close also reports here, and the recorded
    // reason stays the missing answer.
    void fail(std::string what) {
        if (failure.empty()) {
            failure = std::move(what);
        }
        beast::get_lowest_layer(stream).close();
        timer.cancel();
    }

    websocket::stream<beast::tcp_stream> stream;
    boost::asio::steady_timer timer;
    beast::flat_buffer buffer;
    std::chrono::milliseconds period;
    std::map<std::string, Clock::time_point> pingsInFlight;
    Clock::time_point lastSend;
    Clock::time_point lastPong;
    Clock::duration longestSendGap{};
    Clock::duration longestPongGap{};
    Clock::duration longestRoundTrip{};
    std::size_t framesSent = 0;
    std::size_t pongs = 0;
    bool stopping = false;
    bool closing = false;
    std::string failure;
};

// A failed connect or handshake throws before the thread exists. The starts are posted only after
// all clients are connected, and run when the loop begins.
StreamingClients::StreamingClients(std::uint16_t port, const std::string& key, int count,
                                   std::chrono::milliseconds framePeriod)
    : work_(context_.get_executor()) {
    for (int index = 0; index < count; ++index) {
        auto client = std::make_shared<Client>(context_, framePeriod);
        testing::connectFrom(client->stream.next_layer().socket(), port,
                             sourceAddress(SourceBlock::Streamers, index));
        client->stream.handshake("127.0.0.1", "/?key=" + key);
        clients_.push_back(std::move(client));
    }
    for (const auto& client : clients_) {
        boost::asio::post(context_, [client] { client->start(); });
    }
    thread_ = std::thread([this] { context_.run(); });
}

// Joins only if finish has not. Stopping the context abandons pending work, so no close handshakes
// take place.
StreamingClients::~StreamingClients() {
    if (thread_.joinable()) {
        context_.stop();
        thread_.join();
    }
}

// Call it once: it joins the thread, and a second join would throw.
StreamFigures StreamingClients::finish() {
    boost::asio::post(context_, [this] {
        for (const auto& client : clients_) {
            client->stopping = true;
            client->timer.cancel();
        }
    });
    // While the guard is held, run does not return even with every client closed, and the loop
    // below would use up its full 10 s.
    work_.reset();
    // The loop ends once every close is done; a close the server never answers is cut off
    // rather than waited for.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!context_.stopped() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // If run has already returned, this handler stays queued and does nothing. Otherwise closing
    // the sockets ends the outstanding operations, so that run can return and the join can finish.
    boost::asio::post(context_, [this] {
        for (const auto& client : clients_) {
            if (client->stream.is_open()) {
                client->fail("close: no answer within 10 s");
            }
        }
    });
    thread_.join();
    // After the join the clients' fields can be read without a lock. Counts are summed; each
    // duration is the worst of any single client.
    StreamFigures figures;
    figures.clients = clients_.size();
    for (const auto& client : clients_) {
        figures.framesSent += client->framesSent;
        figures.pongs += client->pongs;
        figures.longestSendGap = std::max(figures.longestSendGap, client->longestSendGap);
        figures.longestPongGap = std::max(figures.longestPongGap, client->longestPongGap);
        figures.longestRoundTrip = std::max(figures.longestRoundTrip, client->longestRoundTrip);
        if (!client->failure.empty()) {
            figures.failures.push_back(client->failure);
        }
    }
    return figures;
}

}  // namespace glideon::soak
