#pragma once

#include "platform/component.h"
#include "platform/http_client.h"
#include "platform/settings.h"

#include <optional>
#include <string>

namespace platform {
class ComponentRegistry;
}

namespace Orvo {

// One analytics record: the sign-up details and the minutes played, sent as JSON with exactly these
// members in this order.
struct AnalyticData {
    std::string bundle_identifier;
    std::string name;
    std::string phone_num;
    std::string email_id;
    float time_played = 0.0f;

    // {"bundle_identifier":…,"name":…,"phone_num":…,"email_id":…,"time_played":2.5}: no white
    // space, strings escaped as JSON asks (bytes that are not UTF-8 become U+FFFD), the number in
    // the shortest form that reads back as the same 32-bit float.
    std::string ToJson() const;
};

// The server's answer as it may go to the log: every copy of `token` replaced by "[token]" in the
// whole answer, then cut to `limit` bytes (saying so), any start of the token left at the cut
// removed too, and control characters written as \xNN (with \n, \r and \t), so that a server can
// neither forge log lines nor send terminal escapes. An empty token replaces nothing.
std::string AnswerForLog(const std::string& answer, const std::string& token, std::size_t limit = 4096);

// Measures how long the app has been in use since it last came to the foreground and, each time the
// app loses focus with the sign-up details stored, posts that time with the details to the
// analytics service (nothing is retried). Kept across screens; the first one created is the one
// that counts and a later one destroys itself. Main thread only; uploads run as routines that wait
// for the HTTP client without blocking the frame loop, several at once if need be.
class Analytics : public platform::Component {
  public:
    static constexpr const char* kPath = "/analytics/api/v1/log_detailed_event/";

    // The service every Analytics object uses, from the settings (main calls this at start-up);
    // without it analytics is off, which the first Analytics object says once in the log.
    static void Configure(const platform::Settings& settings);

    static Analytics* GetInstance() { return s_instance; }

    // Real time, in seconds, at which the current period of use began.
    float startTime = 0.0f;

    // Number of uploads waiting for the service.
    std::size_t UploadsInFlight() const { return m_client.InFlight(); }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnStart() override;
    void OnDestroy() override;
    void OnFocusChanged(bool focused) override;

  private:
    platform::Routine LogAnalyticData();
    AnalyticData Collect() const;
    float Now() const;
    // `text` with the API token cut out, for the log.
    std::string Scrub(std::string text) const;
    const std::string& Token() const;

    static Analytics* s_instance;
    static std::optional<platform::AnalyticsSettings> s_service;
    static std::string s_offReason;
    static bool s_offReported;

    platform::HttpClient m_client;
};

}  // namespace Orvo
