#pragma once

#include "platform/registry.h"
#include "recognition/game_type.h"
#include "recognition/sheet_template.h"
#include "recognition/tile_template.h"

// How scene files configure tile templates and book pages. Pictures are file paths, looked up in
// the asset folders (platform::ResolveAssetPath), then beside the scene file and in its parent
// folder; a picture that cannot be found or read fails the screen's load with its path.
//
//   Template:      { "value": 7, "description": "7", "texture": "tiles/numbers/7.png" }
//   SheetTemplate: { "m_gameType": "Numbers", "m_totalQuestion": 2, "m_questionText": ["", "Find 3"],
//                    "m_questionImages": ["q/1.png", null], "m_questionAudios": ["find-3", ""],
//                    "m_answers": [1, 0], "m_bookImage": "books/t1/page01.png", "m_TileTypes": 2,
//                    "texture": ["a.png", "b.png"], "m_threshold": 0.42 }
// Every key is optional (a missing one keeps the default); an unknown key fails the load.

namespace platform {

template <>
struct FieldCodec<Orvo::OpenCV::GameType> {
    // A member name ("Numbers") or its number (1).
    static bool Read(const nlohmann::json& value, Orvo::OpenCV::GameType& out, LoadContext& ctx);
};

template <>
struct FieldCodec<Orvo::OpenCV::Template> {
    static bool Read(const nlohmann::json& value, Orvo::OpenCV::Template& out, LoadContext& ctx);
};

template <>
struct FieldCodec<Orvo::OpenCV::SheetTemplate> {
    static bool Read(const nlohmann::json& value, Orvo::OpenCV::SheetTemplate& out, LoadContext& ctx);
};

}  // namespace platform
