#pragma once

namespace glideon {

// A connection that has not become a client yet: the server starts it and keeps it weakly,
// so that `stop` can close it.
class ServerSession {
  public:
    virtual void run() = 0;
    // Closes the connection for good, whatever it is doing (the server stopped).
    virtual void abort() = 0;

  protected:
    ~ServerSession() = default;
};

}  // namespace glideon
