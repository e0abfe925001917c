#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace Orvo::OpenCV {

// The normalised correlation of pictures with one straightened page, as
// matchTemplate(page, picture, result, TM_CCOEFF_NORMED) computes it, but faster for the page
// check, which searches one page for up to four pictures in four quarter-turns each: the page's
// spectra and window sums are computed once per page (again after the check has drawn on it), and
// each picture turn's spectrum once for as long as the picture stays the same. Results agree with
// matchTemplate to within float rounding (about 1e-5).
//
// Pages and pictures are 8-bit RGBA (anything else falls back to matchTemplate). One instance per
// recognizer; main thread.
class PagePictureSearch {
  public:
    // Takes the page as it is before any search draws on it.
    void SetPage(const cv::Mat& page);
    // Tells that the check drew on `page` (the same image as given to SetPage, now changed):
    // the next searches recompute the windows that overlap what changed.
    void PageChanged(const cv::Mat& page);
    // result <- the correlation map of `picture` on `page` (the page of SetPage with any changes
    // reported through PageChanged). The spectrum of a picture is kept (up to 64 pictures) and
    // reused whenever a picture with the same pixels is searched again.
    void Correlate(const cv::Mat& page, const cv::Mat& picture, cv::Mat& result);

  private:
    struct PictureSpectrum {
        std::vector<cv::Mat> spectra;  // per channel: the zero-mean picture, padded, transformed
        double norm = 0.0;             // square root of the sum of squared deviations, all channels
        bool flat = false;
        bool alphaConstant = false;
    };
    void PrepareChannel(std::size_t c);
    const cv::Mat& WindowNorm(cv::Size window, std::size_t channels);
    const PictureSpectrum& Spectrum(const cv::Mat& picture);

    cv::Mat m_clean;  // the page as given to SetPage
    bool m_usable = false;
    bool m_stale = false;
    bool m_pageAlphaConstant = false;
    std::map<std::tuple<int, int, std::size_t>, cv::Mat> m_windowNorms;
    cv::Size m_dftSize;
    std::vector<cv::Mat> m_pageSpectra;  // per colour channel
    std::vector<cv::Mat> m_sums;         // integral images per channel (CV_64F)
    std::vector<cv::Mat> m_squareSums;
    std::map<std::tuple<std::uint64_t, int, int>, PictureSpectrum> m_pictures;
    cv::Mat m_accumulated;
    cv::Mat m_product;
    cv::Mat m_correlation;
    std::vector<cv::Mat> m_channels;
};

}  // namespace Orvo::OpenCV
