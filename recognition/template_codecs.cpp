/*
 * Reads game types, tile templates and book pages from JSON and loads the pictures they name. Each
 * object reader first rejects unknown keys through CheckKeys, then fills a fresh local object key
 * by key and moves it into the output only at the end, so a failed read leaves the caller's object
 * as it was. Picture entries go through ReadPicture, which finds the file with FindPicture before
 * loading it. Problems are reported through the load context, with the key or value concerned in
 * most messages written here.
 */
#include "recognition/template_codecs.h"

#include "platform/widgets/asset_paths.h"
#include "recognition/picture_matrix.h"

#include <filesystem>
#include <set>

namespace platform {

namespace {

using Orvo::OpenCV::GameType;

// ResolveAssetPath has the first say; only when it finds nothing are the two folders tried,
// nearest first. For a scene file content/scenes/page.json these are content/scenes and then
// content. An empty result means the picture was not found.
std::filesystem::path FindPicture(const std::string& name, const LoadContext& ctx) {
    if (std::filesystem::path found = ResolveAssetPath(name); !found.empty())
        return found;
    // Content checked in beside the scenes: the scene's folder and the content folder above it.
    const std::filesystem::path sceneFolder = std::filesystem::path(ctx.file()).parent_path();
    // Selects the overload of is_regular_file that does not throw, so a folder that cannot be read
    // counts as not holding the picture and the search goes on.
    std::error_code error;
    for (const std::filesystem::path& folder : {sceneFolder, sceneFolder.parent_path()}) {
        // The parent of a bare file name is empty, and joining the name to it would search the
        // working directory instead.
        if (folder.empty())
            continue;
        const std::filesystem::path candidate = folder / name;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

// A picture by path; null in the file leaves it empty.
bool ReadPicture(const nlohmann::json& value, std::shared_ptr<Texture>& out, const std::string& key,
                 LoadContext& ctx) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    if (!value.is_string())
        return ctx.Fail("'" + key + "' must be a picture path or null");
    const std::string name = value.get<std::string>();
    const std::filesystem::path file = FindPicture(name, ctx);
    if (file.empty())
        return ctx.Fail("picture '" + name + "' (" + key + ") not found in the asset folders");
    auto picture = Orvo::OpenCV::LoadPicture(file);
    if (!picture.ok())
        return ctx.Fail(picture.status().message());
    out = std::move(picture).value();
    return true;
}

bool ReadPictures(const nlohmann::json& value, std::vector<std::shared_ptr<Texture>>& out,
                  const std::string& key, LoadContext& ctx) {
    if (!value.is_array())
        return ctx.Fail("'" + key + "' must be a list of picture paths");
    // Filled aside so that out changes only once the whole list has loaded. A null entry keeps its
    // place as an empty pointer, which preserves the shared index between lists.
    std::vector<std::shared_ptr<Texture>> pictures(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The index becomes part of the key, so a message can name the entry, such as
        // m_questionImages[2].
        if (!ReadPicture(value[i], pictures[i], key + "[" + std::to_string(i) + "]", ctx))
            return false;
    }
    out = std::move(pictures);
    return true;
}

// Catches misspelt keys, which would otherwise be passed over and leave a default in place without
// notice.
bool CheckKeys(const nlohmann::json& value, const std::set<std::string>& known, const std::string& what,
               LoadContext& ctx) {
    if (!value.is_object())
        return ctx.Fail(what + " must be an object");
    for (auto& [key, unused] : value.items()) {
        if (!known.count(key))
            return ctx.Fail("unknown " + what + " key '" + key + "'");
    }
    return true;
}

}  // namespace

bool FieldCodec<GameType>::Read(const nlohmann::json& value, GameType& out, LoadContext& ctx) {
    // Stays empty for a value that is neither a string nor an integer, so 1.5, null or a list ends
    // in the same message as an unknown name.
    std::optional<GameType> type;
    if (value.is_string())
        type = Orvo::OpenCV::GameTypeFromName(value.get<std::string>());
    if (value.is_number_integer())
        type = Orvo::OpenCV::GameTypeFromValue(value.get<int>());
    if (!type)
        return ctx.Fail("game type " + value.dump() + " is not Image, Numbers, Alphabets or SmallAlphabets");
    out = *type;
    return true;
}

bool FieldCodec<Orvo::OpenCV::Template>::Read(const nlohmann::json& value, Orvo::OpenCV::Template& out,
                                              LoadContext& ctx) {
    if (!CheckKeys(value, {"value", "description", "texture"}, "template", ctx))
        return false;
    // Keys are optional: one that is absent leaves the member at its default.
    Orvo::OpenCV::Template read;
    if (value.contains("value") && !FieldCodec<int>::Read(value["value"], read.value, ctx))
        return false;
    if (value.contains("description") &&
        !FieldCodec<std::string>::Read(value["description"], read.description, ctx)) {
        return false;
    }
    if (value.contains("texture") && !ReadPicture(value["texture"], read.texture, "texture", ctx))
        return false;
    out = std::move(read);
    return true;
}

bool FieldCodec<Orvo::OpenCV::SheetTemplate>::Read(const nlohmann::json& value,
                                                   Orvo::OpenCV::SheetTemplate& out, LoadContext& ctx) {
    // mat is not among the accepted keys, as it is derived from texture later; a page that lists
    // it is refused.
    if (!CheckKeys(value,
                   {"m_gameType", "m_totalQuestion", "m_questionText", "m_questionImages", "m_questionAudios",
                    "m_answers", "m_bookImage", "m_TileTypes", "texture", "m_threshold"},
                   "book page", ctx)) {
        return false;
    }
    // Members without a key keep the defaults of the class, for example 0.42 for m_threshold.
    Orvo::OpenCV::SheetTemplate read;
    if (value.contains("m_gameType") &&
        !FieldCodec<GameType>::Read(value["m_gameType"], read.m_gameType, ctx)) {
        return false;
    }
    if (value.contains("m_totalQuestion") &&
        !FieldCodec<int>::Read(value["m_totalQuestion"], read.m_totalQuestion, ctx)) {
        return false;
    }
    if (value.contains("m_questionText") &&
        !FieldCodec<std::vector<std::string>>::Read(value["m_questionText"], read.m_questionText, ctx)) {
        return false;
    }
    if (value.contains("m_questionImages") &&
        !ReadPictures(value["m_questionImages"], read.m_questionImages, "m_questionImages", ctx)) {
        return false;
    }
    if (value.contains("m_questionAudios")) {
        const nlohmann::json& audios = value["m_questionAudios"];
        if (!audios.is_array())
            return ctx.Fail("'m_questionAudios' must be a list of clip names");
        for (const nlohmann::json& clip : audios) {
            if (clip.is_null()) {
                // A null clip is stored as an empty string rather than skipped, so the clips after
                // it keep the index of their question.
                read.m_questionAudios.emplace_back();
            } else if (clip.is_string()) {
                read.m_questionAudios.push_back(clip.get<std::string>());
            } else {
                return ctx.Fail("'m_questionAudios' must hold clip names or null");
            }
        }
    }
    if (value.contains("m_answers") &&
        !FieldCodec<std::vector<int>>::Read(value["m_answers"], read.m_answers, ctx)) {
        return false;
    }
    if (value.contains("m_bookImage") &&
        !ReadPicture(value["m_bookImage"], read.m_bookImage, "m_bookImage", ctx)) {
        return false;
    }
    if (value.contains("m_TileTypes")) {
        if (!FieldCodec<int>::Read(value["m_TileTypes"], read.m_TileTypes, ctx))
            return false;
        // The limits 0 and 4 are themselves valid; -1 and 5 are refused.
        if (read.m_TileTypes < 0 || read.m_TileTypes > 4) {
            return ctx.Fail("'m_TileTypes' " + std::to_string(read.m_TileTypes) +
                            " is not a tile layout 0 to 4");
        }
    }
    if (value.contains("texture") && !ReadPictures(value["texture"], read.texture, "texture", ctx))
        return false;
    if (value.contains("m_threshold") &&
        !FieldCodec<float>::Read(value["m_threshold"], read.m_threshold, ctx)) {
        return false;
    }
    // Reached only when all keys present were read, so the caller gets a whole page or none.
    out = std::move(read);
    return true;
}

}  // namespace platform
