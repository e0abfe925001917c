#pragma once

#include "platform/status.h"
#include "sim/virtual_table.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace sim {

// Reads pictures named in a scene description; an empty matrix means "cannot be read".
using PictureLoader = std::function<cv::Mat(const std::string& path)>;

// A TableScene from its JSON description, for tools and the app. Every key is optional (missing
// ones keep the defaults of TableScene); unknown keys, wrong types and unreadable pictures fail with
// a message that names the key.
//   { "surface": "wood", "tableColour": [140, 100, 65], "tableSeed": 7, "showBoard": true, "seed": 1,
//     "board": { "size": [297, 210], "paperColour": [246, 245, 240], "outlineColour": [35, 35, 40],
//                "outlineWidth": 6, "outlineInset": 0, "picture": "board.png" },
//     "pieces": [ { "kind": "tile", "value": 7, "label": "7", "centre": [-40, 10], "rotation": 15,
//                   "size": [32, 32], "picture": "tiles/7.png", "thickness": 1 },
//                 { "kind": "shape", "shape": "Star", "shapeSize": 50, "colour": [40, 120, 200] },
//                 { "kind": "shape", "outline": [[0, 0], [30, 0], [0, 30]] },
//                 { "kind": "page", "size": [160, 180], "picture": "page.png",
//                   "slots": [[20, 30, 40, 40]] },
//                 { "kind": "button", "radius": 9, "colour": [200, 30, 30] },
//                 { "kind": "marker", "size": [40, 40], "picture": "tag.png" } ],
//     "camera": { "distance": 400, "tilt": 20, "rotation": 0, "aim": [0, 0], "fieldOfView": 60,
//                 "imageSize": [640, 480] },
//     "lighting": { "brightness": 1, "gradient": 0.3, "gradientAngle": 0, "vignette": 0.1,
//                   "shadowStrength": 0.3, "shadowSoftness": 2, "shadowDirection": [1.5, 2] },
//     "degradations": { "defocus": 0.7, "motionBlur": 0, "motionAngle": 0, "noise": 2, "jpegQuality": 0 } }
platform::StatusOr<TableScene> SceneFromJson(const nlohmann::json& description,
                                             const PictureLoader& loadPicture);

// The ground truth as JSON: board corners and for each piece its kind, value, label, centre,
// corners, radius, whether it is in view, and for pages the covered slots and the answer.
nlohmann::json TruthToJson(const GroundTruth& truth);

// "tile", "shape", "page", "button", "marker".
std::string PieceKindName(PieceKind kind);

}  // namespace sim
