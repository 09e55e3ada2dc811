/*
 * Keeps one instance per user: a lock file in a private folder decides who runs, and a Unix socket
 * beside it carries requests to that process. claimInstance takes the lock and returns a claim, or
 * null when another holds it; the claim's listen then opens the socket and reads one short line
 * per connection. A second process calls sendInstanceRequest, which connects and writes that line.
 * Both sides find the folder through runtimeFolder, so they meet only if their environment leads
 * to the same one.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/platform/single_instance.h"

namespace glideon::platform {
namespace {

using boost::asio::local::stream_protocol;

// The line feed marks the end, so the reader can tell a whole message from a part of one.
constexpr std::string_view kShow = "show\n";
constexpr std::string_view kQuit = "quit\n";

std::system_error lastError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

const char* absolutePathFrom(const char* variable) {
    const char* value = std::getenv(variable);
    // A relative or empty value counts as unset: it would name a different folder for each working
    // directory.
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The user's private runtime folder ($XDG_RUNTIME_DIR); without one, glideon-<uid> in the
// temporary folder ($TMPDIR, else /tmp), made by and only open to this user (a folder of that
// name owned by anyone else is refused). Both follow the environment, so a Glideon started
// with folders of its own (a test's) never meets the user's.
std::filesystem::path runtimeFolder() {
    if (const char* runtime = absolutePathFrom("XDG_RUNTIME_DIR")) {
        return runtime;
    }
    const char* temporary = absolutePathFrom("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(temporary ? temporary : "/tmp") /
                                         ("glideon-" + std::to_string(getuid()));
    // A folder that exists already is fine at this point, as the checks below decide whether it
    // can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw lastError("cannot make " + folder.string());
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link under this name fails the folder test
    // below, wherever it points.
    if (lstat(folder.c_str(), &info) != 0) {
        throw lastError("cannot read " + folder.string());
    }
    // The mask 077 covers all rights of group and others: mode 0700 passes, 0755 leaves 055 and is
    // refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                folder.string() + " is not a private folder of this user");
    }
    return folder;
}

stream_protocol::endpoint socketEndpoint(const std::filesystem::path& folder) {
    const std::string path = (folder / "glideon.sock").string();
    // The path needs room for its terminating null as well, so a path exactly as long as the field
    // is already too long.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        throw std::system_error(std::make_error_code(std::errc::filename_too_long), path);
    }
    return stream_protocol::endpoint(path);
}

// Owns the lock descriptor from construction on, and the socket file once listen has opened it.
class LinuxInstanceClaim final : public InstanceClaim {
  public:
    LinuxInstanceClaim(int lock, std::filesystem::path folder)
        : lock_(lock), folder_(std::move(folder)) {}
    ~LinuxInstanceClaim() override {
        if (acceptor_) {
            boost::system::error_code ignored;
            acceptor_->close(ignored);
            // Removed while the lock is still held. After the lock is gone a new instance could
            // already have bound its own socket under this path, and this would delete it. Without
            // a call of listen there is no acceptor and the file is left alone.
            std::filesystem::remove(socketEndpoint(folder_).path(), ignored);
        }
        close(lock_);  // the lock goes with the descriptor
    }
    LinuxInstanceClaim(const LinuxInstanceClaim&) = delete;
    LinuxInstanceClaim& operator=(const LinuxInstanceClaim&) = delete;

    void listen(boost::asio::any_io_executor executor,
                std::function<void(InstanceRequest)> handler) override {
        handler_ = std::move(handler);
        const auto endpoint = socketEndpoint(folder_);
        // A socket file left by a Glideon that did not end cleanly; the lock says none runs.
        ::unlink(endpoint.path().c_str());
        // Opens, binds and listens in one step, and throws on failure. Binding fails while a file
        // of that name exists, which is why the unlink comes first.
        acceptor_ = std::make_unique<stream_protocol::acceptor>(executor, endpoint);
        accept();
    }

  private:
    // One short message per connection; whatever else arrives is ignored.
    struct Connection {
        explicit Connection(stream_protocol::socket s) : socket(std::move(s)) {}
        stream_protocol::socket socket;
        // Larger than either message, which has five bytes; a sender that fills it without a match
        // is not read any further.
        std::array<char, 8> message{};
        std::size_t received = 0;
    };

    void accept() {
        acceptor_->async_accept(
            [this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& error,
                                                        stream_protocol::socket socket) {
                // Closing the acceptor aborts a waiting accept, but a completion already queued
                // still runs after the claim is gone. The weak pointer expires with alive_, so it
                // must be tested before anything touches this.
                if (error == boost::asio::error::operation_aborted || alive.expired()) {
                    return;
                }
                if (!error) {
                    read(std::make_shared<Connection>(std::move(socket)));
                }
                // Waits for the next connection after an error too, so one failed accept does not
                // end the listening.
                accept();
            });
    }

    void read(const std::shared_ptr<Connection>& connection) {
        auto& c = *connection;
        // The handler holds the shared pointer, which keeps the socket and buffer alive during the
        // read; when no further read is started, the last copy goes and the socket closes.
        c.socket.async_read_some(
            boost::asio::buffer(c.message.data() + c.received, c.message.size() - c.received),
            [this, connection, alive = std::weak_ptr<bool>(alive_)](
                const boost::system::error_code& error, std::size_t size) {
                // A connection may outlive the claim: then nothing is left to tell.
                if (error == boost::asio::error::operation_aborted || alive.expired()) {
                    return;
                }
                connection->received += size;
                const std::string_view text(connection->message.data(), connection->received);
                // The text must match as a whole: "show" and its line feed arriving as "sh" and
                // "ow" are joined by received, while extra bytes in the same read make it match
                // nothing.
                if (text == kShow) {
                    handler_(InstanceRequest::show);
                } else if (text == kQuit) {
                    handler_(InstanceRequest::quit);
                } else if (!error && text.size() < connection->message.size() &&
                           text.find('\n') == std::string_view::npos) {
                    // Reads on only while there is room and no line feed yet; otherwise the
                    // connection is dropped without an answer.
                    read(connection);
                }
            });
    }

    int lock_;
    std::filesystem::path folder_;
    std::unique_ptr<stream_protocol::acceptor> acceptor_;
    std::function<void(InstanceRequest)> handler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<InstanceClaim> claimInstance() {
    auto folder = runtimeFolder();
    const auto lockPath = folder / "glideon.lock";
    // The lock belongs to the open file, so a child that inherited the descriptor could hold it
    // after this process ends; O_CLOEXEC prevents that for programs it executes. O_NOFOLLOW
    // refuses a symbolic link in place of the file.
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        throw lastError("cannot open " + lockPath.string());
    }
    // Does not wait. The kernel drops the lock when the process ends, even by a crash, so a lock
    // file left on disk blocks nobody.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        close(lock);
        if (error == EWOULDBLOCK) {
            return nullptr;
        }
        throw std::system_error(error, std::generic_category(), "cannot lock " + lockPath.string());
    }
    return std::make_unique<LinuxInstanceClaim>(lock, std::move(folder));
}

// True means that the message was written, not that the other side acted on it. The context is
// never run, as connect and write are blocking calls here. A folder or path that cannot be used
// throws further down and comes back as false, like a refused connection.
bool sendInstanceRequest(InstanceRequest request) {
    try {
        boost::asio::io_context context;
        stream_protocol::socket socket(context);
        boost::system::error_code error;
        socket.connect(socketEndpoint(runtimeFolder()), error);
        if (error) {
            return false;
        }
        const auto message = request == InstanceRequest::quit ? kQuit : kShow;
        boost::asio::write(socket, boost::asio::buffer(message), error);
        return !error;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace glideon::platform
