#pragma once

#include "platform/math_types.h"
#include "recognition/contour_data.h"
#include "recognition/hsv_on_demand.h"
#include "recognition/polygon_approximation.h"
#include "recognition/square_comparison.h"
#include "recognition/tile_template.h"

#include <opencv2/core.hpp>

#include <array>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace Orvo::OpenCV {

// One identified tile square of a frame: its centre (mean of its corners), the area of its
// outline, its four corners and the index of the matched template (-1 once dropped as a duplicate).
struct MatchedTemplate {
    MatchedTemplate() = default;
    MatchedTemplate(cv::Point2d point, float area, std::vector<cv::Point> approxContour, int matchIndex)
        : point(point), area(area), approxContour(std::move(approxContour)), matchIndex(matchIndex) {}

    cv::Point2d point;
    float area = 0.0f;
    std::vector<cv::Point> approxContour;
    int matchIndex = -1;
};

// What a recognizer configures of the square stage: which outlines count as tile squares, the
// colour they must carry and how close to a template a square must come.
struct SquareSettings {
    // Side in pixels of the straightened square, of the template matrices and of the border mask.
    int templateSize = 32;
    // The tile colour, OpenCV 8-bit HSV; a maximum hue above 180 wraps round red (MatInRange).
    platform::Vec3 minColorRange;
    platform::Vec3 maxColorRange;
    // A square is identified when its difference score is below this.
    float threshold = 0.0f;
    // Exclusive bounds of an outline's area, as fractions of the frame's area.
    float minAreaPerc = 0.0f;
    float maxAreaPerc = 0.0f;
    // An outline must also be smaller than this fraction of the board outline's area; infinity
    // leaves the board out of it.
    double maxBoardFraction = std::numeric_limits<double>::infinity();
    // A square that comes as close to the set's blank face as to its best template is no tile: a
    // card of the tile colour without a glyph (or with its glyph covered) differs from the lightest
    // glyph's template by fewer pixels than any threshold that still accepts worn or dim tiles. The
    // blank face is made from the templates themselves (each pixel as light as in the lightest of
    // them), so a set of fewer than two templates has none.
    bool rejectBlank = false;
};

// The per-square stage of every tile recognizer. Among the measured outlines of a frame's tile
// edge image it keeps those of orientation +1 and tile size whose centre lies in the board's
// bounding rectangle and whose polygon (epsilon 3 % of the length, as cv::approxPolyDP makes it)
// has four corners, none of the last three 110 degrees or wider; straightens each into a small HSV
// square, keeps those with more than 160 pixels of the tile colour, turns them into black and
// white (Otsu) with the border cleared, and compares each in four quarter-turns with every
// template. A square closer than the threshold to its best template (and, with rejectBlank, closer
// to it than to the blank face) is a candidate; of two
// candidates closer than half the square root of the first one's area the larger is dropped; the
// candidates come out from left to right.
// Keeps its working matrices, candidate records and each template's quarter-turns from frame to
// frame. One instance per recognizer; used by one thread at a time.
class TileSquareFinder {
  public:
    // Sizes the working matrices and the border mask for squares of `templateSize` (camera ready).
    void Allocate(int templateSize);
    // Releases the working matrices (camera released).
    void Release();
    // The border mask: GenerateMask(templateSize, 2) of the last Allocate.
    const cv::Mat& mask() const { return m_mask; }

    // Drops the kept quarter-turns of the templates; the next comparison makes them again. Call
    // whenever the templates' matrices have been rebuilt.
    void ForgetTemplates();

    // The board's outline as the square stage reads it: its bounding rectangle and its area.
    struct Board {
        cv::Rect boundingRect;
        double area = 0.0;
    };

    // Finds the tile squares among `contours` (the measured outlines of the tile edge image) on
    // `board`, in a frame of `totalArea` pixels whose HSV copy `hsvFrame` is converted on demand by
    // `hsv` (started on that frame). Returns the candidates from left to right (equal x in the order
    // found), duplicates with matchIndex -1; the view stays valid until the next call. Templates
    // whose matrix is not a grey templateSize square never match.
    std::span<const MatchedTemplate> Find(const std::vector<ContourData>& contours, const Board& board,
                                          double totalArea, HsvOnDemand& hsv, const cv::Mat& hsvFrame,
                                          const SquareSettings& settings, std::vector<Template>& templates);

    // The black-and-white square that Find compares for the quadrilateral `corners` (integer points)
    // of `hsvFrame` (wholly converted), without the colour check: straightened to a templateSize
    // square (the orientation as in Utilities::PerspectiveToSquareMat), greyed, thresholded with Otsu
    // and its border cleared. Returns false, leaving `out` alone, when the corners cannot be
    // straightened.
    bool BinarySquare(const cv::Mat& hsvFrame, const std::vector<cv::Point>& corners, int templateSize,
                      float orientation, cv::Mat& out);

    // Best template index and its difference score for one 0/255 square; (0, +inf) without templates.
    // Each template's four quarter-turns are kept, and the difference, erosion and sum run in one
    // pass that stops once a turn cannot win: the same results as CalculateSimilarity.
    std::pair<int, float> FastSimilarity(const cv::Mat& square, std::vector<Template>& templates);
    // The comparison as plainly written: best template index and score by CalculateSimilarity of
    // each template in turn; ties keep the earlier template.
    std::pair<int, float> CalculateSimilarity(const cv::Mat& mat1, std::vector<Template>& templates);
    // Difference score of the square against one grey template, the best of four quarter-turns:
    // roughly the number of clearly differing pixels (+inf for a template of another size or type).
    // Leaves mat2 turned by three quarter-turns.
    float CalculateSimilarity(const cv::Mat& mat1, cv::Mat& mat2);

    // The blank face of `templates` (each pixel the lightest of the templates' there), empty for a
    // list of fewer than two usable templates.
    static cv::Mat BlankFace(const std::vector<Template>& templates);
    // Whether the 0/255 `square` comes at least as close to the blank face of the templates last
    // compared as `bestScore`, the score of its best template. False without a blank face.
    bool BlankWins(const cv::Mat& square, float bestScore);

  private:
    // The black-and-white square of the straightened HSV square `m_square`, into m_squareGrey.
    void MakeBinarySquare();
    void CacheTurns(std::vector<Template>& templates);

    cv::Mat m_mask;
    cv::Mat m_erodeKernel;
    // The straightened HSV square, its colour mask and the mask's scratch.
    cv::Mat m_square;
    cv::Mat m_colourMask;
    cv::Mat m_colourScratch;
    // The square's conversions go through their own buffers rather than in place, so that no step
    // needs a fresh matrix.
    cv::Mat m_squareRgb;
    cv::Mat m_squareGrey;
    cv::Mat m_difference;
    cv::Mat m_eroded;
    ErodedDifference m_erodedDifference;
    std::vector<std::array<cv::Mat, 4>> m_turns;
    std::vector<const void*> m_turnSources;
    // The quarter-turns of the templates' blank face (empty without one).
    std::array<cv::Mat, 4> m_blankTurns;
    PolygonApproximation m_approximation;
    std::vector<cv::Point2f> m_floatPoints;
    std::vector<cv::Point2f> m_polygon;
    std::vector<cv::Point> m_corners;
    // Candidate records are reused from frame to frame; the first m_count are this frame's.
    std::vector<MatchedTemplate> m_candidates;
    std::size_t m_count = 0;
};

// Draws the candidates on the preview frame: dropped ones in blue; identified ones in red with
// their template's description at the centre in green.
void DrawCandidates(cv::Mat& frame, std::span<const MatchedTemplate> candidates,
                    const std::vector<Template>& templates);

}  // namespace Orvo::OpenCV
