#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One HTTP request. The body is sent whole with a Content-Length header (never chunked).
struct HttpRequest {
    std::string method = "POST";  // "POST" or "GET"
    std::string url;              // http:// or https:// only
    // Sent as given, in order. Header values may be secret (an Authorization token): the client
    // never logs headers and never puts them into an error text.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000};
    // The proxy to send through, as a URL; empty sends directly, whatever http_proxy and its
    // friends in the environment say (a proxy would see a plain-http request's headers).
    std::string proxy;
};

// How a request ended. A server answer of any status is `delivered`; a failure to connect, a
// time-out, a TLS failure or a broken connection is not, and `error` then says what happened.
struct HttpResponse {
    bool delivered = false;
    long status = 0;   // the HTTP status when delivered
    std::string body;  // the answer's body (at most kMaxResponseBytes of it)
    // The answer went on past kMaxResponseBytes: the client stopped reading there, and `body` holds
    // the first kMaxResponseBytes. Still `delivered`, with the status the server sent.
    bool truncated = false;
    std::string error;  // the transport's error text when not delivered; may be empty
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

// Identifies a request in flight; stays valid (referring to nothing) after it completes.
struct HttpRequestId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HttpRequestId, HttpRequestId) = default;
};

// An HTTP client on libcurl's multi interface, for a frame loop: Send starts a transfer and
// returns at once; Poll, called once per frame, moves every transfer in flight on without blocking
// and calls the completion of each finished one, from inside Poll. Any number of requests may be in
// flight. TLS peers and host names are verified, redirects are not followed, only http and https
// are spoken, no proxy is used unless the request names one, and a transfer that moves fewer than
// kLowSpeedBytes a second for kLowSpeedSeconds ends as a time-out. Main thread only (one thread
// per client).
class HttpClient {
  public:
    static constexpr std::size_t kMaxResponseBytes = 1 << 20;
    static constexpr long kLowSpeedBytes = 1;
    static constexpr long kLowSpeedSeconds = 10;

    HttpClient();
    // Ends every transfer still in flight; their completions are not called.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request`. `done` runs exactly once, from a later Poll (never from inside Send), unless
    // the request is cancelled or the client is destroyed first. A request that cannot even be
    // started (bad method, no memory) completes, not delivered, at the next Poll.
    HttpRequestId Send(HttpRequest request, HttpCompletion done);
    // Stops a request in flight without calling its completion; nothing for a finished one.
    void Cancel(HttpRequestId id);

    // Moves transfers on and runs completions; never waits for the network.
    void Poll();
    // Waits at most `timeout` for network activity of the transfers in flight, then returns. For
    // tools and tests that have no frame loop to keep running; never call it from a frame.
    void WaitForActivity(std::chrono::milliseconds timeout);

    std::size_t InFlight() const;

  private:
    struct Transfer;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
