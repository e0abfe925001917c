/*
 * Checks how ParseCommandLine turns a list of argument strings into either a CommandLine value or
 * an error status. The first test passes well-formed lists and reads the resulting fields; the
 * second passes one faulty list per case and looks for the hint the user should get. The lists
 * hold options only, with no program name in front.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tilebook {
namespace {

TEST(CommandLine, ReadsEveryOption) {
    auto parsed =
        ParseCommandLine({"--camera", "virtual", "--scene", "L1T1", "--data-dir", "/tmp/d", "--headless",
                          "--frames", "30", "--screenshot", "shot.png", "--content-dir", "c"});
    // Stops the test on a failed parse, because the lines below read value().
    ASSERT_TRUE(parsed.ok()) << parsed.status().message();
    const CommandLine& line = parsed.value();
    EXPECT_EQ(line.camera, "virtual");
    EXPECT_EQ(line.scene, "L1T1");
    EXPECT_EQ(line.dataDir, std::filesystem::path("/tmp/d"));
    EXPECT_TRUE(line.headless);
    EXPECT_EQ(line.frames, 30);
    EXPECT_EQ(line.screenshot, std::filesystem::path("shot.png"));
    ASSERT_EQ(line.contentDirs.size(), 1u);

    // The size 1280x720 must arrive as two integers, width 1280 and height 720.
    auto more =
        ParseCommandLine({"--camera-size", "1280x720", "--mirror", "vertical", "--fullscreen", "--version"});
    ASSERT_TRUE(more.ok()) << more.status().message();
    EXPECT_EQ(more.value().cameraWidth, 1280);
    EXPECT_EQ(more.value().cameraHeight, 720);
    EXPECT_EQ(more.value().mirror, Mirror::Vertical);
    EXPECT_TRUE(more.value().fullscreen);
    EXPECT_TRUE(more.value().version);
    EXPECT_FALSE(ParseCommandLine({}).value().mirror.has_value()) << "unset: the settings file decides";
    // Headless without --frames is refused in the next test; --demo lifts that requirement.
    auto demo = ParseCommandLine({"--demo", "/tmp/shots", "--headless"});
    ASSERT_TRUE(demo.ok()) << "the demo needs no frame count: " << demo.status().message();
    EXPECT_EQ(demo.value().demo, std::filesystem::path("/tmp/shots"));
}

TEST(CommandLine, BadInputSaysWhatToPass) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A token starting with two dashes is not taken as a value, so "--scene --headless" complains
    // about --scene. By contrast "-3" is taken as the value of --frames and then fails as a
    // number. Widths 0 and 99999 get the same hint as a malformed size.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--scene"}, "--scene needs a value"},
        {{"--scene", "--headless"}, "--scene needs a value"},
        {{"--headless"}, "--headless needs --frames N"},
        {{"--headless", "--frames", "ten"}, "positive whole number"},
        {{"--frames", "-3"}, "positive whole number"},
        {{"--frames", "12x"}, "positive whole number"},
        {{"--camera-size", "640"}, "WIDTHxHEIGHT"},
        {{"--camera-size", "640x"}, "WIDTHxHEIGHT"},
        {{"--camera-size", "0x480"}, "WIDTHxHEIGHT"},
        {{"--camera-size", "99999x480"}, "WIDTHxHEIGHT"},
        {{"--mirror", "sideways"}, "none, horizontal or vertical"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseCommandLine(c.args);
        ASSERT_FALSE(parsed.ok()) << c.message;
        // Matches a substring, so the wording around the hint can change without failing the case.
        EXPECT_NE(parsed.status().message().find(c.message), std::string::npos) << parsed.status().message();
    }
}

}  // namespace
}  // namespace tilebook
