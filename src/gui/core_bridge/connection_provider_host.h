#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/connection/connection_provider.h"
#include "core/connection/connection_snapshot.h"
#include "core/loop/core_loop.h"

namespace glideon::gui {

// Holds the program's one ConnectionProvider on the core loop and mirrors it to the Qt thread
// as immutable snapshots. The provider is made on first use (ensureCreated), by `factory` or,
// without one, with the user's local certificate authority for https; screens read
// snapshot() and redraw on changed().
class ConnectionProviderHost : public QObject {
    Q_OBJECT

  public:
    using Factory = std::function<std::unique_ptr<ConnectionProvider>(boost::asio::io_context&)>;

    explicit ConnectionProviderHost(CoreLoop& loop, Factory factory = {},
                                    QObject* parent = nullptr);
    ~ConnectionProviderHost() override;

    // Creates the ConnectionProvider on the core loop unless that happened already: the key,
    // the address detection and the server object come with it.
    void ensureCreated();
    // Starts the server (the provider ignores this while it runs).
    void startServer();
    // Stops the server, which closes every client, and takes the provider down; returns once
    // that is done. From then on no frame reaches the dispatcher.
    void shutdown();

    // The state as of the last change the core reported.
    const ConnectionSnapshot& snapshot() const { return snapshot_; }

  signals:
    void changed();

  private:
    void publish();     // core loop: leaves the provider's snapshot for the Qt thread
    void takeLatest();  // Qt thread: adopts the snapshot left last, if any

    CoreLoop& loop_;
    Factory factory_;
    bool created_ = false;                          // Qt thread
    std::unique_ptr<ConnectionProvider> provider_;  // core loop only
    ConnectionSnapshot snapshot_;                   // Qt thread
    // The hand-over between the two: the newest snapshot not yet taken. It crosses under a
    // lock of our own rather than inside Qt's queued call, so the sanitizers can follow it.
    std::mutex latestMutex_;
    std::optional<ConnectionSnapshot> latest_;
};

}  // namespace glideon::gui
