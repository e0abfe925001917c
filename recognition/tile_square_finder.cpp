/*
 * Turns the outlines of a frame into a sorted list of tile squares, each with the index of its
 * closest template. Find applies the cheap geometric tests first, so that only likely outlines are
 * straightened, checked for colour, made black and white and scored. The working matrices are
 * shared and overwritten for each outline, so a step may only read what the step before it has
 * just written. FastSimilarity also refreshes the cached template turns and the blank face, and
 * therefore has to run before BlankWins.
 */
#include "recognition/tile_square_finder.h"

#include "recognition/contour_helpers.h"
#include "recognition/utilities.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Orvo::OpenCV {

// The mask is rebuilt only for a new size, because Find and BinarySquare use its size to decide
// whether to call this again.
void TileSquareFinder::Allocate(int templateSize) {
    m_square.create(templateSize, templateSize, CV_8UC3);
    m_difference.create(templateSize, templateSize, CV_8UC1);
    m_erodeKernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3), cv::Point(-1, -1));
    if (m_mask.empty() || m_mask.rows != templateSize)
        m_mask = Utilities::GenerateMask(templateSize, 2);
}

// The mask and the cached turns stay. A later Find with the same size therefore skips Allocate;
// OpenCV sizes the output matrices again as they are written, and CalculateSimilarity remakes the
// erosion kernel when it is empty.
void TileSquareFinder::Release() {
    m_square.release();
    m_colourMask.release();
    m_colourScratch.release();
    m_squareRgb.release();
    m_squareGrey.release();
    m_difference.release();
    m_eroded.release();
    m_erodeKernel.release();
}

// CacheTurns notices changes only by data address and size, and a rebuilt matrix may get the same
// address again. The blank turns are released here as well, since an empty template list counts as
// current and would leave the old ones standing.
void TileSquareFinder::ForgetTemplates() {
    m_turns.clear();
    m_turnSources.clear();
    for (cv::Mat& turn : m_blankTurns) turn.release();
}

std::span<const MatchedTemplate> TileSquareFinder::Find(const std::vector<ContourData>& contours,
                                                        const Board& board, double totalArea,
                                                        HsvOnDemand& hsv, const cv::Mat& hsvFrame,
                                                        const SquareSettings& settings,
                                                        std::vector<Template>& templates) {
    if (m_mask.empty() || m_mask.rows != settings.templateSize)
        Allocate(settings.templateSize);
    // The fractions become pixel areas: a 320 by 240 frame has 76800 pixels, so a minimum of 0.01
    // asks for more than about 768.
    const double minArea = totalArea * static_cast<double>(settings.minAreaPerc);
    const double maxArea = totalArea * static_cast<double>(settings.maxAreaPerc);
    // Without a board fraction the board's area plays no part (even an area of 0).
    const double largestOnBoard = std::isinf(settings.maxBoardFraction)
                                      ? std::numeric_limits<double>::infinity()
                                      : settings.maxBoardFraction * board.area;
    m_count = 0;
    for (const ContourData& contour : contours) {
        // Only orientation 1 gets past this point, so the straightening below takes the clockwise
        // corner order.
        if (contour.orientation != 1)
            continue;
        if (!RectContains(board.boundingRect, contour.center))
            continue;
        const double area = contour.area;
        // Written as a negated test so that an area that is not a number is rejected too.
        if (!(minArea < area && area < maxArea))
            continue;
        // With no board fraction the limit is infinity. Multiplying infinity by a board area of 0
        // would give NaN, and this test would then reject every outline.
        if (!(area < largestOnBoard))
            continue;

        // The tolerance used next grows with the outline: a 40-pixel square has a length of 160,
        // so its corners may stray 4.8 pixels.
        m_floatPoints.assign(contour.points.begin(), contour.points.end());
        // The same polygons as cv::approxPolyDP, with buffers kept from call to call.
        m_approximation.Approximate(m_floatPoints, 0.03 * cv::arcLength(m_floatPoints, true), true,
                                    m_polygon);
        if (m_polygon.size() != 4)
            continue;
        // The corner at m_polygon[0] is not measured. The angles of a convex quadrilateral add up
        // to 360, so three below 110 leave more than 30 for it.
        const float widest = std::max({CornerAngle(m_polygon[0], m_polygon[1], m_polygon[2]),
                                       CornerAngle(m_polygon[1], m_polygon[2], m_polygon[3]),
                                       CornerAngle(m_polygon[2], m_polygon[3], m_polygon[0])});
        if (!(widest < 110.0f))
            continue;

        // Whole-pixel corners are also what BinarySquare takes, so both routes can straighten the
        // same square.
        m_corners.resize(4);
        for (int k = 0; k < 4; ++k)
            m_corners[k] = cv::Point(cvRound(m_polygon[k].x), cvRound(m_polygon[k].y));
        // The HSV copy is converted only where a straightening reads it.
        cv::Rect readRegion;
        // The conversion has to come before the straightening, which reads hsvFrame directly.
        // Without a usable region the whole frame is converted.
        if (HsvOnDemand::WarpReadRegion(m_corners, readRegion)) {
            hsv.Cover(readRegion);
        } else {
            hsv.CoverAll();
        }
        if (!Utilities::PerspectiveToSquareMat(hsvFrame, m_square, m_corners, settings.templateSize,
                                               static_cast<float>(contour.orientation))) {
            continue;
        }
        // The limit of 160 pixels below is a plain count and does not scale with the square: it is
        // about 16 % of the 1024 pixels at size 32, but 62.5 % of the 256 at size 16.
        Utilities::MatInRange(m_square, settings.minColorRange, settings.maxColorRange, m_colourMask,
                              m_colourScratch);
        // The mask holds 0 or 255, so its sum over 255 is its count of set pixels.
        if (!(cv::countNonZero(m_colourMask) > 160))
            continue;

        MakeBinarySquare();
        const auto [index, score] = FastSimilarity(m_squareGrey, templates);
        // When no template is comparable the score is infinity, which fails here, so the
        // placeholder index 0 never reaches a candidate.
        if (!(score < settings.threshold))
            continue;
        // Relies on the blank turns that FastSimilarity has just brought up to date for these
        // templates.
        if (settings.rejectBlank && BlankWins(m_squareGrey, score))
            continue;
        // Grows only when this frame has more candidates than there are records. This may move the
        // records, so the reference is taken afterwards.
        if (m_count == m_candidates.size())
            m_candidates.emplace_back();
        MatchedTemplate& candidate = m_candidates[m_count++];
        // The cast makes the whole sum a double, so halves survive: x values 10, 50, 51 and 11
        // give 30.5.
        candidate.point = cv::Point2d(
            (static_cast<double>(m_corners[0].x) + m_corners[1].x + m_corners[2].x + m_corners[3].x) / 4.0,
            (static_cast<double>(m_corners[0].y) + m_corners[1].y + m_corners[2].y + m_corners[3].y) / 4.0);
        candidate.area = contour.area;
        candidate.approxContour.assign(m_corners.begin(), m_corners.end());
        candidate.matchIndex = index;
    }

    // An outline seen twice (the tile's edge and a printed frame inside it) keeps the smaller one.
    // A candidate dropped in its own pass is still compared with the later ones.
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_candidates[i].matchIndex == -1)
            continue;
        for (std::size_t j = i + 1; j < m_count; ++j) {
            if (m_candidates[j].matchIndex == -1)
                continue;
            const float distance = Utilities::Distance(m_candidates[i].point, m_candidates[j].point);
            // Half the side of a square with the first one's area: an area of 1600 means a side of
            // 40, so centres less than 20 pixels apart count as the same tile.
            if (distance < std::sqrt(m_candidates[i].area) * 0.5f) {
                if (m_candidates[i].area < m_candidates[j].area) {
                    m_candidates[j].matchIndex = -1;
                } else {
                    // Equal areas end here too, so the later of two equal outlines stays.
                    m_candidates[i].matchIndex = -1;
                }
            }
        }
    }

    // Left to right; an insertion sort keeps equal positions in order and needs no buffer.
    const auto begin = m_candidates.begin();
    // Records beyond m_count are left over from earlier frames and must stay out of the sort.
    const auto end = begin + static_cast<std::ptrdiff_t>(m_count);
    // With no candidates the start stays at begin, since stepping past the end of an empty vector
    // is not allowed.
    for (auto it = begin + (m_count > 0 ? 1 : 0); it < end; ++it) {
        for (auto at = it; at != begin && at->point.x < (at - 1)->point.x; --at) std::iter_swap(at, at - 1);
    }
    return {m_candidates.data(), m_count};
}

// Shares m_square and m_squareGrey with Find and overwrites what they held.
bool TileSquareFinder::BinarySquare(const cv::Mat& hsvFrame, const std::vector<cv::Point>& corners,
                                    int templateSize, float orientation, cv::Mat& out) {
    if (m_mask.empty() || m_mask.rows != templateSize)
        Allocate(templateSize);
    if (!Utilities::PerspectiveToSquareMat(hsvFrame, m_square, corners, templateSize, orientation))
        return false;
    MakeBinarySquare();
    // A deep copy: plain assignment would share the buffer that the next square overwrites.
    m_squareGrey.copyTo(out);
    return true;
}

// OpenCV has no direct step from HSV to grey, hence the way through RGB. Otsu picks the threshold
// from the square's own brightness, so the 0 passed in is ignored. The mask comes last because a
// blackened border would shift that choice; it holds 0 and 1, so the pixels stay 0 or 255.
void TileSquareFinder::MakeBinarySquare() {
    cv::cvtColor(m_square, m_squareRgb, cv::COLOR_HSV2RGB);
    cv::cvtColor(m_squareRgb, m_squareGrey, cv::COLOR_RGB2GRAY);
    cv::threshold(m_squareGrey, m_squareGrey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::multiply(m_squareGrey, m_mask, m_squareGrey);
}

// Compares each template's address and size with what was cached and rebuilds everything on the
// first mismatch. A template with an empty matrix matches its null source and empty turn, so it
// does not force a rebuild.
void TileSquareFinder::CacheTurns(std::vector<Template>& templates) {
    bool current = m_turns.size() == templates.size();
    for (std::size_t k = 0; current && k < templates.size(); ++k) {
        current =
            m_turnSources[k] == templates[k].mat.data && m_turns[k][0].size() == templates[k].mat.size();
    }
    if (current)
        return;
    m_turns.assign(templates.size(), {});
    m_turnSources.assign(templates.size(), nullptr);
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const cv::Mat& mat = templates[k].mat;
        m_turnSources[k] = mat.data;
        if (mat.empty() || mat.type() != CV_8UC1 || mat.rows != mat.cols)
            continue;
        // Cloned because CalculateSimilarity turns a template's own matrix in place, which must
        // not disturb the cached turns.
        m_turns[k][0] = mat.clone();
        for (int turn = 1; turn < 4; ++turn)
            cv::rotate(m_turns[k][turn - 1], m_turns[k][turn], cv::ROTATE_90_CLOCKWISE);
    }
    m_blankTurns[0] = BlankFace(templates);
    for (int turn = 1; turn < 4; ++turn) {
        if (m_blankTurns[0].empty()) {
            m_blankTurns[turn].release();
        } else {
            cv::rotate(m_blankTurns[turn - 1], m_blankTurns[turn], cv::ROTATE_90_CLOCKWISE);
        }
    }
}

// The first usable template sets the size, and others of that size are merged by maximum. A pixel
// stays black only where all the merged templates are black: 0 and 255 give 255.
cv::Mat TileSquareFinder::BlankFace(const std::vector<Template>& templates) {
    cv::Mat blank;
    int usable = 0;
    for (const Template& tile : templates) {
        const cv::Mat& mat = tile.mat;
        if (mat.empty() || mat.type() != CV_8UC1 || mat.rows != mat.cols)
            continue;
        if (blank.empty()) {
            // Cloned because cv::max writes into blank and would otherwise change the first
            // template.
            blank = mat.clone();
        } else if (mat.size() == blank.size()) {
            cv::max(blank, mat, blank);
        } else {
            continue;
        }
        ++usable;
    }
    // One template is its own blank face: it would reject its own tile.
    return usable >= 2 ? blank : cv::Mat();
}

bool TileSquareFinder::BlankWins(const cv::Mat& square, float bestScore) {
    const cv::Mat& blank = m_blankTurns[0];
    if (blank.empty() || blank.size() != square.size() || square.type() != CV_8UC1 ||
        !std::isfinite(bestScore))
        return false;
    // Sums compare exactly as the scores they are divided into; the blank face only has to reach
    // the best template's sum, so each turn may stop there.
    const long long limit = std::llround(static_cast<double>(bestScore) * 255.0) + 1;
    for (const cv::Mat& turn : m_blankTurns) {
        // The limit is the best sum plus one, so a tie counts for the blank face. A score of 20 is
        // a sum of 5100 and a limit of 5101: a blank sum of 5100 wins, 5101 does not.
        if (m_erodedDifference.Sum(square, turn, limit) < limit)
            return true;
    }
    return false;
}

std::pair<int, float> TileSquareFinder::FastSimilarity(const cv::Mat& square,
                                                       std::vector<Template>& templates) {
    CacheTurns(templates);
    // Scores compare as their integer sums (sum / 255 in float keeps their order and ties), so a
    // turn whose running sum reaches the best so far can stop: it cannot win.
    constexpr long long kNone = std::numeric_limits<long long>::max();
    // Serves only as the stopping limit; the choice between templates is made on the float scores.
    long long bestSum = kNone;
    float best = std::numeric_limits<float>::infinity();
    int key = 0;
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const cv::Mat& first = m_turns[k][0];
        if (first.empty() || first.size() != square.size() || square.type() != CV_8UC1) {
            // Anything out of the ordinary takes the general path.
            const float score = CalculateSimilarity(square, templates[k].mat);
            if (score < best) {
                best = score;
                key = static_cast<int>(k);
                bestSum = kNone;  // no integer sum to stop at
            }
            continue;
        }
        long long templateBest = kNone;
        for (int turn = 0; turn < 4; ++turn) {
            // A turn has to beat both this template's earlier turns and the best template so far.
            // If all four stop early, templateBest is not below bestSum, so the partial sum cannot
            // win further down.
            const long long limit = std::min(templateBest, bestSum);
            templateBest = std::min(templateBest, m_erodedDifference.Sum(square, m_turns[k][turn], limit));
        }
        if (templateBest == kNone)
            continue;
        const float score = static_cast<float>(templateBest) / 255.0f;
        // Strictly less, so the earlier template keeps a tie.
        if (score < best) {
            best = score;
            bestSum = templateBest;
            key = static_cast<int>(k);
        }
    }
    return {key, best};
}

// Leaves the templates turned, but a repeated call gives the same scores because all four turns
// are tried from any starting position.
std::pair<int, float> TileSquareFinder::CalculateSimilarity(const cv::Mat& mat1,
                                                            std::vector<Template>& templates) {
    float best = std::numeric_limits<float>::infinity();
    int key = 0;
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const float score = CalculateSimilarity(mat1, templates[k].mat);
        if (score < best) {
            best = score;
            key = static_cast<int>(k);
        }
    }
    return {key, best};
}

float TileSquareFinder::CalculateSimilarity(const cv::Mat& mat1, cv::Mat& mat2) {
    // A template without a usable matrix (no picture, another size) matches nothing.
    if (mat2.empty() || mat2.size() != mat1.size() || mat2.type() != mat1.type())
        return std::numeric_limits<float>::infinity();
    if (m_erodeKernel.empty())
        m_erodeKernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    float best = std::numeric_limits<float>::infinity();
    for (int turn = 0; turn < 4; ++turn) {
        cv::absdiff(mat1, mat2, m_difference);
        // Differences only one pixel wide (slightly shifted edges) do not count.
        cv::erode(m_difference, m_eroded, m_erodeKernel);
        // For black-and-white inputs each surviving pixel adds 255, so the division at the end
        // gives a pixel count: 5100 becomes 20.
        best = std::min(best, static_cast<float>(cv::sum(m_eroded)[0]));
        // Three rotations show all four positions; a fourth would only restore the start.
        if (turn < 3)
            cv::rotate(mat2, mat2, cv::ROTATE_90_CLOCKWISE);
    }
    return best / 255.0f;
}

void DrawCandidates(cv::Mat& frame, std::span<const MatchedTemplate> candidates,
                    const std::vector<Template>& templates) {
    for (const MatchedTemplate& candidate : candidates) {
        // The upper bound also covers a list shorter than the one the candidates were matched
        // against, before the index is used below.
        if (candidate.matchIndex < 0 || candidate.matchIndex >= static_cast<int>(templates.size())) {
            DrawPolygon(frame, candidate.approxContour, kPreviewBlue, 2);
            continue;
        }
        DrawPolygon(frame, candidate.approxContour, kPreviewRed, 2);
        cv::putText(frame, templates[static_cast<std::size_t>(candidate.matchIndex)].description,
                    cv::Point(candidate.point), cv::FONT_HERSHEY_COMPLEX, 1.0, kPreviewGreen, 2);
    }
}

}  // namespace Orvo::OpenCV
