/*
 * Drives the HTTP client against small servers on the loopback interface and checks what goes over
 * the wire and what comes back. Send only queues a request; its completion runs later from Poll,
 * so the tests store the response in an optional and poll until it is filled. The client may be
 * polled by a plain loop or once per frame by a component. Covered outcomes are answers of several
 * statuses, refused and timed-out transfers, cancelling, the cap on the body's size and the choice
 * of proxy.
 */
#include "platform/http_client.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "testing/support/loopback_http_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace platform {
namespace {

using tilebook::testing::LoopbackHttpServer;
using tilebook::testing::ParsedHttpRequest;
using namespace std::chrono_literals;

// Polls until `done` holds or `limit` of real time has passed (network tests cannot avoid real
// time; the waits are bounded and end as soon as the transfer does).
template <typename Done>
bool PollUntil(HttpClient& client, Done done, std::chrono::milliseconds limit = 5000ms) {
    // The steady clock does not jump when the system time is changed, so the limit holds.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // done() is tested before the deadline, so a transfer that finishes in the last Poll still
        // counts as a success.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Sleeps for at most about 10 ms at a time, which keeps the loop from spinning and lets
        // the deadline be looked at regularly.
        client.WaitForActivity(10ms);
        client.Poll();
    }
    return true;
}

// The Authorization value doubles as a marker: a later test searches the error text for it.
HttpRequest Post(const std::string& url, std::string body) {
    HttpRequest request;
    request.url = url;
    request.body = std::move(body);
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Token secret-value-123"}};
    return request;
}

TEST(HttpClientTest, PostSendsHeadersAndTheWholeBodyWithItsLength) {
    LoopbackHttpServer server(200, "thanks");
    HttpClient client;
    // Larger than curl's threshold for "Expect: 100-continue", with bytes that need no escaping.
    std::string body = "{\"data\":\"" + std::string(5000, 'x') + "\u00e9\"}";
    std::optional<HttpResponse> response;
    client.Send(Post(server.BaseUrl() + "/analytics/api/v1/log_detailed_event/", body),
                [&](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(PollUntil(client, [&] { return response.has_value(); }));
    EXPECT_TRUE(response->delivered) << response->error;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "thanks");

    ASSERT_EQ(server.RequestCount(), 1u);
    auto request = ParsedHttpRequest::Parse(server.Requests()[0]);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/analytics/api/v1/log_detailed_event/");
    // Header gives back a list of values, so comparing with a one-element list also shows that the
    // header was sent exactly once.
    EXPECT_EQ(request.Header("content-type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(request.Header("authorization"), std::vector<std::string>{"Token secret-value-123"});
    // The length is in bytes, not characters. In UTF-8 the accented letter takes two bytes, so the
    // body is 9 + 5000 + 2 + 2 = 5013 bytes long.
    EXPECT_EQ(request.Header("content-length"), std::vector<std::string>{std::to_string(body.size())});
    EXPECT_TRUE(request.Header("transfer-encoding").empty()) << "the body must not be chunked";
    // With an Expect header the client would hold the body back and wait for an interim answer
    // from the server first.
    EXPECT_TRUE(request.Header("expect").empty());
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST(HttpClientTest, AnyServerStatusCountsAsDelivered) {
    // delivered tells only that an answer arrived. Whether the server accepted the request has to
    // be read from status, so a 500 is delivered too.
    for (int status : {201, 404, 500}) {
        SCOPED_TRACE(status);
        LoopbackHttpServer server(status, "server says no");
        HttpClient client;
        std::optional<HttpResponse> response;
        client.Send(Post(server.BaseUrl() + "/x", "{}"), [&](const HttpResponse& r) { response = r; });
        ASSERT_TRUE(PollUntil(client, [&] { return response.has_value(); }));
        EXPECT_TRUE(response->delivered);
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, "server says no");
    }
}

TEST(HttpClientTest, RefusedConnectionFailsWithAnErrorTextThatHoldsNoHeader) {
    HttpClient client;
    std::optional<HttpResponse> response;
    std::string url = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusingPort()) + "/x";
    client.Send(Post(url, "{}"), [&](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(PollUntil(client, [&] { return response.has_value(); }));
    EXPECT_FALSE(response->delivered);
    EXPECT_FALSE(response->error.empty());
    // The request did carry this token, so its absence here shows that the header was kept out of
    // the error text.
    EXPECT_EQ(response->error.find("secret-value-123"), std::string::npos);
}

TEST(HttpClientTest, TlsToAPlainServerFails) {
    LoopbackHttpServer server;
    HttpClient client;
    std::optional<HttpResponse> response;
    // The server speaks plain HTTP, so the TLS handshake cannot complete and no HTTP status ever
    // arrives.
    client.Send(Post("https://127.0.0.1:" + std::to_string(server.port()) + "/x", "{}"),
                [&](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(PollUntil(client, [&] { return response.has_value(); }));
    EXPECT_FALSE(response->delivered);
}

// Polls its client once per frame, as a service component does.
class PollingComponent : public Component {
  public:
    HttpClient client;
    int frames = 0;

  protected:
    void OnFrame() override {
        // Counted before Poll, so a completion that runs inside Poll sees the number of the
        // current frame.
        ++frames;
        client.Poll();
    }
};

TEST(HttpClientTest, SilentServerTimesOutWhileTheFrameLoopKeepsRunning) {
    LoopbackHttpServer server(200, "", LoopbackHttpServer::Mode::NeverAnswer);
    Runtime runtime;
    auto& poller = runtime.CreateObject("Poller").AddComponent<PollingComponent>();
    HttpRequest request = Post(server.BaseUrl() + "/slow", "{}");
    request.totalTimeout = 300ms;
    std::optional<HttpResponse> response;
    std::optional<int> frameAtCompletion;
    poller.client.Send(request, [&](const HttpResponse& r) {
        response = r;
        frameAtCompletion = poller.frames;
    });
    // A backstop only. The request's own 300 ms limit should end the loop long before these 5
    // seconds.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!response && std::chrono::steady_clock::now() < deadline) {
        runtime.Step();
        // Sets the pace of the loop. More than 20 frames in 300 ms leaves room for frames of
        // nearly 15 ms, so a slow machine still passes.
        poller.client.WaitForActivity(2ms);
    }
    ASSERT_TRUE(response.has_value()) << "the time-out did not end the request";
    EXPECT_FALSE(response->delivered);
    // Leaves out the first letter so that both "Timed out" and "timed out" match.
    EXPECT_NE(response->error.find("imed out"), std::string::npos) << response->error;
    EXPECT_EQ(server.RequestCount(), 1u) << "the server got the request and kept silent";
    // 300 ms with at most a few ms per frame: many frames ran while the request waited.
    EXPECT_GT(*frameAtCompletion, 20);
}

TEST(HttpClientTest, SeveralRequestsAreInFlightAtOnce) {
    LoopbackHttpServer server(200, "ok");
    HttpClient client;
    int completed = 0;
    for (int i = 0; i < 5; ++i) {
        // A failed transfer adds 0, so the total would stay below 5 and PollUntil would run into
        // its limit.
        client.Send(Post(server.BaseUrl() + "/n" + std::to_string(i), "{\"i\":" + std::to_string(i) + "}"),
                    [&](const HttpResponse& r) { completed += r.delivered ? 1 : 0; });
    }
    // Checked before the first Poll, so no completion can have lowered the number yet.
    EXPECT_EQ(client.InFlight(), 5u);
    ASSERT_TRUE(PollUntil(client, [&] { return completed == 5; }));
    std::vector<std::string> targets;
    for (const auto& raw : server.Requests()) targets.push_back(ParsedHttpRequest::Parse(raw).target);
    // Parallel requests may arrive in another order than they were sent.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/n0", "/n1", "/n2", "/n3", "/n4"}));
}

TEST(HttpClientTest, CompletionNeverRunsInsideSendAndNotAfterCancel) {
    LoopbackHttpServer server(200, "ok");
    HttpClient client;
    int calls = 0;
    HttpRequest bad = Post(server.BaseUrl() + "/x", "{}");
    // The line break inside the value would start a second header on the wire. The client reports
    // such a request as not delivered, and even this early failure waits for Poll instead of
    // calling back from inside Send.
    bad.headers.push_back({"X-Injected", "a\r\nX-Other: b"});
    std::optional<HttpResponse> badResponse;
    client.Send(bad, [&](const HttpResponse& r) { badResponse = r; });
    EXPECT_FALSE(badResponse.has_value()) << "a completion must wait for Poll";
    client.Poll();
    ASSERT_TRUE(badResponse.has_value());
    EXPECT_FALSE(badResponse->delivered);

    HttpRequestId cancelled =
        client.Send(Post(server.BaseUrl() + "/x", "{}"), [&](const HttpResponse&) { ++calls; });
    client.Cancel(cancelled);
    EXPECT_EQ(client.InFlight(), 0u);
    {
        // Covers the other way to drop a request: the client is destroyed after a single Poll, and
        // its destructor must not run the completion.
        HttpClient dropped;
        dropped.Send(Post(server.BaseUrl() + "/x", "{}"), [&](const HttpResponse&) { ++calls; });
        dropped.Poll();
    }
    // Gives a completion left over from the cancelled request several chances to show itself.
    for (int i = 0; i < 20; ++i) client.Poll();
    EXPECT_EQ(calls, 0);
}

TEST(HttpClientTest, AnEndlessAnswerIsReadOnlyUpToTheCap) {
    LoopbackHttpServer server(200, "endless ", LoopbackHttpServer::Mode::EndlessAnswer);
    HttpClient client;
    HttpRequest request = Post(server.BaseUrl() + "/endless", "{}");
    // Reading the whole time-out long would end the transfer as not delivered.
    request.totalTimeout = 20s;
    std::optional<HttpResponse> response;
    client.Send(request, [&](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(PollUntil(
        client, [&] { return response.has_value(); }, 20s));
    EXPECT_TRUE(response->delivered) << response->error;
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->truncated);
    // The body is cut at exactly the cap and still counts as delivered; truncated is the only sign
    // that more was coming.
    EXPECT_EQ(response->body.size(), HttpClient::kMaxResponseBytes);
    // The repeated text is 8 bytes long, so the first 16 bytes hold it twice. This shows that the
    // start of the answer is what was kept.
    EXPECT_EQ(response->body.substr(0, 16), "endless endless ");
}

TEST(HttpClientTest, AShortAnswerIsNotMarkedCut) {
    LoopbackHttpServer server(200, "short");
    HttpClient client;
    std::optional<HttpResponse> response;
    client.Send(Post(server.BaseUrl() + "/short", "{}"), [&](const HttpResponse& r) { response = r; });
    ASSERT_TRUE(PollUntil(client, [&] { return response.has_value(); }));
    EXPECT_TRUE(response->delivered);
    EXPECT_FALSE(response->truncated);
    EXPECT_EQ(response->body, "short");
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // Copied into a string because the pointer from getenv may no longer be valid after
        // setenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // A variable that was not set before is removed again, since an empty variable is not the
        // same as a missing one.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps in the middle of another object's
    // life.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object. The callers here pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(HttpClientTest, TheEnvironmentsProxyIsNotUsedButANamedOneIs) {
    LoopbackHttpServer service(200, "from the service");
    LoopbackHttpServer proxy(200, "from the proxy");
    // curl reads this variable in lower case only. The variables are set before the client is
    // built, so it would see them at whatever point it looked.
    ScopedEnvironment httpProxy("http_proxy", proxy.BaseUrl());
    ScopedEnvironment allProxy("ALL_PROXY", proxy.BaseUrl());
    // Replaced as well, because a value inherited from the machine could exempt local servers and
    // hide a use of the proxy.
    ScopedEnvironment noProxy("NO_PROXY", "");
    HttpClient client;

    std::optional<HttpResponse> direct;
    client.Send(Post(service.BaseUrl() + "/direct", "{}"), [&](const HttpResponse& r) { direct = r; });
    ASSERT_TRUE(PollUntil(client, [&] { return direct.has_value(); }));
    EXPECT_EQ(direct->body, "from the service");
    EXPECT_EQ(proxy.RequestCount(), 0u) << "the token would have gone to the proxy in the clear";

    HttpRequest viaProxy = Post(service.BaseUrl() + "/proxied", "{}");
    viaProxy.proxy = proxy.BaseUrl();
    std::optional<HttpResponse> proxied;
    client.Send(viaProxy, [&](const HttpResponse& r) { proxied = r; });
    ASSERT_TRUE(PollUntil(client, [&] { return proxied.has_value(); }));
    EXPECT_EQ(proxied->body, "from the proxy");
    EXPECT_EQ(proxy.RequestCount(), 1u);
}

}  // namespace
}  // namespace platform
