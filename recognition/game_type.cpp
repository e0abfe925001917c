/*
 * Converts between the enumeration and its names and numbers by searching one small table, so the
 * three lookups cannot disagree about the members.
 */
#include "recognition/game_type.h"

#include <array>
#include <utility>

namespace Orvo::OpenCV {

namespace {
constexpr std::array<std::pair<GameType, std::string_view>, 4> kNames{{
    {GameType::Image, "Image"},
    {GameType::Numbers, "Numbers"},
    {GameType::Alphabets, "Alphabets"},
    {GameType::SmallAlphabets, "SmallAlphabets"},
}};
}  // namespace

// The views refer to string literals, so a returned name stays valid.
std::string_view GameTypeName(GameType type) {
    for (auto& [member, name] : kNames) {
        if (member == type)
            return name;
    }
    return "";
}

std::optional<GameType> GameTypeFromName(std::string_view name) {
    for (auto& [member, memberName] : kNames) {
        // The match is exact: "numbers" finds nothing.
        if (memberName == name)
            return member;
    }
    return std::nullopt;
}

std::optional<GameType> GameTypeFromValue(int value) {
    for (auto& [member, name] : kNames) {
        // Comparing with the table keeps an outside number such as 4 from being cast to a member.
        if (static_cast<int>(member) == value)
            return member;
    }
    return std::nullopt;
}

}  // namespace Orvo::OpenCV
