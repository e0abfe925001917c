#pragma once

#include "book/real_dft.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvo::OpenCV {

// The template searches of one page check: it decides what
//     matchTemplate(page, picture, result, TM_CCOEFF_NORMED); threshold(result, result, t, 1, TOZERO)
// decides, in less time: which cells of the score map are above the threshold t. (Those cells are
// all that the page check uses: it marks them, and a picture is found when there is one.)
//
// The page's spectra (double precision, by RealDft) are computed once per check and then take the
// transform of what the check draws (only the rows drawn on are transformed); the window norms are
// computed once per check and updated where the drawing reaches; each picture turn's spectrum is
// kept for as long as the picture stays the same (the cache holds kKeptPictures); the channels are summed
// before the one inverse transform of a search. The numerators come out within about 1e-12 of exact
// arithmetic, the window norms exactly as matchTemplate's (exact integer sums). matchTemplate's own float
// correlation strays further from exact arithmetic, so a cell whose exact score lies so close to
// the threshold that matchTemplate's rounding could put it on either side (kFloatErrorScale) is
// not decided here: that search takes matchTemplate's own scores (MatchTemplateScores computes
// them float for float as OpenCV 4.6.0's matchTemplate does, reusing the kept transforms; built
// against another OpenCV version, cv::matchTemplate itself gives them). The decisions are
// therefore matchTemplate's as long as its rounding strays less than kFloatErrorScale units.
// Searches of anything but 8-bit RGBA, of a flat picture or with a threshold outside (0, 1) go to
// matchTemplate itself.
//
// One instance per recognizer; main thread.
class PagePictureSearch {
  public:
    // How far matchTemplate's float correlation may stray from exact arithmetic, in units of
    // FLT_EPSILON x the sum over channels of |page channel| x |picture channel| (Euclidean norms):
    // the errors of a float transform grow with those norms. Measured on every cell of the
    // identity test's sweeps (drawn and content pages), the largest stray was 0.49 of these units;
    // the margin is four times that. (With 8 units, 23 % of the content searches came too near.)
    static constexpr double kFloatErrorScale = 2.0;
    // The window sums are kept in integers: a column of squares (65025 a pixel) fits 32 bits up to
    // this many rows, and a window's sum of values up to this many pixels. Larger pages go to
    // matchTemplate.
    static constexpr int kMaxSearchedRows = 32768;
    static constexpr std::size_t kMaxSearchedPixels = std::size_t{1} << 22;
    // Prepared pictures kept: a page's pictures in their four turns (each turn's spectra take
    // about 1.6 MB at 256 x 256); then they start afresh.
    static constexpr std::size_t kKeptPictures = 16;

    // Takes the page, before any search draws on it.
    void SetPage(const cv::Mat& page);
    // Tells that the check drew on the page (the image given to SetPage, as it now is, or as the
    // last PageChanged had it); the next searches take the page as it now is.
    void PageChanged(const cv::Mat& page);
    // result <- a CV_32F map of matchTemplate's size whose cells are above `threshold` exactly
    // where matchTemplate's would be (values there: the score; elsewhere: at most the threshold).
    // `page` is normally the page of SetPage with the changes reported through PageChanged; any
    // other page is taken as a new page. Returns true when the map came from matchTemplate itself.
    bool Search(const cv::Mat& page, const cv::Mat& picture, float threshold, cv::Mat& result);

    // matchTemplate(page, picture, result, TM_CCOEFF_NORMED)'s scores on the page as it now is
    // (SetPage, PageChanged), float for float, computed as OpenCV 4.6.0's matchTemplate computes
    // them but with the transforms of the page and of the picture kept: what a search falls back
    // on. `picture` is 8-bit RGBA and fits on the page. Returns false, leaving `result` alone, for
    // a page larger than one of matchTemplate's transform blocks, for a flat picture and when
    // built against another OpenCV version.
    bool MatchTemplateScores(const cv::Mat& picture, cv::Mat& result);

    // Prepares `picture` (one turn of it, 8-bit RGBA) for searches on pages of `pageSize`, as its
    // first search would, so that the search finds it ready. The page check prepares its pages'
    // pictures this way a turn per frame before its first check. Pictures that cannot be searched
    // here are left alone; a page of another transform size drops the pictures kept so far.
    void PreparePicture(const cv::Mat& picture, cv::Size pageSize);
    // Makes room for `count` more prepared pictures: the ones kept so far are dropped when they
    // would not all fit (so that a page's pictures, prepared one by one, stay together).
    void ReservePictures(std::size_t count);
    // Whether `picture` is prepared for the current transform size.
    bool IsPrepared(const cv::Mat& picture) const;

    // Searches so far that were decided here and that needed matchTemplate (for tests and notes).
    int DecidedSearches() const { return m_decided; }
    int DirectSearches() const { return m_direct; }
    // The same over every instance since the program started: (decided here, by matchTemplate).
    static std::pair<long, long> AllSearches();

  private:
    struct Picture {
        int rows = 0;
        int cols = 0;
        bool flat = false;
        cv::Scalar mean;
        double norm = 0.0;                  // matchTemplate's template norm
        std::vector<int> channels;          // the channels that vary
        std::vector<RealSpectrum> spectra;  // per varying channel: zero-mean, padded, transformed
        double rawNorms[4] = {0, 0, 0, 0};  // Euclidean norm of each channel as stored
        // matchTemplate's float transforms of the four channels, when a search needed them.
        cv::Size floatDftSize;
        std::vector<cv::Mat> floatSpectra;
    };
    Picture& Prepare(const cv::Mat& picture);
    void PrepareChannel(int c);
    bool Direct(const cv::Mat& page, const cv::Mat& picture, cv::Mat& result);
    const cv::Mat& SquaredWindowNorms(cv::Size window);
    void ComputeSquaredWindowNorms(cv::Size window, int firstRow, int endRow, cv::Mat& norms);
    void ComputeChannelNorms();
    // m_channelSquares += sign x the squares of the rows [firstRow, endRow) of `page`.
    void AddChannelSquares(const cv::Mat& page, int firstRow, int endRow, int sign);
    // The integral images of the rows from firstRow on (those above are kept).
    void UpdateIntegrals(const cv::Mat& page, int firstRow);
    void ApplyPendingChange();

    cv::Mat m_page;  // the page as given to SetPage, with the changes reported since
    // The page as the last PageChanged had it, until a search takes it into account.
    cv::Mat m_pendingPage;
    bool m_pending = false;
    bool m_usable = false;
    cv::Size m_dftSize;
    std::vector<RealSpectrum> m_pageSpectra;  // per channel, computed when first needed
    bool m_pageSpectrumReady[4] = {false, false, false, false};
    // matchTemplate's float transforms of the page as it now is, when a search needed them.
    cv::Size m_floatDftSize;
    std::vector<cv::Mat> m_floatPageSpectra;
    // Integral images of the page as it is now (sums and sums of squares, per channel, CV_64F:
    // exact integers, as matchTemplate's own), made when a search needs matchTemplate's scores:
    // the rows from m_integralsFrom on are out of date.
    cv::Mat m_sums;
    cv::Mat m_squareSums;
    int m_integralsFrom = 0;
    std::int64_t m_channelSquares[4] = {0, 0, 0, 0};  // sum of squares of each page channel
    double m_channelNorms[4] = {0, 0, 0, 0};          // Euclidean norm of each page channel as it is now
    // Per window size, from the page as it is now: see SquaredWindowNorms.
    std::map<std::pair<int, int>, cv::Mat> m_windowNorms;
    std::map<std::tuple<std::uint64_t, int, int>, Picture> m_pictures;
    std::vector<double> m_rowSums;
    std::vector<double> m_rowSquares;
    // ComputeSquaredWindowNorms: sums down the window's rows, then the window sums along a row.
    std::vector<std::int32_t> m_columnSums, m_columnSquares, m_windowSums, m_sumSteps;
    std::vector<std::int64_t> m_windowSquares, m_squareSteps;
    cv::Mat m_padded;
    cv::Mat m_change;
    RealSpectrum m_shiftedChange;
    std::vector<const RealSpectrum*> m_channelSpectra;  // the page spectra of one search's channels
    cv::Mat m_correlation;
    RealDft m_dft;
    int m_decided = 0;
    int m_direct = 0;
};

}  // namespace Orvo::OpenCV
