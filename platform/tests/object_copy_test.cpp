/*
 * Checks how Instantiate copies an object subtree under a new parent. The fixture writes a scene
 * to a temporary folder, loads it into a Runtime and steps once; its tests then copy the hidden
 * prototype and look at transforms, click bindings, component references, lifecycle calls and the
 * failure path. What points inside the subtree is expected to lead to the copy's own parts, and
 * what points outside to stay as it was. A separate test covers components added in code, which
 * take part through Clone and CopyStateFrom.
 */
#include "platform/object_copy.h"
#include "platform/component.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/widget_components.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// Adds up what bindings send it and notes its lifecycle calls.
struct Counter : Component {
    int total = 0;
    std::vector<std::string> calls;
    void Add(int amount) { total += amount; }
    void OnCreate() override { calls.push_back("create"); }
    void OnEnable() override { calls.push_back("enable"); }
    void OnStart() override { calls.push_back("start"); }
    void OnFrame() override { calls.push_back("frame"); }
};

// References into the prototype (label, labelCounter) and out of it (score).
struct Holder : Component {
    Object* label = nullptr;
    Counter* labelCounter = nullptr;
    Counter* score = nullptr;
};

// The two click bindings use different amounts, 1 for the prototype's own counter and 10 for the
// score outside it, so a total shows which binding arrived and how often.
constexpr const char* kGame = R"({ "objects": [ { "name": "Canvas", "components": [ { "type": "Canvas" } ],
  "children": [
    { "name": "Score", "components": [ { "type": "Counter" } ] },
    { "name": "Prototype", "active": false, "position": [10, 20, 0], "rotation": 15,
      "layout": { "size": [80, 40] },
      "components": [ { "type": "Counter" },
                      { "type": "Holder", "fields": { "label": "Canvas/Prototype/Label",
                          "labelCounter": "Canvas/Prototype/Label", "score": "Canvas/Score" } } ],
      "children": [
        { "name": "Label", "scale": [2, 2, 1], "components": [ { "type": "Counter", "enabled": false } ] },
        { "name": "Button", "components": [ { "type": "Button", "fields": { "onClick": [
            { "target": "Canvas/Prototype", "call": "Counter.Add", "argument": 1 },
            { "target": "Canvas/Score", "call": "Counter.Add", "argument": 10 } ] } } ] } ] },
    { "name": "Container", "position": [300, 0, 0] } ] } ] })";

class ObjectCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        m_runtime.screens().SetSceneFolders({m_folder.path()});
        // The scene names its component types by string, so they are registered before Load reads
        // it.
        RegisterWidgetComponents(m_runtime.registry());
        m_runtime.registry().Register<Counter>("Counter").Operation("Add", &Counter::Add);
        m_runtime.registry()
            .Register<Holder>("Holder")
            .Field("label", &Holder::label)
            .Field("labelCounter", &Holder::labelCounter)
            .Field("score", &Holder::score);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load opens it.
        std::ofstream(m_folder.path() / "Game.json") << kGame;
        ASSERT_TRUE(m_runtime.screens().Load("Game").ok());
        m_runtime.Step();
        m_prototype = m_runtime.Find("Canvas/Prototype");
        m_container = m_runtime.Find("Canvas/Container");
        m_score = m_runtime.Find("Canvas/Score")->GetComponent<Counter>();
        ASSERT_TRUE(m_prototype && m_container && m_score);
    }
    static void Click(Object& copy) { copy.Find("Button")->GetComponent<widgets::Button>()->Click(); }

    // Declared before m_runtime, so the folder outlives the runtime: members are destroyed in
    // reverse order.
    tilebook::testing::TempFolder m_folder;
    Runtime m_runtime;
    Object* m_prototype = nullptr;
    Object* m_container = nullptr;
    Counter* m_score = nullptr;
};

TEST_F(ObjectCopy, KeepsNamesFlagsTransformsAndLayouts) {
    Object* copy = Instantiate(*m_prototype, *m_container);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), m_container);
    EXPECT_EQ(copy->Path(), "Canvas/Container/Prototype");
    EXPECT_FALSE(copy->IsActiveSelf());  // the prototype is hidden, so is its copy
    // The position is carried over as it stands: Container sits at 300, yet the copy keeps 10, 20,
    // 0 with no adjustment for its new parent.
    EXPECT_EQ(copy->transform().position, (Vec3{10, 20, 0}));
    EXPECT_FLOAT_EQ(copy->transform().rotation, 15.0f);
    ASSERT_TRUE(copy->HasLayout());
    EXPECT_EQ(copy->layout().size, (Vec2{80, 40}));
    ASSERT_NE(copy->Find("Label"), nullptr);
    EXPECT_EQ(copy->Find("Label")->transform().scale, (Vec3{2, 2, 1}));
    // Label has no layout in the scene, so its copy must not gain one.
    EXPECT_FALSE(copy->Find("Label")->HasLayout());
    EXPECT_FALSE(copy->Find("Label")->GetComponent<Counter>()->enabled());
    EXPECT_EQ(copy->Find("Label")->GetComponent<Counter>()->TypeName(), "Counter");
}

TEST_F(ObjectCopy, AClickBoundInsideTheSubtreeReachesTheCopyAndOneBoundOutsideTheOriginal) {
    Object* copy = Instantiate(*m_prototype, *m_container);
    ASSERT_NE(copy, nullptr);
    copy->SetActive(true);
    Click(*copy);
    EXPECT_EQ(copy->GetComponent<Counter>()->total, 1);
    EXPECT_EQ(m_prototype->GetComponent<Counter>()->total, 0);
    EXPECT_EQ(m_score->total, 10);

    // A copy of the copy binds into itself, not into the copy it came from.
    Object* second = Instantiate(*copy, *m_container);
    // This copy is made from one that is already active, so it needs no SetActive before the
    // click. Its total must then be 1, not 2: the count that the first copy had reached is not
    // carried along.
    ASSERT_NE(second, nullptr);
    Click(*second);
    EXPECT_EQ(second->GetComponent<Counter>()->total, 1);
    EXPECT_EQ(copy->GetComponent<Counter>()->total, 1);
    EXPECT_EQ(m_prototype->GetComponent<Counter>()->total, 0);
    // Both clicks reach the same score, 10 from the first copy and 10 from the second.
    EXPECT_EQ(m_score->total, 20);
}

TEST_F(ObjectCopy, ReferencesIntoTheSubtreeAreRemappedAndOthersStay) {
    Object* copy = Instantiate(*m_prototype, *m_container);
    ASSERT_NE(copy, nullptr);
    auto* holder = copy->GetComponent<Holder>();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->label, copy->Find("Label"));
    EXPECT_EQ(holder->labelCounter, copy->Find("Label")->GetComponent<Counter>());
    EXPECT_EQ(holder->score, m_score);
    auto* original = m_prototype->GetComponent<Holder>();
    EXPECT_EQ(original->label, m_prototype->Find("Label"));
    EXPECT_EQ(original->labelCounter, m_prototype->Find("Label")->GetComponent<Counter>());
}

TEST_F(ObjectCopy, TheCopyStartsBeforeItsFirstFrame) {
    Object* copy = Instantiate(*m_prototype, *m_container);
    ASSERT_NE(copy, nullptr);
    auto* counter = copy->GetComponent<Counter>();
    EXPECT_TRUE(counter->calls.empty());  // inactive: not created yet
    copy->SetActive(true);
    // Activation creates and enables the component at once; start and frame come with the next
    // Step, in that order.
    EXPECT_EQ(counter->calls, (std::vector<std::string>{"create", "enable"}));
    m_runtime.Step();
    EXPECT_EQ(counter->calls, (std::vector<std::string>{"create", "enable", "start", "frame"}));
    EXPECT_TRUE(m_prototype->GetComponent<Counter>()->calls.empty());
}

TEST_F(ObjectCopy, AReferenceToAnObjectThatIsGoneFailsTheCopyWithALogLine) {
    // The prototype refers to Score twice, through the Holder field and through the second click
    // binding, and both are left without a target.
    m_runtime.Destroy(*m_runtime.Find("Canvas/Score"));
    m_runtime.Step();
    LogCapture log;
    EXPECT_EQ(Instantiate(*m_prototype, *m_container), nullptr);
    EXPECT_TRUE(m_container->Children().empty());
    // One line for the whole failure, although two references are broken. It must name the
    // prototype as well as the missing object.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Copy of 'Canvas/Prototype' not made"), std::string::npos)
        << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("Canvas/Score"), std::string::npos) << log.Lines()[0];
}

// Components made in code: one that knows how to copy itself, and one that does not.
struct Tag : Component {
    std::string text;
    Object* buddy = nullptr;
    int seen = 0;  // run-time state
    // Carries the plain setting alone. The pointer and the run-time state are left to
    // CopyStateFrom, which has the map that a pointer into the subtree needs.
    std::unique_ptr<Component> Clone() const override {
        auto copy = std::make_unique<Tag>();
        copy->text = text;
        return copy;
    }
    void CopyStateFrom(const Component& original, const CopyMap& map) override {
        // The cast is unchecked, so the original must be a Tag.
        const auto& tag = static_cast<const Tag&>(original);
        // The map turns a pointer into the copied subtree into its counterpart and hands back a
        // pointer to anything else unchanged.
        buddy = map(tag.buddy);
        seen = tag.seen;
    }
};
struct Plain : Component {};

TEST(ObjectCopyInCode, CloneAndCopyStateFromCarryComponentsMadeInCode) {
    Runtime runtime;
    Object& balloon = runtime.CreateObject("Balloon");
    Object& cord = balloon.AddChild("String");
    Object& outside = runtime.CreateObject("Sky");
    auto& tag = balloon.AddComponent<Tag>();
    tag.text = "7";
    tag.buddy = &cord;
    tag.seen = 3;
    auto& other = cord.AddComponent<Tag>();
    // The sky is outside the balloon's subtree, so this pointer must survive the copy as it is,
    // even though the sky also becomes the copy's parent.
    other.buddy = &outside;
    balloon.AddComponent<Plain>();

    LogCapture log;
    Object* copy = Instantiate(balloon, outside);
    ASSERT_NE(copy, nullptr);
    auto* copied = copy->GetComponent<Tag>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, &tag);
    EXPECT_EQ(copied->text, "7");
    EXPECT_EQ(copied->seen, 3);
    EXPECT_EQ(copied->buddy, copy->Find("String"));
    EXPECT_EQ(copy->Find("String")->GetComponent<Tag>()->buddy, &outside);
    // A component without Clone is left out with a log line, while the rest of the copy still
    // succeeds.
    EXPECT_EQ(copy->GetComponent<Plain>(), nullptr);
    EXPECT_EQ(log.Count("has no Clone"), 1);
}

}  // namespace
}  // namespace platform
