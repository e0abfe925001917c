// The sign-up screen's validators on any text: they must never crash, and never accept text that
// is not valid UTF-8 (both patterns accept only well-formed text).
#include "app/contact_utilities.h"
#include "fuzz/support/fuzz_support.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    // The slowest text the patterns see: long runs that nearly match.
    tilebook::fuzz::RunInput(std::string(1 << 20, 'a') + "@" + std::string(1 << 20, 'b'));
    tilebook::fuzz::RunInput("+" + std::string(1 << 20, '1') + "(" + std::string(1 << 20, '-'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool utf8 = Vantor::IsValidUtf8(text);
    const bool email = Vantor::Utilities::IsEmailValid(text);
    const bool phone = Vantor::Utilities::IsPhoneNumberValid(text);
    if ((email || phone) && !utf8)
        std::abort();
    // A phone number is ASCII digits, spaces, dots, hyphens and brackets only.
    if (phone && text.find('@') != std::string_view::npos)
        std::abort();
    return 0;
}
