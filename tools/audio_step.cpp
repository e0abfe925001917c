/*
 * Turns prompts.json and sounds.json into WAV files by queueing external commands in job runners.
 * A prompt passes through two of them: one writes a raw recording under .work/speech, the next
 * makes the WAV at the path registered in build.prompts, which must therefore be filled
 * beforehand. A feedback sound takes a single sox command. An index of the sounds and a prompt
 * count in build.index are left for other code.
 */
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/table.h"

namespace tools {

// Speaks every registered prompt with espeak-ng, then trims, resamples and normalises it with
// sox; synthesises the feedback sounds. Both run in parallel and skip unchanged files.
void BuildAudio(ContentBuild& build) {
    const auto document = LoadJsonFile(build.model.source / "prompts.json");
    const std::string promptsFile = (build.model.source / "prompts.json").string();
    // The document is const, and operator[] on a const JSON object cannot add a missing key, so
    // presence is checked before the record is read.
    if (!document.contains("voice") || !document["voice"].is_object()) {
        throw ContentError(promptsFile, 0, "voice", "missing the voice record");
    }
    const TableRow voiceRow(document["voice"], promptsFile, 0, "voice.");
    const std::string voice = voiceRow.String("name");
    const std::string speed = std::to_string(voiceRow.Int("speed", 80, 400));
    const std::string pitch = std::to_string(voiceRow.Int("pitch", 0, 99));

    JobRunner speech(build.Path(".cache/speech.json"), build.jobs);
    JobRunner finish(build.Path(".cache/prompts.json"), build.jobs);
    for (const auto& [spoken, relative] : build.prompts) {
        // Only the file name is kept, without its directory, so registered paths must differ in
        // their file names or two prompts would share one raw recording.
        const auto raw = build.Path(".work/speech/" + std::filesystem::path(relative).filename().string());
        const auto wav = build.Path(relative);
        const std::string key = HexHash("espeak-ng|" + voice + "|" + speed + "|" + pitch + "|" + spoken);
        // "--" ends the options, so a prompt can never be read as one.
        speech.Add({{"espeak-ng", "-v", voice, "-s", speed, "-p", pitch, "-w", raw.string(), "--", spoken},
                    {raw},
                    key,
                    "prompt '" + spoken + "'"});
        // The silence effect trims only the start, so the audio is reversed, trimmed again and
        // turned back to cut the tail. Padding follows the trimming, which would otherwise remove
        // it.
        finish.Add(
            {{"sox",        "-R",      raw.string(), "-r",   "44100", "-b",      "16",      "-c", "1",
              wav.string(), "silence", "1",          "0.02", "0.5%",  "reverse", "silence", "1",  "0.02",
              "0.5%",       "reverse", "pad",        "0.05", "0.1",   "norm",    "-3"},
             {wav},
             HexHash("sox-trim|" + key),
             "prompt '" + spoken + "'"});
    }
    // Every raw recording must exist before the sox jobs that read it start.
    speech.RunAll();
    finish.RunAll();

    JobRunner sounds(build.Path(".cache/sounds.json"), build.jobs);
    nlohmann::json soundIndex = nlohmann::json::object();
    for (const auto& row : LoadTable(build.model.source / "sounds.json")) {
        const std::string name = row.String("name");
        const auto out = build.Path("audio/sounds/" + name + ".wav");
        std::vector<std::string> argv{"sox"};
        bool hasOut = false;
        for (const auto& arg : row.StringList("args")) {
            if (arg == "{out}") {
                argv.push_back(out.string());
                hasOut = true;
            } else {
                argv.push_back(arg);
            }
        }
        if (!hasOut)
            row.Fail("args", "the arguments must say where the output goes ({out})");
        // Hashes the arguments as written in the table, with {out} unreplaced, so the key does not
        // depend on the build directory.
        std::string key = "sox";
        for (const auto& arg : row.StringList("args")) key += "|" + arg;
        sounds.Add({argv, {out}, HexHash(key), "sound '" + name + "'"});
        soundIndex[name] = "audio/sounds/" + name + ".wav";
    }
    sounds.RunAll();
    WriteFileIfChanged(build.Path("audio/sounds.json"), soundIndex.dump(1) + "\n");
    build.index["prompts"] = static_cast<int>(build.prompts.size());
    if (build.log) {
        *build.log << "audio: " << build.prompts.size() << " prompts (" << speech.ran() << " spoken), "
                   << soundIndex.size() << " sounds\n";
    }
}

}  // namespace tools
