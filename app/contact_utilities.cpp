#include "app/contact_utilities.h"

#include <re2/re2.h>
#include <spdlog/spdlog.h>

#include <initializer_list>
#include <mutex>
#include <string>

namespace Vantor {

namespace {

// The three ranges of non-ASCII code points allowed in addresses, for use inside [...].
constexpr std::string_view kWideRanges = "\\x{00A0}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFEF}";

std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

std::string BuildEmailPattern() {
    // Local part, dot-atom form: atoms of these characters joined by single dots.
    const std::string atom = Join({"[a-z0-9!#$%&'*+\\-/=?^_`{|}~", kWideRanges, "]+"});
    // Folding white space: spaces and tabs, optionally preceded by spaces or tabs and a CR LF.
    const std::string fws = "(?:(?:[\\t ]*\\r\\n)?[\\t ]+)";
    const std::string quotedText =
        Join({"[\\x{01}-\\x{08}\\x{0B}\\x{0C}\\x{0E}-\\x{1F}\\x{7F}!\\x{23}-\\x{5B}\\x{5D}-\\x{7E}",
              kWideRanges, "]"});
    const std::string quotedPair =
        Join({"\\\\[\\x{01}-\\x{09}\\x{0B}\\x{0C}\\x{0D}-\\x{7F}", kWideRanges, "]"});
    const std::string quoted = Join({"\"(?:", fws, "?(?:", quotedText, "|", quotedPair, "))*", fws, "?\""});
    // A label: one allowed character, or two with any of a-z, digits, - . _ ~ between them.
    const std::string labelEnd = Join({"[a-z0-9", kWideRanges, "]"});
    const std::string labelMiddle = Join({"[a-z0-9\\-._~", kWideRanges, "]"});
    const std::string label = Join({"(?:", labelEnd, "|", labelEnd, labelMiddle, "*", labelEnd, ")"});
    // The last label may neither start nor end with a digit.
    const std::string lastEnd = Join({"[a-z", kWideRanges, "]"});
    const std::string lastLabel = Join({"(?:", lastEnd, "|", lastEnd, labelMiddle, "*", lastEnd, ")"});
    return Join({"(?:", atom, "(?:\\.", atom, ")*|", quoted, ")@(?:", label, "\\.)+", lastLabel, "\\.?"});
}

constexpr const char* kPhonePattern = "^\\+?(\\d[\\d-. ]+)?(\\([\\d-. ]+\\))?[\\d-. ]+\\d$";

RE2::Options PatternOptions() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_case_sensitive(true);
    options.set_log_errors(false);
    // Room for the DFA on long inputs; without it RE2 falls back to its (still linear) NFA.
    options.set_max_mem(32 << 20);
    return options;
}

const std::string& EmailPatternText() {
    static const std::string text = BuildEmailPattern();
    return text;
}

// Built once each, at first use; RE2 objects may be shared between threads once built.
const RE2& mailValidator() {
    static const RE2 pattern(EmailPatternText(), PatternOptions());
    return pattern;
}

const RE2& phoneValidator() {
    static const RE2 pattern(kPhonePattern, PatternOptions());
    return pattern;
}

void ReportIfBroken(const RE2& pattern, const char* what) {
    static std::once_flag once;
    if (!pattern.ok())
        std::call_once(
            once, [&] { spdlog::critical("The {} pattern does not compile: {}", what, pattern.error()); });
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        int length;
        char32_t code;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool Utilities::IsEmailValid(std::string_view email) {
    if (!IsValidUtf8(email))
        return false;
    const RE2& pattern = mailValidator();
    ReportIfBroken(pattern, "e-mail");
    return pattern.ok() && RE2::FullMatch(email, pattern);
}

bool Utilities::IsPhoneNumberValid(std::string_view number) {
    if (!IsValidUtf8(number))
        return false;
    const RE2& pattern = phoneValidator();
    ReportIfBroken(pattern, "phone");
    return pattern.ok() && RE2::FullMatch(number, pattern);
}

const char* Utilities::EmailPattern() {
    return EmailPatternText().c_str();
}
const char* Utilities::PhonePattern() {
    return kPhonePattern;
}

}  // namespace Vantor
