#include "tools/colour_check.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

const ContentModel& Model() {
    static const ContentModel model =
        LoadContentModel(std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content");
    return model;
}

TEST(ColourCheckTest, ThePrintColoursSuitTheRecognizers) {
    const auto faults = CheckColours(Model());
    for (const auto& fault : faults) ADD_FAILURE() << fault;
}

TEST(ColourCheckTest, FaultsAreFound) {
    ContentModel model = Model();
    model.colours["cover"].rgb = {255, 40, 40};              // red: inside the numbers band
    model.colours["shape-green"].rgb = {250, 230, 40};       // yellow pieces on white paper
    model.tileSets["numbers"].colour.ink = {120, 200, 240};  // glyph as light as the tile
    // Glyphs of the capital pages in the old shared ink, whose hue lies in the capital band: a capital
    // page would count the glyph of every other page's squares as its colour.
    model.colours["book-small"].ink = {25, 25, 50};
    model.colours["book-numbers"].rgb = {255, 170, 230};  // hue 159: 9 units above the capital band
    // Capitals printed in the numbers' colour: the number screens would take them by colour.
    model.tileSets["capitals"].colour.rgb = model.tileSets["numbers"].colour.rgb;
    const auto faults = CheckColours(model);
    auto has = [&](const std::string& text) {
        for (const auto& fault : faults) {
            if (fault.find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("colour 'cover': hue 0 comes within 6 of the band of book-numbers"));
    EXPECT_TRUE(has(
        "colour 'book-small': the hue 120 of its glyph comes closer than 10 to the band of book-letters"));
    EXPECT_TRUE(has(
        "colour 'book-numbers': the hue 159 of its face comes closer than 10 to the band of book-letters"));
    EXPECT_TRUE(has("too close to the grey of paper"));
    EXPECT_TRUE(has("are too close to the tile in grey"));
    EXPECT_TRUE(has("colour 'tiles-numbers': the hue 80 of 'tiles-capitals' comes within 6 of its band"));
}

TEST(ColourCheckTest, HueAndGreyFollowOpenCv) {
    EXPECT_EQ(HsvOf({255, 0, 0})[0], 0);
    EXPECT_EQ(HsvOf({0, 255, 0})[0], 60);
    EXPECT_EQ(HsvOf({0, 0, 255})[0], 120);
    EXPECT_EQ(GreyOf({255, 255, 255}), 255);
    EXPECT_EQ(GreyOf({0, 0, 0}), 0);
}

}  // namespace
}  // namespace tools
