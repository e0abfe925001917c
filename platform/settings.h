#pragma once

#include "platform/status.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Looks up one environment variable; nullopt when it is not set. Tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
EnvironmentLookup ProcessEnvironment();

// Where the app keeps its files.
struct DataFolders {
    std::filesystem::path data;    // the preference store lives here
    std::filesystem::path config;  // settings.json lives here
};

// The data and config folders: both are `overrideFolder` when one is given (--data-dir);
// otherwise $XDG_DATA_HOME/tilebook and $XDG_CONFIG_HOME/tilebook, falling back to
// ~/.local/share/tilebook and ~/.config/tilebook when those are unset, empty or relative (as the
// XDG conventions ask). Fails when neither the variables nor $HOME give an absolute folder.
// Creates nothing.
StatusOr<DataFolders> ResolveDataFolders(const std::optional<std::filesystem::path>& overrideFolder,
                                         const EnvironmentLookup& environment = ProcessEnvironment());

// A secret value, such as an API token. It cannot be streamed or formatted, so it cannot reach a
// log line by accident; Reveal() is for the one place that must send it.
class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string value) : m_value(std::move(value)) {}
    const std::string& Reveal() const { return m_value; }
    bool empty() const { return m_value.empty(); }
    friend bool operator==(const Secret&, const Secret&) = default;

  private:
    std::string m_value;
};

// The analytics service: a base URL (to which the request path is appended) and its API token.
struct AnalyticsSettings {
    std::string baseUrl;  // without a trailing "/"
    Secret token;
    // Settings::Load always gives 10 s and 30 s; code that makes its own settings (tests) may
    // shorten them.
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000};
    // The proxy to reach the service through; empty (the default) goes directly, whatever the
    // environment's http_proxy says: a proxy is used only when it is a setting of its own.
    std::string proxy;
};

// Checks a service base URL: it must be an absolute http(s) URL with a host and no user name or
// password in it, and it must use https unless its host is a loopback address (localhost,
// 127.0.0.0/8, ::1). The error text repeats no part of the URL beyond its scheme and host.
Status CheckServiceBaseUrl(const std::string& url);

// The settings outside the screens. The settings file is JSON:
//   { "analytics": { "baseUrl": "https://example.org", "token": "<40 lowercase hex digits>",
//                    "proxy": "http://proxy.example:3128" },     ("proxy" is optional)
//     "camera": { "mirror": "none" | "horizontal" | "vertical" } }   (optional)
// The environment variables TILEBOOK_ANALYTICS_URL, TILEBOOK_ANALYTICS_TOKEN and
// TILEBOOK_ANALYTICS_PROXY override the file's values one by one. Any thread may read a loaded Settings;
// loading happens once at start-up.
class Settings {
  public:
    // Reads `configFolder`/settings.json (a missing file is no settings, not an error) and the
    // environment. A file that is not valid JSON or has values of the wrong type, a refused base URL,
    // a token of the wrong form or only one of URL and token: analytics stays off and the reason is
    // logged once (never the token). Never fails; what is wrong is in the log.
    static Settings Load(const std::filesystem::path& configFolder,
                         const EnvironmentLookup& environment = ProcessEnvironment());

    // The analytics service, or nullopt when analytics is off.
    const std::optional<AnalyticsSettings>& analytics() const { return m_analytics; }
    // Why analytics is off (empty when it is on).
    const std::string& analyticsOffReason() const { return m_analyticsOffReason; }
    // The file's "camera": {"mirror": "..."}, as written (the app checks the value); empty when
    // the file has none.
    const std::string& CameraMirror() const { return m_cameraMirror; }

    // Settings with the given analytics service (tests, tools).
    static Settings WithAnalytics(std::optional<AnalyticsSettings> analytics);

  private:
    std::optional<AnalyticsSettings> m_analytics;
    std::string m_analyticsOffReason;
    std::string m_cameraMirror;
};

}  // namespace platform
