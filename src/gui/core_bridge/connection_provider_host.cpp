#include "gui/core_bridge/connection_provider_host.h"

#include <QMetaObject>
#include <boost/asio/post.hpp>
#include <future>

#include "core/tls/server_certificates.h"

namespace glideon::gui {

ConnectionProviderHost::ConnectionProviderHost(CoreLoop& loop, Factory factory, QObject* parent)
    : QObject(parent), loop_(loop), factory_(std::move(factory)) {
    if (!factory_) {
        // https and wss beside plain HTTP, with the user's local certificate authority; the
        // address followed as the system reports changes.
        factory_ = [](boost::asio::io_context& context) {
            return std::make_unique<ConnectionProvider>(
                context, makeServerCertificates(), platform::listNetworkInterfaces,
                WebSocketServerOptions{}, ConnectionProvider::kAddressCheckInterval,
                platform::watchNetworkChanges);
        };
    }
}

ConnectionProviderHost::~ConnectionProviderHost() {
    // The provider lives and dies on the loop; after this nothing posts to this object again,
    // and Qt drops whatever is still queued for it.
    loop_.runAndWait([this] { provider_.reset(); });
}

void ConnectionProviderHost::ensureCreated() {
    if (created_) {
        return;
    }
    created_ = true;
    loop_.post([this] {
        provider_ = factory_(loop_.context());
        provider_->addListener([this] { publish(); });
        publish();
    });
}

void ConnectionProviderHost::startServer() {
    ensureCreated();
    loop_.post([this] { provider_->startServer(); });
}

void ConnectionProviderHost::shutdown() {
    std::promise<void> done;
    loop_.post([this, &done] {
        const auto takeDown = [this, &done] {
            // Without its server object, a connection still closing dispatches no more frames.
            provider_.reset();
            done.set_value();
        };
        if (provider_ && provider_->isRunning()) {
            provider_->stopServer(
                [this, takeDown] { boost::asio::post(loop_.context(), takeDown); });
        } else {
            takeDown();
        }
    });
    done.get_future().wait();
}

void ConnectionProviderHost::publish() {
    {
        std::lock_guard lock(latestMutex_);
        latest_ = provider_->snapshot();
    }
    QMetaObject::invokeMethod(
        this, [this] { takeLatest(); }, Qt::QueuedConnection);
}

void ConnectionProviderHost::takeLatest() {
    {
        std::lock_guard lock(latestMutex_);
        if (!latest_) {
            return;  // an earlier call already took it: several changes, one redraw
        }
        snapshot_ = std::move(*latest_);
        latest_.reset();
    }
    emit changed();
}

}  // namespace glideon::gui
