#pragma once

#include "book/picture_search.h"
#include "platform/math_types.h"
#include "platform/texture.h"
#include "recognition/contour_data.h"
#include "recognition/hsv_on_demand.h"
#include "recognition/recognizer_base_class.h"
#include "recognition/sheet_template.h"
#include "recognition/template_recognizer.h"
#include "recognition/tile_square_finder.h"
#include "recognition/tile_template.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class ComponentRegistry;
class RawImage;
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo::OpenCV {

// The answer code of the book pages: picture k of a page with `totalImages` pictures is worth
// 2k + 1, and `count` is the sum of the worths of the pictures that can be seen. Returns the covered
// picture (0 ... 3), 5 when every picture is seen, -1 for any other count, or none when
// totalImages is not 2, 3 or 4 (the caller then keeps its previous answer). Pure.
std::optional<int> AnswerForCount(int count, int totalImages);

// What the worker publishes after each analysed frame for the page check: the unblurred frame and
// the two outlines found in it (play area and book page), always from the same frame. Immutable
// once published; shared between the worker and the main thread by pointer.
struct PageSnapshot {
    cv::Mat mainmat;
    std::optional<ContourData> boundingContour;
    std::optional<ContourData> m_secondcontour;
};

// The book page inside the play area among `contours` (measured from the outline edge image): the
// largest clockwise-on-screen outline whose approximation (epsilon 1 % of its length) is convex with
// at most 8 corners and larger than totalArea x minAreaPerc, that is smaller than the play area and
// larger than boardFraction of it, and whose centre lies in the play area's bounding rectangle.
// Returns a pointer into `contours`, or null. Any thread.
const ContourData* FindPageOutline(const std::vector<ContourData>& contours,
                                   const ContourData& boundingContour, double totalArea, float minAreaPerc,
                                   double boardFraction);

// Straightens `pageContour` of `frame` into a size x size square `out`, from the 4 corners of its
// approximation (epsilon 3 % of its length). Returns false, leaving `out` alone, unless the
// approximation has exactly 4 corners. Any thread.
bool StraightenPage(const cv::Mat& frame, const ContourData& pageContour, int size, cv::Mat& out);

// The camera recognizer of the book-activity screen. The screen says which page of the book is
// open (sheetTemplateIndex); the recognizer decides which of that page's pictures a tile covers
// and publishes the answer in matchIndex: the covered picture, 5 when all are visible, -1 when it
// cannot tell. Number and letter pages are answered by the tile path of the worker (printed answer
// squares found, straightened, colour-checked and identified against `templates`); picture pages
// by the page check (page_picture_check.cpp), which runs four times a second on the main thread
// while StartCamProcess has it scheduled.
//
// Threads: ProcessCameraMat runs on the recognizer's worker; everything else on the main thread.
// The worker shares two things with the main thread, both by immutable pointer under m_shareLock:
// the snapshot it publishes at the end of each frame (the page check takes the latest one once at
// its start), and the comparison matrices and colour band that TemplateInitializer installs (the
// worker takes them at the start of a frame and compares against its own copies). matchIndex,
// sheetTemplateIndex, `templates`, `sheetTemplate` and the colour band fields are main-thread state.
class TemplateRecognizerP : public RecognizerBaseClass {
  public:
    // One identified tile candidate of a frame; matchIndex is -1 once it is discarded as a duplicate.
    using MatchedTemplate = Orvo::OpenCV::MatchedTemplate;

    TemplateRecognizerP();
    ~TemplateRecognizerP() override;

    // ---- Configured ----
    int templateSize = 256;
    int buttonTemplateSize = 32;
    platform::Vec3 minColorRange;
    platform::Vec3 maxColorRange;
    std::vector<SheetTemplate> sheetTemplate;
    std::vector<Template> templates;
    float thresholdT = 80.0f;
    float minAreaPerc = 0.0f;
    float maxAreaPerc = 0.0f;
    platform::widgets::Text* m_matchResult = nullptr;
    platform::RawImage* m_squareImg = nullptr;
    platform::RawImage* m_matchImg = nullptr;
    bool isTestingEditor = false;

    // ---- Main-thread state ----
    int matchIndex = -1;
    int sheetTemplateIndex = 0;
    int currSum = 0;

    // Overridable; nothing reads it.
    virtual bool Click() const { return click; }
    virtual void Click(bool value) { click = value; }

    // Rebuilds the comparison matrix of every template (grey, buttonTemplateSize square) from its
    // picture and hands the new set, with the colour band as it is now (minColorRange,
    // maxColorRange), to the worker, which uses them from its next frame on. Never touches
    // matrices that an analysis in progress is using.
    void TemplateInitializer();
    // Plays the camera and (re)schedules the page check: 1 s from now, then every 0.25 s.
    void StartCamProcess();
    // Cancels the page check, pauses the camera and sets matchIndex to -1.
    void StopCamProcess();
    void ResumeWebcam();
    void PauseWebcam();
    // Moves sheetTemplateIndex within the configured pages; NextPage also reclaims released
    // memory whenever the index it ends on is a multiple of 5.
    void NextPage();
    void PreviousPage();
    // currSum <- the sum of the values of `recognised`; then FindMatchIndex for the current page.
    void OnRecogniseData(const TemplateList& recognised);
    // Shows `count` in m_matchResult and, for 2, 3 or 4 pictures, sets matchIndex from the answer
    // code; leaves matchIndex as it is for any other number of pictures.
    void FindMatchIndex(int count, int totalImages);
    // Loads the screen at index 1 of the screen list.
    void ResumeButton();

    // ---- Page check (page_picture_check.cpp), main thread ----
    // The scheduled step: the check on the latest snapshot, then the debug views are shown.
    void StartCam();
    // Straightens the page of `snapshot` (its frame, with the outlines found in that frame),
    // searches it for the current page's pictures and ends in FindMatchIndex. Changes nothing on a
    // page that is not a picture page, without both outlines, or when the page outline does not
    // reduce to 4 corners.
    void MyProcessCameraMat(const PageSnapshot& snapshot);
    // Sharpened (unsharp mask, sigma 10) and brightened (+50) copy of src.
    static cv::Mat FilterImage(const cv::Mat& src);
    // The sum of the worths of the pictures found on the straightened page (finalTexture) of a page
    // with `i` pictures; 0 unless i is 2, 3 or 4.
    int Pairmatch(int i);
    // Searches one picture (in four quarter-turns) on the working image; returns the image with the
    // found placements marked and `worth`, or 0 when not found. A picture that is empty or larger
    // than the image counts as not found. The returned texture is the recognizer's one marked
    // texture, written again by the next search.
    std::pair<std::shared_ptr<platform::Texture>, int> FindMatch(
        const std::shared_ptr<platform::Texture>& imgTexture, const platform::Texture& tempTexture,
        int worth);

    // ---- For tests, tools and benchmarks (calling thread; not while a worker runs) ----
    // Analyses one RGBA frame as the worker would (sizing the working matrices to it first when
    // needed) and delivers the result as OnProcessComplete does.
    void AnalyseFrame(cv::Mat& rgbaFrame);
    // The latest published snapshot; null before the first analysed frame.
    std::shared_ptr<const PageSnapshot> LatestSnapshot() const;
    // The sum of the worths found by the last page check; none when it stopped before searching.
    std::optional<int> LastPageCheckSum() const { return m_lastCheckSum; }
    // The identified templates of the last delivered frame, left to right.
    const TemplateList& RecognizedData() const { return recognizedData; }
    const std::shared_ptr<platform::Texture>& FinalTexture() const { return finalTexture; }
    // The number of pictures of the current page; 0 when the index is outside the pages.
    int CurrentPictureCount() const;
    const SheetTemplate* CurrentPage() const;
    // With `direct`, the page check runs as plainly written: cv::GaussianBlur in FilterImage and
    // matchTemplate itself for every search, instead of PageBlur and the page's kept spectra (the
    // two agree; tests and benchmarks compare them).
    void UseDirectPictureSearch(bool direct) { m_directPictureSearch = direct; }
    const PagePictureSearch& PictureSearch() const { return m_pictureSearch; }
    // The page check's preparation of the current page's pictures, a turn at a time (what
    // StartCamProcess schedules once a frame): false when nothing was left to prepare.
    bool PrepareNextPicture();
    // How often released memory was asked back from the allocator (camera release, NextPage).
    int MemoryReclaimRequests() const { return m_memoryReclaimRequests; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnStart() override;
    void ProcessCameraMat(cv::Mat& sourceMat) override;
    void OnProcessComplete() override;
    void OnInitialized(const cv::Mat& cameraMat) override;
    void OnDisposed() override;

  private:
    // The templates as installed by TemplateInitializer: value, description and comparison
    // matrix (no picture).
    struct TemplateMatrices {
        std::vector<Template> templates;
        platform::Vec3 minColorRange;
        platform::Vec3 maxColorRange;
    };

    void Allocate(cv::Size frameSize);
    // MyProcessCameraMat's work, its OpenCV calls on the calling thread.
    void CheckPage(const PageSnapshot& snapshot);
    void PrepareOnce();
    void ReclaimMemory();
    void Publish(std::shared_ptr<const PageSnapshot> snapshot);
    // The worker's tile path on one frame; appends the identified template indices, left to right.
    void FindTiles(cv::Mat& frame, const ContourData& boundingContour, std::vector<int>& identified);
    SquareSettings TileSquareSettings() const;

    bool click = false;
    bool m_prepared = false;
    int m_memoryReclaimRequests = 0;

    // Worker-owned while a frame is being analysed (see the base's hand-off).
    double currTotalArea = 0.0;
    cv::Point2d centerPoint;
    cv::Mat processedMat1;
    cv::Mat processedMat2;
    cv::Mat processedMat3;
    cv::Mat dilateKernel;
    cv::Mat erodeKernel;
    cv::Mat m_grey;
    std::optional<ContourData> m_lastSecondContour;
    std::shared_ptr<const TemplateMatrices> m_workerTemplateSet;
    // The worker's own copies of the installed templates.
    std::vector<Template> m_workerTemplates;
    // The identified template indices of the last analysed frame; {-1} alone: play area not found.
    std::vector<int> m_frameResult;
    // The HSV frame is converted only where a tile square is straightened.
    HsvOnDemand m_hsv;
    // The per-square stage shared with the tile recognizer (straightened square, colour mask,
    // border mask, template turns).
    TileSquareFinder m_squares;

    // Main thread.
    TemplateList recognizedData;
    cv::Mat perspectiveSquare;
    std::shared_ptr<platform::Texture> finalTexture;
    std::shared_ptr<platform::Texture> m_markedTexture;  // what FindMatch returns and shows
    std::uint64_t m_markedVersion = 0;                   // its version when FindMatch wrote it
    cv::Mat rgbmat;
    std::vector<cv::Point2f> cn;
    std::vector<cv::Point2f> approx;
    std::vector<cv::Point> approxPt;
    cv::Mat imgMat;
    cv::Mat tempMat;
    cv::Mat result;
    PagePictureSearch m_pictureSearch;
    // The turns of the current page's pictures still to be prepared for the searches.
    std::vector<cv::Mat> m_picturesToPrepare;
    std::size_t m_nextPictureToPrepare = 0;
    bool m_directPictureSearch = false;
    std::optional<int> m_lastCheckSum;

    // Guarded by m_shareLock: the latest snapshot and the template set for the next frame.
    mutable std::mutex m_shareLock;
    std::shared_ptr<const PageSnapshot> m_snapshot;
    std::shared_ptr<const TemplateMatrices> m_templateSet;
};

}  // namespace Orvo::OpenCV
