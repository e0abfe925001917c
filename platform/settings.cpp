/*
 * Settles at start-up where the app keeps its files and whether it may talk to the analytics
 * service. Environment access goes through a lookup function passed in by the caller, so the same
 * code runs on the real environment or on a made-up one. Loading reads the JSON file first, lets
 * the variables replace its values one by one, and only then judges the URL and token as a pair.
 * The off-reason string steers that flow: once it is set, loading logs it and returns without an
 * analytics service. URL checks use libcurl's own parser.
 */
#include "platform/settings.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform {

namespace {

constexpr const char* kUrlVariable = "TILEBOOK_ANALYTICS_URL";
constexpr const char* kTokenVariable = "TILEBOOK_ANALYTICS_TOKEN";
constexpr const char* kProxyVariable = "TILEBOOK_ANALYTICS_PROXY";
// The error text in Settings::Load spells out 40 as well, so the two must change together.
constexpr std::size_t kTokenLength = 40;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// libcurl allocates the strings that curl_url_get hands out, so they must go back through
// curl_free, not delete.
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// Gives nullopt both for a part the URL lacks and for one libcurl cannot return, so callers can
// test for presence alone. The text is copied before `owned` frees libcurl's buffer.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr)
        return std::nullopt;
    CurlString owned(raw);
    return std::string(owned.get());
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// 127.0.0.0/8 in plain dotted-quad form only; other spellings are not taken for loopback.
bool IsLoopbackIpv4(const std::string& host) {
    int parts[4];
    char tail = 0;
    if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
        return false;
    }
    for (int part : parts) {
        if (part < 0 || part > 255)
            return false;
    }
    // %d also accepts signs and leading spaces, so "127.0.0.+1" gets this far with four valid
    // numbers; the character check turns it down.
    return parts[0] == 127 && host.find_first_not_of("0123456789.") == std::string::npos;
}

bool IsLoopbackHost(const std::string& rawHost) {
    std::string host = Lower(rawHost);
    // libcurl returns an IPv6 host with its brackets, hence "[::1]" beside the bare form.
    return host == "localhost" || host == "[::1]" || host == "::1" || IsLoopbackIpv4(host);
}

bool IsTokenWellFormed(const std::string& token) {
    return token.size() == kTokenLength && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A variable that is set but empty counts as unset, so it can neither override a value from the
// file nor name a folder.
std::optional<std::string> NonEmpty(const EnvironmentLookup& environment, const std::string& name) {
    auto value = environment(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

// An absolute folder from `variable`, or nullopt when it is unset, empty or relative.
std::optional<std::filesystem::path> AbsoluteFolder(const EnvironmentLookup& environment,
                                                    const std::string& variable) {
    auto value = NonEmpty(environment, variable);
    if (!value)
        return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
    // The environment is read at each call of the lookup, not when the lookup is made. The value
    // is copied because a later change to the environment may invalidate getenv's pointer.
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

StatusOr<DataFolders> ResolveDataFolders(const std::optional<std::filesystem::path>& overrideFolder,
                                         const EnvironmentLookup& environment) {
    if (overrideFolder) {
        // An empty override is an error instead of a fall back to the home folders, so a mistyped
        // option cannot silently use the user's real data.
        if (overrideFolder->empty())
            return Status::Error("--data-dir needs a folder");
        // Resolved against the current folder now, so a later change of working directory does not
        // move the data. No "tilebook" is appended to an override.
        std::filesystem::path folder = std::filesystem::absolute(*overrideFolder);
        return DataFolders{folder, folder};
    }
    auto home = AbsoluteFolder(environment, "HOME");
    auto dataHome = AbsoluteFolder(environment, "XDG_DATA_HOME");
    auto configHome = AbsoluteFolder(environment, "XDG_CONFIG_HOME");
    // HOME matters only when one of the other two is missing; passing this check is what makes
    // *home valid below. With XDG_DATA_HOME=/d, HOME=/h and no XDG_CONFIG_HOME, the result is
    // /d/tilebook and /h/.config/tilebook.
    if ((!dataHome || !configHome) && !home) {
        return Status::Error(
            "no data folder: set HOME or XDG_DATA_HOME and XDG_CONFIG_HOME, or pass --data-dir");
    }
    DataFolders folders;
    folders.data = (dataHome ? *dataHome : *home / ".local" / "share") / "tilebook";
    folders.config = (configHome ? *configHome : *home / ".config") / "tilebook";
    return folders;
}

Status CheckServiceBaseUrl(const std::string& text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return Status::Error("out of memory while reading the analytics base URL");
    // With flags 0 libcurl guesses no scheme, so "example.org" is refused here instead of being
    // read as http.
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return Status::Error("the analytics base URL is not an absolute URL");
    }
    std::string scheme = Lower(UrlPart(url.get(), CURLUPART_SCHEME).value_or(""));
    std::string host = UrlPart(url.get(), CURLUPART_HOST).value_or("");
    if (scheme != "https" && scheme != "http") {
        return Status::Error("the analytics base URL must start with https:// (it uses '" + scheme + "')");
    }
    if (host.empty())
        return Status::Error("the analytics base URL has no host");
    if (UrlPart(url.get(), CURLUPART_USER) || UrlPart(url.get(), CURLUPART_PASSWORD)) {
        return Status::Error("the analytics base URL for " + host + " must not hold a user name or password");
    }
    // The request path is appended to the base URL as text, so after a "?" or "#" it would land in
    // the query or fragment instead of the path.
    if (UrlPart(url.get(), CURLUPART_QUERY) || UrlPart(url.get(), CURLUPART_FRAGMENT)) {
        return Status::Error("the analytics base URL for " + host + " must not have a query or fragment");
    }
    if (scheme == "http" && !IsLoopbackHost(host)) {
        return Status::Error("the analytics base URL for " + host +
                             " must use https://; plain http:// is allowed only for a loopback host");
    }
    return Status::Ok();
}

// Takes the service as given, without the checks or slash trimming of Load. Filling in the reason
// keeps the rule that it is empty exactly when analytics is on.
Settings Settings::WithAnalytics(std::optional<AnalyticsSettings> analytics) {
    Settings settings;
    settings.m_analytics = std::move(analytics);
    if (!settings.m_analytics)
        settings.m_analyticsOffReason = "no analytics service is configured";
    return settings;
}

Settings Settings::Load(const std::filesystem::path& configFolder, const EnvironmentLookup& environment) {
    Settings settings;
    std::optional<std::string> url;
    std::optional<std::string> token;
    std::optional<std::string> proxy;

    std::filesystem::path file = configFolder / "settings.json";
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined is treated like a
    // missing file.
    if (std::filesystem::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        nlohmann::json json = nlohmann::json::parse(content.str(), nullptr, /*allow_exceptions=*/false);
        // A file that cannot be opened or is empty ends up here too, unlike a missing one, which
        // is no error.
        if (!in || json.is_discarded() || !json.is_object()) {
            settings.m_analyticsOffReason = "the settings file " + file.string() + " is not a JSON object";
        } else if (json.contains("camera")) {
            const nlohmann::json& camera = json["camera"];
            if (camera.is_object() && camera.contains("mirror") && camera["mirror"].is_string()) {
                // Stored before analytics is looked at, so the mirror setting survives when
                // analytics is refused. A bad camera value is only logged and leaves analytics
                // alone.
                settings.m_cameraMirror = camera["mirror"].get<std::string>();
            } else if (!camera.is_object() || camera.contains("mirror")) {
                spdlog::error(
                    "Settings: the settings file {}: \"camera\": {{\"mirror\": ...}} must be a string",
                    file.string());
            }
        }
        if (settings.m_analyticsOffReason.empty() && json.is_object() && json.contains("analytics")) {
            const nlohmann::json& analytics = json["analytics"];
            // An absent key is fine at this point, since the environment may still supply it. A
            // key with another type, null included, refuses the whole block.
            bool wellTyped = analytics.is_object() &&
                             (!analytics.contains("baseUrl") || analytics["baseUrl"].is_string()) &&
                             (!analytics.contains("token") || analytics["token"].is_string()) &&
                             (!analytics.contains("proxy") || analytics["proxy"].is_string());
            if (!wellTyped) {
                settings.m_analyticsOffReason =
                    "the settings file " + file.string() + ": \"analytics\" must be an object of strings";
            } else {
                if (analytics.contains("baseUrl"))
                    url = analytics["baseUrl"].get<std::string>();
                if (analytics.contains("token"))
                    token = analytics["token"].get<std::string>();
                if (analytics.contains("proxy"))
                    proxy = analytics["proxy"].get<std::string>();
            }
        }
        // Returns before the variables are read: a damaged file keeps analytics off even when the
        // environment holds a complete configuration.
        if (!settings.m_analyticsOffReason.empty()) {
            spdlog::error("Settings: {}", settings.m_analyticsOffReason);
            return settings;
        }
    }
    if (auto value = NonEmpty(environment, kUrlVariable))
        url = value;
    if (auto value = NonEmpty(environment, kTokenVariable))
        token = value;
    // An empty variable is ignored, so it cannot switch off a proxy that the file sets.
    if (auto value = NonEmpty(environment, kProxyVariable))
        proxy = value;
    // Only the file can still deliver empty strings here. Treating them as absent lets a template
    // with "" for both values count as not configured instead of as an error.
    if (url && url->empty())
        url.reset();
    if (token && token->empty())
        token.reset();

    // Running without analytics is a normal setup, so this exit logs nothing.
    if (!url && !token) {
        settings.m_analyticsOffReason = "no analytics service is configured";
        return settings;
    }
    // The first failing check gives the reason. The URL and token are dereferenced only in the
    // later branches, where both are known to exist.
    if (!url || !token) {
        settings.m_analyticsOffReason =
            url ? "the analytics token is missing" : "the analytics base URL is missing";
    } else if (Status checked = CheckServiceBaseUrl(*url); !checked.ok()) {
        settings.m_analyticsOffReason = checked.message();
    } else if (!IsTokenWellFormed(*token)) {
        // Only the token's length is told: the value itself never goes to the log.
        settings.m_analyticsOffReason =
            "the analytics token must be 40 lowercase hexadecimal characters (it has " +
            std::to_string(token->size()) + " characters)";
    }
    if (!settings.m_analyticsOffReason.empty()) {
        spdlog::error("Settings: {}", settings.m_analyticsOffReason);
        return settings;
    }
    while (!url->empty() && url->back() == '/') url->pop_back();
    // Set only after all checks have passed, so a value here means a usable URL and token. The
    // timeouts keep their defaults.
    settings.m_analytics = AnalyticsSettings{};
    settings.m_analytics->baseUrl = *url;
    settings.m_analytics->token = Secret(*token);
    settings.m_analytics->proxy = proxy.value_or("");
    return settings;
}

}  // namespace platform
