#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tilebook::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: it records every raw request it receives (bytes
// exactly as they came) and either answers each with a fixed status and body, never answers
// (keeping the connection open), or answers with a body that never ends (the given body over and
// over, until the client hangs up). It runs on its own thread until destroyed; each poll waits at
// most 10 ms, so it stops promptly. Requests() and RequestCount() may be called from any thread.
class LoopbackHttpServer {
  public:
    enum class Mode { Answer, NeverAnswer, EndlessAnswer };

    explicit LoopbackHttpServer(int status = 200, std::string body = "{\"ok\":true}",
                                Mode mode = Mode::Answer);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return m_port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Every complete request received so far, raw.
    std::vector<std::string> Requests() const;
    std::size_t RequestCount() const;

    // A port on 127.0.0.1 where nothing listens: connecting is refused.
    static int RefusingPort();

  private:
    void Run();
    // Writes a header without a length, then the body again and again until the client stops taking
    // it (a send that waits 200 ms without room ends it) or the server stops.
    void SendEndlessly(int fd);

    // Constant after construction.
    const int m_status;
    const std::string m_body;
    const Mode m_mode;
    int m_listener = -1;
    int m_port = 0;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;  // guarded by m_mutex
};

// One recorded request taken apart: request line, headers (names in lower case, in order) and body.
struct ParsedHttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static ParsedHttpRequest Parse(const std::string& raw);

    // Values of the header `name` (lower case), in order.
    std::vector<std::string> Header(const std::string& name) const;
};

}  // namespace tilebook::testing
