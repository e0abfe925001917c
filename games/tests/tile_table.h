#pragma once

#include "sim/virtual_table_source.h"

#include <string>
#include <vector>

namespace games_test {

// Replaces the pieces on the virtual table with printed tiles of the content build's tile set
// `set` ("capitals", "colours", ...), one per name (the picture's file stem: "C", "red"), laid
// left to right in the order given, five to a row. Returns false (with a test failure naming the
// picture) when a picture cannot be read.
bool LayTiles(sim::VirtualTableSource& table, const std::string& set, const std::vector<std::string>& names);

// The letters of `word` as single-letter names, in order.
std::vector<std::string> Letters(const std::string& word);

}  // namespace games_test
