/*
 * Splits, joins, shuffles and lower-cases text for the word games. The two jumble methods follow
 * one path: split the input, copy the parts, shuffle the copy and join it. The shuffles draw from
 * the shared random numbers, so seeding those makes the results repeatable.
 */
#include "wordkit/string_utilities.h"

#include "platform/object.h"

#include <cctype>

namespace Vantor::CodeLibrary {

void Shuffle::ShuffleChildren(platform::Object& parent) {
    const int count = static_cast<int>(parent.Children().size());
    std::vector<int> order(static_cast<std::size_t>(count));
    // Shuffling the indexes 0 to count - 1 means that no sibling position is drawn twice and each
    // is in range.
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    ShuffleArray(order);
    for (int index = 0; index < count; ++index)
        parent.Children()[static_cast<std::size_t>(index)]->SetSiblingIndex(
            order[static_cast<std::size_t>(index)]);
}

std::vector<std::string> SplitString::SplitStringToIndividuals(const std::string& str) {
    std::vector<std::string> letters;
    letters.reserve(str.size());
    for (char c : str) letters.emplace_back(1, c);
    return letters;
}

std::vector<std::string> SplitString::SplitStringByCharacter(const std::string& sentence, char splitChar) {
    // Starting with one empty part makes the result hold one part more than there are separators,
    // so an empty text gives {""} and not an empty list.
    std::vector<std::string> parts(1);
    for (char c : sentence) {
        if (c == splitChar) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string CombineString::Combine(const std::vector<std::string>& strArray) {
    std::string joined;
    for (const std::string& part : strArray) joined += part;
    return joined;
}

JumbledToIndividuals JumbleString::Individual(const std::string& str) {
    JumbledToIndividuals result;
    result.original = str;
    result.splitToAlphabets_Ordered = SplitString::SplitStringToIndividuals(str);
    result.splitToAlphabets_Jumbled = result.splitToAlphabets_Ordered;
    // The shuffle can also draw the input's own order, so the jumbled word may equal the original.
    Shuffle::ShuffleArray(result.splitToAlphabets_Jumbled);
    result.jumbled_ToAlphabets = CombineString::Combine(result.splitToAlphabets_Jumbled);
    return result;
}

JumbledByCharacter JumbleString::ByCharacter(const std::string& str, char splitChar) {
    JumbledByCharacter result;
    result.original = str;
    result.splitByCharacter_Ordered = SplitString::SplitStringByCharacter(str, splitChar);
    result.splitByCharacter_Jumbled = result.splitByCharacter_Ordered;
    Shuffle::ShuffleArray(result.splitByCharacter_Jumbled);
    result.jumbled_ByCharacter = CombineString::Combine(result.splitByCharacter_Jumbled);
    return result;
}

std::string ToLower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which bytes above 0x7F can be as plain char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace Vantor::CodeLibrary
