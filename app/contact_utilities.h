#pragma once

#include <string_view>

namespace Vantor {

// The patterns with which the sign-up screen accepts an e-mail address and a phone number. Both
// run on a linear-time engine (no backtracking), so any input, however long or adversarial, is
// judged in time proportional to its length. Input is UTF-8; input that is not valid UTF-8 is
// simply not valid. The compiled patterns are built once, at first use, and are safe to use from
// any thread.
class Utilities {
  public:
    // True when the whole of `email` is an address: a dot-atom or quoted local part (lower-case
    // ASCII letters only outside quotes; code points U+00A0-U+D7FF, U+F900-U+FDCF, U+FDF0-U+FFEF
    // allowed), "@", one or more labels each followed by a dot, a last label that neither starts
    // nor ends with a digit, and an optional final dot.
    static bool IsEmailValid(std::string_view email);
    // True when the whole of `number` matches ^\+?(\d[\d-. ]+)?(\([\d-. ]+\))?[\d-. ]+\d$ (the hyphen
    // inside the brackets stands for itself).
    static bool IsPhoneNumberValid(std::string_view number);

    // The e-mail pattern, for tools and benchmarks that want to show it.
    static const char* EmailPattern();
    static const char* PhonePattern();
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace Vantor
