/*
 * Pins down when the runtime calls a component's callbacks and in what order. A Recorder appends
 * each callback to a journal owned by the test, and the tests compare that journal after stepping
 * frames, switching objects or components on and off, or destroying them. Creation and enabling
 * happen at once on an active object, while start waits for the next frame. The closing tests
 * cover looking up objects by path and the gap between destroying a component and freeing it.
 */
#include "platform/component.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Records every lifecycle call into a shared journal as "<name>.<call>".
class Recorder : public Component {
  public:
    Recorder(std::vector<std::string>* journal, std::string name)
        : m_journal(journal), m_name(std::move(name)) {}

  protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnFrame() override { Note("frame"); }
    void OnAfterFrame() override { Note("after"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnFocusChanged(bool focused) override { Note(focused ? "focus" : "blur"); }
    void OnQuit() override { Note("quit"); }

  private:
    void Note(const char* call) { m_journal->push_back(m_name + "." + call); }
    // Not owned. The tests declare the journal before the Runtime, so it is destroyed after it and
    // still exists if a callback runs during teardown.
    std::vector<std::string>* m_journal;
    std::string m_name;
};

TEST(Lifecycle, CallsComeInOrderOverAComponentsLife) {
    std::vector<std::string> journal;
    Runtime runtime;
    Object& object = runtime.CreateObject("A");
    object.AddComponent<Recorder>(&journal, "a");
    // Both calls have already happened when AddComponent returns; start is still to come.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.create", "a.enable"}));
    runtime.Step();
    runtime.Step();
    object.SetActive(false);
    runtime.Step();  // inactive: no frame calls
    // Switching back on gives a second enable but neither a second create nor a second start, as
    // the full journal below shows.
    object.SetActive(true);
    runtime.Destroy(object);
    runtime.Step();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.create", "a.enable", "a.start", "a.frame", "a.after", "a.frame",
                                        "a.after", "a.disable", "a.enable", "a.disable", "a.destroy"}));
    EXPECT_EQ(runtime.Find("A"), nullptr);
}

TEST(Lifecycle, InactiveObjectsAreCreatedOnlyWhenFirstShown) {
    std::vector<std::string> journal;
    Runtime runtime;
    Object& parent = runtime.CreateObject("Parent");
    parent.SetActive(false);
    // The child's own flag is on. It is the inactive parent that holds back its create and enable.
    Object& child = parent.AddChild("Child");
    child.AddComponent<Recorder>(&journal, "c");
    runtime.Step();
    EXPECT_TRUE(journal.empty());
    parent.SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.create", "c.enable"}));
    runtime.Step();
    EXPECT_EQ(journal.back(), "c.after");
}

TEST(Lifecycle, DisabledComponentGetsNoFrameCallsAndStartsWhenEnabled) {
    std::vector<std::string> journal;
    Runtime runtime;
    auto& recorder = runtime.CreateObject("A").AddComponent<Recorder>(&journal, "a");
    recorder.SetEnabled(false);
    // Drops the entries from adding and disabling, so that only later calls are compared.
    journal.clear();
    runtime.Steps(2);
    EXPECT_TRUE(journal.empty());
    // The component was disabled before its first frame, so its start is still owed and comes
    // after this enable.
    recorder.SetEnabled(true);
    runtime.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.enable", "a.start", "a.frame", "a.after"}));
}

TEST(Lifecycle, FocusAndQuitReachEveryLiveComponent) {
    std::vector<std::string> journal;
    Runtime runtime;
    runtime.CreateObject("A").AddComponent<Recorder>(&journal, "a");
    // B itself has no component. The recorder sits on its child, which shows that the calls go
    // down into nested objects.
    runtime.CreateObject("B").AddChild("C").AddComponent<Recorder>(&journal, "c");
    journal.clear();
    runtime.SetFocus(false);
    runtime.SetFocus(true);
    runtime.Quit();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.blur", "c.blur", "a.focus", "c.focus", "a.quit", "c.quit"}));
    EXPECT_TRUE(runtime.QuitRequested());
}

TEST(Lifecycle, QuitFromInputEndsTheLoopAfterTheFrame) {
    Runtime runtime;
    // Asked for before the loop begins, yet one whole frame still runs: the frame count ends at 1
    // and the exit code is 0.
    runtime.input().RequestQuit();
    EXPECT_EQ(runtime.RunUntilQuit(), 0);
    EXPECT_EQ(runtime.clock().FrameCount(), 1);
}

TEST(Lifecycle, ComponentAddedDuringAFrameStartsInTheNextFrame) {
    std::vector<std::string> journal;
    Runtime runtime;
    struct Spawner : Component {
        std::vector<std::string>* journal;
        bool done = false;
        void OnFrame() override {
            // Without this guard every further frame would add another Recorder and the second
            // journal comparison would fail.
            if (done)
                return;
            done = true;
            object().AddComponent<Recorder>(journal, "late");
        }
    };
    auto& spawner = runtime.CreateObject("S").AddComponent<Spawner>();
    // Can be set after AddComponent because the pointer is first used in OnFrame, which waits for
    // Step.
    spawner.journal = &journal;
    runtime.Step();
    // The new component is created and enabled inside the running frame but gets no start or frame
    // call until the next one.
    EXPECT_EQ(journal, (std::vector<std::string>{"late.create", "late.enable"}));
    runtime.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"late.create", "late.enable", "late.start", "late.frame",
                                                 "late.after"}));
}

TEST(Objects, ChildPathsFindNestedObjects) {
    Runtime runtime;
    Object& root = runtime.CreateObject("Background");
    Object& upper = root.AddChild("UpperHalf");
    Object& box = upper.AddChild("Dialogue Box");
    box.SetActive(false);
    Object& text = box.AddChild("Level Text");
    EXPECT_EQ(root.Find("UpperHalf"), &upper);
    // A path is relative to the object searched from and leaves out that object's own name.
    // Inactive objects on the way, such as box, do not stop the search.
    EXPECT_EQ(root.Find("UpperHalf/Dialogue Box/Level Text"), &text);
    EXPECT_EQ(root.Find(""), &root);
    EXPECT_EQ(root.Find("UpperHalf/Missing"), nullptr);
    // From the runtime the path starts with the top object's name, the same form that Path()
    // returns.
    EXPECT_EQ(runtime.Find("Background/UpperHalf/Dialogue Box"), &box);
    EXPECT_EQ(text.Path(), "Background/UpperHalf/Dialogue Box/Level Text");
    // Being active in the hierarchy needs active ancestors too. The inactive box switches text off
    // while its own flag stays on.
    EXPECT_FALSE(text.IsActiveInHierarchy());
    EXPECT_TRUE(text.IsActiveSelf());
}

TEST(Objects, DestroyedComponentIsGoneAtOnceForLookupsAndFreedAtFrameEnd) {
    Runtime runtime;
    struct Marker : Component {};
    Object& object = runtime.CreateObject("A");
    Marker& marker = object.AddComponent<Marker>();
    // A weak pointer does not keep the token alive, so it expires as soon as Destroy lets go of
    // it, one step before the component leaves its object's list.
    std::weak_ptr<void> alive = marker.Lifetime();
    runtime.Destroy(marker);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(object.GetComponent<Marker>(), nullptr);
    runtime.Step();
    EXPECT_TRUE(object.Components().empty());
}

}  // namespace
}  // namespace platform
