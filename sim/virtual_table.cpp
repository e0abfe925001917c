/*
 * Draws a synthetic camera picture of a table with a board and pieces, together with the ground
 * truth of where they landed. Render paints back to front: table, board, then the pieces in scene
 * order, each shadow before its face, and finally light and camera degradations over the whole
 * frame. Drawing and truth share the homographies from BoardToImage, so they agree before the
 * blurs. Prepared faces, textures, light maps and noise are cached in the object, which also holds
 * scratch images, so calls to Render on one object must not overlap. Images are R-G-B-A, and faces
 * carry premultiplied alpha.
 */
#include "sim/virtual_table.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace sim {

namespace {

constexpr double kDegrees = CV_PI / 180.0;
// Board faces are drawn at this many pixels per millimetre.
constexpr double kBoardPixelsPerMm = 3.0;
// Table textures: millimetres per texture pixel and the texture's side.
constexpr double kTableMmPerPixel = 2.0;
// At 2 mm per pixel one texture spans 2048 mm; beyond that DrawTable mirrors it.
constexpr int kTableSide = 1024;
constexpr std::size_t kFaceCacheSize = 160;
// Sensor noise: frames read a window of a field this many pixels wider and taller than themselves.
constexpr int kNoiseMargin = 256;

// A world point X has camera coordinates worldToCamera * X + translation, and K turns those into
// homogeneous pixels. The board is the world plane z = 0, and the camera looks along its own
// positive z axis.
struct CameraModel {
    cv::Matx33d K;
    cv::Matx33d worldToCamera;
    cv::Vec3d translation;  // camera coordinates of the world origin
};

CameraModel MakeCamera(const CameraPose& camera) {
    const double width = camera.imageSize.width;
    const double height = camera.imageSize.height;
    // The clamp keeps the tangent finite and above zero, so the focal length stays usable for any
    // field of view. The same limits are repeated in Render for its pixel scale.
    const double fov = std::clamp(static_cast<double>(camera.fieldOfView), 1.0, 170.0) * kDegrees;
    const double focal = (width * 0.5) / std::tan(fov * 0.5);
    CameraModel model;
    model.K = cv::Matx33d(focal, 0, width * 0.5, 0, focal, height * 0.5, 0, 0, 1);
    const double rotation = camera.rotation * kDegrees;
    const double tilt = camera.tilt * kDegrees;
    const cv::Matx33d turn(std::cos(rotation), -std::sin(rotation), 0, std::sin(rotation), std::cos(rotation),
                           0, 0, 0, 1);
    const cv::Matx33d lean(1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt));
    // The lean about the camera's x axis acts first and the turn about the board's normal second,
    // so rotation swings the tilted camera around the aim point.
    const cv::Matx33d cameraToWorld = turn * lean;
    const cv::Vec3d aim(camera.aim.x, camera.aim.y, 0.0);
    // The camera is moved back from the aim point along its own viewing axis, which keeps that
    // point at the image centre for any tilt or turn. Looking straight down it sits at z =
    // -distance, so up from the board is negative z.
    const cv::Vec3d centre = aim - cameraToWorld * cv::Vec3d(0, 0, camera.distance);
    // For a pure rotation the transpose is the inverse.
    model.worldToCamera = cameraToWorld.t();
    model.translation = -(model.worldToCamera * centre);
    return model;
}

cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p) {
    // A point behind the camera also yields coordinates here, though meaningless ones, so a caller
    // for whom that matters has to check MappedW first.
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2f(static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2]));
}

// Depth sign of a mapped point: positive when it lies in front of the camera.
double MappedW(const cv::Matx33d& h, cv::Point2f p) {
    return (h * cv::Vec3d(p.x, p.y, 1.0))[2];
}

cv::Matx33d Translation(double x, double y) {
    return cv::Matx33d(1, 0, x, 0, 1, y, 0, 0, 1);
}

// Piece-local millimetres to board millimetres.
cv::Matx33d PlaceOnBoard(const Piece& piece) {
    // Image y points down, so a positive rotation looks clockwise from above. PieceAt and the slot
    // test use the inverse of this matrix to bring board points into a piece's own frame.
    const double angle = piece.rotation * kDegrees;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return cv::Matx33d(c, -s, piece.centre.x, s, c, piece.centre.y, 0, 0, 1);
}

// Face pixels to local millimetres for a face whose interior (inside the one-pixel margin) covers
// [left, left + width] x [top, top + height].
cv::Matx33d FaceToLocal(const cv::Mat& face, double left, double top, double width, double height) {
    // The two margin pixels are left out of the scale. A 35 mm tile with 56 interior pixels has 58
    // columns and 0.625 mm per pixel, and pixel 1, the first interior one, has its centre at -17.5
    // + 0.3125 mm.
    const double sx = width / std::max(1, face.cols - 2);
    const double sy = height / std::max(1, face.rows - 2);
    return cv::Matx33d(sx, 0, left - 0.5 * sx, 0, sy, top - 0.5 * sy, 0, 0, 1);
}

bool InFrame(const std::vector<cv::Point2f>& points, cv::Size size) {
    if (points.empty())
        return false;
    for (const cv::Point2f& p : points) {
        // Written as a negated conjunction so that a NaN coordinate counts as outside. The limits
        // are pixel centres, 0 to 639 for a width of 640.
        if (!(p.x >= 0 && p.y >= 0 && p.x <= size.width - 1 && p.y <= size.height - 1))
            return false;
    }
    return true;
}

// Scrambles a seed so that neighbouring seeds give unrelated values, using unsigned arithmetic
// that wraps by definition. Changing a constant changes the texture and noise of every seeded
// scene.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Premultiplied R-G-B-A with a transparent one-pixel margin, from any 8-bit picture.
cv::Mat Premultiplied(const cv::Mat& picture, int width, int height) {
    cv::Mat rgba;
    if (picture.channels() == 1) {
        cv::cvtColor(picture, rgba, cv::COLOR_GRAY2RGBA);
    } else if (picture.channels() == 3) {
        cv::cvtColor(picture, rgba, cv::COLOR_RGB2RGBA);
    } else {
        // A deep copy, because the loop below multiplies in place and would otherwise alter the
        // caller's picture.
        rgba = picture.clone();
    }
    if (rgba.cols != width || rgba.rows != height) {
        cv::resize(rgba, rgba, cv::Size(width, height), 0, 0,
                   (width < rgba.cols || height < rgba.rows) ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    // Only a picture with its own alpha needs the multiplication; the conversions above set alpha
    // to 255.
    if (picture.channels() == 4) {
        for (int y = 0; y < rgba.rows; ++y) {
            auto* p = rgba.ptr<cv::Vec4b>(y);
            for (int x = 0; x < rgba.cols; ++x) {
                const int a = p[x][3];
                // Adding 127 rounds to the nearest value: colour 200 at alpha 128 becomes (25600 +
                // 127) / 255 = 100. DrawFace adds these colours without weighting them again.
                for (int c = 0; c < 3; ++c) p[x][c] = static_cast<uchar>((p[x][c] * a + 127) / 255);
            }
        }
    }
    cv::Mat face;
    // The transparent rim lets the bilinear warp fade a face out at its edges instead of cutting
    // it off in steps. FaceToLocal allows for exactly this one pixel.
    cv::copyMakeBorder(rgba, face, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return face;
}

int Bucket(double pixels, int limit) {
    // Asks for 1.5 times the size on screen, rounded up to a multiple of 8, so small camera moves
    // keep hitting the same cached face. 48.5 pixels give 72.75 and so 80.
    int side = static_cast<int>(std::ceil(pixels * 1.5 / 8.0)) * 8;
    side = std::max(side, 8);
    // A positive limit, the source picture's own size, prevents needless enlarging and may give a
    // side that is no multiple of 8. Zero means no limit.
    return limit > 0 ? std::min(side, limit) : side;
}

}  // namespace

// ---- Geometry ----

cv::Matx33d VirtualTable::BoardToImage(const CameraPose& camera, float height) {
    const CameraModel model = MakeCamera(camera);
    const cv::Matx33d& r = model.worldToCamera;
    // Raising the plane by height means z = -height, so the third rotation column is subtracted.
    // From 400 mm straight above, a top face 5 mm high ends up at depth 395.
    const cv::Vec3d t =
        model.translation - cv::Vec3d(r(0, 2), r(1, 2), r(2, 2)) * static_cast<double>(height);
    // With z fixed on the plane, its column drops out and a 3 x 3 matrix maps plane points
    // directly to pixels. Its third output is the camera depth, which is why MappedW can test the
    // sign.
    const cv::Matx33d extrinsic(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
    return model.K * extrinsic;
}

std::optional<cv::Point2f> VirtualTable::ImageToBoard(const CameraPose& camera, cv::Point2f pixel) {
    const cv::Matx33d h = BoardToImage(camera);
    const cv::Vec3d board = h.inv() * cv::Vec3d(pixel.x, pixel.y, 1.0);
    // A third coordinate near zero means the pixel lies on the horizon, where the viewing ray runs
    // parallel to the board and never meets it.
    if (std::abs(board[2]) < 1e-12)
        return std::nullopt;
    const cv::Point2f point(static_cast<float>(board[0] / board[2]), static_cast<float>(board[1] / board[2]));
    // For a pixel above the horizon, the line through it meets the board plane behind the camera.
    // Projecting the point forward again exposes that through its depth.
    if (MappedW(h, point) <= 0)
        return std::nullopt;
    return point;
}

std::optional<int> VirtualTable::PieceAt(const TableScene& scene, cv::Point2f pixel) {
    const auto board = ImageToBoard(scene.camera, pixel);
    if (!board)
        return std::nullopt;
    // Searched from the end, because later pieces are drawn on top. The hit is tested on the board
    // plane, without regard to thickness, so near a thick piece's edge it can differ from the
    // drawn top face.
    for (int i = static_cast<int>(scene.pieces.size()) - 1; i >= 0; --i) {
        const Piece& piece = scene.pieces[i];
        const cv::Point2f local = Apply(PlaceOnBoard(piece).inv(), *board);
        switch (piece.kind) {
            case PieceKind::Shape:
                // The polygon test returns zero on the edge, so the boundary counts as a hit, as
                // it does for the other kinds.
                if (piece.outline.size() >= 3 && cv::pointPolygonTest(piece.outline, local, false) >= 0)
                    return i;
                break;
            case PieceKind::Button:
                if (std::hypot(local.x, local.y) <= piece.radius)
                    return i;
                break;
            default:
                if (std::abs(local.x) <= piece.size.width / 2 && std::abs(local.y) <= piece.size.height / 2)
                    return i;
                break;
        }
    }
    return std::nullopt;
}

// The pointer refers into pieces and goes stale when the vector changes, for instance when the
// same truth is passed to Render again. The same applies to the pointers from All.
const PieceTruth* GroundTruth::First(PieceKind kind) const {
    for (const PieceTruth& piece : pieces) {
        if (piece.kind == kind)
            return &piece;
    }
    return nullptr;
}

std::vector<const PieceTruth*> GroundTruth::All(PieceKind kind) const {
    std::vector<const PieceTruth*> found;
    for (const PieceTruth& piece : pieces) {
        if (piece.kind == kind)
            found.push_back(&piece);
    }
    return found;
}

// ---- Caches ----

const VirtualTable::NoiseFields& VirtualTable::Noise(float sigma, cv::Size frameSize) {
    // Quarter grey levels are close enough; the key keeps the cache small.
    const int quarterLevels = static_cast<int>(std::lround(sigma * 4.0f));
    // The level is rounded before it enters the key: a sigma of 3.1 becomes 12 quarters and is
    // drawn as 3.0, and one below 0.125 becomes no noise at all.
    const std::string key = cv::format("%d %d %d", quarterLevels, frameSize.width, frameSize.height);
    // Only the latest field is kept, so a new level or frame size replaces it and changes what
    // earlier references see.
    if (m_noise.first == key)
        return m_noise.second;
    const cv::Size size(frameSize.width + kNoiseMargin, frameSize.height + kNoiseMargin);
    cv::Mat values(size, CV_16SC4);
    // The generator seed is fixed, so all objects build the same field. Variation between frames
    // comes from the window that Degrade selects.
    cv::RNG rng(0x7ab1e);
    const double deviation = quarterLevels / 4.0;
    rng.fill(values, cv::RNG::NORMAL, cv::Scalar(0, 0, 0, 0), cv::Scalar(deviation, deviation, deviation, 0));
    NoiseFields fields;
    // Unsigned pixels cannot hold signed noise, so it is split in two: a value of -5 is stored as
    // 0 here and as 5 in the negative half.
    values.convertTo(fields.positive, CV_8U);  // negative values saturate to 0
    cv::Mat negated = -values;
    negated.convertTo(fields.negative, CV_8U);
    m_noise = {key, std::move(fields)};
    return m_noise.second;
}

const VirtualTable::Prepared& VirtualTable::PictureFace(const cv::Mat& picture, int width, int height) {
    // The key holds the address of the pixels, not their content. Painting into a picture that is
    // already cached therefore does not refresh its face; a new buffer does.
    const auto key = std::make_tuple(static_cast<const void*>(picture.data), picture.rows, picture.cols,
                                     picture.type(), width, height);
    for (auto it = m_faces.begin(); it != m_faces.end(); ++it) {
        if (it->first == key) {
            // Moves the hit to the front without copying, so the list stays ordered by last use
            // and the entry dropped below is the one unused for longest.
            m_faces.splice(m_faces.begin(), m_faces, it);
            return m_faces.front().second;
        }
    }
    Prepared prepared;
    // Holding on to the picture keeps its buffer alive as long as the entry, so its address cannot
    // be reused by another picture and match this key by accident.
    prepared.source = picture;
    prepared.face = Premultiplied(picture, width, height);
    m_faces.emplace_front(key, std::move(prepared));
    if (m_faces.size() > kFaceCacheSize)
        m_faces.pop_back();
    return m_faces.front().second;
}

const VirtualTable::Prepared& VirtualTable::BoardFace(const Board& board) {
    // Whatever affects the drawn face has to be part of this key; a new field of Board left out of
    // it would keep showing the old face.
    const std::string key =
        cv::format("%p %d %d %.3f %.3f %.1f %.1f %.1f %.1f %.1f %.1f %.3f %.3f",
                   static_cast<const void*>(board.picture.data), board.picture.rows, board.picture.cols,
                   board.size.width, board.size.height, board.paperColour[0], board.paperColour[1],
                   board.paperColour[2], board.outlineColour[0], board.outlineColour[1],
                   board.outlineColour[2], board.outlineWidth, board.outlineInset);
    if (auto it = m_boardFaces.find(key); it != m_boardFaces.end())
        return it->second;
    // Emptying the whole map is enough for the few boards in use, but it ends earlier references,
    // so a returned face should be used before the next call.
    if (m_boardFaces.size() > 8)
        m_boardFaces.clear();
    // At 3 pixels per millimetre a 297 x 210 board becomes 891 x 630 pixels. The minimum of 2
    // keeps a tiny board from giving an empty image.
    const int width = std::max(2, static_cast<int>(std::lround(board.size.width * kBoardPixelsPerMm)));
    const int height = std::max(2, static_cast<int>(std::lround(board.size.height * kBoardPixelsPerMm)));
    Prepared prepared;
    prepared.source = board.picture;
    if (!board.picture.empty()) {
        prepared.face = Premultiplied(board.picture, width, height);
    } else {
        cv::Mat paper(height, width, CV_8UC3, board.paperColour);
        if (board.outlineWidth > 0) {
            const double inset = board.outlineInset * kBoardPixelsPerMm;
            const double line = board.outlineWidth * kBoardPixelsPerMm;
            const cv::Rect outer(cvRound(inset), cvRound(inset), width - 2 * cvRound(inset),
                                 height - 2 * cvRound(inset));
            const cv::Rect inner(cvRound(inset + line), cvRound(inset + line),
                                 width - 2 * cvRound(inset + line), height - 2 * cvRound(inset + line));
            // Fills the outer rectangle and then paints its inside as paper again, leaving a band.
            // With an inset of 2 mm and a line of 1 mm the band runs from pixel 6 up to pixel 9.
            // If no inside remains, the rectangle stays solid.
            cv::rectangle(paper, outer, board.outlineColour, cv::FILLED);
            if (inner.width > 0 && inner.height > 0)
                cv::rectangle(paper, inner, board.paperColour, cv::FILLED);
        }
        prepared.face = Premultiplied(paper, width, height);
    }
    return m_boardFaces.emplace(key, std::move(prepared)).first->second;
}

const cv::Mat& VirtualTable::TableTexture(const TableScene& scene) {
    const std::string key = cv::format("%d %.1f %.1f %.1f %llu", static_cast<int>(scene.surface),
                                       scene.tableColour[0], scene.tableColour[1], scene.tableColour[2],
                                       static_cast<unsigned long long>(scene.tableSeed));
    if (auto it = m_tables.find(key); it != m_tables.end())
        return it->second;
    if (m_tables.size() > 4)
        m_tables.clear();
    // Wobble, fibres and ring period come from one generator in this order, so reordering the
    // draws changes the look of every table seed.
    cv::RNG rng(Mix(scene.tableSeed));
    // Slow wobble of the grain, fine fibres and per-plank tone.
    cv::Mat wobble(12, 12, CV_32F);
    rng.fill(wobble, cv::RNG::UNIFORM, -1.0, 1.0);
    // Twelve random cells stretched over 1024 pixels give waves about 85 pixels, or 170 mm,
    // across.
    cv::resize(wobble, wobble, cv::Size(kTableSide, kTableSide), 0, 0, cv::INTER_CUBIC);
    cv::Mat fibres(kTableSide / 2, kTableSide / 8, CV_32F);
    rng.fill(fibres, cv::RNG::NORMAL, 0.0, 1.0);
    cv::resize(fibres, fibres, cv::Size(kTableSide, kTableSide), 0, 0, cv::INTER_LINEAR);
    cv::Mat texture(kTableSide, kTableSide, CV_8UC4);
    // Between 7 and 11 texture pixels per ring, which is 14 to 22 mm on the table.
    const double ringPeriod = 7.0 + rng.uniform(0.0, 4.0);
    for (int y = 0; y < kTableSide; ++y) {
        const float* w = wobble.ptr<float>(y);
        const float* f = fibres.ptr<float>(y);
        auto* out = texture.ptr<cv::Vec4b>(y);
        for (int x = 0; x < kTableSide; ++x) {
            double tone;
            if (scene.surface == TableSurface::Wood) {
                // The wobble shifts the phase by up to roughly 9 pixels and so bends the stripes.
                // Squaring narrows the bright part, and the tone runs from 0.78 to 1.0 before the
                // fibres are added.
                const double ring = 0.5 + 0.5 * std::sin(2.0 * CV_PI * (x + 9.0 * w[x]) / ringPeriod);
                tone = 0.78 + 0.22 * ring * ring + 0.05 * f[x];
            } else {
                // Cloth: a fine weave with soft unevenness.
                const double weave = std::sin(x * 2.1) * std::sin(y * 2.1);
                tone = 0.9 + 0.08 * weave + 0.04 * w[x] + 0.03 * f[x];
            }
            // Fibres can push the tone above 1, so a bright table colour has to saturate instead
            // of wrapping round.
            for (int c = 0; c < 3; ++c) out[x][c] = cv::saturate_cast<uchar>(scene.tableColour[c] * tone);
            out[x][3] = 255;
        }
    }
    return m_tables.emplace(key, std::move(texture)).first->second;
}

const cv::Mat& VirtualTable::LightMap(const Lighting& lighting, cv::Size size) {
    const std::string key = cv::format("%.4f %.4f %.3f %.4f %d %d", lighting.brightness, lighting.gradient,
                                       lighting.gradientAngle, lighting.vignette, size.width, size.height);
    if (auto it = m_lightMaps.find(key); it != m_lightMaps.end())
        return it->second;
    if (m_lightMaps.size() > 8)
        m_lightMaps.clear();
    cv::Mat map(size, CV_8UC4);
    const double angle = lighting.gradientAngle * kDegrees;
    const double cx = size.width * 0.5;
    const double cy = size.height * 0.5;
    const double halfDiagonal = std::hypot(cx, cy);
    for (int y = 0; y < size.height; ++y) {
        auto* out = map.ptr<cv::Vec4b>(y);
        for (int x = 0; x < size.width; ++x) {
            // Runs from at most -0.5 to 0.5 across the frame, so the gradient darkens the centre
            // too: 0.3 gives a gain of 0.85 there. The radius below reaches 1 in the corners.
            const double along =
                ((x - cx) * std::cos(angle) + (y - cy) * std::sin(angle)) / (2.0 * halfDiagonal);
            const double radius = std::hypot(x - cx, y - cy) / halfDiagonal;
            const double gain = lighting.brightness * (1.0 - lighting.gradient * (along + 0.5)) *
                                (1.0 - lighting.vignette * radius * radius);
            // A level of 128 stands for a gain of 1, and the cap of 1.99 gives 255, the most a
            // byte can hold. Alpha is always 128 so that the multiplication in Render leaves it
            // unchanged.
            const uchar level = cv::saturate_cast<uchar>(std::clamp(gain, 0.0, 1.99) * 128.0);
            out[x] = cv::Vec4b(level, level, level, 128);
        }
    }
    return m_lightMaps.emplace(key, std::move(map)).first->second;
}

// ---- Drawing ----

void VirtualTable::DrawTable(const TableScene& scene, cv::Mat& frame) {
    if (scene.surface == TableSurface::Plain) {
        frame.setTo(cv::Scalar(scene.tableColour[0], scene.tableColour[1], scene.tableColour[2], 255));
        return;
    }
    const cv::Mat& texture = TableTexture(scene);
    // The grain runs in a direction of its own, fixed by the table seed.
    const double angle = static_cast<double>(Mix(scene.tableSeed + 1) % 360) * kDegrees;
    const double c = std::cos(angle) * kTableMmPerPixel;
    const double s = std::sin(angle) * kTableMmPerPixel;
    const double half = kTableSide * 0.5;
    // Scales, turns and then shifts so that the texture's middle, pixel (512, 512), lies at the
    // board's origin.
    const cv::Matx33d textureToBoard(c, -s, -(c * half - s * half), s, c, -(s * half + c * half), 0, 0, 1);
    const cv::Matx33d textureToImage = BoardToImage(scene.camera) * textureToBoard;
    // The mirrored border gives a value to pixels beyond the texture as well. Render hands over a
    // frame that was not cleared, so this step has to write all of it.
    cv::warpPerspective(texture, frame, cv::Mat(textureToImage), frame.size(), cv::INTER_LINEAR,
                        cv::BORDER_REFLECT_101);
}

void VirtualTable::DrawFace(cv::Mat& frame, const cv::Mat& face, const cv::Matx33d& faceToImage) {
    const std::vector<cv::Point2f> corners{{0, 0},
                                           {static_cast<float>(face.cols), 0},
                                           {static_cast<float>(face.cols), static_cast<float>(face.rows)},
                                           {0, static_cast<float>(face.rows)}};
    std::vector<cv::Point2f> projected;
    for (const cv::Point2f& corner : corners) {
        // One corner behind the camera is enough to drop the whole face, since dividing by a
        // negative depth would turn the shape inside out.
        if (MappedW(faceToImage, corner) <= 0)
            return;  // behind the camera
        projected.push_back(Apply(faceToImage, corner));
    }
    // Two pixels more in size and a shift of one leave a pixel of room on each side for
    // interpolated edges; the rest is clipped to the frame.
    const cv::Rect bounds = cv::boundingRect(projected) + cv::Size(2, 2);
    const cv::Rect roi = (bounds - cv::Point(1, 1)) & cv::Rect(0, 0, frame.cols, frame.rows);
    if (roi.empty())
        return;
    // The extra translation makes the region's corner the origin, so only the covered part of the
    // frame is warped.
    cv::warpPerspective(face, m_scratch, cv::Mat(Translation(-roi.x, -roi.y) * faceToImage), roi.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    for (int y = 0; y < roi.height; ++y) {
        const auto* src = m_scratch.ptr<cv::Vec4b>(y);
        auto* dst = frame.ptr<cv::Vec4b>(roi.y + y) + roi.x;
        for (int x = 0; x < roi.width; ++x) {
            const int a = src[x][3];
            if (a == 0)
                continue;
            if (a == 255) {
                dst[x] = cv::Vec4b(src[x][0], src[x][1], src[x][2], 255);
                continue;
            }
            // Source over destination with premultiplied colour: 100 at alpha 128 over 200 gives
            // 100 + 200 * 127 / 255, about 200. The frame's alpha is not touched and stays opaque.
            const int keep = 255 - a;
            for (int c = 0; c < 3; ++c)
                dst[x][c] = cv::saturate_cast<uchar>(src[x][c] + (dst[x][c] * keep + 127) / 255);
        }
    }
}

void VirtualTable::DrawShadow(cv::Mat& frame, const std::vector<cv::Point2f>& footprint, float strength,
                              float blurPixels) {
    if (footprint.size() < 3)
        return;
    // The extra border gives the blur room to fade out; a blur of 4 pixels adds 11 on each side.
    const int margin = static_cast<int>(std::ceil(blurPixels * 2.5f)) + 1;
    const cv::Rect bounds = cv::boundingRect(footprint);
    const cv::Rect roi = cv::Rect(bounds.x - margin, bounds.y - margin, bounds.width + 2 * margin,
                                  bounds.height + 2 * margin) &
                         cv::Rect(0, 0, frame.cols, frame.rows);
    if (roi.empty())
        return;
    m_shadow.create(roi.size(), CV_8UC1);
    // Needed on each call, because create keeps the old buffer and its pixels when the size has
    // not changed.
    m_shadow.setTo(cv::Scalar(0));
    std::vector<cv::Point> points;
    // Coordinates are scaled by 16 to match the 4 fractional bits passed to fillPoly; change both
    // together.
    for (const cv::Point2f& p : footprint)
        points.emplace_back(cvRound((p.x - roi.x) * 16), cvRound((p.y - roi.y) * 16));
    cv::fillPoly(m_shadow, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255), cv::LINE_AA, 4);
    if (blurPixels > 0.3f) {
        // Two box passes approximate a Gaussian of that width at a fraction of its cost.
        const int box = std::max(1, static_cast<int>(std::lround(blurPixels * 1.2f))) | 1;
        // The box side is forced to be odd so that the blur stays centred: 4 pixels give 5, and 5
        // pixels give 7 instead of 6.
        cv::blur(m_shadow, m_shadow, cv::Size(box, box));
        cv::blur(m_shadow, m_shadow, cv::Size(box, box));
    }
    const int scale = static_cast<int>(std::clamp(strength, 0.0f, 1.0f) * 256.0f);
    for (int y = 0; y < roi.height; ++y) {
        const uchar* shade = m_shadow.ptr<uchar>(y);
        auto* dst = frame.ptr<cv::Vec4b>(roi.y + y) + roi.x;
        for (int x = 0; x < roi.width; ++x) {
            if (shade[x] == 0)
                continue;
            // With strength 0.5 and full shade this is 65536 - 255 * 128 = 32896, which turns 200
            // into 100. Even at full strength the factor stays at 256, so it cannot go negative.
            const int keep = 65536 - shade[x] * scale;  // 16.16 fixed point
            for (int c = 0; c < 3; ++c) dst[x][c] = static_cast<uchar>((dst[x][c] * keep) >> 16);
        }
    }
}

// The order follows a camera: blur comes before noise so the grain stays sharp, and JPEG comes
// last so that it compresses the noise as well.
void VirtualTable::Degrade(const TableScene& scene, cv::Mat& frame) {
    const Degradations& d = scene.degradations;
    if (d.defocus > 0.05f)
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), d.defocus);
    if (d.motionBlur >= 1.5f) {
        // An odd length gives the kernel a middle pixel: 4 becomes 5. The shortest accepted blur,
        // 1.5, becomes 3.
        const int length = static_cast<int>(std::lround(d.motionBlur)) | 1;
        cv::Mat kernel = cv::Mat::zeros(length, length, CV_32F);
        const double angle = d.motionAngle * kDegrees;
        const cv::Point2d centre(length / 2.0, length / 2.0);
        const cv::Point2d half(std::cos(angle) * length / 2.0, std::sin(angle) * length / 2.0);
        cv::line(kernel, centre - half, centre + half, cv::Scalar(1.0), 1, cv::LINE_AA);
        // Weights that sum to one keep the overall brightness and leave a constant alpha
        // unchanged.
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(frame, frame, -1, kernel);
    }
    if (d.noise > 0.05f) {
        const NoiseFields& noise = Noise(d.noise, frame.size());
        const std::uint64_t pick = Mix(scene.seed);
        // Two separate bit ranges of the hash give offsets from 0 to 255, which fit in the field's
        // margin of 256. The same seed and frame size always read the same window.
        const cv::Rect window(static_cast<int>(pick % kNoiseMargin),
                              static_cast<int>((pick >> 24) % kNoiseMargin), frame.cols, frame.rows);
        // Saturating adds of the positive and negative halves; the fields' alpha is zero.
        cv::add(frame, noise.positive(window), frame);
        // A channel is non-zero in at most one of the two halves, so it is either raised or
        // lowered, not both.
        cv::subtract(frame, noise.negative(window), frame);
    }
    if (d.jpegQuality > 0) {
        cv::Mat bgr;
        // OpenCV's encoder expects B-G-R and JPEG has no alpha; the conversion back makes the
        // frame opaque again. If decoding yields nothing, the uncompressed frame stands.
        cv::cvtColor(frame, bgr, cv::COLOR_RGBA2BGR);
        std::vector<uchar> bytes;
        cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, std::clamp(d.jpegQuality, 1, 100)});
        bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
        if (!bgr.empty())
            cv::cvtColor(bgr, frame, cv::COLOR_BGR2RGBA);
    }
}

// ---- The frame ----

TableFrame VirtualTable::Render(const TableScene& scene) {
    TableFrame frame;
    Render(scene, frame.rgba, frame.truth);
    return frame;
}

void VirtualTable::Render(const TableScene& scene, cv::Mat& rgba, GroundTruth& truth) {
    // Clears results left in a truth object that the caller reuses, since the vectors below are
    // only appended to.
    truth = GroundTruth{};
    const cv::Size size = scene.camera.imageSize;
    if (size.width <= 0 || size.height <= 0) {
        rgba.release();
        return;
    }
    // Keeps the buffer when size and type already match, so a caller that wants to hold on to the
    // previous frame has to clone it.
    rgba.create(size, CV_8UC4);
    DrawTable(scene, rgba);

    const cv::Matx33d boardToImage = BoardToImage(scene.camera);
    truth.boardToImage = boardToImage;
    // Millimetres on the board per frame pixel near the aim point, for sizing faces and blurs.
    const double pixelsPerMm = scene.camera.imageSize.width * 0.5 /
                               std::tan(std::clamp(scene.camera.fieldOfView, 1.0f, 170.0f) * kDegrees * 0.5) /
                               std::max(1.0f, scene.camera.distance);

    const Board& board = scene.board;
    const float bw = board.size.width / 2;
    const float bh = board.size.height / 2;
    for (const cv::Point2f corner :
         {cv::Point2f(-bw, -bh), cv::Point2f(bw, -bh), cv::Point2f(bw, bh), cv::Point2f(-bw, bh)}) {
        truth.boardCorners.push_back(Apply(boardToImage, corner));
    }
    if (scene.showBoard && board.size.width > 0 && board.size.height > 0) {
        truth.boardInView = InFrame(truth.boardCorners, size);
        const Prepared& face = BoardFace(board);
        DrawFace(rgba, face.face,
                 boardToImage * FaceToLocal(face.face, -bw, -bh, board.size.width, board.size.height));
    } else {
        // A hidden or sizeless board must not leave corners in the truth that nothing in the
        // picture matches.
        truth.boardCorners.clear();
    }

    const Lighting& light = scene.lighting;
    // Declared outside the loop because face points to it until the piece has been drawn; each
    // shape or button then replaces it.
    cv::Mat shapeFace;
    for (std::size_t i = 0; i < scene.pieces.size(); ++i) {
        const Piece& piece = scene.pieces[i];
        PieceTruth pieceTruth;
        pieceTruth.index = static_cast<int>(i);
        pieceTruth.kind = piece.kind;
        pieceTruth.value = piece.value;
        pieceTruth.label = piece.label;
        const cv::Matx33d onBoard = PlaceOnBoard(piece);
        // Positions in the truth refer to the top face, lifted by the thickness, while the shadow
        // stays on the board plane and shifts further the thicker the piece is.
        const cv::Matx33d toImage = BoardToImage(scene.camera, piece.thickness) * onBoard;
        const cv::Point2f shift = light.shadowDirection * piece.thickness;
        const cv::Matx33d shadowToImage = boardToImage * Translation(shift.x, shift.y) * onBoard;
        pieceTruth.centre = Apply(toImage, cv::Point2f(0, 0));

        // Stays null when there is nothing to draw. The shadow and face are then skipped, but the
        // truth entry is still added.
        const cv::Mat* face = nullptr;
        cv::Matx33d faceToLocal;
        if (piece.kind == PieceKind::Shape) {
            if (piece.outline.size() >= 3) {
                const cv::Rect2f box = cv::boundingRect(piece.outline);
                const double scale = std::max(box.width, box.height) * pixelsPerMm;
                // The longer side sets the resolution: 50 mm at 1.386 pixels per millimetre is
                // 69.3 on screen and gives 104 face pixels.
                const int side = Bucket(scale, 0);
                const double mmPerPixel = std::max(box.width, box.height) / side;
                const int cols = std::max(1, static_cast<int>(std::ceil(box.width / mmPerPixel)));
                const int rows = std::max(1, static_cast<int>(std::ceil(box.height / mmPerPixel)));
                // Drawing onto transparent black makes anti-aliased edges fade in colour and alpha
                // together, which is already the premultiplied form DrawFace expects.
                shapeFace = cv::Mat::zeros(rows + 2, cols + 2, CV_8UC4);
                std::vector<cv::Point> points;
                for (const cv::Point2f& p : piece.outline) {
                    // Four bits of sub-pixel precision; face pixel centres sit at integers.
                    points.emplace_back(cvRound(((p.x - box.x) / mmPerPixel + 0.5) * 16),
                                        cvRound(((p.y - box.y) / mmPerPixel + 0.5) * 16));
                }
                cv::fillPoly(shapeFace, std::vector<std::vector<cv::Point>>{points},
                             cv::Scalar(piece.colour[0], piece.colour[1], piece.colour[2], 255), cv::LINE_AA,
                             4);
                // Uses the rounded-up columns and rows rather than the box itself; otherwise the
                // shape would shrink slightly whenever rounding added a pixel.
                faceToLocal = FaceToLocal(shapeFace, box.x, box.y, cols * mmPerPixel, rows * mmPerPixel);
                face = &shapeFace;
            }
            for (const cv::Point2f& p : piece.outline) pieceTruth.corners.push_back(Apply(toImage, p));
            pieceTruth.inView = InFrame(pieceTruth.corners, size);
        } else if (piece.kind == PieceKind::Button) {
            if (piece.radius > 0) {
                const int side = Bucket(2.0 * piece.radius * pixelsPerMm, 0);
                const double mmPerPixel = 2.0 * piece.radius / side;
                shapeFace = cv::Mat::zeros(side + 2, side + 2, CV_8UC4);
                // The centre lies half a pixel past side / 2 because of the margin: a side of 24
                // puts it at 12.5, which FaceToLocal maps to 0.
                cv::circle(shapeFace,
                           cv::Point(cvRound((side / 2.0 + 0.5) * 16), cvRound((side / 2.0 + 0.5) * 16)),
                           cvRound(piece.radius / mmPerPixel * 16),
                           cv::Scalar(piece.colour[0], piece.colour[1], piece.colour[2], 255), cv::FILLED,
                           cv::LINE_AA, 4);
                faceToLocal = FaceToLocal(shapeFace, -piece.radius, -piece.radius, 2.0 * piece.radius,
                                          2.0 * piece.radius);
                face = &shapeFace;
                std::vector<cv::Point2f> rim;
                double total = 0;
                for (int k = 0; k < 32; ++k) {
                    const double a = k * CV_PI / 16.0;
                    rim.push_back(
                        Apply(toImage, cv::Point2f(static_cast<float>(piece.radius * std::cos(a)),
                                                   static_cast<float>(piece.radius * std::sin(a)))));
                    total += cv::norm(rim.back() - pieceTruth.centre);
                }
                // Perspective turns the circle into an ellipse-like curve, so the reported radius
                // is the mean distance of 32 rim points from the projected centre.
                pieceTruth.radius = static_cast<float>(total / rim.size());
                pieceTruth.inView = InFrame(rim, size);
            }
        } else {
            const float w = piece.size.width / 2;
            const float h = piece.size.height / 2;
            for (const cv::Point2f corner :
                 {cv::Point2f(-w, -h), cv::Point2f(w, -h), cv::Point2f(w, h), cv::Point2f(-w, h)}) {
                pieceTruth.corners.push_back(Apply(toImage, corner));
            }
            pieceTruth.inView = InFrame(pieceTruth.corners, size);
            // Other depths are left undrawn, since Premultiplied works on 8-bit channels only.
            if (!piece.picture.empty() && piece.picture.depth() == CV_8U && piece.size.width > 0 &&
                piece.size.height > 0) {
                // Opposite edges differ in length under perspective, and taking the longer one
                // gives the nearer edge enough detail.
                const double top = cv::norm(pieceTruth.corners[1] - pieceTruth.corners[0]);
                const double bottom = cv::norm(pieceTruth.corners[2] - pieceTruth.corners[3]);
                const double left = cv::norm(pieceTruth.corners[3] - pieceTruth.corners[0]);
                const double right = cv::norm(pieceTruth.corners[2] - pieceTruth.corners[1]);
                const Prepared& prepared =
                    PictureFace(piece.picture, Bucket(std::max(top, bottom), piece.picture.cols),
                                Bucket(std::max(left, right), piece.picture.rows));
                // Points into the face cache, which is safe to use until the next PictureFace
                // call; that only happens for the next piece.
                face = &prepared.face;
                faceToLocal = FaceToLocal(prepared.face, -w, -h, piece.size.width, piece.size.height);
            }
        }
        if (piece.kind == PieceKind::Page) {
            for (std::size_t s = 0; s < piece.slots.size(); ++s) {
                const cv::Rect2f& slot = piece.slots[s];
                // Moves the slot from the page's top-left corner to its centre-based frame: {20,
                // 30, 40, 40} on a 160 x 180 page has its centre at (-40, -40).
                const cv::Point2f slotCentre(slot.x + slot.width / 2 - piece.size.width / 2,
                                             slot.y + slot.height / 2 - piece.size.height / 2);
                const cv::Point2f onBoardPoint = Apply(onBoard, slotCentre);
                // Starts after the page, because only pieces drawn later lie on top of it.
                for (std::size_t j = i + 1; j < scene.pieces.size(); ++j) {
                    const Piece& cover = scene.pieces[j];
                    if (cover.kind != PieceKind::Tile)
                        continue;
                    const cv::Point2f local = Apply(PlaceOnBoard(cover).inv(), onBoardPoint);
                    if (std::abs(local.x) <= cover.size.width / 2 &&
                        std::abs(local.y) <= cover.size.height / 2) {
                        pieceTruth.coveredSlots.push_back(static_cast<int>(s));
                        // One tile is enough, so a slot under two tiles is still listed once. A
                        // slot counts as covered when its centre lies under a tile, however much
                        // of the rest shows.
                        break;
                    }
                }
            }
            pieceTruth.coveredPicture = pieceTruth.coveredSlots.empty()       ? 5
                                        : pieceTruth.coveredSlots.size() == 1 ? pieceTruth.coveredSlots[0]
                                                                              : -1;
        }
        if (face) {
            if (light.shadowStrength > 0 && piece.thickness > 0) {
                // The shadow is the piece's outline (or rim) moved along the light and blurred.
                std::vector<cv::Point2f> footprint;
                const cv::Matx33d outlineToImage = shadowToImage;
                if (piece.kind == PieceKind::Shape) {
                    for (const cv::Point2f& p : piece.outline) footprint.push_back(Apply(outlineToImage, p));
                } else if (piece.kind == PieceKind::Button) {
                    for (int k = 0; k < 24; ++k) {
                        const double a = k * CV_PI / 12.0;
                        footprint.push_back(Apply(
                            outlineToImage, cv::Point2f(static_cast<float>(piece.radius * std::cos(a)),
                                                        static_cast<float>(piece.radius * std::sin(a)))));
                    }
                } else {
                    const float w = piece.size.width / 2;
                    const float h = piece.size.height / 2;
                    for (const cv::Point2f corner :
                         {cv::Point2f(-w, -h), cv::Point2f(w, -h), cv::Point2f(w, h), cv::Point2f(-w, h)}) {
                        footprint.push_back(Apply(outlineToImage, corner));
                    }
                }
                // Drawn before the face so that the piece hides the part beneath it. The softness
                // is given in millimetres and converted with the scale at the aim point.
                DrawShadow(rgba, footprint, light.shadowStrength,
                           static_cast<float>(light.shadowSoftness * pixelsPerMm));
            }
            DrawFace(rgba, *face, toImage * faceToLocal);
        }
        // Runs for every piece, drawn or not, so that position and index stay the same as in the
        // scene.
        truth.pieces.push_back(std::move(pieceTruth));
    }

    if (light.brightness != 1.0f || light.gradient != 0.0f || light.vignette != 0.0f) {
        // Dividing by 128 undoes the map's scale: a gain of 0.85 is stored as 109 and turns 200
        // into 170. Neutral light skips the step altogether.
        cv::multiply(rgba, LightMap(light, size), rgba, 1.0 / 128.0);
    }
    Degrade(scene, rgba);
}

}  // namespace sim
