/*
 * Runs a small poll-driven server on the loopback interface and takes recorded requests apart. The
 * constructor opens a listener and starts one thread, which from then on accepts, reads, answers
 * and closes the client sockets. Bytes pile up per client until a whole request is there; it then
 * goes under the mutex into the list that other threads copy out. Depending on the mode, the
 * client is answered, left open or streamed to. Destruction raises the stop flag, joins the thread
 * and only then closes the listener.
 */
#include "testing/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tilebook::testing {

namespace {

// One open connection. An fd of -1 marks it as closed and due for removal at the end of the pass.
struct Client {
    int fd;
    std::string received;
    // Set once a request has been stored, so a connection contributes at most one request; later
    // bytes are still read but not recorded.
    bool recorded = false;
};

// The length of a complete request at the start of `data`, or 0 while more is to come.
std::size_t CompleteLength(const std::string& data) {
    std::size_t headerEnd = data.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return 0;
    std::string head = data.substr(0, headerEnd);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t bodyStart = headerEnd + 4;
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
        // The search starts at the CRLF that ends the blank line, so an empty chunked body, whose
        // "0" follows the headers directly, matches too. The 7 is the length of the pattern.
        std::size_t end = data.find("\r\n0\r\n\r\n", bodyStart - 2);
        return end == std::string::npos ? 0 : end + 7;
    }
    // A request without this header counts as having no body, so it is complete at the blank line.
    std::size_t length = 0;
    if (std::size_t at = head.find("content-length:"); at != std::string::npos) {
        length = std::stoul(head.substr(at + 15));
    }
    // With the blank line at offset 80 and a content length of 20, the body starts at 84 and the
    // request is complete once 104 bytes are in.
    return data.size() >= bodyStart + length ? bodyStart + length : 0;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(int status, std::string body, Mode mode)
    : m_status(status), m_body(std::move(body)), m_mode(mode) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 16);
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because Run uses the listener as soon as it begins.
    m_thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    m_stop = true;
    // Run polls the listener until it sees the flag, so the descriptor may close only after the
    // join.
    m_thread.join();
    close(m_listener);
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

int LoopbackHttpServer::RefusingPort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zero port makes bind choose a free one. The probe never listens, and closing it leaves
    // nothing to accept a connection there.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

void LoopbackHttpServer::Run() {
    std::vector<Client> clients;
    while (!m_stop) {
        // Rebuilt on each pass: slot 0 is the listener and slot i belongs to clients[i - 1]. That
        // pairing is why closed clients are only marked inside the loop and erased after it.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (auto& client : clients) fds.push_back({client.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 10) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            int fd = accept(m_listener, nullptr, nullptr);
            // A client added here has no slot in fds yet, so it is first read on the next pass.
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            // Hang-ups and errors also lead to the read, which then returns 0 or less and drops
            // the client.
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
                // The request is stored before any answer goes out, so a client that has its
                // answer can already find the request in the list.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(client.received.substr(0, length));
            }
            if (m_mode == Mode::Answer) {
                std::string answer = "HTTP/1.1 " + std::to_string(m_status) +
                                     " Test\r\nContent-Type: text/plain\r\n" +
                                     "Content-Length: " + std::to_string(m_body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + m_body;
                std::size_t sent = 0;
                // A write may take only part of the answer, so the rest is sent from where it
                // stopped.
                while (sent < answer.size()) {
                    ssize_t wrote = write(client.fd, answer.data() + sent, answer.size() - sent);
                    if (wrote <= 0)
                        break;
                    sent += static_cast<std::size_t>(wrote);
                }
                close(client.fd);
                client.fd = -1;
            } else if (m_mode == Mode::EndlessAnswer) {
                // Streaming occupies the server's only thread, so other clients wait until it
                // ends.
                SendEndlessly(client.fd);
                close(client.fd);
                client.fd = -1;
            }
        }
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
    }
    // Connections still open at the stop, such as those of NeverAnswer, are closed here.
    for (auto& client : clients) close(client.fd);
}

void LoopbackHttpServer::SendEndlessly(int fd) {
    timeval wait{0, 200'000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::string head = "HTTP/1.1 " + std::to_string(m_status) +
                       " Test\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL makes a send to a client that hung up fail instead of raising SIGPIPE, which
    // would end the test process.
    if (send(fd, head.data(), head.size(), MSG_NOSIGNAL) <= 0)
        return;
    // Whole copies of the body are joined until 64 KiB is reached: the default body of 11 bytes
    // gives 5958 copies, 65538 bytes. An empty body is replaced by "x", as the loop would
    // otherwise never end.
    std::string chunk;
    while (chunk.size() < 65536) chunk += m_body.empty() ? std::string("x") : m_body;
    while (!m_stop) {
        if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
            return;
    }
}

ParsedHttpRequest ParsedHttpRequest::Parse(const std::string& raw) {
    ParsedHttpRequest parsed;
    std::size_t headerEnd = raw.find("\r\n\r\n");
    // Without a blank line headerEnd is npos, so all of the input is taken as the head and the
    // body stays empty.
    std::string head = raw.substr(0, headerEnd);
    parsed.body = headerEnd == std::string::npos ? "" : raw.substr(headerEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t space = requestLine.find(' ');
    parsed.method = requestLine.substr(0, space);
    // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are at 3
    // and 6, which leaves the 2 characters "/a".
    parsed.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(at, end - at);
        std::size_t colon = line.find(':');
        // A line without a colon becomes a name with an empty value.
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

// The comparison is exact against names Parse has put in lower case, so a name with capitals finds
// nothing. A repeated header gives one value per occurrence.
std::vector<std::string> ParsedHttpRequest::Header(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (key == name)
            values.push_back(value);
    }
    return values;
}

}  // namespace tilebook::testing
