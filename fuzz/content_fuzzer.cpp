// The content tables as the content tool reads them: any bytes in place of one table, the others
// as shipped. Every read ends with the model or a ContentError naming the file; nothing crashes.
//
// Input: byte 0 picks the table the rest replaces (its index in kTables, modulo their number).
#include "fuzz/support/fuzz_support.h"
#include "tools/content_model.h"
#include "tools/table.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tilebook::fuzz::RunInput;

// The tables the content model reads, in its order.
const std::vector<std::string> kTables{"colours.json", "tile_sets.json", "pictures.json", "books.json",
                                       "themes.json",  "shapes.json",    "words.json",    "prompts.json"};
// Every column the tables have, and a few more.
const std::vector<std::string> kColumns{
    "name",    "rgb",           "ink",          "hueMin",      "hueMax",   "set",       "colour",  "like",
    "font",    "tiles",         "value",        "description", "glyph",    "mark",      "symbol",  "fill",
    "icon",    "word",          "plural",       "pattern",     "pictures", "colouring", "key",     "level",
    "theme",   "activityCount", "hasColouring", "type",        "prompt",   "size",      "screens", "words",
    "numbers", "voice",         "speed",        "pitch",       "file",     "text",      "dot",     "glyphs",
    "satMin",  "valueMin",      "spoken",       "kind",        "pages",    "book",      "picture"};

fs::path Source() {
    return tilebook::fuzz::ScratchFolder() / "content";
}

// Reads every column of `row` with every getter, then its nested records the same way.
void ReadEverything(const tools::TableRow& row) {
    for (const std::string& column : kColumns) {
        if (!row.Has(column))
            continue;
        const auto attempt = [](auto read) {
            try {
                read();
            } catch (const tools::ContentError&) {
            }
        };
        attempt([&] { (void)row.String(column); });
        attempt([&] { (void)row.Int(column, -1000, 1000); });
        attempt([&] { (void)row.Number(column, -1e9, 1e9); });
        attempt([&] { (void)row.Bool(column); });
        attempt([&] { (void)row.StringList(column); });
        attempt([&] { (void)row.IntList(column, 0, 255); });
        attempt([&] {
            for (const tools::TableRow& nested : row.Rows(column)) ReadEverything(nested);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    fs::create_directories(Source());
    for (const std::string& table : kTables)
        fs::copy_file(tilebook::fuzz::SourceFolder() / "content" / table, Source() / table,
                      fs::copy_options::overwrite_existing);
    // Too large to keep: a table nested 200,000 arrays deep.
    RunInput(
        "\x06"
        R"({"rows": [{"set": "x", "words": )" +
        std::string(200000, '[') + std::string(200000, ']') + "}]}");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string& table = kTables[data[0] % kTables.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path file = Source() / table;
    const std::string shipped = tilebook::fuzz::ReadFile(file);
    if (!tilebook::fuzz::WriteFile(file, text))
        std::abort();
    try {
        (void)tools::LoadContentModel(Source());
    } catch (const tools::ContentError&) {
    }
    // Every getter on every row of it.
    try {
        for (const tools::TableRow& row : tools::LoadTable(file, table == "themes.json" ? "themes" : "rows"))
            ReadEverything(row);
    } catch (const tools::ContentError&) {
    }
    if (!tilebook::fuzz::WriteFile(file, shipped))
        std::abort();
    return 0;
}
