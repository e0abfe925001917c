#pragma once

// Shared by the tile tests on the virtual table: a built tile set loaded as the tile screens are
// configured with it, its tiles as cut from the printed sheet, and the poses of the sweep.

#include "recognition/picture_matrix.h"
#include "recognition/template_recognizer.h"
#include "sim/table_scene.h"
#include "tools/table.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tools::tiletable {

inline const std::filesystem::path kBuilt = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content";

struct TileSetUnderTest {
    std::vector<Orvo::OpenCV::Template> templates;
    std::vector<cv::Mat> faces;    // the template pictures (RGBA)
    std::vector<cv::Mat> printed;  // face with its white margin, as cut from the sheet
    Orvo::OpenCV::TileSettings settings;
};

// A face inside the 3 mm white margin round a 30 mm face, as the sheets print and the child cuts it.
inline cv::Mat WithMargin(const cv::Mat& face) {
    cv::Mat printed;
    const int margin = face.cols / 10;
    cv::copyMakeBorder(face, printed, margin, margin, margin, margin, cv::BORDER_CONSTANT,
                       cv::Scalar(255, 255, 255, 255));
    return printed;
}

// The set `name` of the built content, configured as its tile screens are.
inline TileSetUnderTest LoadSet(const std::string& name) {
    TileSetUnderTest set;
    const auto record = LoadJsonFile(kBuilt / "tilesets" / (name + ".json"));
    const auto scene = LoadJsonFile(kBuilt / "scenes" / "NumbersGamePortrait.json");
    for (const auto& entry : record["templates"]) {
        Orvo::OpenCV::Template tile(entry["value"].get<int>(), entry["description"].get<std::string>());
        const auto path = kBuilt / entry["texture"].get<std::string>();
        auto picture = Orvo::OpenCV::LoadPicture(path);
        EXPECT_TRUE(picture.ok()) << path;
        if (!picture.ok())
            continue;
        tile.texture = picture.value();
        set.templates.push_back(tile);
        cv::Mat face = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        cv::cvtColor(face, face, cv::COLOR_BGRA2RGBA);
        set.faces.push_back(face);
        set.printed.push_back(WithMargin(face));
    }
    set.settings.templateSize = 32;
    const auto& low = record["minColorRange"];
    const auto& high = record["maxColorRange"];
    set.settings.minColorRange = {low[0].get<float>(), low[1].get<float>(), low[2].get<float>()};
    set.settings.maxColorRange = {high[0].get<float>(), high[1].get<float>(), high[2].get<float>()};
    set.settings.threshold = record["threshold"].get<int>();
    // The area band is the one every tile screen is configured with.
    const auto& fields = scene["objects"][0]["components"][0]["fields"];
    set.settings.minAreaPerc = fields["minAreaPerc"].get<float>();
    set.settings.maxAreaPerc = fields["maxAreaPerc"].get<float>();
    return set;
}

// The sweep of the tile measurements: 35-45 cm, tilt up to 15°, any turn of the camera, light
// 0.75-1.1 with a gradient, defocus up to 1 px, noise, JPEG 85.
inline void SweepPose(sim::TableScene& scene, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    scene.camera.distance = 350.0f + 100.0f * unit(random);
    scene.camera.tilt = 15.0f * unit(random);
    scene.camera.rotation = 20.0f * (unit(random) - 0.5f);
    scene.lighting.brightness = 0.75f + 0.35f * unit(random);
    scene.lighting.gradient = 0.3f * unit(random);
    scene.degradations.defocus = unit(random);
    scene.degradations.noise = 3.0f * unit(random);
    scene.degradations.jpegQuality = 85;
}

// Where the eight tiles of a frame lie on the board (millimetres from its centre).
inline cv::Point2f SlotCentre(int slot) {
    return {-105.0f + 70.0f * (slot % 4), -35.0f + 70.0f * (slot / 4)};
}

}  // namespace tools::tiletable
