#pragma once

#include "platform/random.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {
class Object;
}

// The kit's namespace keeps the name it is known by, outside the house naming.
namespace Vantor::CodeLibrary {  // NOLINT(readability-identifier-naming)

// In-place shuffles with the shared random numbers: a forward Fisher-Yates pass, every permutation
// equally likely. Main thread only (the shared random numbers are).
class Shuffle {
  public:
    // Shuffles `arr` in place and returns it; empty and one-element arrays come back unchanged.
    template <typename T>
    static std::vector<T>& ShuffleArray(std::vector<T>& arr) {
        auto& random = platform::Random::Shared();
        const int count = static_cast<int>(arr.size());
        for (int i = 0; i < count; ++i) std::swap(arr[i], arr[random.Range(i, count)]);
        return arr;
    }
    template <typename T>
    static std::vector<T>& ShuffleList(std::vector<T>& list) {
        return ShuffleArray(list);
    }
    // Puts the children of `parent` in a random order: each child in turn moves to the sibling
    // position drawn for it, so the others shift as it moves.
    static void ShuffleChildren(platform::Object& parent);
};

class SplitString {
  public:
    // One one-character string per byte of `str`, in order.
    static std::vector<std::string> SplitStringToIndividuals(const std::string& str);
    // The parts of `sentence` between occurrences of `splitChar`, in order; empty parts are kept
    // (",a,,b" gives "", "a", "", "b").
    static std::vector<std::string> SplitStringByCharacter(const std::string& sentence, char splitChar);
};

class CombineString {
  public:
    // The strings joined with nothing between them; "" for none.
    static std::string Combine(const std::vector<std::string>& strArray);
};

// The input of a jumble.
struct JumbleResult {
    std::string original;
};

// The jumble results keep the field names the kit is known by, outside the house naming.

// A word jumbled letter by letter. `splitToAlphabets_Ordered` keeps the input's order (a copy taken
// before the shuffle); `splitToAlphabets_Jumbled` is the shuffled array, `jumbled_ToAlphabets` its
// letters joined.
struct JumbledToIndividuals : JumbleResult {
    std::string jumbled_ToAlphabets;                    // NOLINT(readability-identifier-naming)
    std::vector<std::string> splitToAlphabets_Ordered;  // NOLINT(readability-identifier-naming)
    std::vector<std::string> splitToAlphabets_Jumbled;  // NOLINT(readability-identifier-naming)
};

// A text jumbled part by part (split at a character, which the joined text drops).
struct JumbledByCharacter : JumbleResult {
    std::string jumbled_ByCharacter;                    // NOLINT(readability-identifier-naming)
    std::vector<std::string> splitByCharacter_Ordered;  // NOLINT(readability-identifier-naming)
    std::vector<std::string> splitByCharacter_Jumbled;  // NOLINT(readability-identifier-naming)
};

class JumbleString {
  public:
    static JumbledToIndividuals Individual(const std::string& str);
    static JumbledByCharacter ByCharacter(const std::string& str, char splitChar);
};

// Lower case of ASCII letters; other bytes stay.
std::string ToLower(std::string text);

}  // namespace Vantor::CodeLibrary
