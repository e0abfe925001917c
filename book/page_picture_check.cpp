// The page check of picture pages: the open page, straightened from the latest snapshot, is
// searched for each of its printed pictures by template matching; the worths of the pictures found
// go through the answer code. Main thread only.

#include "book/page_picture_check.h"
#include "book/template_recognizer_p.h"

#include "platform/object.h"
#include "platform/widgets/raw_image.h"
#include "recognition/utilities.h"

#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <cmath>
#include <string>

namespace Orvo::OpenCV {

// ---- PagePictureSearch ----

namespace {

bool AlphaIsConstant(const cv::Mat& rgba) {
    cv::Mat alpha;
    cv::extractChannel(rgba, alpha, 3);
    double low = 0.0, high = 0.0;
    cv::minMaxLoc(alpha, &low, &high);
    return low == high;
}

}  // namespace

void PagePictureSearch::SetPage(const cv::Mat& page) {
    page.copyTo(m_clean);
    m_stale = false;
    m_windowNorms.clear();
    m_usable = page.type() == CV_8UC4 && !page.empty();
    if (!m_usable)
        return;
    // A constant alpha adds nothing to any score (no deviation in the picture, none in any window):
    // it is then left out.
    m_pageAlphaConstant = AlphaIsConstant(page);
    const cv::Size dftSize(cv::getOptimalDFTSize(page.cols), cv::getOptimalDFTSize(page.rows));
    if (dftSize != m_dftSize)
        m_pictures.clear();
    m_dftSize = dftSize;
    m_pageSpectra.assign(4, cv::Mat());
    m_sums.assign(4, cv::Mat());
    m_squareSums.assign(4, cv::Mat());
    // The alpha channel only when a picture with a varying alpha needs it.
    for (std::size_t c = 0; c < (m_pageAlphaConstant ? 3u : 4u); ++c) PrepareChannel(c);
}

void PagePictureSearch::PrepareChannel(std::size_t c) {
    cv::Mat channel;
    cv::extractChannel(m_clean, channel, static_cast<int>(c));
    cv::Mat padded = cv::Mat::zeros(m_dftSize, CV_64F);
    channel.convertTo(padded(cv::Rect(0, 0, m_clean.cols, m_clean.rows)), CV_64F);
    cv::dft(padded, m_pageSpectra[c], 0, m_clean.rows);
    cv::integral(channel, m_sums[c], m_squareSums[c], CV_64F, CV_64F);
}

void PagePictureSearch::PageChanged(const cv::Mat& page) {
    // Recomputing the page's spectra (a few transforms) is cheaper than recomputing directly the
    // windows that overlap the marks. It is done when the next search needs it: after the last
    // picture of a page no search follows.
    if (m_usable && page.size() == m_clean.size())
        m_stale = true;
}

const cv::Mat& PagePictureSearch::WindowNorm(cv::Size window, std::size_t channels) {
    const auto key = std::make_tuple(window.width, window.height, channels);
    if (auto found = m_windowNorms.find(key); found != m_windowNorms.end())
        return found->second;
    // For every placement: the square root of the sum over channels of the window's squared
    // deviations, from the integral images, as matchTemplate normalises.
    const int rows = m_clean.rows - window.height + 1;
    const int cols = m_clean.cols - window.width + 1;
    const double inverseArea = 1.0 / (static_cast<double>(window.width) * window.height);
    cv::Mat mean2 = cv::Mat::zeros(rows, cols, CV_64F);
    cv::Mat sum2 = cv::Mat::zeros(rows, cols, CV_64F);
    cv::Mat s;
    for (std::size_t c = 0; c < channels; ++c) {
        const cv::Mat& sums = m_sums[c];
        const cv::Mat& squares = m_squareSums[c];
        s = sums(cv::Rect(0, 0, cols, rows)) - sums(cv::Rect(window.width, 0, cols, rows)) -
            sums(cv::Rect(0, window.height, cols, rows)) +
            sums(cv::Rect(window.width, window.height, cols, rows));
        mean2 += s.mul(s);
        sum2 += squares(cv::Rect(0, 0, cols, rows)) - squares(cv::Rect(window.width, 0, cols, rows)) -
                squares(cv::Rect(0, window.height, cols, rows)) +
                squares(cv::Rect(window.width, window.height, cols, rows));
    }
    cv::Mat norm = sum2 - mean2 * inverseArea;
    cv::max(norm, 0.0, norm);
    cv::sqrt(norm, norm);
    return m_windowNorms.emplace(key, std::move(norm)).first->second;
}

const PagePictureSearch::PictureSpectrum& PagePictureSearch::Spectrum(const cv::Mat& picture) {
    // Keyed by the picture's pixels, so that a picture replaced by another (even at the same
    // address) is never searched with the old one's spectrum.
    std::uint64_t hash = 14695981039346656037ull;
    for (int row = 0; row < picture.rows; ++row) {
        const uchar* bytes = picture.ptr<uchar>(row);
        for (std::size_t i = 0; i < static_cast<std::size_t>(picture.cols) * picture.elemSize(); ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    }
    const auto fullKey = std::make_tuple(hash, picture.rows, picture.cols);
    if (auto found = m_pictures.find(fullKey); found != m_pictures.end())
        return found->second;
    // A few pages' pictures in four turns; start afresh rather than grow without bound.
    if (m_pictures.size() >= 64)
        m_pictures.clear();
    PictureSpectrum spectrum;
    // The same flatness test as matchTemplate: a picture without any variation matches everywhere.
    cv::Scalar mean, deviation;
    cv::meanStdDev(picture, mean, deviation);
    const double variance = deviation[0] * deviation[0] + deviation[1] * deviation[1] +
                            deviation[2] * deviation[2] + deviation[3] * deviation[3];
    spectrum.flat = variance < DBL_EPSILON;
    spectrum.alphaConstant = deviation[3] == 0.0;
    std::vector<cv::Mat> channels;
    cv::split(picture, channels);
    double squares = 0.0;
    cv::Mat padded;
    cv::Mat centred;
    for (std::size_t c = 0; c < 4; ++c) {
        // The picture's own mean taken out: the correlation then needs no window means.
        channels[c].convertTo(centred, CV_64F, 1.0, -mean[static_cast<int>(c)]);
        squares += centred.dot(centred);
        padded = cv::Mat::zeros(m_dftSize, CV_64F);
        centred.convertTo(padded(cv::Rect(0, 0, picture.cols, picture.rows)), CV_64F);
        cv::Mat transformed;
        cv::dft(padded, transformed, 0, picture.rows);
        spectrum.spectra.push_back(transformed);
    }
    spectrum.norm = std::sqrt(squares);
    return m_pictures.emplace(fullKey, std::move(spectrum)).first->second;
}

void PagePictureSearch::Correlate(const cv::Mat& page, const cv::Mat& picture, cv::Mat& result) {
    if (m_usable && m_stale && page.size() == m_clean.size())
        SetPage(page);
    if (!m_usable || page.size() != m_clean.size() || picture.type() != CV_8UC4) {
        cv::matchTemplate(page, picture, result, cv::TM_CCOEFF_NORMED);
        return;
    }
    const int rows = page.rows - picture.rows + 1;
    const int cols = page.cols - picture.cols + 1;
    const PictureSpectrum& spectrum = Spectrum(picture);
    if (spectrum.flat) {
        result.create(rows, cols, CV_32F);
        result.setTo(cv::Scalar::all(1));
        return;
    }
    const std::size_t channels = m_pageAlphaConstant && spectrum.alphaConstant ? 3 : 4;
    if (channels == 4 && m_pageSpectra[3].empty())
        PrepareChannel(3);
    m_accumulated = cv::Mat::zeros(m_dftSize, CV_64F);
    for (std::size_t c = 0; c < channels; ++c) {
        cv::mulSpectrums(m_pageSpectra[c], spectrum.spectra[c], m_product, 0, true);
        m_accumulated += m_product;
    }
    cv::idft(m_accumulated, m_correlation, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, rows);

    // Normalised as matchTemplate does: num / t when |num| < t, +-1 up to 1.125 t, else 0.
    const cv::Mat& windowNorm = WindowNorm(picture.size(), channels);
    result.create(rows, cols, CV_32F);
    for (int y = 0; y < rows; ++y) {
        const double* correlation = m_correlation.ptr<double>(y);
        const double* norm = windowNorm.ptr<double>(y);
        float* out = result.ptr<float>(y);
        for (int x = 0; x < cols; ++x) {
            double num = correlation[x];
            const double t = norm[x] * spectrum.norm;
            if (std::fabs(num) < t) {
                num /= t;
            } else if (std::fabs(num) < t * 1.125) {
                num = num > 0 ? 1 : -1;
            } else {
                num = 0;
            }
            out[x] = static_cast<float>(num);
        }
    }
}

// ---- The page check ----

void TemplateRecognizerP::StartCam() {
    if (const std::shared_ptr<const PageSnapshot> snapshot = LatestSnapshot())
        MyProcessCameraMat(*snapshot);
    if (m_squareImg)
        m_squareImg->object().SetActive(true);
    if (m_matchImg)
        m_matchImg->object().SetActive(true);
}

void TemplateRecognizerP::MyProcessCameraMat(const PageSnapshot& snapshot) {
    m_lastCheckSum.reset();
    const SheetTemplate* page = CurrentPage();
    if (!page || page->m_gameType != GameType::Image)
        return;
    snapshot.mainmat.copyTo(rgbmat);
    if (!snapshot.boundingContour || !snapshot.m_secondcontour || rgbmat.empty())
        return;
    const ContourData& pageContour = isTestingEditor ? *snapshot.boundingContour : *snapshot.m_secondcontour;

    cn.assign(pageContour.points.begin(), pageContour.points.end());
    cv::approxPolyDP(cn, approx, 0.03 * cv::arcLength(cn, true), true);
    if (approx.size() != 4)
        return;
    approxPt.clear();
    for (const cv::Point2f& point : approx) approxPt.emplace_back(cvRound(point.x), cvRound(point.y));

    if (!Utilities::PerspectiveToSquareMat(rgbmat, perspectiveSquare, approxPt, templateSize,
                                           static_cast<float>(pageContour.orientation))) {
        return;
    }
    perspectiveSquare = FilterImage(perspectiveSquare);
    finalTexture = std::make_shared<platform::Texture>(perspectiveSquare.cols, perspectiveSquare.rows);
    finalTexture->CopyFrom(perspectiveSquare);
    if (m_squareImg)
        m_squareImg->SetTexture(finalTexture);
    if (!m_directPictureSearch)
        m_pictureSearch.SetPage(perspectiveSquare);

    const int pictures = static_cast<int>(page->texture.size());
    const int sum = Pairmatch(pictures);
    m_lastCheckSum = sum;
    FindMatchIndex(sum, pictures);
}

cv::Mat TemplateRecognizerP::FilterImage(const cv::Mat& src) {
    cv::Mat dst(src.rows, src.cols, src.type());
    cv::GaussianBlur(src, dst, cv::Size(0, 0), 10);
    cv::addWeighted(src, 1.5, dst, -0.5, 0, dst);
    dst.convertTo(dst, dst.type(), 1, 50);
    return dst;
}

int TemplateRecognizerP::Pairmatch(int i) {
    if (i < 2 || i > 4)
        return 0;
    const SheetTemplate* page = CurrentPage();
    if (!page || static_cast<int>(page->texture.size()) < i || !finalTexture)
        return 0;
    std::shared_ptr<platform::Texture> image = finalTexture;
    int sum = 0;
    for (int k = 0; k < i; ++k) {
        const std::shared_ptr<platform::Texture>& picture = page->texture[static_cast<std::size_t>(k)];
        // A missing picture cannot be found.
        if (!picture)
            continue;
        auto [marked, found] = FindMatch(image, *picture, 2 * k + 1);
        image = std::move(marked);
        sum += found;
    }
    return sum;
}

std::pair<std::shared_ptr<platform::Texture>, int> TemplateRecognizerP::FindMatch(
    const std::shared_ptr<platform::Texture>& imgTexture, const platform::Texture& tempTexture, int worth) {
    const SheetTemplate* page = CurrentPage();
    const float pageThreshold = page ? page->m_threshold : SheetTemplate().m_threshold;
    imgTexture->Pixels().copyTo(imgMat);
    tempTexture.Pixels().copyTo(tempMat);
    // A picture that does not fit on the page cannot be searched: it counts as not found.
    if (tempMat.empty() || tempMat.rows > imgMat.rows || tempMat.cols > imgMat.cols)
        return {imgTexture, 0};

    result.create(imgMat.rows - tempMat.rows + 1, imgMat.cols - tempMat.cols + 1, CV_32FC1);
    int found = 0;
    const std::string text = std::to_string(worth);
    bool marked = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (m_directPictureSearch) {
            cv::matchTemplate(imgMat, tempMat, result, cv::TM_CCOEFF_NORMED);
        } else {
            m_pictureSearch.Correlate(imgMat, tempMat, result);
        }
        cv::threshold(result, result, pageThreshold, 1, cv::THRESH_TOZERO);
        double best = 0.0;
        cv::minMaxLoc(result, nullptr, &best);
        const int halfRows = tempMat.rows / 2;
        const int halfCols = tempMat.cols / 2;
        for (int row = 0; row < result.rows; ++row) {
            const float* line = result.ptr<float>(row);
            for (int col = 0; col < result.cols; ++col) {
                if (line[col] > 0.0f) {
                    cv::putText(imgMat, text, cv::Point(col + halfCols, row + halfRows),
                                cv::FONT_HERSHEY_COMPLEX, 1, cv::Scalar(0, 255, 0, 255), 1);
                    marked = true;
                }
            }
        }
        if (best > pageThreshold) {
            found = worth;
            break;
        }
        // The rotated picture differs in shape when it is not square; the result follows it.
        cv::rotate(tempMat, tempMat, cv::ROTATE_90_CLOCKWISE);
        if (tempMat.rows > imgMat.rows || tempMat.cols > imgMat.cols)
            break;
        result.create(imgMat.rows - tempMat.rows + 1, imgMat.cols - tempMat.cols + 1, CV_32FC1);
    }
    // The searches that follow work on the image with these marks.
    if (marked && !m_directPictureSearch)
        m_pictureSearch.PageChanged(imgMat);
    auto markedTexture = std::make_shared<platform::Texture>(imgMat.cols, imgMat.rows);
    markedTexture->CopyFrom(imgMat);
    if (m_matchImg)
        m_matchImg->SetTexture(markedTexture);
    return {markedTexture, found};
}

}  // namespace Orvo::OpenCV
