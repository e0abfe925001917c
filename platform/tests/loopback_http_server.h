#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: it records every raw request it receives (bytes
// exactly as they came) and either answers each with a fixed status and body, never answers
// (keeping the connection open), or answers with a body that never ends (the given body over and
// over, until the client hangs up). It runs on its own thread until destroyed; each poll waits at most
// 10 ms, so it stops promptly.
class LoopbackHttpServer {
  public:
    enum class Mode { Answer, NeverAnswer, EndlessAnswer };

    explicit LoopbackHttpServer(int status = 200, std::string body = "{\"ok\":true}",
                                Mode mode = Mode::Answer)
        : m_status(status), m_body(std::move(body)), m_mode(mode) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 16);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }

    ~LoopbackHttpServer() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }

    int port() const { return m_port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Every complete request received so far, raw.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::size_t RequestCount() const {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }

    // A port on 127.0.0.1 where nothing listens: connecting is refused.
    static int RefusingPort() {
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        close(probe);
        return ntohs(address.sin_port);
    }

  private:
    struct Client {
        int fd;
        std::string received;
        bool recorded = false;
    };

    // The length of a complete request at the start of `data`, or 0 while more is to come.
    static std::size_t CompleteLength(const std::string& data) {
        std::size_t headerEnd = data.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return 0;
        std::string head = data.substr(0, headerEnd);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::size_t bodyStart = headerEnd + 4;
        if (head.find("transfer-encoding: chunked") != std::string::npos) {
            std::size_t end = data.find("\r\n0\r\n\r\n", bodyStart - 2);
            return end == std::string::npos ? 0 : end + 7;
        }
        std::size_t length = 0;
        if (std::size_t at = head.find("content-length:"); at != std::string::npos) {
            length = std::stoul(head.substr(at + 15));
        }
        return data.size() >= bodyStart + length ? bodyStart + length : 0;
    }

    void Run() {
        std::vector<Client> clients;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (auto& client : clients) fds.push_back({client.fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 10) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                int fd = accept(m_listener, nullptr, nullptr);
                if (fd >= 0)
                    clients.push_back({fd, {}});
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Client& client = clients[i - 1];
                char buffer[4096];
                ssize_t got = read(client.fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(client.fd);
                    client.fd = -1;
                    continue;
                }
                client.received.append(buffer, static_cast<std::size_t>(got));
                // Not HTTP (a TLS hello, say): hang up as a plain server would.
                if (!std::isupper(static_cast<unsigned char>(client.received[0]))) {
                    close(client.fd);
                    client.fd = -1;
                    continue;
                }
                std::size_t length = client.recorded ? 0 : CompleteLength(client.received);
                if (length == 0)
                    continue;
                client.recorded = true;
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(client.received.substr(0, length));
                }
                if (m_mode == Mode::Answer) {
                    std::string answer = "HTTP/1.1 " + std::to_string(m_status) +
                                         " Test\r\nContent-Type: text/plain\r\n" +
                                         "Content-Length: " + std::to_string(m_body.size()) +
                                         "\r\nConnection: close\r\n\r\n" + m_body;
                    std::size_t sent = 0;
                    while (sent < answer.size()) {
                        ssize_t wrote = write(client.fd, answer.data() + sent, answer.size() - sent);
                        if (wrote <= 0)
                            break;
                        sent += static_cast<std::size_t>(wrote);
                    }
                    close(client.fd);
                    client.fd = -1;
                } else if (m_mode == Mode::EndlessAnswer) {
                    SendEndlessly(client.fd);
                    close(client.fd);
                    client.fd = -1;
                }
            }
            std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
        }
        for (auto& client : clients) close(client.fd);
    }

    // Writes a header without a length, then the body again and again until the client stops taking
    // it (a send that waits 200 ms without room ends it) or the server stops.
    void SendEndlessly(int fd) {
        timeval wait{0, 200'000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::string head = "HTTP/1.1 " + std::to_string(m_status) +
                           " Test\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
        if (send(fd, head.data(), head.size(), MSG_NOSIGNAL) <= 0)
            return;
        std::string chunk;
        while (chunk.size() < 65536) chunk += m_body.empty() ? std::string("x") : m_body;
        while (!m_stop) {
            if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
                return;
        }
    }

    int m_status;
    std::string m_body;
    Mode m_mode;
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

    static ParsedHttpRequest Parse(const std::string& raw) {
        ParsedHttpRequest parsed;
        std::size_t headerEnd = raw.find("\r\n\r\n");
        std::string head = raw.substr(0, headerEnd);
        parsed.body = headerEnd == std::string::npos ? "" : raw.substr(headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        std::size_t space = requestLine.find(' ');
        parsed.method = requestLine.substr(0, space);
        parsed.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
        std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            std::size_t end = head.find("\r\n", at);
            if (end == std::string::npos)
                end = head.size();
            std::string line = head.substr(at, end - at);
            std::size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            parsed.headers.emplace_back(name, value);
            at = end + 2;
        }
        return parsed;
    }

    // Values of the header `name` (lower case), in order.
    std::vector<std::string> Header(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [key, value] : headers) {
            if (key == name)
                values.push_back(value);
        }
        return values;
    }
};

}  // namespace platform::testing
