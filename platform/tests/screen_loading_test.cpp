#include "platform/component.h"
#include "platform/event.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A configurable component with one field of each kind and an event to bind.
struct Panel : Component {
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    std::vector<int> values;
    Color tint;
    Object* target = nullptr;
    Event<> onClick;
    Event<int> onNumber;
    static std::vector<std::string>* journal;
    void OnCreate() override { journal->push_back("create " + object().Path()); }
    void OnDestroy() override { journal->push_back("destroy " + object().Path()); }
};
std::vector<std::string>* Panel::journal = nullptr;

// The receiving end of bindings.
struct Receiver : Component {
    std::vector<std::string> calls;
    void Plain() { calls.push_back("plain"); }
    void WithInt(int value) { calls.push_back("int " + std::to_string(value)); }
    void WithFloat(float value) { calls.push_back("float " + std::to_string(value)); }
    void WithString(const std::string& value) { calls.push_back("string " + value); }
};

class ScreenLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        m_folder = fs::temp_directory_path() / ("tilebook-scenes-" + std::to_string(seed()));
        fs::create_directories(m_folder);
        m_runtime.screens().SetSceneFolders({m_folder});
        Panel::journal = &m_journal;
        m_runtime.registry()
            .Register<Panel>("Panel")
            .Field("count", &Panel::count)
            .Field("speed", &Panel::speed)
            .Field("flag", &Panel::flag)
            .Field("label", &Panel::label)
            .Field("values", &Panel::values)
            .Field("tint", &Panel::tint)
            .Field("target", &Panel::target)
            .Field("onClick", &Panel::onClick)
            .Field("onNumber", &Panel::onNumber);
        m_runtime.registry()
            .Register<Receiver>("Receiver")
            .Operation("Plain", &Receiver::Plain)
            .Operation("WithInt", &Receiver::WithInt)
            .Operation("WithFloat", &Receiver::WithFloat)
            .Operation("WithString", &Receiver::WithString);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_folder / (name + ".json")) << text;
    }

    // Before the runtime: the screen's components write to it while the runtime shuts down.
    std::vector<std::string> m_journal;
    fs::path m_folder;
    Runtime m_runtime;
};

constexpr const char* kMenu = R"({ "objects": [
  { "name": "Canvas", "position": [1, 2, 3], "layout": { "size": [640, 480] }, "components": [
      { "type": "Panel", "fields": { "count": 7, "speed": 1.5, "flag": true, "label": "Hello",
          "values": [1, 2, 3], "tint": "#ff8000", "target": "Canvas/Logic",
          "onClick": [ { "target": "Canvas/Logic", "call": "Receiver.Plain" },
                       { "target": "Canvas/Logic", "call": "Receiver.WithInt", "argument": 4 },
                       { "target": "Canvas/Logic", "call": "Receiver.WithFloat", "argument": 2 },
                       { "target": "Canvas/Logic", "call": "Receiver.WithString", "argument": "L1T1" } ],
          "onNumber": [ { "target": "Canvas/Logic", "call": "Receiver.WithInt" } ] } } ],
    "children": [ { "name": "Logic", "components": [ { "type": "Receiver" } ] },
                  { "name": "Hidden", "active": false } ] } ] })";

TEST_F(ScreenLoading, LoadsObjectsFieldsAndBindings) {
    Write("Menu", kMenu);
    ASSERT_TRUE(m_runtime.screens().Load("Menu").ok());
    EXPECT_EQ(m_runtime.screens().ActiveScreenName(), "");  // swapped in at the frame boundary
    m_runtime.Step();
    EXPECT_EQ(m_runtime.screens().ActiveScreenName(), "Menu");
    Object* canvas = m_runtime.Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->transform().position, (Vec3{1, 2, 3}));
    EXPECT_EQ(canvas->layout().size, (Vec2{640, 480}));
    EXPECT_FALSE(m_runtime.Find("Canvas/Hidden")->IsActiveSelf());
    auto* panel = canvas->GetComponent<Panel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->count, 7);
    EXPECT_FLOAT_EQ(panel->speed, 1.5f);
    EXPECT_TRUE(panel->flag);
    EXPECT_EQ(panel->label, "Hello");
    EXPECT_EQ(panel->values, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(panel->tint.g, 128.0f / 255.0f);
    EXPECT_EQ(panel->target, m_runtime.Find("Canvas/Logic"));

    auto* receiver = m_runtime.Find("Canvas/Logic")->GetComponent<Receiver>();
    panel->onClick.Invoke();
    panel->onNumber.Invoke(9);
    EXPECT_EQ(receiver->calls,
              (std::vector<std::string>{"plain", "int 4", "float 2.000000", "string L1T1", "int 9"}));
    // Clearing run-time listeners keeps the configured ones.
    int runtimeCalls = 0;
    panel->onClick.AddListener([&] { ++runtimeCalls; });
    panel->onClick.RemoveAllListeners();
    receiver->calls.clear();
    panel->onClick.Invoke();
    EXPECT_EQ(receiver->calls.size(), 4u);
    EXPECT_EQ(runtimeCalls, 0);
}

TEST_F(ScreenLoading, LoadingAnotherScreenReplacesTheFirstAndKeepsPersistentObjects) {
    Write("First",
          R"({ "objects": [ { "name": "Services", "persistent": true, "components": [ { "type": "Panel" } ] },
                                     { "name": "A", "components": [ { "type": "Panel" } ] } ] })");
    Write("Second", R"({ "objects": [ { "name": "B", "components": [ { "type": "Panel" } ] } ] })");
    ASSERT_TRUE(m_runtime.screens().Load("First").ok());
    m_runtime.Step();
    ASSERT_TRUE(m_runtime.screens().Load("Second").ok());
    m_runtime.Step();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"create Services", "create A", "destroy A", "create B"}));
    EXPECT_EQ(m_runtime.screens().ActiveScreenName(), "Second");
    EXPECT_NE(m_runtime.Find("Services"), nullptr);
    EXPECT_EQ(m_runtime.Find("A"), nullptr);
}

TEST_F(ScreenLoading, AnObjectKeptAtRunTimeSurvivesTheNextLoad) {
    Write("First", R"({ "objects": [ { "name": "Holder", "children": [ { "name": "Store",
                          "components": [ { "type": "Panel" } ] } ] } ] })");
    Write("Second", R"({ "objects": [ { "name": "B" } ] })");
    ASSERT_TRUE(m_runtime.screens().Load("First").ok());
    m_runtime.Step();
    m_runtime.KeepAcrossScreens(*m_runtime.Find("Holder/Store"));  // keeps its top-level holder
    ASSERT_TRUE(m_runtime.screens().Load("Second").ok());
    m_runtime.Step();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"create Holder/Store"}));
    EXPECT_NE(m_runtime.Find("Holder/Store"), nullptr);
    EXPECT_NE(m_runtime.FindComponent<Panel>(), nullptr);
}

// A service that moves its holder to the persistent set while it is being created.
struct SelfKeepingService : Component {
    void OnCreate() override { runtime().KeepAcrossScreens(object()); }
};

TEST_F(ScreenLoading, AServiceKeepingItselfWhileCreatedSkipsNoNeighbour) {
    m_runtime.registry().Register<SelfKeepingService>("SelfKeepingService");
    Write("First",
          R"({ "objects": [ { "name": "Services", "components": [ { "type": "SelfKeepingService" } ] },
                                     { "name": "A", "components": [ { "type": "Panel" } ] },
                                     { "name": "B", "components": [ { "type": "Panel" } ] } ] })");
    ASSERT_TRUE(m_runtime.screens().Load("First").ok());
    m_runtime.Step();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"create A", "create B"}));
    EXPECT_NE(m_runtime.screens().PersistentRoot().Find("Services"), nullptr);
}

TEST_F(ScreenLoading, LoadByIndexUsesTheScreenList) {
    Write("screens", R"(["First", "Second"])");
    Write("Second", R"({ "objects": [ { "name": "B" } ] })");
    ASSERT_TRUE(m_runtime.screens().LoadIndex(1).ok());
    m_runtime.Step();
    EXPECT_EQ(m_runtime.screens().ActiveScreenName(), "Second");
    EXPECT_FALSE(m_runtime.screens().LoadIndex(2).ok());
}

TEST_F(ScreenLoading, AScreenListNestedTooDeepFailsWithItsFileAndDepth) {
    Write("screens", std::string(100000, '[') + std::string(100000, ']'));
    LogCapture log;
    const Status loaded = m_runtime.screens().LoadIndex(0);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.message().find("screens.json: nested 100000 levels deep"), std::string::npos)
        << loaded.message();
    EXPECT_EQ(log.Lines().size(), 1u);
}

struct BadScene {
    const char* name;
    const char* text;    // nullptr: no file at all
    const char* logged;  // text the single log line must contain
};

// A scene whose objects are nested `depth` deep.
const char* NestedScene(int depth) {
    static std::map<int, std::string> made;
    std::string& text = made[depth];
    if (text.empty()) {
        text = R"({"objects":[)";
        for (int i = 0; i < depth; ++i) text += R"({"name":"N","children":[)";
        for (int i = 0; i < depth; ++i) text += "]}";
        text += "]}";
    }
    return text.c_str();
}

// A scene whose one component has a field holding arrays nested `depth` deep.
const char* DeepFieldScene(int depth) {
    static std::map<int, std::string> made;
    std::string& text = made[depth];
    if (text.empty()) {
        text = R"({"objects":[{"name":"X","components":[{"type":"Panel","fields":{"count":)";
        text += std::string(static_cast<std::size_t>(depth), '[') +
                std::string(static_cast<std::size_t>(depth), ']');
        text += "}}]}]}";
    }
    return text.c_str();
}

class BadScenes : public ScreenLoading, public ::testing::WithParamInterface<BadScene> {};

TEST_P(BadScenes, FailWithOneLogLineAndKeepTheCurrentScreen) {
    Write("Good", R"({ "objects": [ { "name": "Keep", "components": [ { "type": "Panel" } ] } ] })");
    ASSERT_TRUE(m_runtime.screens().Load("Good").ok());
    m_runtime.Step();
    const BadScene& bad = GetParam();
    if (bad.text)
        Write("Bad", bad.text);
    LogCapture log;
    EXPECT_FALSE(m_runtime.screens().Load("Bad").ok());
    m_runtime.Step();
    EXPECT_EQ(m_runtime.screens().ActiveScreenName(), "Good") << bad.name;
    EXPECT_NE(m_runtime.Find("Keep"), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u) << bad.name;
    EXPECT_NE(log.Lines()[0].find(bad.logged), std::string::npos) << bad.name << ": " << log.Lines()[0];
    // Nothing of the bad screen was ever created.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"create Keep"})) << bad.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenes,
    ::testing::Values(
        BadScene{"missing file", nullptr, "no scene file Bad.json"},
        BadScene{"not json", "{ \"objects\": [ ", "not valid JSON"},
        BadScene{"unknown component",
                 R"({"objects":[{"name":"X","children":[{"name":"Y","components":[{"type":"Nope"}]}]}]})",
                 "object 'X/Y': unknown component 'Nope'"},
        BadScene{"unknown field",
                 R"({"objects":[{"name":"X","components":[{"type":"Panel","fields":{"colour":1}}]}]})",
                 "object 'X': unknown field 'colour'"},
        BadScene{"bad field value",
                 R"({"objects":[{"name":"X","components":[{"type":"Panel","fields":{"count":"many"}}]}]})",
                 "expected an integer"},
        BadScene{
            "unknown path",
            R"({"objects":[{"name":"X","components":[{"type":"Panel","fields":{"target":"X/Nowhere"}}]}]})",
            "unknown path 'X/Nowhere'"},
        BadScene{
            "unknown operation",
            R"({"objects":[{"name":"X","components":[{"type":"Receiver"},{"type":"Panel","fields":{"onClick":[{"target":"X","call":"Receiver.Jump"}]}}]}]})",
            "unknown operation 'Receiver.Jump'"},
        BadScene{
            "argument of the wrong kind",
            R"({"objects":[{"name":"X","components":[{"type":"Receiver"},{"type":"Panel","fields":{"onClick":[{"target":"X","call":"Receiver.WithInt","argument":"x"}]}}]}]})",
            "takes an integer argument"},
        BadScene{
            "operation needing a payload the event lacks",
            R"({"objects":[{"name":"X","components":[{"type":"Receiver"},{"type":"Panel","fields":{"onClick":[{"target":"X","call":"Receiver.WithString"}]}}]}]})",
            "needs an argument"},
        BadScene{"no objects list", R"({"things": []})", "\"objects\" list"},
        BadScene{"a number no double holds", R"({"objects":[1e400]})", "not valid JSON"},
        BadScene{"objects nested too deep", NestedScene(101), "nested more than 100 deep"},
        BadScene{"a file nested deeper than is read", NestedScene(20000),
                 "levels deep; at most 256 are read"},
        BadScene{"a field nested deeper than is read", DeepFieldScene(200000),
                 "Bad.json: nested 200006 levels deep; at most 256 are read"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST_F(ScreenLoading, BindingToADestroyedComponentDoesNothing) {
    Write("Menu", kMenu);
    ASSERT_TRUE(m_runtime.screens().Load("Menu").ok());
    m_runtime.Step();
    auto* panel = m_runtime.Find("Canvas")->GetComponent<Panel>();
    m_runtime.Destroy(*m_runtime.Find("Canvas/Logic"));
    m_runtime.Step();
    panel->onClick.Invoke();  // must not touch the freed receiver
    SUCCEED();
}

}  // namespace
}  // namespace platform
