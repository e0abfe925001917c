/*
 * Runs the application inside a test, with an offscreen window and the virtual table as its
 * camera. The constructor replaces process-wide settings such as the asset roots and the default
 * camera source, and the destructor puts those two back, so two harnesses must not be alive at
 * once. Time moves only through Step: pointer input is queued on the window and a frame is then
 * run to deliver it. Failures carry the screen and frame from Where, which tells how far a test
 * got.
 */
#include "testing/screen_harness.h"

#include "app/analytics.h"
#include "app/assembly/app_components.h"
#include "app/assembly/content_folders.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "platform/settings.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/pointer_router.h"
#include "platform/widgets/text.h"
#include "platform/widgets/text_entry.h"
#include "recognition/recognizer_base_class.h"

#include <cmath>
#include <optional>
#include <sstream>

namespace tilebook::testing {

namespace {

// The runtime advances by this fixed step whatever the real time, so 60 frames are one second of
// game time on any machine.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Goes depth first, an object's own components before its children, without asking whether an
// object is active. `visit` must not add or remove components or children, since the lists are
// being walked.
void ForEachComponent(const platform::Object& object,
                      const std::function<void(platform::Component&)>& visit) {
    for (const auto& component : object.Components()) visit(*component);
    for (const auto& child : object.Children()) ForEachComponent(*child, visit);
}

std::string PointText(platform::Vec2 point) {
    std::ostringstream text;
    text << "(" << point.x << ", " << point.y << ")";
    return text.str();
}

}  // namespace

// The old asset roots and camera source are read in the initializer list, before the body replaces
// them.
ScreenHarness::ScreenHarness(ScreenHarnessOptions options)
    : m_options(std::move(options)),
      m_previousAssetRoots(platform::AssetRoots()),
      m_previousCameraSource(platform::CameraFrameHelper::DefaultSource()) {
    std::vector<std::filesystem::path> sceneFolders = m_options.sceneFolders;
    for (const auto& folder : SceneFolders()) sceneFolders.push_back(folder);
    platform::SetAssetRoots(AssetRoots(sceneFolders));
    // The lambda owns a copy of the scene, so it does not depend on the harness staying alive, and
    // each camera opened starts from the same table.
    sim::RegisterVirtualTableCamera([scene = m_options.table] { return scene; });
    platform::CameraFrameHelper::SetDefaultSource("virtual");
    // A test never reaches the network, whatever the environment says.
    Orvo::Analytics::Configure(platform::Settings::WithAnalytics(std::nullopt));

    platform::RuntimeOptions runtimeOptions;
    runtimeOptions.fixedStep = kFrameSeconds;
    runtimeOptions.sceneFolders = std::move(sceneFolders);
    m_runtime = std::make_unique<platform::Runtime>(std::move(runtimeOptions));
    if (!m_folder.path().empty()) {
        auto store = platform::PreferenceStore::Open(m_folder.path() / platform::kPreferenceFileName);
        if (store.ok()) {
            m_runtime->SetPreferences(std::move(store).value());
        } else {
            ADD_FAILURE() << "cannot open a preference store in " << m_folder.path() << ": "
                          << store.status().message();
        }
    }
    RegisterAppComponents(m_runtime->registry());

    // On failure m_window stays null and the harness remains usable without it, which is why the
    // methods that need a window check for it first.
    auto window = platform::render::Window::Open(
        {.width = m_options.width, .height = m_options.height, .offscreen = true});
    if (!window.ok()) {
        ADD_FAILURE() << "cannot open an offscreen window: " << window.status().message();
        return;
    }
    m_window = std::move(window).value();
    m_window->Attach(*m_runtime);
}

// The window goes before the runtime it is attached to. The global state is restored only after
// both are gone, so nothing still running sees it change.
ScreenHarness::~ScreenHarness() {
    m_window.reset();
    m_runtime.reset();
    platform::CameraFrameHelper::SetDefaultSource(m_previousCameraSource);
    sim::RegisterVirtualTableCamera();
    platform::SetAssetRoots(m_previousAssetRoots);
}

::testing::AssertionResult ScreenHarness::Load(const std::string& name) {
    const platform::Status loaded = m_runtime->screens().Load(name);
    if (!loaded.ok())
        return ::testing::AssertionFailure() << "screen '" << name << "' did not load: " << loaded.message();
    // One frame runs before the name is compared, so a screen that hands over to another at once
    // counts as not running.
    Step();
    if (ScreenName() != name)
        return ::testing::AssertionFailure()
               << "screen '" << name << "' loaded but is not running" << Where();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScreenHarness::LoadFirst() {
    const platform::Status loaded = m_runtime->screens().LoadIndex(0);
    if (!loaded.ok())
        return ::testing::AssertionFailure() << "the first screen did not load: " << loaded.message();
    Step();
    return ::testing::AssertionSuccess();
}

const std::string& ScreenHarness::ScreenName() const {
    return m_runtime->screens().ActiveScreenName();
}

// Waiting after each single frame, not once at the end, lets recognizer work finish before the
// next frame starts, so results do not depend on thread timing.
void ScreenHarness::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        m_runtime->Step();
        ++m_framesRun;
        if (m_options.waitForRecognizers)
            WaitForRecognizers();
    }
}

::testing::AssertionResult ScreenHarness::StepUntil(const std::function<bool()>& done, int maxFrames,
                                                    const std::string& what) {
    // The condition is tested before the first frame and again after each one: a limit of 60 gives
    // up to 61 tests over one second, and a limit of 0 tests once without stepping.
    for (int frame = 0;; ++frame) {
        if (done())
            return ::testing::AssertionSuccess() << what << " after " << frame << " frames";
        if (frame >= maxFrames)
            break;
        Step();
    }
    return ::testing::AssertionFailure() << "still not " << what << " after " << maxFrames << " frames ("
                                         << maxFrames * kFrameSeconds << " s)" << Where();
}

// A missing object marks the test as failed but does not stop it, so callers must still check for
// null.
platform::Object* ScreenHarness::Find(const std::string& path) {
    platform::Object* object = m_runtime->Find(path);
    if (!object)
        ADD_FAILURE() << "no object '" << path << "'" << Where();
    return object;
}

// A Text is preferred to a TextEntry on the same object. An empty result can be genuine text; only
// the recorded failure tells the two cases apart.
std::string ScreenHarness::Text(const std::string& path) {
    platform::Object* object = Find(path);
    if (!object)
        return "";
    if (const auto* text = object->GetComponent<platform::widgets::Text>())
        return text->text;
    if (const auto* entry = object->GetComponent<platform::widgets::TextEntry>())
        return entry->text;
    ADD_FAILURE() << "'" << path << "' has no Text or TextEntry" << Where();
    return "";
}

platform::widgets::Placement ScreenHarness::Placement(const std::string& path) {
    platform::Object* object = Find(path);
    if (!object)
        return {};
    return platform::widgets::PlacementOf(*object, WindowArea());
}

::testing::AssertionResult ScreenHarness::Press(const std::string& path) {
    if (!m_window)
        return ::testing::AssertionFailure() << "no window to press '" << path << "' in";
    // Asks the runtime directly, as Find would record a failure of its own besides the one
    // returned here.
    platform::Object* object = m_runtime->Find(path);
    if (!object)
        return ::testing::AssertionFailure() << "no object '" << path << "' to press" << Where();
    if (!object->IsActiveInHierarchy())
        return ::testing::AssertionFailure() << "'" << path << "' is hidden" << Where();
    auto* target = object->GetComponent<platform::widgets::PointerTarget>();
    if (!target) {
        return ::testing::AssertionFailure()
               << "'" << path << "' takes no presses (no button, slider, switch or text entry)" << Where();
    }
    const platform::widgets::Rect window = WindowArea();
    // The press is first tried as a hit test at the object's centre. It counts only if this
    // object's own target is hit, so a button under a dialog, or one whose centre is taken by
    // another target, is reported and not pressed.
    const platform::Vec2 centre = platform::widgets::PlacementOf(*object, window).WindowCentre();
    const platform::widgets::PointerHit hit =
        platform::widgets::FindPointerTarget(*m_runtime, window, centre);
    if (hit.target != target) {
        auto failure = ::testing::AssertionFailure()
                       << "a press on '" << path << "' at " << PointText(centre) << " would land on ";
        if (hit.target) {
            failure << "'" << hit.target->object().Path() << "'";
        } else {
            failure << "nothing";
        }
        if (!target->interactable)
            failure << " ('" << path << "' is not interactable)";
        return failure << Where();
    }
    Tap(centre);
    return ::testing::AssertionSuccess();
}

// Each event costs one frame, as Step runs straight after the queueing. A Tap therefore takes two,
// with Down and Up arriving in separate frames.
void ScreenHarness::Pointer(platform::PointerEvent::Kind kind, platform::Vec2 windowPixel) {
    if (!m_window) {
        ADD_FAILURE() << "no window to send the pointer to";
        return;
    }
    m_window->QueuePointer({kind, windowPixel.x, windowPixel.y});
    Step();
}

void ScreenHarness::Tap(platform::Vec2 windowPixel) {
    Pointer(platform::PointerEvent::Kind::Down, windowPixel);
    Pointer(platform::PointerEvent::Kind::Up, windowPixel);
}

// Copies of a cv::Mat share their pixels, so the clone keeps this picture apart from whatever the
// window draws later.
cv::Mat ScreenHarness::Screenshot() const {
    return m_window ? m_window->LastFrame().clone() : cv::Mat();
}

::testing::AssertionResult ScreenHarness::SaveScreenshot(const std::filesystem::path& file) const {
    if (!m_window)
        return ::testing::AssertionFailure() << "no window to take a screenshot of";
    const platform::Status saved = m_window->SaveScreenshot(file);
    if (!saved.ok())
        return ::testing::AssertionFailure() << "screenshot " << file << " not written: " << saved.message();
    return ::testing::AssertionSuccess();
}

// Rounds down instead of cutting off the fraction: -0.5 must become -1 and be rejected, where a
// plain cast would read column 0. Points outside the frame give four zeros.
cv::Vec4b ScreenHarness::Pixel(platform::Vec2 windowPixel) const {
    if (!m_window)
        return {};
    const cv::Mat frame = m_window->LastFrame();
    const int x = static_cast<int>(std::floor(windowPixel.x));
    const int y = static_cast<int>(std::floor(windowPixel.y));
    if (frame.empty() || x < 0 || y < 0 || x >= frame.cols || y >= frame.rows)
        return {};
    return frame.at<cv::Vec4b>(y, x);
}

// Null when there is no camera component, or when its source is missing or of another type. The
// pointer belongs to the camera, so it should be fetched anew after a screen change.
sim::VirtualTableSource* ScreenHarness::Table() {
    auto* camera = m_runtime->FindComponent<platform::CameraFrameHelper>();
    return camera ? dynamic_cast<sim::VirtualTableSource*>(camera->GetFrameSource()) : nullptr;
}

// Without a window the requested size stands in, so Placement still works.
platform::widgets::Rect ScreenHarness::WindowArea() const {
    if (m_window)
        return m_window->Area();
    return {0.0f, 0.0f, static_cast<float>(m_options.width), static_cast<float>(m_options.height)};
}

// Both roots are walked because recognizers may sit on the current screen or on objects under the
// persistent root.
void ScreenHarness::WaitForRecognizers() {
    auto wait = [](platform::Component& component) {
        if (auto* recognizer = dynamic_cast<Orvo::OpenCV::RecognizerBaseClass*>(&component))
            recognizer->WaitUntilIdle();
    };
    ForEachComponent(m_runtime->screens().ScreenRoot(), wait);
    ForEachComponent(m_runtime->screens().PersistentRoot(), wait);
}

std::string ScreenHarness::Where() const {
    return " (screen '" + ScreenName() + "', frame " + std::to_string(m_framesRun) + ")";
}

}  // namespace tilebook::testing
