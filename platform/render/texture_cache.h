#pragma once

#include "platform/render/font_cache.h"
#include "platform/render/sdl_handles.h"
#include "platform/texture.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace platform::render {

class RenderTarget;

// A texture and its size in pixels; the cache owns it.
struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    // Every pixel is opaque, so it may be copied without blending.
    bool opaque = false;
    // The one-pixel white texture: drawn as a filled rectangle where it can be.
    bool plainWhite = false;
    // For a rounded rectangle: the side of its corner squares in pixels, outside which every pixel
    // is opaque in `rgb`, so that most of it can be filled rather than blended (0 for any other).
    int cornerSquare = 0;
    std::uint32_t rgb = 0xFFFFFF;
};

// A colour as 0xRRGGBB, for cache keys of textures made in that colour.
std::uint32_t PackRgb(Color color);

// Every texture the renderer draws, made on first use and dropped when it has not been drawn for a
// while (so pictures and texts that change do not pile up):
//  - pictures by path, read once (the decoded pixels stay) and scaled to each size they are drawn
//    at with area averaging; an unreadable picture becomes a placeholder, logged once with its path;
//  - shapes (rounded rectangles, circles, stars) by size and colour, drawn antialiased;
//  - rendered texts by font, size, wrapping, alignment, colour and text;
// Shapes and texts are made in their colour because the software renderer copies a tinted
// texture several times slower than a plain one.
//  - the textures of RawImage widgets, uploaded again only when their version changes;
//  - the textures that render targets are drawn into, kept while their target lives.
// Main thread only; all textures belong to `renderer`.
class TextureCache {
  public:
    explicit TextureCache(SDL_Renderer* renderer);
    ~TextureCache();

    // The picture at `path` scaled to `width` × `height` pixels (the placeholder when unreadable).
    CachedTexture Picture(const std::string& path, int width, int height);
    // The picture's own size in pixels ({0, 0} when unreadable).
    cv::Size PictureSize(const std::string& path);
    // True when `path` could not be read.
    bool IsMissing(const std::string& path);

    CachedTexture Shape(widgets::ImageShape shape, int width, int height, int radius,
                        std::uint32_t rgb = 0xFFFFFF);
    // A white pixel, for plain rectangles.
    CachedTexture White();
    // A square of kFlatSide pixels in `rgb` without alpha (OpaqueTextureFormat), tiled to fill
    // translucent rectangles.
    CachedTexture Flat(std::uint32_t rgb);
    static constexpr int kFlatSide = 256;

    struct TextKey {
        std::string font;
        int pixelSize;
        int outline;
        int wrapWidth;  // 0 for no wrapping
        widgets::HorizontalAlignment alignment;
        std::uint32_t rgb;
        std::string text;
        auto operator<=>(const TextKey&) const = default;
    };
    // Null texture for empty text or when no font can be opened.
    CachedTexture Text(const TextKey& key);

    CachedTexture Raw(const std::shared_ptr<Texture>& texture);

    // The texture that `target` is drawn into, made at its size on first use (null when it cannot
    // be made). `drawnVersion` is the content version last drawn into it, 0 for a new texture: the
    // renderer compares it with the target's and updates it after drawing.
    struct TargetTexture {
        CachedTexture texture;
        std::uint64_t* drawnVersion = nullptr;
    };
    TargetTexture Target(const std::shared_ptr<RenderTarget>& target);
    // Marks every target's picture as never drawn, so contents are drawn again when next shown
    // (after the driver lost them; draw calls already played are not replayed).
    void ForgetTargetPictures();

    // Frees textures not drawn for `frames` frames and decoded pictures not used for
    // `pictureFrames` frames; the renderer calls it once per frame.
    void EndFrame(int frames = 90, int pictureFrames = 1800);
    std::size_t Size() const;

    FontCache& fonts() { return m_fonts; }

  private:
    struct Entry {
        TextureHandle texture;
        int width = 0;
        int height = 0;
        std::int64_t lastUsed = 0;
        std::uint64_t version = 0;           // raw images
        std::weak_ptr<Texture> source;       // raw images
        std::weak_ptr<RenderTarget> target;  // render targets
        bool opaque = false;
        int cornerSquare = 0;          // rounded rectangles
        std::uint32_t rgb = 0xFFFFFF;  // rounded rectangles
    };
    CachedTexture Use(Entry& entry);
    TextureHandle FromRgba(const cv::Mat& rgba);
    const cv::Mat* Decoded(const std::string& path);

    SDL_Renderer* m_renderer;
    FontCache m_fonts;
    std::int64_t m_frame = 0;
    struct DecodedPicture {
        cv::Mat pixels;  // empty: unreadable
        std::int64_t lastUsed = 0;
    };
    // Read pictures stay while screens use them; unreadable ones are remembered for good, so each
    // is logged once.
    std::map<std::string, DecodedPicture> m_decoded;
    std::map<std::tuple<std::string, int, int>, Entry> m_pictures;
    std::map<std::tuple<int, int, int, int, std::uint32_t>, Entry> m_shapes;
    std::map<TextKey, Entry> m_texts;
    std::map<const Texture*, Entry> m_raw;
    std::map<const RenderTarget*, Entry> m_targets;
    std::map<std::uint32_t, Entry> m_flats;
    Entry m_white;
};

// The placeholder drawn for a picture that cannot be read: a light grey card with a dashed magenta
// frame and a cross, in RGBA.
cv::Mat PlaceholderPicture(int width, int height);
// A shape of colour `rgb` with antialiased edges in the alpha channel, RGBA.
cv::Mat ShapeMask(widgets::ImageShape shape, int width, int height, int radius, std::uint32_t rgb = 0xFFFFFF);
// The side in pixels of the corner squares of ShapeMask's rounded rectangle: every pixel outside
// them is fully opaque.
int RoundedCornerSquare(int width, int height, int radius);

}  // namespace platform::render
