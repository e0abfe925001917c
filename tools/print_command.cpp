/*
 * Runs the print subcommand: checks the options, loads the content model, makes sure built content
 * is present and writes the PDFs for each chosen paper size. Bad usage returns 2 before anything
 * is loaded, a ContentError returns 1 and success returns 0.
 */
#include "tools/content_model.h"
#include "tools/default_paths.h"
#include "tools/printables.h"
#include "tools/subcommand.h"
#include "tools/table.h"

#include <ostream>

namespace tools {
namespace {

int RunPrint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Arguments arguments(args, {"out", "source", "content", "paper"}, {});
    if (!arguments.ok()) {
        err << "tilebook-tool print: " << arguments.error() << "\n";
        return 2;
    }
    if (!arguments.Has("out")) {
        err << "tilebook-tool print: --out DIR is required\n";
        return 2;
    }
    const std::string paper = arguments.Value("paper", "both");
    // An unknown name has to be refused here, because the loop below would match no size and
    // report 0 files as a success.
    if (paper != "a4" && paper != "letter" && paper != "both") {
        err << "tilebook-tool print: --paper is a4, letter or both\n";
        return 2;
    }
    const std::filesystem::path outDir = arguments.Value("out");
    const std::filesystem::path content = arguments.Value("content", DefaultBuiltContent().string());
    try {
        const ContentModel model =
            LoadContentModel(arguments.Value("source", DefaultSourceContent().string()));
        // Thrown inside the try, so it ends as a printed message and exit code 1.
        if (!std::filesystem::exists(content / "content-index.json")) {
            throw ContentError(
                content.string(), 0, "",
                "no built content here; build it with `scripts/build` or `tilebook-tool content`");
        }
        int count = 0;
        for (const Paper* size : {&PaperA4(), &PaperLetter()}) {
            // The paper's name is both the option value and the subfolder: `--out p --paper a4`
            // fills only p/a4, while "both" fills p/a4 and p/letter.
            if (paper != "both" && paper != size->name)
                continue;
            count += static_cast<int>(WritePrintables(model, content, *size, outDir / size->name).size());
        }
        out << "wrote " << count << " PDF files into " << outDir.string() << "\n";
    } catch (const ContentError& error) {
        err << "tilebook-tool print: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

// Constructed during static initialisation, which registers RunPrint without a call from elsewhere
// in this code.
const SubcommandRegistration kRegistration({
    "print",
    "print --out DIR [--paper a4|letter|both] [--source DIR] [--content BUILT_CONTENT_DIR]",
    "Writes the printable PDFs: board and mat, tile sheets, activity books, colouring books, shape pieces.",
    RunPrint,
});

}  // namespace
}  // namespace tools
