#pragma once

#include "tools/content_model.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct Paper {
    std::string name;  // "a4", "letter"
    double width = 0;  // millimetres, portrait
    double height = 0;
};

const Paper& PaperA4();
const Paper& PaperLetter();

// Writes the printable PDFs for one paper size into `out`: the play board and the dark mat, the
// tile sheets with cut lines, each theme's activity book page by page, each colouring book with
// its round button beside the page, and the shape pieces. Pictures are read from the built
// content folder `content`. Returns the files written; throws a ContentError on a fault.
std::vector<std::filesystem::path> WritePrintables(const ContentModel& model,
                                                   const std::filesystem::path& content, const Paper& paper,
                                                   const std::filesystem::path& out);

}  // namespace tools
