/*
 * Turns the bytes of a picture file into an 8-bit RGBA matrix, checking size and format before any
 * decoder runs. ReadRgbaImage limits the file size and loads the bytes, then hands them to
 * DecodeRgbaImage, which reads the kind and dimensions from the header, refuses what is out of
 * range and only then calls OpenCV. DecodedImageToRgba brings the decoder's result to one pixel
 * layout. Failures come back as a Status naming the picture.
 */
#include "platform/image_file.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <vector>

namespace platform {

namespace {

// A picture file's kind, told by its leading bytes, and the size its header gives.
struct PictureHeader {
    // Points at a string literal, so it needs no owner; DecodeRgbaImage puts it into the error for
    // a damaged picture.
    const char* kind;
    int width = 0;
    int height = 0;
};

// Does no bounds check: the caller makes sure that at + count bytes exist, with count at most 4.
// The bytes 01 00 give 256.
std::uint32_t BigEndian(const std::vector<uchar>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// Starts at the last byte, the most significant one: 80 02 00 00 gives 0x280, which is 640. The
// result is signed because a BMP height may be negative.
std::int32_t LittleEndian32(const std::vector<uchar>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + i];
    return static_cast<std::int32_t>(value);
}

// The frame size of a JPEG: the first start-of-frame segment's. Nullopt when there is none.
std::optional<PictureHeader> JpegHeader(const std::vector<uchar>& bytes) {
    // Starts behind the two bytes FF D8, which ReadHeader has already matched.
    std::size_t at = 2;
    // Four bytes cover a marker and its length field, so the reads up to the length need no
    // further check.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF)
            return std::nullopt;
        const uchar marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Markers without a length must be stepped over by their own two bytes; reading a length
        // here would take the next segment's bytes for it.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length follows
            at += 2;
            continue;
        }
        const std::uint32_t length = BigEndian(bytes, at + 2, 2);
        // C4, C8 and CC lie inside the range but do not start a frame, so their contents must not
        // be taken for a picture size.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // The height is at offset 5 and the width at offset 7, two bytes each, so the last
            // byte read is at + 8.
            if (at + 9 > bytes.size())
                return std::nullopt;
            return PictureHeader{"JPEG", static_cast<int>(BigEndian(bytes, at + 7, 2)),
                                 static_cast<int>(BigEndian(bytes, at + 5, 2))};
        }
        // The length counts its own two bytes, so a smaller value is corrupt.
        if (length < 2)
            return std::nullopt;
        // The marker is not part of the length, hence the extra 2: a segment at 2 with length 16
        // is followed by one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// Nullopt for anything but the formats the app reads: PNG, JPEG and BMP. OpenCV would otherwise
// pick a decoder by the content, whatever the file is called, among many more.
std::optional<PictureHeader> ReadHeader(const std::vector<uchar>& bytes) {
    static constexpr std::array<uchar, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The width is at byte 16 and the height ends at byte 23, hence the minimum of 24. A value too
    // large for int turns negative in the cast and is then refused as damaged.
    if (bytes.size() >= 24 && std::equal(kPng.begin(), kPng.end(), bytes.begin()))
        return PictureHeader{"PNG", static_cast<int>(BigEndian(bytes, 16, 4)),
                             static_cast<int>(BigEndian(bytes, 20, 4))};
    if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return JpegHeader(bytes);
    // A negative height marks a BMP stored top row first; its magnitude is the size that matters
    // here.
    if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M')
        return PictureHeader{"BMP", LittleEndian32(bytes, 18), std::abs(LittleEndian32(bytes, 22))};
    return std::nullopt;
}

}  // namespace

bool DecodedImageToRgba(const cv::Mat& decoded, cv::Mat& rgba) {
    if (decoded.empty() || (decoded.depth() != CV_8U && decoded.depth() != CV_16U))
        return false;
    // Shares the pixels of `decoded`. For 16-bit input convertTo gives `eight` a new buffer,
    // because the type differs, and so leaves the caller's matrix unchanged.
    cv::Mat eight = decoded;
    if (decoded.depth() == CV_16U)
        decoded.convertTo(eight, CV_8U, 1.0 / 257.0);
    switch (eight.channels()) {
        case 1:
            // Grey and BGR sources have no alpha; cvtColor fills it with 255, fully opaque.
            cv::cvtColor(eight, rgba, cv::COLOR_GRAY2RGBA);
            return true;
        case 3:
            cv::cvtColor(eight, rgba, cv::COLOR_BGR2RGBA);
            return true;
        case 4:
            cv::cvtColor(eight, rgba, cv::COLOR_BGRA2RGBA);
            return true;
        default:
            return false;
    }
}

StatusOr<cv::Mat> DecodeRgbaImage(const std::vector<uchar>& bytes, const std::string& name) {
    const std::optional<PictureHeader> header = ReadHeader(bytes);
    if (!header)
        return Status::Error("'" + name + "' is not a PNG, JPEG or BMP picture");
    if (header->width <= 0 || header->height <= 0)
        return Status::Error("'" + name + "' is a damaged " + header->kind + " picture");
    // One side over the limit is enough: 5000 x 10 is refused although it has few pixels, while
    // 4096 x 4096 passes.
    if (header->width > kMaxPictureSide || header->height > kMaxPictureSide) {
        return Status::Error("'" + name + "' is " + std::to_string(header->width) + " x " +
                             std::to_string(header->height) + " pixels; pictures are read up to " +
                             std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide));
    }
    cv::Mat decoded;
    try {
        // IMREAD_UNCHANGED keeps the alpha channel and 16-bit depth, which the default flags would
        // drop, so DecodedImageToRgba does the conversion itself.
        decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& error) {
        return Status::Error("cannot read image '" + name + "': " + error.what());
    } catch (const std::bad_alloc&) {
        return Status::Error("cannot read image '" + name + "': not enough memory");
    }
    // imdecode also reports undecodable data by returning an empty matrix, without throwing.
    if (decoded.empty())
        return Status::Error("cannot read image '" + name + "'");
    cv::Mat rgba;
    if (!DecodedImageToRgba(decoded, rgba)) {
        // elemSize1 is the size of one channel in bytes, so 2 is reported as 16 bits.
        return Status::Error("image '" + name + "' has " + std::to_string(decoded.channels()) +
                             " channels of " + std::to_string(8 * decoded.elemSize1()) +
                             " bits; expected 1, 3 or 4 channels of 8 or 16 bits");
    }
    return rgba;
}

StatusOr<cv::Mat> ReadRgbaImage(const std::filesystem::path& file) {
    // With the error_code overload a missing file becomes a Status and not an exception.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return Status::Error("cannot read image '" + file.string() + "': " + error.message());
    // Checked before the buffer is allocated, since the buffer takes the full size of the file.
    if (size > kMaxPictureFileBytes)
        return Status::Error("image '" + file.string() + "' is larger than " +
                             std::to_string(kMaxPictureFileBytes >> 20) + " MB");
    std::ifstream in(file, std::ios::binary);
    std::vector<uchar> bytes(static_cast<std::size_t>(size));
    // Fails when the file did not open or has become shorter than the size measured above, so a
    // partly filled buffer never reaches the decoder.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return Status::Error("cannot read image '" + file.string() + "'");
    return DecodeRgbaImage(bytes, file.string());
}

}  // namespace platform
