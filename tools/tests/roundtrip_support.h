#pragma once

// Shared by the round-trip tests: the printables drawn at printer resolution with the print code's
// own drawing, the camera poses and lighting they are seen under on the virtual table, and the
// recognizers configured exactly as a screen's generated scene file says.

#include "book/book_components.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/widgets/asset_paths.h"
#include "recognition/recognizer_components.h"
#include "sim/table_scene.h"
#include "sim/virtual_table.h"
#include "tools/canvas.h"
#include "tools/content_model.h"
#include "tools/table.h"

#include <cairo.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tools::roundtrip {

inline const std::filesystem::path kBuilt = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content";
inline const std::filesystem::path kTables = std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content";

// 300 dots per inch, the resolution of a home printer's normal quality.
inline constexpr double kPrinterPixelsPerMm = 300.0 / 25.4;

inline const ContentModel& Model() {
    static const ContentModel model = LoadContentModel(kTables);
    return model;
}

// A printed sheet of `width` × `height` millimetres as an RGBA picture at printer resolution;
// `draw` draws in millimetres, as the print code does for the PDFs.
inline cv::Mat RenderPrinted(double width, double height, const std::function<void(cairo_t*)>& draw,
                             std::array<int, 4> background = {255, 255, 255, 255}) {
    return RenderToMat(
        static_cast<int>(std::lround(width * kPrinterPixelsPerMm)),
        static_cast<int>(std::lround(height * kPrinterPixelsPerMm)),
        [&](cairo_t* cr) {
            cairo_scale(cr, kPrinterPixelsPerMm, kPrinterPixelsPerMm);
            draw(cr);
        },
        background);
}

// What the board lies on.
enum class Surface {
    Plain,    // a plain table darker than paper
    DarkMat,  // the printed dark mat under the board
};

inline const char* SurfaceName(Surface surface) {
    return surface == Surface::Plain ? "plain table" : "dark mat";
}

// How the camera sees the board and the light on it.
struct Pose {
    Surface surface = Surface::Plain;
    float distance = 400.0f;  // millimetres from the lens to the board's centre
    float tilt = 0.0f;
    float rotation = 0.0f;
    float brightness = 1.0f;
    float gradient = 0.0f;
    float gradientAngle = 0.0f;
    float noise = 0.0f;
    float defocus = 0.0f;
    int jpegQuality = 0;
};

// Straight down from 40 cm under even light, on either surface.
inline Pose NominalPose(Surface surface) {
    Pose pose;
    pose.surface = surface;
    return pose;
}

inline void Apply(const Pose& pose, sim::TableScene& scene) {
    scene.surface = sim::TableSurface::Plain;
    // The mat is printed as one dark field (RGB 0.22, 0.24, 0.28 of full ink).
    scene.tableColour = pose.surface == Surface::Plain ? cv::Scalar(92, 84, 78) : cv::Scalar(56, 61, 71);
    scene.camera.distance = pose.distance;
    scene.camera.tilt = pose.tilt;
    scene.camera.rotation = pose.rotation;
    scene.lighting.brightness = pose.brightness;
    scene.lighting.gradient = pose.gradient;
    scene.lighting.gradientAngle = pose.gradientAngle;
    scene.degradations.noise = pose.noise;
    scene.degradations.defocus = pose.defocus;
    scene.degradations.jpegQuality = pose.jpegQuality;
}

// Whether every corner of the board is inside the frame, `margin` pixels from its edge.
inline bool BoardInView(const sim::TableScene& scene, float margin) {
    const cv::Matx33d toImage = sim::VirtualTable::BoardToImage(scene.camera);
    const float w = scene.board.size.width / 2, h = scene.board.size.height / 2;
    for (const cv::Point2f corner :
         {cv::Point2f(-w, -h), cv::Point2f(w, -h), cv::Point2f(w, h), cv::Point2f(-w, h)}) {
        const cv::Vec3d p = toImage * cv::Vec3d(corner.x, corner.y, 1.0);
        if (p[2] <= 0)
            return false;
        const double x = p[0] / p[2], y = p[1] / p[2];
        if (x < margin || y < margin || x > scene.camera.imageSize.width - margin ||
            y > scene.camera.imageSize.height - margin) {
            return false;
        }
    }
    return true;
}

// A pose of the sweep: 35-45 cm, tilt 0-25°, a small turn of the tablet, dim to bright light with a
// gradient, mild sensor noise, defocus and JPEG compression, alternately on the plain table and the
// mat. Poses that do not show the whole board (the set-up asks for it) are drawn again; `scene` must
// already hold the board.
inline Pose RandomPose(std::mt19937& random, const sim::TableScene& scene, int index) {
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    Pose pose;
    for (int tries = 0; tries < 100; ++tries) {
        pose.surface = index % 2 == 0 ? Surface::Plain : Surface::DarkMat;
        pose.distance = uniform(350.0f, 450.0f);
        pose.tilt = uniform(0.0f, 25.0f);
        pose.rotation = uniform(-10.0f, 10.0f);
        pose.brightness = uniform(0.65f, 1.2f);
        pose.gradient = uniform(0.0f, 0.35f);
        pose.gradientAngle = uniform(0.0f, 360.0f);
        pose.noise = uniform(0.0f, 4.0f);
        pose.defocus = uniform(0.0f, 1.0f);
        pose.jpegQuality = static_cast<int>(uniform(80.0f, 95.0f));
        sim::TableScene trial = scene;
        Apply(pose, trial);
        if (BoardInView(trial, 4.0f))
            break;
    }
    return pose;
}

inline std::string Describe(const Pose& pose) {
    std::ostringstream out;
    out.precision(3);
    out << SurfaceName(pose.surface) << ", " << pose.distance / 10 << " cm, tilt " << pose.tilt << ", turn "
        << pose.rotation << ", light " << pose.brightness << " gradient " << pose.gradient << ", noise "
        << pose.noise << ", defocus " << pose.defocus << ", jpeg " << pose.jpegQuality;
    return out.str();
}

// The configured entry of the component `typeName` in a generated scene file.
inline nlohmann::json RecognizerEntry(const std::string& screen, const std::string& typeName) {
    const nlohmann::json scene = LoadJsonFile(kBuilt / "scenes" / (screen + ".json"));
    for (const auto& object : scene.at("objects")) {
        for (const auto& component : object.value("components", nlohmann::json::array())) {
            if (component.value("type", "") == typeName)
                return component;
        }
    }
    return nullptr;
}

// Reads every configured field of a screen's recognizer into `component`, as the screen load does
// (the scene holds only plain values here; its pictures are found under the built content folder).
// Returns an empty string, or what could not be read.
inline std::string ApplyScreenFields(const std::string& screen, const std::string& typeName,
                                     platform::Component& component) {
    platform::SetAssetRoots({kBuilt});
    const nlohmann::json entry = RecognizerEntry(screen, typeName);
    if (entry.is_null())
        return screen + ": no " + typeName;
    platform::ComponentRegistry registry;
    Orvo::OpenCV::RegisterRecognizerComponents(registry);
    Orvo::OpenCV::RegisterBookComponents(registry);
    const platform::ComponentRegistry::TypeInfo* info = registry.Find(typeName);
    if (!info)
        return typeName + " is not registered";
    platform::Object root(nullptr, "scene");
    const std::string file = (kBuilt / "scenes" / (screen + ".json")).string();
    platform::LoadContext ctx(registry, file, root);
    ctx.SetObjectPath(typeName);
    if (!entry.contains("fields") || !entry.at("fields").is_object())
        return {};
    const nlohmann::json& fields = entry.at("fields");
    // References to the screen's other objects (its camera, its preview, the game that takes its
    // results) are not needed to analyse frames and are left out.
    const std::set<std::string> references{"cameraHelper", "CameraFeedRaw", "onRecognise", "m_imgController",
                                           "m_foundText"};
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        const std::string& name = field.key();
        const nlohmann::json& value = field.value();
        if (references.count(name))
            continue;
        auto reader = info->fields.find(name);
        if (reader == info->fields.end())
            return file + ": field '" + name + "' is not a field of " + typeName;
        if (!reader->second(component, value, ctx))
            return ctx.failed() ? ctx.error() : file + ": field '" + name + "' cannot be read";
    }
    return {};
}

// Frames and successes of one kind, with the first failures described.
struct Rate {
    int frames = 0;
    int right = 0;
    std::vector<std::string> failures;

    void Count(bool ok, const std::string& failure) {
        ++frames;
        if (ok) {
            ++right;
        } else if (failures.size() < 400) {
            failures.push_back(failure);
        }
    }
    double Percent() const { return frames ? 100.0 * right / frames : 0.0; }
    std::string Summary() const {
        std::ostringstream out;
        out.precision(4);
        out << right << "/" << frames << " (" << Percent() << " %)";
        for (const auto& failure : failures) out << "\n  " << failure;
        return out.str();
    }
};

}  // namespace tools::roundtrip
