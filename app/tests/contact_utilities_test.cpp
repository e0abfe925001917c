/*
 * Pins down which strings Utilities accepts as email addresses and phone numbers, and which byte
 * sequences IsValidUtf8 accepts. Short tables give an input, the expected verdict and the reason,
 * which is printed when the verdict differs. Further tests derive inputs by changing a valid
 * address, feed broken UTF-8, and build strings of about 100,000 characters to check that the
 * verdict still holds at that length.
 */
#include "app/contact_utilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Vantor::Utilities;

// input is a std::string and not a C string because one case contains a NUL byte, which would
// otherwise cut it short.
struct Case {
    std::string input;
    bool valid;
    const char* why;
};

TEST(ContactValidation, EmailAddresses) {
    // Non-ASCII input is spelled as UTF-8 bytes. One literal is split after \xA9 because the next
    // letter, c, is itself a hex digit and would be read as part of the escape. The NUL case
    // passes its length, 11, so that the bytes after the NUL are kept.
    const Case cases[] = {
        {"first.last+tag@mail.example", true, "dot and plus in the local part, two labels"},
        {"first.last+tag@mail.example.", true, "optional final dot"},
        {"a@b.c", true, "single-character labels"},
        {"x!#$%&'*+-/=?^_`{|}~@ex.org", true, "every special atom character"},
        {"kid@sub-domain.ex_am~ple.org", true, "label middles take - _ ~"},
        {"kid@123.example", true, "digits in a label that is not the last"},
        {"\xC3\xA9l\xC3\xA8ve@\xC3\xA9"
         "cole.fr",
         true, "code points from U+00A0 on, both sides"},
        {"\xEF\xA4\x80@ex.org", true, "U+F900 starts the second range"},
        {"\xEF\xB7\xB0@ex.org", true, "U+FDF0 starts the third range"},
        {"\"John Doe\"@ex.org", true, "quoted local part with a space"},
        {"\"John\\\"Doe\"@ex.org", true, "escaped quote inside quotes"},
        {"\"UPPER\"@ex.org", true, "upper case inside quotes"},
        {"\"a\r\n b\"@ex.org", true, "folding white space with CR LF"},
        {"\"\"@ex.org", true, "empty quoted string"},
        {"a@b.c.", true, "final dot after a one-letter last label"},
        {"first..last@mail.example", false, "two dots in a row in the local part"},
        {".first@mail.example", false, "local part starts with a dot"},
        {"first.@mail.example", false, "local part ends with a dot"},
        {"@mail.example", false, "empty local part"},
        {"kid@mail.example1", false, "last label ends with a digit"},
        {"kid@mail.1example", false, "last label starts with a digit"},
        {"kid@example", false, "a single label"},
        {"kid@-a.example", false, "label starts with a hyphen"},
        {"kid@a-.example", false, "label ends with a hyphen"},
        {"Kid@mail.example", false, "upper case in the local part"},
        {"kid@Mail.example", false, "upper case in a label"},
        {"kid@mail.Example", false, "upper case in the last label"},
        {"kid@mail.example..", false, "two final dots"},
        {"kid mail@ex.org", false, "unquoted space"},
        {"kid@@ex.org", false, "two at signs"},
        {"\"a\nb\"@ex.org", false, "bare line feed inside quotes"},
        {"\"a\\\nb\"@ex.org", false, "escaped line feed"},
        {"\"ab@ex.org", false, "unclosed quote"},
        {"\xEF\xBF\xB0@ex.org", false, "U+FFF0 lies past the third range"},
        {"\xED\x9F\xBF@ex.org", true, "U+D7FF ends the first range"},
        {"\xEF\xB7\x90@ex.org", false, "U+FDD0 lies between the ranges"},
        {"kid@ex.org\n", false, "trailing line feed"},
        {"", false, "empty"},
        {std::string("kid\0@ex.org", 11), false, "embedded NUL"},
    };
    // EXPECT lets the loop go on after a wrong verdict, so one run reports all wrong cases.
    for (const Case& c : cases)
        EXPECT_EQ(Utilities::IsEmailValid(c.input), c.valid) << c.why << ": " << c.input;

    // Any upper-case letter outside quotes turns a valid address invalid.
    const std::string valid = "first.last+tag@mail.example.";
    for (std::size_t i = 0; i < valid.size(); ++i) {
        if (valid[i] < 'a' || valid[i] > 'z')
            continue;
        std::string upper = valid;
        upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        EXPECT_FALSE(Utilities::IsEmailValid(upper)) << upper;
    }
}

TEST(ContactValidation, InvalidUtf8IsSimplyInvalid) {
    // Each input has the shape of an address, with the broken bytes in the local part, the domain
    // or a quoted string.
    const std::string inputs[] = {
        "\xC3@ex.org",              // cut short
        "\xC0\xAF@ex.org",          // overlong
        "\xED\xA0\x80@ex.org",      // a surrogate
        "\xF4\x90\x80\x80@ex.org",  // past U+10FFFF
        "kid@ex\xFF.org",
        "\"\xFE\"@ex.org",
    };
    for (const std::string& input : inputs) {
        EXPECT_FALSE(Vantor::IsValidUtf8(input));
        EXPECT_FALSE(Utilities::IsEmailValid(input));
        EXPECT_FALSE(Utilities::IsPhoneNumberValid("12" + input));
    }
    // The counterpart: a four-byte and a two-byte sequence mixed with ASCII are accepted.
    EXPECT_TRUE(Vantor::IsValidUtf8("\xF0\x9F\x98\x80 plain \xC3\xA9"));
}

TEST(ContactValidation, PhoneNumbers) {
    // The cases together ask for at least two digits and a digit at the very end: "1" fails for
    // the first reason, "(12)" and "12 " for the second.
    const Case cases[] = {
        {"12", true, "two digits"},
        {"1.2", true, "dot separator"},
        {"+12", true, "leading plus"},
        {"+1 (2) 3-4", true, "country code, area in parentheses, hyphen"},
        {"-1", true, "a hyphen then a digit"},
        {"+44 20 7946 0958", true, "spaces"},
        {"(555) 123-4567", true, "parentheses first"},
        {"1", false, "a single digit"},
        {"12a", false, "a letter"},
        {"(12)", false, "ends with a parenthesis"},
        {"12 ", false, "ends with a space"},
        {"++12", false, "two plus signs"},
        {"1\xD9\xA2", false, "an Arabic-Indic digit is not a digit here"},
        {"12\n", false, "trailing line feed"},
        {"", false, "empty"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utilities::IsPhoneNumberValid(c.input), c.valid) << c.why << ": " << c.input;
}

TEST(ContactValidation, LongAdversarialInputsAreJudged) {
    // Correctness on the long inputs the benchmark times; the time itself is the benchmark's.
    EXPECT_FALSE(Utilities::IsEmailValid(std::string(100'000, '.')));
    // Starts and ends with a letter, so looking at the two ends alone cannot settle it.
    EXPECT_FALSE(Utilities::IsEmailValid("a" + std::string(99'998, '.') + "a"));
    // 99,990 backslashes form 49,995 escaped pairs, which leaves the next quote free to close the
    // local part.
    std::string quotes = "\"" + std::string(99'990, '\\') + "\"@ex.org";
    EXPECT_TRUE(Utilities::IsEmailValid(quotes)) << "an even run of backslashes is escaped backslashes";
    // With 99,991 the last backslash is unpaired and escapes the quote, so the quoted string never
    // closes.
    EXPECT_FALSE(Utilities::IsEmailValid("\"" + std::string(99'991, '\\') + "\"@ex.org"));
    // Grows by four characters a round, from 4 to 99,992, which gives 24,997 labels before the
    // last one.
    std::string labels = "kid@";
    while (labels.size() < 99'990) labels += "a-b.";
    EXPECT_TRUE(Utilities::IsEmailValid(labels + "org"));
    // Differs from the valid address only in its final digit, so the whole string has to be read
    // before it can be refused.
    EXPECT_FALSE(Utilities::IsEmailValid(labels + "org1"));
    EXPECT_TRUE(Utilities::IsPhoneNumberValid("+" + std::string(99'998, '1') + "2"));
    // Hyphens may repeat, but the string has no digit and ends in a letter.
    EXPECT_FALSE(Utilities::IsPhoneNumberValid(std::string(99'999, '-') + "x"));
}

}  // namespace
