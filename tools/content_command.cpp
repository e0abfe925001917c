/*
 * Runs the content build as one subcommand: it parses the options, loads the checked tables, then
 * passes a single ContentBuild from stage to stage. The stages share that object, so its paths,
 * job count, log and model are filled in before the first of them, and the index is written after
 * the last. Exit code 2 stands for bad arguments, 1 for a ContentError from the tables or a stage,
 * and 0 for success.
 */
#include "tools/content_build.h"
#include "tools/default_paths.h"
#include "tools/jobs.h"
#include "tools/subcommand.h"
#include "tools/table.h"

#include <chrono>
#include <filesystem>
#include <ostream>

namespace tools {
namespace {

int RunContent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Arguments arguments(args, {"source", "out", "pictures", "jobs"}, {"quiet"});
    if (!arguments.ok()) {
        err << "tilebook-tool content: " << arguments.error() << "\n";
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    ContentBuild build;
    build.out = arguments.Value("out", DefaultBuiltContent().string());
    build.packages = arguments.Value("pictures", DefaultPicturePackages().string());
    try {
        build.jobs = std::stoi(arguments.Value("jobs", "4"));
    } catch (const std::exception&) {
        err << "tilebook-tool content: --jobs needs a number\n";
        return 2;
    }
    // A null log is the sign to stay quiet: the closing line below and CheckPagesOfEachBook both
    // test it before they print.
    build.log = arguments.Has("quiet") ? nullptr : &out;
    try {
        build.model = LoadContentModel(arguments.Value("source", DefaultSourceContent().string()));
        BuildTiles(build);
        BuildPictures(build);
        BuildBooks(build);
        BuildBookScreen(build);
        BuildColouring(build);
        BuildWordData(build);
        BuildAudio(build);
        BuildScenes(build);
        const auto index = build.Path("content-index.json");
        // A stage that throws skips this step, so after a failed run the index keeps its old time
        // stamp and the run does not pass for a finished one.
        WriteFileIfChanged(index, build.index.dump(2) + "\n");
        // The index is the build system's stamp of this run, so it is touched even when unchanged.
        std::filesystem::last_write_time(index, std::filesystem::file_time_type::clock::now());
    } catch (const ContentError& error) {
        err << "tilebook-tool content: " << error.what() << "\n";
        return 1;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (build.log)
        *build.log << "content built in " << seconds << " s into " << build.out.string() << "\n";
    return 0;
}

const SubcommandRegistration kRegistration({
    "content",
    "content [--source DIR] [--out DIR] [--pictures NODE_MODULES] [--jobs N] [--quiet]",
    "Builds every asset of the content tables into the build tree (unchanged files are skipped).",
    RunContent,
});

}  // namespace
}  // namespace tools
