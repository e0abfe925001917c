#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Orvo::OpenCV {

// Which kind of tiles answers the questions of a book page.
enum class GameType : std::int32_t {
    Image = 0,           // picture tiles
    Numbers = 1,         // number tiles
    Alphabets = 2,       // capital letter tiles
    SmallAlphabets = 3,  // small letter tiles
};

// The member name ("Numbers"), or "" for a value outside the enumeration.
std::string_view GameTypeName(GameType type);
// The member of that name or number; none for anything else.
std::optional<GameType> GameTypeFromName(std::string_view name);
std::optional<GameType> GameTypeFromValue(int value);

}  // namespace Orvo::OpenCV
