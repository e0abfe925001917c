/*
 * Checks the reading of a scene from JSON and the writing of a frame's ground truth back to JSON.
 * One test reads a description with several kinds of piece, compares the resulting fields, then
 * renders the scene and inspects the truth. The other feeds descriptions with one mistake each and
 * looks for a message that names it. Pictures come from a loader function passed to the reader, so
 * no image files are needed.
 */
#include "sim/scene_json.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

// Pictures by name: "red.png" is a red square, anything else cannot be read.
cv::Mat LoadTestPicture(const std::string& path) {
    if (path == "red.png")
        return cv::Mat(16, 16, CV_8UC3, cv::Scalar(220, 30, 30));
    // An empty matrix is how the loader reports an unreadable picture, and the error test relies
    // on it for "missing.png".
    return cv::Mat();
}

TEST(SceneJson, ReadsAFullDescription) {
    const auto description = nlohmann::json::parse(R"({
        "surface": "wood", "tableColour": [140, 100, 65], "tableSeed": 9, "showBoard": true, "seed": 42,
        "board": {"size": [280, 200], "outlineWidth": 0, "picture": "red.png"},
        "pieces": [
            {"kind": "tile", "value": 7, "centre": [-40, 10], "rotation": 15, "size": [30, 30], "picture": "red.png"},
            {"kind": "shape", "shape": "Star", "shapeSize": 40, "colour": [40, 120, 200], "centre": [60, 0]},
            {"kind": "shape", "outline": [[0, 0], [30, 0], [0, 30]]},
            {"kind": "page", "size": [160, 180], "picture": "red.png", "slots": [[20, 30, 40, 40], [90, 30, 40, 40]]},
            {"kind": "button", "radius": 9, "colour": [200, 30, 30], "centre": [120, 80]}],
        "camera": {"distance": 420, "tilt": 20, "rotation": 10, "aim": [5, -5], "fieldOfView": 55, "imageSize": [320, 240]},
        "lighting": {"gradient": 0.3, "shadowDirection": [1, 1]},
        "degradations": {"defocus": 0.7, "noise": 2, "jpegQuality": 80}})");
    auto read = SceneFromJson(description, LoadTestPicture);
    // The status text is printed on failure, and stopping here keeps value() from being called on
    // a failed result.
    ASSERT_TRUE(read.ok()) << read.status().message();
    const TableScene& scene = read.value();
    EXPECT_EQ(scene.surface, TableSurface::Wood);
    EXPECT_EQ(scene.tableSeed, 9u);
    EXPECT_EQ(scene.seed, 42u);
    EXPECT_EQ(scene.board.size, cv::Size2f(280, 200));
    EXPECT_FALSE(scene.board.picture.empty());
    ASSERT_EQ(scene.pieces.size(), 5u);
    EXPECT_EQ(scene.pieces[0].value, 7);
    EXPECT_EQ(scene.pieces[0].centre, cv::Point2f(-40, 10));
    EXPECT_EQ(scene.pieces[1].label, "Star");
    // Star is the last enumerator, number 12, so the expected value is 13. The description gives
    // no value for this piece, so it must come from the shape.
    EXPECT_EQ(scene.pieces[1].value, static_cast<int>(ShapeKind::Star) + 1);
    // Five tips and five notches make the named star's 10 points, while the next piece keeps the
    // three points written in its own outline.
    EXPECT_EQ(scene.pieces[1].outline.size(), 10u);
    EXPECT_EQ(scene.pieces[2].outline.size(), 3u);
    EXPECT_EQ(scene.pieces[3].slots.size(), 2u);
    EXPECT_EQ(scene.pieces[4].kind, PieceKind::Button);
    EXPECT_EQ(scene.camera.imageSize, cv::Size(320, 240));
    EXPECT_FLOAT_EQ(scene.camera.fieldOfView, 55.0f);
    EXPECT_FLOAT_EQ(scene.lighting.gradient, 0.3f);
    // Compared with a fresh Lighting instead of a literal, so the check still holds if the default
    // changes.
    EXPECT_FLOAT_EQ(scene.lighting.shadowStrength, Lighting{}.shadowStrength)
        << "missing keys keep their defaults";
    EXPECT_EQ(scene.degradations.jpegQuality, 80);

    VirtualTable table;
    const TableFrame frame = table.Render(scene);
    EXPECT_EQ(frame.rgba.size(), cv::Size(320, 240));
    const nlohmann::json truth = TruthToJson(frame.truth);
    // The truth lists the pieces in the order of the scene, so index 3 below is the page and index
    // 4 the button.
    ASSERT_EQ(truth["pieces"].size(), 5u);
    EXPECT_EQ(truth["pieces"][0]["kind"], "tile");
    EXPECT_EQ(truth["pieces"][0]["value"], 7);
    EXPECT_EQ(truth["pieces"][0]["corners"].size(), 4u);
    EXPECT_EQ(truth["pieces"][3]["coveredPicture"], 5);
    EXPECT_TRUE(truth["pieces"][4].contains("radius"));
    EXPECT_EQ(truth["boardCorners"].size(), 4u);
}

TEST(SceneJson, BadDescriptionsNameTheProblem) {
    struct Case {
        std::string description;
        std::string message;
    };
    // Each message is a fragment that holds the offending key or value. The key 'colour' is
    // accepted inside a piece above but refused at the top of the scene, so the message must also
    // say where the key stood. Two of the piece cases give no kind, and the error must still be
    // about the picture or the slots.
    const std::vector<Case> cases{
        {R"({"surface": "marble"})", "surface 'marble'"},
        {R"({"colour": [1, 2, 3]})", "unknown key 'colour' in the scene"},
        {R"({"camera": {"tilt": "steep"}})", "'tilt' must be a number"},
        {R"({"camera": {"aim": [1]}})", "'aim' must be a list of 2 numbers"},
        {R"({"pieces": [{"kind": "dice"}]})", "piece kind 'dice'"},
        {R"({"pieces": [{"picture": "missing.png"}]})", "picture 'missing.png' cannot be read"},
        {R"({"pieces": [{"kind": "shape", "shape": "Blob"}]})", "shape 'Blob'"},
        {R"({"pieces": [{"slots": [[1, 2, 3]]}]})", "'slots' must be a list of 4 numbers"},
        {R"({"seed": -3})", "'seed' must be a whole number"},
        {R"({"board": {"size": [200, 100], "thickness": 1}})", "unknown key 'thickness' in the board"},
        {R"([1, 2])", "the scene must be an object"},
    };
    for (const Case& c : cases) {
        // The texts are all well-formed JSON, so parsing succeeds and the failure has to come from
        // SceneFromJson.
        auto read = SceneFromJson(nlohmann::json::parse(c.description), LoadTestPicture);
        ASSERT_FALSE(read.ok()) << c.description;
        // A search for the fragment leaves the rest of the wording free to change.
        EXPECT_NE(read.status().message().find(c.message), std::string::npos)
            << c.description << " gave: " << read.status().message();
    }
}

}  // namespace
}  // namespace sim
