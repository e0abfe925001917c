#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// True when the recognize arguments ask for the page and tile recognizer (--recognizer page).
bool IsPageRecognizer(const std::vector<std::string>& args);

// tilebook-tool recognize --recognizer page --scene NAME --page N [--scene-dir DIR]
// [--asset-dir DIR] IMAGE...: runs the book screen's page and tile recognizer, configured as in the
// scene and prepared for page N (an index into its sheetTemplate, from 0) as the activity screen
// prepares it, on each image taken as one RGBA camera frame. Prints one JSON line per image:
//   {"image": path, "board": bool, "page": bool, "sum": 11, "matchIndex": 2}
// "board" and "page": whether the play area and the page outline were found; "sum": the tile path's
// sum on number and letter pages, the picture check's on picture pages (null when the check could
// not straighten the page). Returns 0, 1 when an image could not be read, 2 on bad arguments or
// a bad scene.
int RecognizePage(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
