// The page check of picture pages: the open page, straightened from the latest snapshot, is
// searched for each of its printed pictures by template matching; the worths of the pictures found
// go through the answer code. Main thread only.

#include "book/page_blur.h"
#include "book/template_recognizer_p.h"

#include "platform/object.h"
#include "platform/widgets/raw_image.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/utilities.h"

#include <opencv2/imgproc.hpp>

#include <string>

namespace Orvo::OpenCV {

namespace {

// FilterImage as written, with cv::GaussianBlur: what the direct check uses, for comparison.
cv::Mat FilterImageDirect(const cv::Mat& src) {
    cv::Mat dst(src.rows, src.cols, src.type());
    cv::GaussianBlur(src, dst, cv::Size(0, 0), 10);
    cv::addWeighted(src, 1.5, dst, -0.5, 0, dst);
    dst.convertTo(dst, dst.type(), 1, 50);
    return dst;
}

// texture <- pixels: written into the texture already there when it has their size (the screen
// that shows it sees the new version), else into a new one. The check runs four times a second;
// a new 256 x 256 texture each time is an allocation, a fill and fresh pages to fault in.
void ShowPixels(std::shared_ptr<platform::Texture>& texture, const cv::Mat& pixels) {
    if (!texture || texture->Width() != pixels.cols || texture->Height() != pixels.rows)
        texture = std::make_shared<platform::Texture>(pixels.cols, pixels.rows);
    texture->CopyFrom(pixels);
}

}  // namespace

void TemplateRecognizerP::StartCam() {
    if (const std::shared_ptr<const PageSnapshot> snapshot = LatestSnapshot())
        MyProcessCameraMat(*snapshot);
    if (m_squareImg)
        m_squareImg->object().SetActive(true);
    if (m_matchImg)
        m_matchImg->object().SetActive(true);
}

void TemplateRecognizerP::MyProcessCameraMat(const PageSnapshot& snapshot) {
    // The check's OpenCV calls (the straightening above all) are small: handed to OpenCV's thread
    // pool they wait for busy cores and take longer than on the main thread alone.
    OnCallingThreadOnly([&] { CheckPage(snapshot); });
}

void TemplateRecognizerP::CheckPage(const PageSnapshot& snapshot) {
    m_lastCheckSum.reset();
    const SheetTemplate* page = CurrentPage();
    if (!page || page->m_gameType != GameType::Image)
        return;
    rgbmat = snapshot.mainmat;  // read only: the snapshot is never changed once published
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
    perspectiveSquare =
        m_directPictureSearch ? FilterImageDirect(perspectiveSquare) : FilterImage(perspectiveSquare);
    ShowPixels(finalTexture, perspectiveSquare);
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
    PageBlur(src, dst, 10);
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
    // The image of the search before, as it left it, is still in imgMat.
    if (imgTexture != m_markedTexture || imgTexture->Version() != m_markedVersion || imgMat.empty())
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
            m_pictureSearch.Search(imgMat, tempMat, pageThreshold, result);
        }
        cv::threshold(result, result, pageThreshold, 1, cv::THRESH_TOZERO);
        double best = 0.0;
        cv::minMaxLoc(result, nullptr, &best);
        const int halfRows = tempMat.rows / 2;
        const int halfCols = tempMat.cols / 2;
        // With no cell above 0 (every failed try) there is nothing to mark.
        for (int row = 0; best > 0.0 && row < result.rows; ++row) {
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
    // One marked texture serves every search of a check: each search copies the image it is
    // given before it draws.
    ShowPixels(m_markedTexture, imgMat);
    m_markedVersion = m_markedTexture->Version();
    if (m_matchImg)
        m_matchImg->SetTexture(m_markedTexture);
    return {m_markedTexture, found};
}

}  // namespace Orvo::OpenCV
