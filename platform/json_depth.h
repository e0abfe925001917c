#pragma once

#include <nlohmann/json_fwd.hpp>

namespace platform {

// How deep the files we read may nest arrays and objects. Parsing, destroying and walking a JSON
// value through its iterators take no stack per level, but copying, printing and our own readers
// recurse: a small file nested a few hundred thousand levels deep would overflow the stack. The
// deepest file we write nests about 20 levels; a scene's objects may nest 100 deep, two levels
// each.
inline constexpr int kMaxJsonDepth = 256;

// The nesting depth of `value`: 0 for a number, string, boolean or null, 1 for an array or object
// of such values, and so on. Counted with a stack of its own, so any depth can be measured.
int JsonDepth(const nlohmann::json& value);

}  // namespace platform
