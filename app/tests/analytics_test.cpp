/*
 * Exercises the analytics upload from losing focus to the log lines that follow, mostly against a
 * small HTTP server on the loopback network. A typical test configures the service, stores the
 * sign-up values, adds the component, steps frames to build up play time and then drops focus,
 * which starts an upload. Play time follows the stepped frames, while the network needs real time,
 * so results are awaited with StepUntil. The service settings are shared by the process and are
 * cleared after a fixture test. Separate tests cover the JSON text and how server answers are
 * prepared for the log.
 */
#include "app/analytics.h"

#include "app/tests/service_test_support.h"
#include "platform/log.h"
#include "platform/object.h"
#include "testing/support/loopback_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace Orvo {
namespace {

using tilebook::testing::AppRun;
using tilebook::testing::LoopbackHttpServer;
using tilebook::testing::ParsedHttpRequest;
using tilebook::testing::TempFolder;
using namespace std::chrono_literals;

const std::string kToken = "4f2a9c0e7b1d3f5a6c8e0b2d4f6a8c0e1b3d5f7a";
// 60 frames a second for 60 seconds: 3600 fixed steps make one minute.
constexpr int kFramesPerMinute = 60 * 60;

class AnalyticsTest : public ::testing::Test {
  protected:
    AnalyticsTest() : m_run(m_folder.path() / "preferences.db") {}
    // Configure is static, so without this reset the next test would start with this test's server
    // address and token.
    ~AnalyticsTest() override { Analytics::Configure(platform::Settings::WithAnalytics(std::nullopt)); }

    void UseService(const std::string& baseUrl) {
        Analytics::Configure(platform::Settings::WithAnalytics(
            platform::AnalyticsSettings{baseUrl, platform::Secret(kToken)}));
    }
    // The quotes in the name make the body test JSON escaping as well. Without a phone number the
    // sign-up is incomplete and nothing is sent.
    void SignUp(bool withPhone = true) {
        ASSERT_TRUE(m_run.store().SetString("Name", "Ana \"Bee\"").ok());
        ASSERT_TRUE(m_run.store().SetString("Email", "ana@example.org").ok());
        if (withPhone) {
            ASSERT_TRUE(m_run.store().SetString("PhoneNumber", "+1 (2) 3-4").ok());
        }
    }
    Analytics& Start() {
        auto& analytics = m_run.runtime().CreateObject("Analytics").AddComponent<Analytics>();
        return analytics;
    }
    // Steps frames until `done` holds; the upload itself needs real time on the loopback network.
    template <typename Done>
    bool StepUntil(Done done, std::chrono::milliseconds limit = 5000ms) {
        // The limit is measured on the real clock, not the stepped one. The condition is tested
        // before the first step, so one that already holds advances no frame; otherwise the number
        // of frames stepped is unpredictable, and the play time under test must be fixed before
        // calling this.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_run.runtime().Step();
            std::this_thread::yield();
        }
        return true;
    }

    // Declared before m_run, whose database path is built from it; members are destroyed in
    // reverse order, so the folder also outlives the run.
    TempFolder m_folder;
    AppRun m_run;
};

// Minutes come as text because the whole body is compared byte for byte: one minute must read 1,
// not 1.0, and the members must keep this order.
std::string ExpectedBody(const std::string& minutes) {
    return std::string("{\"bundle_identifier\":\"") + TILEBOOK_BUNDLE_IDENTIFIER +
           "\",\"name\":\"Ana \\\"Bee\\\"\",\"phone_num\":\"+1 (2) "
           "3-4\",\"email_id\":\"ana@example.org\",\"time_played\":" +
           minutes + "}";
}

TEST_F(AnalyticsTest, LosingFocusSendsTheRecordWithTheMinutesPlayed) {
    LoopbackHttpServer server(200, "{\"status\":\"stored\"}");
    UseService(server.BaseUrl());
    SignUp();
    Analytics& analytics = Start();
    m_run.runtime().Steps(90 * 60);  // 90 s of real time in fixed-step mode
    platform::LogCapture log;
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Data Logged!"); }));

    ASSERT_EQ(server.RequestCount(), 1u);
    auto request = ParsedHttpRequest::Parse(server.Requests()[0]);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/analytics/api/v1/log_detailed_event/");
    EXPECT_EQ(request.Header("content-type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(request.Header("authorization"), std::vector<std::string>{"Token " + kToken});
    // 5400 frames divided by 3600 a minute give 1.5.
    EXPECT_EQ(request.body, ExpectedBody("1.5"));
    // A stated length that matches the body, with no transfer encoding, shows that the body is not
    // sent in chunks.
    EXPECT_EQ(request.Header("content-length"),
              std::vector<std::string>{std::to_string(request.body.size())});
    EXPECT_TRUE(request.Header("transfer-encoding").empty());
    EXPECT_TRUE(log.Contains("{\"status\":\"stored\"}"));
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    EXPECT_EQ(analytics.UploadsInFlight(), 0u);
}

TEST_F(AnalyticsTest, FocusReturningRestartsTheClock) {
    LoopbackHttpServer server;
    UseService(server.BaseUrl());
    SignUp();
    Start();
    m_run.runtime().Steps(kFramesPerMinute);
    m_run.runtime().SetFocus(false);
    m_run.runtime().Steps(kFramesPerMinute);  // away for a minute: not counted
    m_run.runtime().SetFocus(true);
    m_run.runtime().Steps(kFramesPerMinute / 2);
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return server.RequestCount() == 2; }));
    std::vector<std::string> bodies;
    for (const auto& raw : server.Requests()) bodies.push_back(ParsedHttpRequest::Parse(raw).body);
    // Both uploads can be under way at once and may arrive in either order, so the bodies are
    // sorted: 0.5 comes before 1.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{ExpectedBody("0.5"), ExpectedBody("1")}));
}

TEST_F(AnalyticsTest, WithoutCompleteSignUpNothingIsSentAndTheClockRestarts) {
    LoopbackHttpServer server;
    UseService(server.BaseUrl());
    SignUp(/*withPhone=*/false);
    Start();
    m_run.runtime().Steps(kFramesPerMinute);
    m_run.runtime().SetFocus(false);
    m_run.runtime().Steps(30);
    EXPECT_EQ(server.RequestCount(), 0u);

    ASSERT_TRUE(m_run.store().SetString("PhoneNumber", "+1 (2) 3-4").ok());
    // The focus loss above restarted the clock although nothing was sent. The 30 frames since then
    // and these 870 make 900, a quarter of a minute; the first minute is not carried over.
    m_run.runtime().Steps(kFramesPerMinute / 4 - 30);
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return server.RequestCount() == 1; }));
    EXPECT_EQ(ParsedHttpRequest::Parse(server.Requests()[0]).body, ExpectedBody("0.25"));
}

TEST_F(AnalyticsTest, AServerErrorStillCountsAsDelivered) {
    LoopbackHttpServer server(500, "internal trouble");
    UseService(server.BaseUrl());
    SignUp();
    Start();
    platform::LogCapture log;
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Data Logged!"); }));
    EXPECT_EQ(log.Count("internal trouble"), 1);
    auto lines = log.Lines();
    auto text = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l == "internal trouble"; });
    auto done = std::find(lines.begin(), lines.end(), "Data Logged!");
    EXPECT_LT(text, done) << "the response text comes first";
}

TEST_F(AnalyticsTest, ARefusedConnectionLogsOneErrorAndIsNotRetried) {
    UseService("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusingPort()));
    SignUp();
    Analytics& analytics = Start();
    platform::LogCapture log;
    m_run.runtime().SetFocus(false);
    // Waits for the upload to end and for its line to be logged; the 120 frames after it, two
    // seconds of stepped time, give a retry the chance to show as a second line.
    ASSERT_TRUE(StepUntil([&] { return analytics.UploadsInFlight() == 0 && !log.Lines().empty(); }));
    m_run.runtime().Steps(120);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_FALSE(log.Contains("Data Logged!"));
    EXPECT_EQ(analytics.UploadsInFlight(), 0u);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

TEST_F(AnalyticsTest, ASilentServerTimesOutWithOneErrorLine) {
    LoopbackHttpServer server(200, "", LoopbackHttpServer::Mode::NeverAnswer);
    // Built by hand because UseService leaves the timeout at its default; 200 ms ends well within
    // the 5 s that StepUntil allows.
    platform::AnalyticsSettings service;
    service.baseUrl = server.BaseUrl();
    service.token = platform::Secret(kToken);
    service.totalTimeout = 200ms;
    Analytics::Configure(platform::Settings::WithAnalytics(service));
    SignUp();
    Analytics& analytics = Start();
    platform::LogCapture log;
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return analytics.UploadsInFlight() == 0 && !log.Lines().empty(); }));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("imed out"), std::string::npos) << log.Lines()[0];
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(AnalyticsTest, ASilentServerDoesNotHoldUpTheFrameLoop) {
    LoopbackHttpServer server(200, "", LoopbackHttpServer::Mode::NeverAnswer);
    UseService(server.BaseUrl());
    SignUp();
    Analytics& analytics = Start();
    // Losing focus twice without regaining it starts two uploads, and neither gets an answer.
    m_run.runtime().SetFocus(false);
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return server.RequestCount() == 2; }));
    auto frames = m_run.runtime().clock().FrameCount();
    m_run.runtime().Steps(600);
    EXPECT_EQ(m_run.runtime().clock().FrameCount(), frames + 600);
    EXPECT_EQ(analytics.UploadsInFlight(), 2u) << "both uploads wait at once";
}

TEST_F(AnalyticsTest, OffWithoutSettingsAndSaysSoOnce) {
    Analytics::Configure(platform::Settings::WithAnalytics(std::nullopt));
    SignUp();
    platform::LogCapture log;
    Analytics& analytics = Start();
    m_run.runtime().SetFocus(false);
    m_run.runtime().Steps(10);
    EXPECT_EQ(log.Count("Analytics is off"), 1);
    EXPECT_EQ(analytics.UploadsInFlight(), 0u);
    // A second Analytics object discards itself and says nothing more.
    auto& secondHolder = m_run.runtime().CreateObject("Second");
    auto& second = secondHolder.AddComponent<Analytics>();
    // The duplicate is marked destroyed as soon as it is added, but the check that its object no
    // longer holds it comes one frame later.
    EXPECT_TRUE(second.IsDestroyed());
    m_run.runtime().Step();
    EXPECT_EQ(secondHolder.GetComponent<Analytics>(), nullptr);
    EXPECT_EQ(Analytics::GetInstance(), &analytics);
    EXPECT_EQ(log.Count("Analytics is off"), 1);
}

TEST_F(AnalyticsTest, APlainHttpServiceElsewhereIsRefused) {
    // In place before the service is configured, because the refusal is logged at that point and
    // not when the component starts.
    platform::LogCapture log;
    UseService("http://stats.example.org");
    EXPECT_EQ(log.Count("must use https://"), 1);
    SignUp();
    Analytics& analytics = Start();
    m_run.runtime().SetFocus(false);
    EXPECT_EQ(analytics.UploadsInFlight(), 0u);
    EXPECT_EQ(log.Count("Analytics is off"), 1);
}

TEST(AnalyticDataJson, FiveMembersInOrderWithoutWhiteSpace) {
    AnalyticData data{"org.example.app", "Zo\xC3\xAB \\ \"Q\"", "12", "a@b.c", 2.5f};
    EXPECT_EQ(data.ToJson(),
              "{\"bundle_identifier\":\"org.example.app\",\"name\":\"Zo\xC3\xAB \\\\ "
              "\\\"Q\\\"\",\"phone_num\":\"12\","
              "\"email_id\":\"a@b.c\",\"time_played\":2.5}");
    data.name = "tab\there\x01";
    // Must print as 0.1; widened to double first, the float would show as 0.10000000149.
    data.time_played = 0.1f;
    EXPECT_NE(data.ToJson().find(",\"name\":\"tab\\there\\u0001\","), std::string::npos) << data.ToJson();
    EXPECT_NE(data.ToJson().find("\"time_played\":0.1}"), std::string::npos);
    data.name = "bad \xFF byte";
    EXPECT_NE(data.ToJson().find("bad \xEF\xBF\xBD byte"), std::string::npos)
        << "invalid UTF-8 becomes U+FFFD";
}

TEST(AnswerForLog, NoPieceOfTheTokenSurvivesTheCutAndControlsAreEscaped) {
    const std::string token = kToken;
    struct Case {
        const char* name;
        std::string answer;
        std::size_t limit;
        std::string expected;
    };
    const std::string filler(10, 'a');
    // Limits count bytes. With 10 filler bytes, a limit of 22 leaves 12 characters of the token,
    // which are replaced as the whole token would be; a limit of 13 leaves three, too few to be
    // taken for it. The escape case ends in the two bytes of the control character U+009B, both
    // written as hex, while the two bytes of an accented letter stay as they are.
    const Case cases[] = {
        {"short answer kept", "{\"ok\":true}", 64, "{\"ok\":true}"},
        {"token replaced", "x" + token + "y" + token, 200, "x[token]y[token]"},
        // A cut at 30 bytes would fall inside the token; it is replaced first, so nothing is cut.
        {"token across the cut", filler + token + "tail", 30, filler + "[token]tail"},
        {"start of the token at the edge", filler + token.substr(0, 12) + "zz", 22,
         filler + "[token] [cut at 22 bytes]"},
        {"three characters at the edge are not the token", filler + token.substr(0, 3) + "zz", 13,
         filler + token.substr(0, 3) + " [cut at 13 bytes]"},
        {"forged log line and escapes", "ok\n[error] forged\x1b[31m\r\t\x7f\xc2\x9b", 64,
         "ok\\n[error] forged\\x1b[31m\\r\\t\\x7f\\xc2\\x9b"},
        {"text after UTF-8 letters", "Zo\xC3\xAB", 64, "Zo\xC3\xAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerForLog(c.answer, token, c.limit), c.expected);
    }
    // An empty token has to be handled apart, since an empty search text matches at every
    // position.
    EXPECT_EQ(AnswerForLog(token, "", 64), token) << "without a token nothing is replaced";
}

TEST_F(AnalyticsTest, AnAnswerEchoingTheTokenAcrossTheCutShowsNoPartOfIt) {
    // 4080 bytes, then the token: the cut at 4096 falls 16 characters into it.
    LoopbackHttpServer server(200, std::string(4080, 'a') + kToken + "\n[error] forged line");
    UseService(server.BaseUrl());
    SignUp();
    Start();
    platform::LogCapture log;
    m_run.runtime().SetFocus(false);
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Data Logged!"); }));
    for (const auto& line : log.Lines()) {
        // Slides an 8-character window along the token, so a remaining piece of 8 or more
        // characters is found wherever it starts.
        for (std::size_t at = 0; at + 8 <= kToken.size(); ++at)
            EXPECT_EQ(line.find(kToken.substr(at, 8)), std::string::npos) << "token piece at " << at;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_EQ(log.Count("[cut at 4096 bytes]"), 1);
}

}  // namespace
}  // namespace Orvo
