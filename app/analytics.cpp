/*
 * Posts the minutes in use with the stored sign-up details when a signed-up user's app loses
 * focus, and logs the server's answer. Configure fills the static settings that every instance
 * reads, so it must run before the first object is created, or OnCreate logs the default reason
 * for being off. OnFocusChanged starts LogAnalyticData, which builds the request from Collect and
 * then waits; OnFrame polls the client, without which that wait would not end.
 */
#include "app/analytics.h"

#include "app/game_state_manager.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <memory>

#ifndef TILEBOOK_BUNDLE_IDENTIFIER
#error "TILEBOOK_BUNDLE_IDENTIFIER must be defined by the build"
#endif

namespace Orvo {

Analytics* Analytics::s_instance = nullptr;
std::optional<platform::AnalyticsSettings> Analytics::s_service;
std::string Analytics::s_offReason = "no analytics service is configured";
bool Analytics::s_offReported = false;

namespace {

constexpr std::size_t kTokenEdge = 4;

std::string JsonString(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ReplaceAll(std::string& text, const std::string& piece, const std::string& with) {
    // An empty piece is found at every position, so the loop would insert text without end.
    if (piece.empty())
        return;
    // The search resumes behind the inserted text. With the piece "token" and the replacement
    // "[token]", searching from the same place would find the piece again inside its own
    // replacement and never finish.
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + with.size()))
        text.replace(at, piece.size(), with);
}

// Control characters (C0, DEL, and C1 as UTF-8 encodes them) as visible escapes.
std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned char c) {
        static const char kDigits[] = "0123456789abcdef";
        out += "\\x";
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            hex(c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            hex(c);
            hex(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string AnswerForLog(const std::string& answer, const std::string& token, std::size_t limit) {
    std::string text = answer;
    ReplaceAll(text, token, "[token]");
    if (text.size() > limit) {
        text.resize(limit);
        // Whole copies are gone before the cut, but a server may echo a start of the token that
        // the cut leaves at the edge; four characters or more of it go too.
        for (std::size_t length = std::min(token.size(), text.size()); length >= kTokenEdge; --length) {
            // Longest first, so that the whole leftover goes. With the token "abcdefgh" and a
            // limit of 10, "xxxxabcdefZZ" is cut to "xxxxabcdef"; lengths 8 and 7 do not match, 6
            // does, and "xxxx[token]" remains.
            if (text.compare(text.size() - length, length, token, 0, length) == 0) {
                text.replace(text.size() - length, length, "[token]");
                break;
            }
        }
        text += " [cut at " + std::to_string(limit) + " bytes]";
    }
    // Escaping comes last, so the cut cannot split an escape and the token is compared with raw
    // bytes. The result can exceed the limit: a kept newline takes two characters.
    return EscapeControls(text);
}

std::string AnalyticData::ToJson() const {
    char number[32];
    auto result = std::to_chars(number, number + sizeof number, time_played);
    // to_chars writes no terminating zero, so the end pointer is needed to bound the string.
    std::string minutes(number, result.ptr);
    return "{\"bundle_identifier\":" + JsonString(bundle_identifier) + ",\"name\":" + JsonString(name) +
           ",\"phone_num\":" + JsonString(phone_num) + ",\"email_id\":" + JsonString(email_id) +
           ",\"time_played\":" + minutes + "}";
}

void Analytics::Configure(const platform::Settings& settings) {
    s_service = settings.analytics();
    s_offReason = settings.analyticsOffReason();
    s_offReported = false;
    // Settings made in code skip the file's checks; the base URL rule holds for them too.
    if (s_service) {
        if (platform::Status checked = platform::CheckServiceBaseUrl(s_service->baseUrl); !checked.ok()) {
            spdlog::error("Analytics: {}", checked.message());
            s_service.reset();
            s_offReason = checked.message();
        }
    }
}

void Analytics::OnCreate() {
    if (s_instance && s_instance != this) {
        runtime().Destroy(*this);
        return;
    }
    s_instance = this;
    startTime = Now();
    if (!s_service && !s_offReported) {
        s_offReported = true;
        spdlog::info("Analytics is off: {}", s_offReason);
    }
}

void Analytics::OnDestroy() {
    // A duplicate destroyed by OnCreate must not clear the pointer to the first object.
    if (s_instance == this)
        s_instance = nullptr;
}

void Analytics::OnStart() {
    // Not in OnCreate: creation calls run while a screen being made live walks its top-level
    // objects, and taking one out of that list then would make the walk skip its neighbour.
    if (s_instance == this)
        runtime().KeepAcrossScreens(object());
}

void Analytics::OnFrame() {
    m_client.Poll();
}

float Analytics::Now() const {
    return static_cast<float>(runtime().clock().RealTime());
}

void Analytics::OnFocusChanged(bool focused) {
    if (!focused && GameStateManager::userHasSignedUp()) {
        // startTime is left alone here because Collect measures from it; the next gain of focus
        // starts a new period. Without a sign-up, losing focus restarts the period too.
        StartRoutine(LogAnalyticData());
        return;
    }
    startTime = Now();
}

AnalyticData Analytics::Collect() const {
    AnalyticData data;
    data.bundle_identifier = TILEBOOK_BUNDLE_IDENTIFIER;
    if (platform::PreferenceStore* store = runtime().preferences()) {
        data.name = store->GetString("Name", "");
        data.phone_num = store->GetString("PhoneNumber", "");
        data.email_id = store->GetString("Email", "");
    }
    data.time_played = (Now() - startTime) / 60.0f;
    return data;
}

const std::string& Analytics::Token() const {
    // A reference is returned, so the case without a service needs a string that outlives the
    // call.
    static const std::string kNone;
    return s_service ? s_service->token.Reveal() : kNone;
}

std::string Analytics::Scrub(std::string text) const {
    ReplaceAll(text, Token(), "[token]");
    return EscapeControls(text);
}

platform::Routine Analytics::LogAnalyticData() {
    // Read now: the settings may change while the upload waits, the record may not.
    if (!s_service)
        co_return;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = s_service->baseUrl + kPath;
    request.headers = {{"Content-Type", "application/json"},
                       {"Authorization", "Token " + s_service->token.Reveal()}};
    // Collected before the first co_await, so the time spent waiting for the server is not
    // counted.
    request.body = Collect().ToJson();
    request.connectTimeout = s_service->connectTimeout;
    request.totalTimeout = s_service->totalTimeout;
    request.proxy = s_service->proxy;

    // The completion lands from the client's Poll in OnFrame; the routine looks once per frame.
    auto outcome = std::make_shared<std::optional<platform::HttpResponse>>();
    // The callback holds its own share of the slot, so a late response has somewhere to land even
    // if the routine is gone by then.
    m_client.Send(std::move(request),
                  [outcome](const platform::HttpResponse& response) { *outcome = response; });
    while (!outcome->has_value()) co_await platform::NextFrame();

    const platform::HttpResponse& response = **outcome;
    if (!response.delivered) {
        spdlog::error("{}", response.error.empty() ? "error string is null or empty" : Scrub(response.error));
        co_return;
    }
    spdlog::info("{}", AnswerForLog(response.body, Token()));
    spdlog::info("Data Logged!");
}

void Analytics::Register(platform::ComponentRegistry& registry) {
    registry.Register<Analytics>("Analytics");
}

}  // namespace Orvo
