#include "platform/settings.h"
#include "platform/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>

namespace platform {
namespace {

namespace fs = std::filesystem;

const std::string kToken = "0123456789abcdef0123456789abcdef01234567";

EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

class SettingsTest : public ::testing::Test {
  protected:
    SettingsTest() {
        std::string pattern = (fs::temp_directory_path() / "tilebook-settings-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    ~SettingsTest() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    void WriteSettings(const std::string& text) { std::ofstream(m_folder / "settings.json") << text; }

    fs::path m_folder;
};

TEST_F(SettingsTest, FoldersFollowXdgOrTheOverride) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<fs::path> overrideFolder;
        fs::path data;
        fs::path config;
    };
    const Case cases[] = {
        {"home only",
         {{"HOME", "/home/kid"}},
         std::nullopt,
         "/home/kid/.local/share/tilebook",
         "/home/kid/.config/tilebook"},
        {"xdg set",
         {{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}},
         std::nullopt,
         "/data/tilebook",
         "/conf/tilebook"},
        {"relative xdg is ignored",
         {{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}},
         std::nullopt,
         "/home/kid/.local/share/tilebook",
         "/home/kid/.config/tilebook"},
        {"override wins",
         {{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "/data"}},
         fs::path("/tmp/run1"),
         "/tmp/run1",
         "/tmp/run1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto folders = ResolveDataFolders(c.overrideFolder, FakeEnvironment(c.environment));
        ASSERT_TRUE(folders.ok()) << folders.status().message();
        EXPECT_EQ(folders.value().data, c.data);
        EXPECT_EQ(folders.value().config, c.config);
    }
    auto none = ResolveDataFolders(std::nullopt, FakeEnvironment({}));
    EXPECT_FALSE(none.ok());
    EXPECT_NE(none.status().message().find("--data-dir"), std::string::npos);
}

TEST_F(SettingsTest, BaseUrlNeedsHttpsUnlessLoopback) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://stats.example.org", true},
        {"https://stats.example.org/base", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.45.1.2", true},
        {"http://localhost:9000", true},
        {"http://[::1]:9000", true},
        {"http://stats.example.org", false},
        {"http://10.0.0.1", false},
        {"http://127.0.0.1.example.org", false},
        {"ftp://127.0.0.1", false},
        {"stats.example.org", false},
        {"https://user:pw@stats.example.org", false},
        {"https://stats.example.org/?q=1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckServiceBaseUrl(c.url).ok(), c.accepted)
            << c.url << ": " << CheckServiceBaseUrl(c.url).message();
    }
    EXPECT_EQ(CheckServiceBaseUrl("https://user:secretpw@stats.example.org").message().find("secretpw"),
              std::string::npos);
}

TEST_F(SettingsTest, FileGivesTheServiceAndTheEnvironmentOverridesIt) {
    WriteSettings(R"({"analytics": {"baseUrl": "https://stats.example.org/", "token": ")" + kToken +
                  R"("}})");
    Settings fromFile = Settings::Load(m_folder, FakeEnvironment({}));
    ASSERT_TRUE(fromFile.analytics()) << fromFile.analyticsOffReason();
    EXPECT_EQ(fromFile.analytics()->baseUrl, "https://stats.example.org");
    EXPECT_EQ(fromFile.analytics()->token.Reveal(), kToken);
    EXPECT_EQ(fromFile.analytics()->connectTimeout, std::chrono::seconds(10));
    EXPECT_EQ(fromFile.analytics()->totalTimeout, std::chrono::seconds(30));
    EXPECT_EQ(fromFile.analytics()->proxy, "") << "no proxy unless one is set";

    const std::string otherToken(40, 'e');
    Settings overridden =
        Settings::Load(m_folder, FakeEnvironment({{"TILEBOOK_ANALYTICS_URL", "http://127.0.0.1:5000"},
                                                  {"TILEBOOK_ANALYTICS_TOKEN", otherToken}}));
    ASSERT_TRUE(overridden.analytics());
    EXPECT_EQ(overridden.analytics()->baseUrl, "http://127.0.0.1:5000");
    EXPECT_EQ(overridden.analytics()->token.Reveal(), otherToken);

    WriteSettings(R"({"analytics": {"baseUrl": "https://stats.example.org", "token": ")" + kToken +
                  R"(", "proxy": "http://proxy.example:3128"}})");
    EXPECT_EQ(Settings::Load(m_folder, FakeEnvironment({})).analytics()->proxy, "http://proxy.example:3128");
    EXPECT_EQ(Settings::Load(m_folder, FakeEnvironment({{"TILEBOOK_ANALYTICS_PROXY", "http://other:8080"}}))
                  .analytics()
                  ->proxy,
              "http://other:8080");
}

TEST_F(SettingsTest, EnvironmentAloneIsEnough) {
    Settings settings =
        Settings::Load(m_folder, FakeEnvironment({{"TILEBOOK_ANALYTICS_URL", "https://a.example"},
                                                  {"TILEBOOK_ANALYTICS_TOKEN", kToken}}));
    ASSERT_TRUE(settings.analytics());
    EXPECT_EQ(settings.analytics()->baseUrl, "https://a.example");
}

TEST_F(SettingsTest, TheCameraMirrorIsReadBesideTheService) {
    WriteSettings(
        R"({"camera": {"mirror": "horizontal"}, "analytics": {"baseUrl": "https://a.example", "token": ")" +
        kToken + R"("}})");
    Settings settings = Settings::Load(m_folder, FakeEnvironment({}));
    EXPECT_EQ(settings.CameraMirror(), "horizontal");
    EXPECT_TRUE(settings.analytics()) << "the camera's setting leaves the service's alone";

    LogCapture log;
    WriteSettings(R"({"camera": {"mirror": 1}})");
    EXPECT_EQ(Settings::Load(m_folder, FakeEnvironment({})).CameraMirror(), "");
    EXPECT_TRUE(log.Contains("must be a string"));
}

TEST_F(SettingsTest, NoSettingsMeansAnalyticsOff) {
    LogCapture log;
    Settings settings = Settings::Load(m_folder, FakeEnvironment({}));
    EXPECT_FALSE(settings.analytics());
    EXPECT_EQ(settings.analyticsOffReason(), "no analytics service is configured");
    EXPECT_TRUE(log.Lines().empty()) << "an unconfigured service is no error";
}

TEST_F(SettingsTest, BadSettingsTurnAnalyticsOffWithoutLeakingTheToken) {
    const std::string badToken = "ABCDEF6789abcdef0123456789abcdef01234567";
    struct Case {
        const char* name;
        std::string file;
        std::map<std::string, std::string> environment;
        const char* reason;
    };
    const Case cases[] = {
        {"not json", "{ this is not json", {}, "not a JSON object"},
        {"wrong types", R"({"analytics": {"baseUrl": 5, "token": "x"}})", {}, "an object of strings"},
        {"plain http elsewhere",
         R"({"analytics": {"baseUrl": "http://stats.example.org", "token": ")" + kToken + R"("}})",
         {},
         "https://"},
        {"upper-case token",
         R"({"analytics": {"baseUrl": "https://stats.example.org", "token": ")" + badToken + R"("}})",
         {},
         "40 lowercase"},
        {"token only", "", {{"TILEBOOK_ANALYTICS_TOKEN", kToken}}, "base URL is missing"},
        {"url only", "", {{"TILEBOOK_ANALYTICS_URL", "https://a.example"}}, "token is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(m_folder / "settings.json", ignored);
        if (!c.file.empty())
            WriteSettings(c.file);
        LogCapture log;
        Settings settings = Settings::Load(m_folder, FakeEnvironment(c.environment));
        EXPECT_FALSE(settings.analytics());
        EXPECT_NE(settings.analyticsOffReason().find(c.reason), std::string::npos)
            << settings.analyticsOffReason();
        EXPECT_EQ(log.Count(c.reason), 1);
        for (const std::string& line : log.Lines()) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
            EXPECT_EQ(line.find(badToken), std::string::npos) << line;
        }
    }
}

TEST_F(SettingsTest, ProcessEnvironmentReadsRealVariables) {
    setenv("TILEBOOK_SETTINGS_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(ProcessEnvironment()("TILEBOOK_SETTINGS_TEST_VARIABLE"), "value");
    unsetenv("TILEBOOK_SETTINGS_TEST_VARIABLE");
    EXPECT_EQ(ProcessEnvironment()("TILEBOOK_SETTINGS_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace platform
