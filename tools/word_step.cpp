/*
 * Turns the content model's words, letters, colours, numbers and shapes into JSON records under
 * words/ and shape pictures under shapes/. Each spoken line goes through Prompt, which enters it
 * in build.prompts and hands back the sound path that the JSON stores, so that map fills as a side
 * effect of building the records. Wording comes from prompts.json as templates with {word} or
 * {letter} slots, loaded before anything is written. No sound is made here; only its path is
 * fixed.
 */
#include "tools/canvas.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/shape_art.h"
#include "tools/table.h"

#include <cairo.h>

namespace tools {
namespace {

// Registers a spoken prompt and returns the relative path of its sound.
std::string Prompt(ContentBuild& build, const std::string& spoken) {
    // Indexing inserts an empty path for a text not met before, which marks it as new. A repeated
    // text finds its entry filled, so records that say the same thing share one sound.
    auto& path = build.prompts[spoken];
    if (path.empty())
        path = PromptKey(spoken);
    return path;
}

// Maps each kind to its shown text (first) and its spoken text (second). When two rows have the
// same kind, the later one wins.
std::map<std::string, std::pair<std::string, std::string>> PromptTexts(const ContentModel& model) {
    std::map<std::string, std::pair<std::string, std::string>> texts;
    for (const auto& row : LoadTable(model.source / "prompts.json"))
        texts[row.String("kind")] = {row.String("text"), row.String("spoken")};
    // BuildWordData looks these four kinds up with at(), so a missing one is reported here with
    // the table's path instead of as a bare out_of_range.
    for (const char* kind : {"letter", "colour", "word", "setup"}) {
        if (!texts.count(kind)) {
            throw ContentError((model.source / "prompts.json").string(), 0, "kind",
                               std::string("no prompt of kind ") + kind);
        }
    }
    return texts;
}

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    // The search resumes after the inserted value, so a value that itself contains the key is not
    // expanded again. The key must not be empty.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

std::string Lower(std::string text) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Derives the path from the text alone, so the same text gives the same file name on each build.
// "Hello, World!" gives the slug "hello-world": the comma adds a hyphen, the space after it adds
// none, and the last hyphen is trimmed.
std::string PromptKey(const std::string& spoken) {
    std::string slug;
    for (char c : spoken) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
        if (slug.size() >= 40)
            break;
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    // The hash covers the full text, which keeps apart texts with equal slugs, such as "Red!" and
    // "red", or long ones that differ only after the 40-character cut.
    return "audio/prompts/" + slug + "-" + HexHash(spoken).substr(0, 8) + ".wav";
}

// The word lists, letter, colour and number entries and the shape records, with their prompts
// and pictures, as the classic screens are configured with them.
void BuildWordData(ContentBuild& build) {
    const ContentModel& model = build.model;
    const auto texts = PromptTexts(model);

    nlohmann::json spelling = nlohmann::json::array();
    for (const auto& set : model.spelling) {
        nlohmann::json levels = nlohmann::json::array();
        for (const auto& word : set.words) {
            // The record keeps the word's own case, while the spoken text is lowered, so "CAT" and
            // "Cat" would share a prompt. A word without an icon makes at() throw.
            levels.push_back(
                {{"word", word},
                 {"picture", PicturePath(model.wordIcons.at(word))},
                 {"promptClip", Prompt(build, Replace(texts.at("word").second, "{word}", Lower(word)))}});
        }
        spelling.push_back({{"set", set.name}, {"levels", levels}});
    }
    WriteFileIfChanged(build.Path("words/spelling.json"),
                       nlohmann::json{{"spellingLevelSets", spelling}}.dump(1) + "\n");

    nlohmann::json letters = nlohmann::json::array();
    for (const auto& tile : RequireTileSet(model, "capitals").tiles) {
        const std::string letter = tile.Description();
        letters.push_back(
            {{"name", letter},
             {"text", Replace(texts.at("letter").first, "{letter}", letter)},
             {"promptClip", Prompt(build, Replace(texts.at("letter").second, "{letter}", letter))}});
    }
    WriteFileIfChanged(build.Path("words/letters.json"), nlohmann::json{{"entries", letters}}.dump(1) + "\n");

    nlohmann::json colours = nlohmann::json::array();
    for (const auto& name : model.colourEntries) {
        colours.push_back(
            {{"name", name},
             {"text", Replace(texts.at("colour").first, "{word}", name)},
             {"promptClip", Prompt(build, Replace(texts.at("colour").second, "{word}", Lower(name)))}});
    }
    WriteFileIfChanged(build.Path("words/colours.json"), nlohmann::json{{"entries", colours}}.dump(1) + "\n");

    nlohmann::json numbers = nlohmann::json::array();
    // Number words are spoken as they stand, without a template, and the sounds keep the model's
    // order.
    for (const auto& word : model.numberWords) numbers.push_back(Prompt(build, word));
    WriteFileIfChanged(build.Path("words/numbers.json"),
                       nlohmann::json{{"numberSounds", numbers}}.dump(1) + "\n");

    // The set-up guidance of the instruction and device-adjustment screens.
    WriteFileIfChanged(build.Path("words/setup.json"),
                       nlohmann::json{{"text", texts.at("setup").first},
                                      {"promptClip", Prompt(build, texts.at("setup").second)}}
                               .dump(1) +
                           "\n");

    nlohmann::json shapesByScreen = nlohmann::json::object();
    for (const auto& shape : model.shapes) {
        const std::string picture = "shapes/" + Lower(shape.type) + ".png";
        const auto outline = ShapeOutline(shape.type, shape.size);
        WritePng(build.Path(picture), RenderToMat(256, 256,
                                                  [&](cairo_t* cr) {
                                                      cairo_translate(cr, 128, 128);
                                                      // Fits 1.4 times the shape's size into 200 of the
                                                      // 256 pixels: size 50 gives 200 / 70, about 2.86
                                                      // pixels per unit. The lower bound of 1 keeps a zero
                                                      // size from dividing by zero.
                                                      const double scale =
                                                          200 / std::max(shape.size * 1.4, 1.0);
                                                      cairo_scale(cr, scale, scale);
                                                      TraceOutline(cr, outline);
                                                      SetRgb(cr, model.colours.at(shape.colour).rgb);
                                                      cairo_fill(cr);
                                                  },
                                                  {255, 255, 255, 0}));
        for (const auto& screen : shape.screens) {
            // Indexing a new screen gives a null value, which push_back turns into an array.
            shapesByScreen[screen].push_back({{"type", shape.type},
                                              {"name", shape.type},
                                              {"promptClip", Prompt(build, shape.prompt)},
                                              {"picture", picture}});
        }
    }
    WriteFileIfChanged(build.Path("words/shapes.json"), shapesByScreen.dump(1) + "\n");
    if (build.log)
        *build.log << "word data: " << spelling.size() << " spelling sets, " << letters.size()
                   << " letters\n";
}

}  // namespace tools
