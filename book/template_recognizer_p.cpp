/*
 * Finds which picture of the open book page is covered, by way of two paths that both end in
 * FindMatchIndex. On the worker, ProcessCameraMat makes two edge images of a frame, takes the play
 * area and page outlines from one and the printed answer squares from the other, and publishes a
 * snapshot. On the main thread, OnProcessComplete turns the worker's template indices into a sum
 * for pages that are not picture pages, while a scheduled check reads the latest snapshot for
 * picture pages. Templates travel the other way, as a new set installed under m_shareLock.
 * PrepareOnce and Allocate must have run before a frame is analysed.
 */
#include "book/template_recognizer_p.h"
#include "recognition/contour_helpers.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/text.h"
#include "recognition/picture_matrix.h"
#include "recognition/template_codecs.h"
#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>

namespace Orvo::OpenCV {
namespace {}  // namespace

// The worths 1, 3, 5, 7 add up to the square of the number of pictures, so one missing picture k
// leaves that square less 2k + 1. No other combination of visible pictures gives the same sum,
// which is why the sum alone identifies the covered one.
std::optional<int> AnswerForCount(int count, int totalImages) {
    if (totalImages < 2 || totalImages > 4)
        return std::nullopt;
    const int all = totalImages * totalImages;
    if (count == all)
        return 5;
    for (int k = 0; k < totalImages; ++k) {
        // With 3 pictures `all` is 9: a count of 8 gives 0, 6 gives 1 and 4 gives 2. A count of 5
        // (only the last picture seen) fits none and falls through to -1.
        if (count == all - (2 * k + 1))
            return k;
    }
    return -1;
}

const ContourData* FindPageOutline(const std::vector<ContourData>& contours,
                                   const ContourData& boundingContour, double totalArea, float minAreaPerc,
                                   double boardFraction) {
    const ContourData* page = nullptr;
    // Holds the measured area of the best outline so far, not that of its approximation, so the
    // first test of the loop can drop smaller contours before any polygon work.
    float best = 0.0f;
    std::vector<cv::Point2f> floatPoints;
    std::vector<cv::Point2f> approximation;
    const double minimumArea = totalArea * static_cast<double>(minAreaPerc);
    for (const ContourData& entry : contours) {
        // The cheap tests first; they decide alone for most contours of a frame.
        if (entry.orientation != -1 || !(entry.area > best))
            continue;
        // The strict upper bound also drops the play area's own outline, which is in the same
        // list.
        if (!(entry.area < boundingContour.area) || !(entry.area > boardFraction * boundingContour.area))
            continue;
        if (!RectContains(boundingContour.boundingRect, entry.center))
            continue;
        floatPoints.assign(entry.points.begin(), entry.points.end());
        cv::approxPolyDP(floatPoints, approximation, 0.01 * cv::arcLength(floatPoints, true), true);
        const std::vector<cv::Point> integerApproximation = ToIntegerPoints(approximation);
        if (integerApproximation.size() > 8 || !cv::isContourConvex(integerApproximation))
            continue;
        // Measured on the approximation, unlike the size tests above. Being strict, it still
        // rejects a shape of zero area when minAreaPerc is 0.
        if (!(cv::contourArea(integerApproximation) > minimumArea))
            continue;
        page = &entry;
        best = entry.area;
    }
    // The result points into the caller's vector, so it must be copied before that vector is
    // changed or destroyed.
    return page;
}

bool StraightenPage(const cv::Mat& frame, const ContourData& pageContour, int size, cv::Mat& out) {
    std::vector<cv::Point2f> cn(pageContour.points.begin(), pageContour.points.end());
    std::vector<cv::Point2f> approx;
    // Coarser than the 1 % used to choose the page: an outline accepted there with up to 8
    // corners, say with a bent corner, can still come down to the 4 needed here.
    cv::approxPolyDP(cn, approx, 0.03 * cv::arcLength(cn, true), true);
    if (approx.size() != 4)
        return false;
    return Utilities::PerspectiveToSquareMat(frame, out, ToIntegerPoints(approx), size,
                                             static_cast<float>(pageContour.orientation));
}

TemplateRecognizerP::TemplateRecognizerP() = default;

TemplateRecognizerP::~TemplateRecognizerP() {
    // The worker analyses into this object's fields; it must stop before they go.
    StopThread();
}

// ---- Screen lifecycle ----

void TemplateRecognizerP::OnCreate() {
    runtime().clock().SetFrameRateCap(30);
}

void TemplateRecognizerP::PrepareOnce() {
    // Reached from OnStart, OnInitialized and AnalyseFrame, whichever comes first; later calls do
    // nothing. Templates changed after that need their own call to TemplateInitializer.
    if (m_prepared)
        return;
    m_prepared = true;
    TemplateInitializer();
    if (m_squareImg)
        m_squareImg->object().SetActive(false);
    if (m_matchImg)
        m_matchImg->object().SetActive(false);
    m_squares.Allocate(buttonTemplateSize);
    recognizedData = TemplateList{};
    matchIndex = -1;
}

void TemplateRecognizerP::OnStart() {
    // Before the base opens the camera, whose ready call may come at once.
    PrepareOnce();
    RecognizerBaseClass::OnStart();
}

void TemplateRecognizerP::Allocate(cv::Size frameSize) {
    perspectiveSquare.create(templateSize, templateSize, CV_8UC4);
    processedMat1.create(frameSize, CV_8UC1);
    processedMat2.create(frameSize, CV_8UC1);
    processedMat3.create(frameSize, CV_8UC3);
    m_grey.create(frameSize, CV_8UC1);
    // Also serves as the sign that the matrices are allocated: OnDisposed sets it to 0, and
    // AnalyseFrame then allocates again.
    currTotalArea = static_cast<double>(frameSize.width * frameSize.height);
    // Whole-number halves: a width of 641 gives 320.
    centerPoint = cv::Point2d(frameSize.width / 2, frameSize.height / 2);
    dilateKernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
    erodeKernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3), cv::Point(-1, -1));
    m_squares.Allocate(buttonTemplateSize);
}

void TemplateRecognizerP::OnInitialized(const cv::Mat& cameraMat) {
    PrepareOnce();
    Allocate(cameraMat.size());
}

void TemplateRecognizerP::OnDisposed() {
    perspectiveSquare.release();
    processedMat1.release();
    processedMat2.release();
    processedMat3.release();
    m_grey.release();
    dilateKernel.release();
    erodeKernel.release();
    m_squares.Release();
    // The frame copy goes with its outlines: a check after the camera is gone finds nothing to do.
    Publish(nullptr);
    // Otherwise the first frames of a reopened camera, before a play area is found, would publish
    // the page outline of the previous session.
    m_lastSecondContour.reset();
    currTotalArea = 0.0;
    ReclaimMemory();
}

void TemplateRecognizerP::ReclaimMemory() {
    // Counted on every platform, also where the trim below is not compiled in.
    ++m_memoryReclaimRequests;
#if defined(__GLIBC__)
    // Hand the pages of the released frame-sized matrices back to the system now.
    malloc_trim(0);
#endif
}

// ---- Main-thread operations ----

void TemplateRecognizerP::TemplateInitializer() {
    // Built completely before it is shared, so the lock at the end covers just the pointer swap.
    // The worker notices a new set by its different pointer, hence a new object on each call
    // instead of a change to the old one.
    auto set = std::make_shared<TemplateMatrices>();
    set->templates.reserve(templates.size());
    set->minColorRange = minColorRange;
    set->maxColorRange = maxColorRange;
    for (Template& tile : templates) {
        tile.Initialize(CV_8UC3, buttonTemplateSize);
        // The pictures hold R, G, B but are greyed with the B-G-R weights, as the tile templates
        // of every tile recognizer are; the thresholds are tuned to it.
        if (!tile.mat.empty())
            cv::cvtColor(tile.mat, tile.mat, cv::COLOR_BGR2GRAY);
        Template installed(tile.value, tile.description);
        // Copying a cv::Mat shares its pixels; the clone keeps the installed set independent of
        // `templates`, whose matrices the next call rewrites.
        installed.mat = tile.mat.clone();
        // Added even when its matrix is empty, so that positions in the set match positions in
        // `templates`: OnProcessComplete looks up the worker's indices there.
        set->templates.push_back(std::move(installed));
    }
    // The worker compares against its own copies, taken from this set at the start of a frame, so
    // an analysis in progress keeps the matrices it started with.
    std::lock_guard<std::mutex> lock(m_shareLock);
    m_templateSet = std::move(set);
}

void TemplateRecognizerP::StartCamProcess() {
    if (cameraHelper)
        cameraHelper->Play();
    // Cancelled first so that a repeated call restarts the delay instead of leaving two checks
    // running.
    CancelScheduled("StartCam");
    ScheduleRepeating("StartCam", 1.0f, 0.25f, [this] { StartCam(); });
    // The searches of a picture page's first check would prepare its pictures themselves, each
    // turn about a millisecond: the check would take two to three times as long once a page. In
    // the second before it, they are prepared a turn per frame instead.
    CancelScheduled("PreparePictures");
    m_picturesToPrepare.clear();
    const SheetTemplate* page = CurrentPage();
    // Leaving here skips just the preparation; the camera and the check are already under way.
    if (!page || page->m_gameType != GameType::Image || m_directPictureSearch || templateSize <= 0)
        return;
    // Each picture's four turns as the searches rotate it, a quarter turn clockwise each time;
    // every picture's upright turn first (every check searches those), then the others.
    std::vector<cv::Mat> turns;
    for (const std::shared_ptr<platform::Texture>& picture : page->texture) {
        if (picture)
            turns.push_back(picture->Pixels().clone());
    }
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (cv::Mat& turn : turns) {
            // The queued matrix shares its pixels with `turn`. Rotating into a fresh `next` leaves
            // it untouched, where rotating in place could overwrite a turn already queued.
            m_picturesToPrepare.push_back(turn);
            cv::Mat next;
            cv::rotate(turn, next, cv::ROTATE_90_CLOCKWISE);
            turn = next;
        }
    }
    m_nextPictureToPrepare = 0;
    m_pictureSearch.ReservePictures(m_picturesToPrepare.size());
    // Four pictures give 16 turns, a little over half a second at the 30 frames per second set in
    // OnCreate, so they are ready before the first check. The call after the last turn returns
    // false and ends the schedule.
    ScheduleRepeating("PreparePictures", 0.0f, 0.0f, [this] {
        if (!PrepareNextPicture())
            CancelScheduled("PreparePictures");
    });
}

bool TemplateRecognizerP::PrepareNextPicture() {
    if (m_nextPictureToPrepare >= m_picturesToPrepare.size())
        return false;
    // Prepared for the size of the straightened page, templateSize square, as that is the image
    // the pictures are searched on.
    m_pictureSearch.PreparePicture(m_picturesToPrepare[m_nextPictureToPrepare++],
                                   cv::Size(templateSize, templateSize));
    return true;
}

void TemplateRecognizerP::StopCamProcess() {
    // The schedule goes before its list, and the index returns to 0 with the emptied list, so a
    // later start begins from a consistent state.
    CancelScheduled("PreparePictures");
    m_picturesToPrepare.clear();
    m_nextPictureToPrepare = 0;
    CancelScheduled("StartCam");
    if (cameraHelper)
        cameraHelper->Pause();
    matchIndex = -1;
}

void TemplateRecognizerP::ResumeWebcam() {
    if (cameraHelper)
        cameraHelper->Play();
}

void TemplateRecognizerP::PauseWebcam() {
    if (cameraHelper)
        cameraHelper->Pause();
}

void TemplateRecognizerP::NextPage() {
    // The cast to int matters when no page is configured: the limit is then -1 and the index stays
    // put, where an unsigned size less 1 would wrap to a huge number.
    if (sheetTemplateIndex < static_cast<int>(sheetTemplate.size()) - 1)
        ++sheetTemplateIndex;
    if (sheetTemplateIndex % 5 == 0)
        ReclaimMemory();
}

void TemplateRecognizerP::PreviousPage() {
    if (sheetTemplateIndex > 0)
        --sheetTemplateIndex;
}

void TemplateRecognizerP::OnRecogniseData(const TemplateList& recognised) {
    int sum = 0;
    // If the tiles seen on a page of 3 pictures are worth 1 and 5, the sum is 6 and picture 1 is
    // the answer. An empty list sums to 0, which gives -1 on pages of 2 to 4 pictures.
    for (const Template* tile : recognised) sum += tile->value;
    currSum = sum;
    FindMatchIndex(currSum, CurrentPictureCount());
}

void TemplateRecognizerP::FindMatchIndex(int count, int totalImages) {
    if (m_matchResult)
        m_matchResult->SetText(std::to_string(count));
    // Tests whether there is an answer, not its value, so answer 0 (the first picture covered) is
    // stored too.
    if (const std::optional<int> answer = AnswerForCount(count, totalImages))
        matchIndex = *answer;
}

void TemplateRecognizerP::ResumeButton() {
    const platform::Status status = runtime().screens().LoadIndex(1);
    if (!status.ok())
        spdlog::error("{}: {}", object().Path(), status.message());
}

const SheetTemplate* TemplateRecognizerP::CurrentPage() const {
    // The index is a configured public field and can lie outside the list, so callers must handle
    // null. The pointer returned below stays good until `sheetTemplate` is changed.
    if (sheetTemplateIndex < 0 || sheetTemplateIndex >= static_cast<int>(sheetTemplate.size()))
        return nullptr;
    return &sheetTemplate[static_cast<std::size_t>(sheetTemplateIndex)];
}

int TemplateRecognizerP::CurrentPictureCount() const {
    const SheetTemplate* page = CurrentPage();
    // With 0, AnswerForCount returns none and matchIndex keeps its value.
    return page ? static_cast<int>(page->texture.size()) : 0;
}

void TemplateRecognizerP::OnProcessComplete() {
    // The list holds pointers into `templates`, so changing that vector invalidates them until the
    // next frame is delivered.
    recognizedData = TemplateList{};
    recognizedData.reserve(m_frameResult.size());
    for (int index : m_frameResult) {
        if (index < 0) {
            // A negative index is the worker's mark for a frame without a play area; it becomes
            // the shared "view not clear" entry.
            recognizedData.push_back(&Template::ViewNotClearTemplate());
        } else if (index < static_cast<int>(templates.size())) {
            // The bound check covers a `templates` list that has become shorter since the worker
            // took its set; such indices are dropped.
            recognizedData.push_back(&templates[static_cast<std::size_t>(index)]);
        }
    }
    const SheetTemplate* page = CurrentPage();
    // Picture pages get their answer from the scheduled check; setting it here as well would
    // overwrite that answer with every frame.
    if (page && page->m_gameType != GameType::Image)
        OnRecogniseData(recognizedData);
}

void TemplateRecognizerP::AnalyseFrame(cv::Mat& rgbaFrame) {
    PrepareOnce();
    if (currTotalArea <= 0.0 || processedMat1.size() != rgbaFrame.size())
        Allocate(rgbaFrame.size());
    // Blurs the caller's frame in place, and with showPreview replaces its content by the preview.
    ProcessCameraMat(rgbaFrame);
    OnProcessComplete();
}

std::shared_ptr<const PageSnapshot> TemplateRecognizerP::LatestSnapshot() const {
    std::lock_guard<std::mutex> lock(m_shareLock);
    // Returns a shared pointer, so the caller's snapshot stays alive and unchanged while the
    // worker publishes newer ones.
    return m_snapshot;
}

void TemplateRecognizerP::Publish(std::shared_ptr<const PageSnapshot> snapshot) {
    std::lock_guard<std::mutex> lock(m_shareLock);
    m_snapshot = std::move(snapshot);
}

// ---- Worker ----

void TemplateRecognizerP::ProcessCameraMat(cv::Mat& frame) {
    auto snapshot = std::make_shared<PageSnapshot>();
    // Copied before the blur and the preview drawing below change `frame`: the page check needs
    // the original pixels.
    frame.copyTo(snapshot->mainmat);
    std::shared_ptr<const TemplateMatrices> installed;
    {
        std::lock_guard<std::mutex> lock(m_shareLock);
        installed = m_templateSet;
    }
    // Comparing pointers is enough: the worker still holds its old set, so a new one cannot have
    // the same address.
    if (installed != m_workerTemplateSet) {
        // Copies of the newly installed templates, whose matrices this worker may turn while
        // comparing; the square stage's kept turns are of the old ones.
        m_workerTemplateSet = std::move(installed);
        m_workerTemplates.clear();
        if (m_workerTemplateSet) {
            for (const Template& tile : m_workerTemplateSet->templates) {
                m_workerTemplates.push_back(tile);
                // The copy made by push_back still shares pixels with the installed set; the clone
                // separates them before any turning.
                m_workerTemplates.back().mat = tile.mat.clone();
            }
        }
        m_squares.ForgetTemplates();
    }

    cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0);
    // Both edge images start from the same grey conversion of the blurred frame; convert once.
    cv::cvtColor(frame, m_grey, cv::COLOR_RGB2GRAY);
    // The lower first threshold keeps fainter edges connected to strong ones, and the dilation
    // then bridges small gaps, which helps the large outlines come out closed.
    cv::Canny(m_grey, processedMat1, 30, 90);
    cv::dilate(processedMat1, processedMat1, dilateKernel);
    // Fewer faint edges here, and a closing instead of a dilation: small gaps are filled without
    // thickening the lines as much, which suits the smaller answer squares.
    cv::Canny(m_grey, processedMat2, 70, 90);
    cv::morphologyEx(processedMat2, processedMat2, cv::MORPH_CLOSE, dilateKernel);
    // The HSV frame is read only inside the tile squares that get straightened: converted there,
    // when first needed. The preview overwrites the frame, so then it is converted whole first.
    m_hsv.Start(frame, processedMat3);
    if (showPreview) {
        m_hsv.CoverAll();
        cv::cvtColor(processedMat2, frame, cv::COLOR_GRAY2RGBA);
    }

    const std::vector<ContourData> contours = CalculateContourData(processedMat1);
    const ContourData* boundingContour = GetBoundingContour(contours, centerPoint, currTotalArea);
    if (!boundingContour) {
        m_frameResult.assign(1, -1);
        // The last page outline is passed on without a play area. The page check needs both, so it
        // does nothing with this snapshot.
        snapshot->m_secondcontour = m_lastSecondContour;
        Publish(std::move(snapshot));
        return;
    }

    const ContourData* secondContour =
        FindPageOutline(contours, *boundingContour, currTotalArea, minAreaPerc, 0.25);
    if (secondContour && showPreview)
        DrawPolygon(frame, secondContour->points, kPreviewBlue, 2);

    // Copied by value, since the outlines belong to local data that ends with this call.
    snapshot->boundingContour = *boundingContour;
    if (secondContour)
        snapshot->m_secondcontour = *secondContour;
    // Takes over an empty value too: a frame with a play area but no page clears the remembered
    // outline.
    m_lastSecondContour = snapshot->m_secondcontour;

    // FindTiles appends, so the previous frame's indices must go first.
    m_frameResult.clear();
    FindTiles(frame, *boundingContour, m_frameResult);
    // Comes last because a published snapshot may be read by the main thread at once and must not
    // change any more.
    Publish(std::move(snapshot));
}

SquareSettings TemplateRecognizerP::TileSquareSettings() const {
    SquareSettings squares;
    squares.templateSize = buttonTemplateSize;
    // The band installed with the templates: the configured fields are main-thread state.
    if (m_workerTemplateSet) {
        squares.minColorRange = m_workerTemplateSet->minColorRange;
        squares.maxColorRange = m_workerTemplateSet->maxColorRange;
    }
    squares.threshold = thresholdT;
    // The same lower limit as for the page outline in FindPageOutline.
    squares.minAreaPerc = minAreaPerc;
    squares.maxAreaPerc = maxAreaPerc;
    // The squares are printed on a book page on the board: none is nearly as large as the board.
    squares.maxBoardFraction = 0.3;
    return squares;
}

void TemplateRecognizerP::FindTiles(cv::Mat& frame, const ContourData& boundingContour,
                                    std::vector<int>& identified) {
    const std::vector<ContourData> tileContours = CalculateContourData(processedMat2);
    if (showPreview)
        DrawPolygon(frame, boundingContour.points, kPreviewRed, 2);
    const TileSquareFinder::Board board{boundingContour.boundingRect, boundingContour.area};
    // A view without ownership: the matches remain in the finder's hands, so they are used up here
    // and just their indices are kept.
    const std::span<const MatchedTemplate> found = m_squares.Find(
        tileContours, board, currTotalArea, m_hsv, processedMat3, TileSquareSettings(), m_workerTemplates);
    if (showPreview)
        DrawCandidates(frame, found, m_workerTemplates);
    for (const MatchedTemplate& candidate : found) {
        // Skipping discarded duplicates also keeps -1 in m_frameResult reserved for a play area
        // that was not found.
        if (candidate.matchIndex != -1)
            identified.push_back(candidate.matchIndex);
    }
}

// ---- Configuration ----

void TemplateRecognizerP::Register(platform::ComponentRegistry& registry) {
    // The strings are the names by which configuration and bound controls reach the members, so
    // renaming a member is harmless while changing a string breaks the data that uses it.
    RecognizerBaseClass::RegisterBase(registry.Register<TemplateRecognizerP>("TemplateRecognizerP"))
        .Field("templateSize", &TemplateRecognizerP::templateSize, kMinTemplateSize, kMaxTemplateSize)
        .Field("buttonTemplateSize", &TemplateRecognizerP::buttonTemplateSize, kMinTemplateSize,
               kMaxTemplateSize)
        .Field("minColorRange", &TemplateRecognizerP::minColorRange)
        .Field("maxColorRange", &TemplateRecognizerP::maxColorRange)
        .Field("sheetTemplate", &TemplateRecognizerP::sheetTemplate)
        .CustomField(
            "templates",
            [](TemplateRecognizerP& recognizer, const nlohmann::json& value, platform::LoadContext& ctx) {
                return ReadTemplateList(value, recognizer.templates, ctx);
            })
        .Field("thresholdT", &TemplateRecognizerP::thresholdT)
        .Field("minAreaPerc", &TemplateRecognizerP::minAreaPerc)
        .Field("maxAreaPerc", &TemplateRecognizerP::maxAreaPerc)
        .Field("m_matchResult", &TemplateRecognizerP::m_matchResult)
        .Field("m_squareImg", &TemplateRecognizerP::m_squareImg)
        .Field("m_matchImg", &TemplateRecognizerP::m_matchImg)
        .Field("isTestingEditor", &TemplateRecognizerP::isTestingEditor)
        .Field("sheetTemplateIndex", &TemplateRecognizerP::sheetTemplateIndex)
        .Operation("TemplateInitializer", &TemplateRecognizerP::TemplateInitializer)
        .Operation("StartCamProcess", &TemplateRecognizerP::StartCamProcess)
        .Operation("StopCamProcess", &TemplateRecognizerP::StopCamProcess)
        .Operation("ResumeWebcam", &TemplateRecognizerP::ResumeWebcam)
        .Operation("PauseWebcam", &TemplateRecognizerP::PauseWebcam)
        .Operation("NextPage", &TemplateRecognizerP::NextPage)
        .Operation("PreviousPage", &TemplateRecognizerP::PreviousPage)
        .Operation("ResumeButton", &TemplateRecognizerP::ResumeButton)
        .Operation("StartCam", &TemplateRecognizerP::StartCam);
}

}  // namespace Orvo::OpenCV
