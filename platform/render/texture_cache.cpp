/*
 * Builds the textures that drawing needs and keeps them between frames: scaled pictures, shapes,
 * texts, flat colours, raw pixels and render targets. A lookup that finds or builds an entry ends
 * in Use, which stamps it with the current frame; EndFrame removes entries by the age of that
 * stamp and then starts the next frame number. Decoded pictures are held apart from the scaled
 * textures, so another size of the same picture needs no second file read. Raw textures and
 * targets are keyed by address, with a weak pointer to tell whether the address still belongs to
 * the same object.
 */
#include "platform/render/texture_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/render/render_target.h"
#include "platform/widgets/asset_paths.h"

#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::render {

namespace {

// Puts RGBA pixels into a texture of TextureFormat(), converting the channel order on the way.
void UploadRgba(SDL_Texture* texture, const cv::Mat& rgba) {
    void* pixels = nullptr;
    int pitch = 0;
    Uint32 format = 0;
    int access = 0;
    SDL_QueryTexture(texture, &format, &access, nullptr, nullptr);
    // A streaming texture is locked and converted straight into its own memory, without a copy in
    // between. Any other access, or a failed lock, falls through to the converted copy below. Both
    // ways pass the row steps, since rows may be padded.
    if (access == SDL_TEXTUREACCESS_STREAMING && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
        SDL_ConvertPixels(rgba.cols, rgba.rows, SDL_PIXELFORMAT_RGBA32, rgba.data,
                          static_cast<int>(rgba.step), format, pixels, pitch);
        SDL_UnlockTexture(texture);
        return;
    }
    cv::Mat converted;
    cv::cvtColor(rgba, converted, cv::COLOR_RGBA2BGRA);
    SDL_UpdateTexture(texture, nullptr, converted.data, static_cast<int>(converted.step));
}

cv::Mat SurfaceToRgba(SDL_Surface* surface) {
    // A failed conversion gives an empty matrix, which the rest of the cache treats as a missing
    // picture.
    SurfaceHandle converted(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0));
    if (!converted)
        return {};
    cv::Mat view(converted->h, converted->w, CV_8UC4, converted->pixels,
                 static_cast<std::size_t>(converted->pitch));
    // The view only points into the surface's pixels, which are freed when the handle goes out of
    // scope, so the result must be a deep copy.
    return view.clone();
}

}  // namespace

std::uint32_t PackRgb(Color color) {
    // Clamping comes first, so a value outside 0..1 cannot spill into the neighbouring channel.
    // For example (1, 0.5, 0) gives 255, 128 and 0, packed as 0xFF8000.
    auto channel = [](float value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    };
    return channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

namespace {
// True when every alpha byte of an RGBA matrix is 255.
bool AllOpaque(const cv::Mat& rgba) {
    for (int y = 0; y < rgba.rows; ++y) {
        const auto* row = rgba.ptr<std::uint8_t>(y);
        std::uint8_t all = 255;
        // Byte 3 of each pixel is its alpha. Combining them with AND leaves 255 only if every one
        // is 255, so the row needs a single test at its end.
        for (int x = 3; x < rgba.cols * 4; x += 4) all &= row[x];
        if (all != 255)
            return false;
    }
    return true;
}
}  // namespace

cv::Mat PlaceholderPicture(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    cv::Mat picture(height, width, CV_8UC4, cv::Scalar(232, 232, 236, 255));
    const int thickness = std::max(2, std::min(width, height) / 24);
    const cv::Scalar magenta(230, 0, 160, 255);
    // Dashed frame.
    const int dash = std::max(4, thickness * 3);
    for (int x = 0; x < width; x += dash * 2) {
        cv::rectangle(picture, {x, 0}, {std::min(x + dash, width - 1), thickness - 1}, magenta, cv::FILLED);
        cv::rectangle(picture, {x, height - thickness}, {std::min(x + dash, width - 1), height - 1}, magenta,
                      cv::FILLED);
    }
    for (int y = 0; y < height; y += dash * 2) {
        cv::rectangle(picture, {0, y}, {thickness - 1, std::min(y + dash, height - 1)}, magenta, cv::FILLED);
        cv::rectangle(picture, {width - thickness, y}, {width - 1, std::min(y + dash, height - 1)}, magenta,
                      cv::FILLED);
    }
    cv::line(picture, {thickness * 3, thickness * 3}, {width - thickness * 3, height - thickness * 3},
             magenta, thickness, cv::LINE_AA);
    cv::line(picture, {width - thickness * 3, thickness * 3}, {thickness * 3, height - thickness * 3},
             magenta, thickness, cv::LINE_AA);
    return picture;
}

namespace {

// Shapes are drawn this many times larger and averaged down, for smooth edges.
int ShapeOversampling(int width, int height) {
    // Integer division, so a longer side of 512 or less gives 4, 1000 gives 2, and anything above
    // 1024 gives 1. Both sides must be at least 1, which the callers ensure before calling.
    return std::clamp(2048 / std::max(width, height), 1, 4);
}

// The corner radius in oversampled pixels.
int OversampledRadius(int w, int h, int radius, int factor) {
    // No more than half the shorter side, so opposite corners never overlap; a negative radius
    // becomes 0. A 100 × 40 shape with radius 30 at factor 4 asks for 120 but gets 80, half of
    // 160.
    return std::clamp(radius * factor, 0, std::min(w, h) / 2);
}

}  // namespace

// Goes through the same factor and radius limit as ShapeMask, so the square matches the arc really
// drawn. For 100 × 41 with radius 30 the limited radius is 82 oversampled pixels, which gives 21
// rather than 20. Change the two together.
int RoundedCornerSquare(int width, int height, int radius) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int factor = ShapeOversampling(width, height);
    // Rounded up: a corner square a little larger than the arc only blends a few more pixels.
    return (OversampledRadius(width * factor, height * factor, radius, factor) + factor - 1) / factor;
}

// Draws the shape as a single alpha channel at the larger size, averages it down, then joins it to
// a uniform colour. Edge pixels thus keep the full colour and differ only in alpha.
cv::Mat ShapeMask(widgets::ImageShape shape, int width, int height, int radius, std::uint32_t rgb) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int factor = ShapeOversampling(width, height);
    const int w = width * factor;
    const int h = height * factor;
    cv::Mat alpha(h, w, CV_8UC1, cv::Scalar(0));
    switch (shape) {
        case widgets::ImageShape::Rectangle:
            alpha.setTo(255);
            break;
        case widgets::ImageShape::RoundedRectangle: {
            const int r = OversampledRadius(w, h, radius, factor);
            // The two crossing bars cover everything but the four corner squares, and a circle
            // fills each of those. With the largest radius one of the bars is empty, and the
            // circles make the whole rounded end.
            cv::rectangle(alpha, cv::Rect(r, 0, w - 2 * r, h), 255, cv::FILLED);
            cv::rectangle(alpha, cv::Rect(0, r, w, h - 2 * r), 255, cv::FILLED);
            for (const cv::Point centre : {cv::Point(r, r), cv::Point(w - 1 - r, r), cv::Point(r, h - 1 - r),
                                           cv::Point(w - 1 - r, h - 1 - r)}) {
                cv::circle(alpha, centre, r, 255, cv::FILLED, cv::LINE_AA);
            }
            break;
        }
        case widgets::ImageShape::Circle:
            // The half axes follow width and height separately, so a shape that is not square
            // becomes an ellipse. One pixel less on each keeps the smoothed edge inside the
            // matrix.
            cv::ellipse(alpha, cv::Point(w / 2, h / 2), cv::Size(w / 2 - 1, h / 2 - 1), 0, 0, 360, 255,
                        cv::FILLED, cv::LINE_AA);
            break;
        case widgets::ImageShape::Star: {
            std::vector<cv::Point> points;
            for (int i = 0; i < 10; ++i) {
                // Starts at the top and goes round in steps of 36 degrees, with outer points at
                // even steps and inner ones at odd steps. The centre lies at 0.54 of the height
                // because the top point reaches up by 0.5 but the lowest ones down by only about
                // 0.40, which leaves similar margins.
                const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                const double r = (i % 2 == 0) ? 0.5 : 0.2;
                points.emplace_back(static_cast<int>(w / 2.0 + std::cos(angle) * r * w),
                                    static_cast<int>(h * 0.54 + std::sin(angle) * r * h));
            }
            cv::fillPoly(alpha, std::vector<std::vector<cv::Point>>{points}, 255, cv::LINE_AA);
            break;
        }
    }
    // Brings the mask back to the requested size, which mixChannels needs since both matrices must
    // match. At factor 4 each pixel averages 16 samples, so 4 covered ones give an alpha of about
    // 64.
    if (factor > 1)
        cv::resize(alpha, alpha, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    cv::Mat rgba(height, width, CV_8UC4, cv::Scalar((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0));
    // Copies channel 0 of the mask into channel 3, the alpha, of the coloured matrix.
    const int fromTo[] = {0, 3};
    cv::mixChannels(&alpha, 1, &rgba, 1, fromTo, 1);
    return rgba;
}

TextureCache::TextureCache(SDL_Renderer* renderer) : m_renderer(renderer) {
    // The white pixel is a member outside the maps, so EndFrame never removes it, and Use
    // recognises it by its address.
    cv::Mat white(1, 1, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    m_white.texture = FromRgba(white);
    m_white.width = 1;
    m_white.height = 1;
    m_white.opaque = true;
}

TextureCache::~TextureCache() = default;

// A failure is logged and gives an empty handle. The texture is static, so UploadRgba takes its
// converted-copy path.
TextureHandle TextureCache::FromRgba(const cv::Mat& rgba) {
    TextureHandle texture(
        SDL_CreateTexture(m_renderer, TextureFormat(), SDL_TEXTUREACCESS_STATIC, rgba.cols, rgba.rows));
    if (!texture) {
        spdlog::error("Cannot create a {}x{} texture: {}", rgba.cols, rgba.rows, SDL_GetError());
        return texture;
    }
    UploadRgba(texture.get(), rgba);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return texture;
}

CachedTexture TextureCache::Flat(std::uint32_t rgb) {
    if (auto found = m_flats.find(rgb); found != m_flats.end())
        return Use(found->second);
    Entry& entry = m_flats[rgb];
    entry.texture.reset(
        SDL_CreateTexture(m_renderer, OpaqueTextureFormat(), SDL_TEXTUREACCESS_STATIC, kFlatSide, kFlatSide));
    if (!entry.texture) {
        spdlog::error("Cannot create a {}x{} texture: {}", kFlatSide, kFlatSide, SDL_GetError());
        // Without this an entry with no texture would stay and be found by later calls. The
        // reference to the entry is dead from here on.
        m_flats.erase(rgb);
        return {};
    }
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kFlatSide) * kFlatSide,
                                            0xFF000000u | rgb);
    SDL_UpdateTexture(entry.texture.get(), nullptr, pixels.data(), kFlatSide * 4);
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    entry.width = kFlatSide;
    entry.height = kFlatSide;
    entry.opaque = true;
    entry.rgb = rgb;
    return Use(entry);
}

CachedTexture TextureCache::Use(Entry& entry) {
    // The result borrows the texture: it stays valid only until the entry is swept or its texture
    // is remade, so callers should look it up again each frame rather than keep it.
    entry.lastUsed = m_frame;
    return {entry.texture.get(), entry.width,        entry.height, entry.opaque,
            &entry == &m_white,  entry.cornerSquare, entry.rgb};
}

// Never returns null: a picture that is not found or cannot be read is stored as an empty matrix,
// so the search and its warning are not repeated on each lookup.
const cv::Mat* TextureCache::Decoded(const std::string& path) {
    auto found = m_decoded.find(path);
    if (found == m_decoded.end()) {
        cv::Mat pixels;
        const auto file = ResolveAssetPath(path);
        if (file.empty()) {
            spdlog::warn("Picture not found: '{}'; drawing a placeholder", path);
        } else if (SurfaceHandle surface(IMG_Load(file.string().c_str())); !surface) {
            spdlog::warn("Picture '{}' cannot be read ({}); drawing a placeholder", file.string(),
                         IMG_GetError());
        } else {
            pixels = SurfaceToRgba(surface.get());
        }
        found = m_decoded.emplace(path, DecodedPicture{std::move(pixels), m_frame}).first;
    }
    found->second.lastUsed = m_frame;
    return &found->second.pixels;
}

bool TextureCache::IsMissing(const std::string& path) {
    return Decoded(path)->empty();
}

cv::Size TextureCache::PictureSize(const std::string& path) {
    return Decoded(path)->size();
}

CachedTexture TextureCache::Picture(const std::string& path, int width, int height) {
    width = std::clamp(width, 1, 8192);
    height = std::clamp(height, 1, 8192);
    // Asked for even when the scaled texture already exists: it chooses the key, and it stamps the
    // decoded pixels so that they stay as long as the picture is in use.
    const cv::Mat* decoded = Decoded(path);
    // A missing picture keeps one placeholder per size under an empty-path key of its own.
    auto key = std::make_tuple(decoded->empty() ? std::string("\x01placeholder") : path, width, height);
    if (auto found = m_pictures.find(key); found != m_pictures.end())
        return Use(found->second);
    cv::Mat scaled;
    if (decoded->empty()) {
        scaled = PlaceholderPicture(width, height);
    } else if (decoded->cols == width && decoded->rows == height) {
        // Shares the decoded pixels instead of copying them, which is fine because they are only
        // read from here on.
        scaled = *decoded;
    } else {
        // Averaging is used only when both sides get smaller. Going from 400 × 300 to 200 × 300
        // keeps the height, so it is interpolated linearly.
        const bool shrinking = width < decoded->cols && height < decoded->rows;
        cv::resize(*decoded, scaled, cv::Size(width, height), 0, 0,
                   shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    Entry& entry = m_pictures[key];
    entry.texture = FromRgba(scaled);
    entry.opaque = AllOpaque(scaled);
    entry.width = width;
    entry.height = height;
    return Use(entry);
}

CachedTexture TextureCache::Shape(widgets::ImageShape shape, int width, int height, int radius,
                                  std::uint32_t rgb) {
    // A rectangle needs no mask, so all of them share the white pixel; the colour and size asked
    // for are not in the result.
    if (shape == widgets::ImageShape::Rectangle)
        return White();
    width = std::clamp(width, 1, 4096);
    height = std::clamp(height, 1, 4096);
    // The radius counts only for rounded rectangles, so circles or stars that differ just in
    // radius share one texture.
    auto key = std::make_tuple(static_cast<int>(shape), width, height,
                               shape == widgets::ImageShape::RoundedRectangle ? radius : 0, rgb);
    if (auto found = m_shapes.find(key); found != m_shapes.end())
        return Use(found->second);
    Entry& entry = m_shapes[key];
    entry.texture = FromRgba(ShapeMask(shape, width, height, radius, rgb));
    entry.width = width;
    entry.height = height;
    if (shape == widgets::ImageShape::RoundedRectangle) {
        entry.cornerSquare = RoundedCornerSquare(width, height, radius);
        entry.rgb = rgb;
    }
    return Use(entry);
}

CachedTexture TextureCache::White() {
    return Use(m_white);
}

CachedTexture TextureCache::Text(const TextKey& key) {
    // Empty text and a font that cannot be had both give an empty result and store nothing, so a
    // failed font is asked for again at the next call.
    if (key.text.empty())
        return {};
    if (auto found = m_texts.find(key); found != m_texts.end())
        return Use(found->second);
    TTF_Font* font = m_fonts.Get(key.font, key.pixelSize, key.outline);
    if (!font)
        return {};
    const int align = key.alignment == widgets::HorizontalAlignment::Left    ? TTF_WRAPPED_ALIGN_LEFT
                      : key.alignment == widgets::HorizontalAlignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                             : TTF_WRAPPED_ALIGN_CENTER;
    // Alignment is a setting of the font object, not of the rendering call, and the font is
    // requested without it, so it is set again before every rendering.
    TTF_SetFontWrappedAlign(font, align);
    const SDL_Color colour{static_cast<Uint8>((key.rgb >> 16) & 0xFF),
                           static_cast<Uint8>((key.rgb >> 8) & 0xFF), static_cast<Uint8>(key.rgb & 0xFF),
                           255};
    // With a width of 0 SDL_ttf breaks lines only at "\n".
    SurfaceHandle surface(TTF_RenderUTF8_Blended_Wrapped(font, key.text.c_str(), colour,
                                                         static_cast<Uint32>(std::max(key.wrapWidth, 0))));
    if (!surface) {
        spdlog::warn("Cannot draw the text '{}': {}", key.text, TTF_GetError());
        return {};
    }
    // Stored only after rendering succeeded. The size is that of the rendered surface, which
    // callers cannot know beforehand.
    Entry& entry = m_texts[key];
    entry.texture.reset(SDL_CreateTextureFromSurface(m_renderer, surface.get()));
    if (entry.texture)
        SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    entry.width = surface->w;
    entry.height = surface->h;
    return Use(entry);
}

CachedTexture TextureCache::Raw(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0)
        return {};
    Entry& entry = m_raw[texture.get()];
    // A new texture may be allocated at the address of a freed one. The weak pointer exposes this,
    // and the old entry is then rebuilt instead of showing another texture's pixels.
    const bool sameSource = !entry.source.expired() && entry.source.lock() == texture;
    if (!sameSource || !entry.texture || entry.width != texture->Width() ||
        entry.height != texture->Height()) {
        entry.texture.reset(SDL_CreateTexture(m_renderer, TextureFormat(), SDL_TEXTUREACCESS_STREAMING,
                                              texture->Width(), texture->Height()));
        if (!entry.texture) {
            spdlog::error("Cannot create a {}x{} texture: {}", texture->Width(), texture->Height(),
                          SDL_GetError());
            m_raw.erase(texture.get());
            return {};
        }
        SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
        entry.width = texture->Width();
        entry.height = texture->Height();
        entry.source = texture;
        // Makes the comparison below upload the pixels into the new texture, which relies on the
        // source's version not being 0.
        entry.version = 0;
    }
    // An unchanged version skips both the upload and the scan of every alpha byte.
    if (entry.version != texture->Version()) {
        const cv::Mat& pixels = texture->Pixels();
        UploadRgba(entry.texture.get(), pixels);
        entry.version = texture->Version();
        entry.opaque = AllOpaque(pixels);
    }
    return Use(entry);
}

TextureCache::TargetTexture TextureCache::Target(const std::shared_ptr<RenderTarget>& target) {
    if (!target)
        return {};
    Entry& entry = m_targets[target.get()];
    const bool sameTarget = !entry.target.expired() && entry.target.lock() == target;
    if (!sameTarget || !entry.texture || entry.width != target->Width() || entry.height != target->Height()) {
        entry.texture.reset(SDL_CreateTexture(m_renderer, TextureFormat(), SDL_TEXTUREACCESS_TARGET,
                                              target->Width(), target->Height()));
        if (!entry.texture) {
            spdlog::error("Cannot create a {}x{} render target: {}", target->Width(), target->Height(),
                          SDL_GetError());
            m_targets.erase(target.get());
            return {};
        }
        SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
        entry.width = target->Width();
        entry.height = target->Height();
        entry.target = target;
        // A RenderTarget's version starts at 1, so 0 means that nothing has been drawn yet and
        // makes PrepareTarget clear and draw the new texture.
        entry.version = 0;
    }
    // Whatever is drawn over an opaque ground stays opaque.
    entry.opaque = target->clearColor.a >= 1.0f;
    // The pointer lets PrepareTarget record the version it has drawn directly in the entry.
    return {Use(entry), &entry.version};
}

void TextureCache::ForgetTargetPictures() {
    // Keeps the textures but makes each target's content be drawn again when next shown. Draw
    // calls already played are gone from their queue and do not come back.
    for (auto& item : m_targets) item.second.version = 0;
}

void TextureCache::EndFrame(int frames, int pictureFrames) {
    // With the frame number at 100 and 60 frames allowed, the limit is 40: an entry last used in
    // frame 39 goes, one used in frame 40 stays.
    const std::int64_t oldest = m_frame - frames;
    auto sweep = [oldest](auto& map) {
        std::erase_if(map, [oldest](const auto& item) { return item.second.lastUsed < oldest; });
    };
    sweep(m_pictures);
    const std::int64_t oldestPicture = m_frame - pictureFrames;
    std::erase_if(m_decoded, [oldestPicture](const auto& item) {
        // Empty matrices are kept whatever their age, so a missing picture is not searched for and
        // warned about again.
        return !item.second.pixels.empty() && item.second.lastUsed < oldestPicture;
    });
    sweep(m_shapes);
    sweep(m_texts);
    sweep(m_flats);
    std::erase_if(m_raw, [oldest](const auto& item) {
        return item.second.lastUsed < oldest || item.second.source.expired();
    });
    // A target's picture may have been drawn once, long ago: it goes only with its target.
    std::erase_if(m_targets, [](const auto& item) { return item.second.target.expired(); });
    // Advanced only after the sweeps, so ages are measured from the frame just drawn.
    ++m_frame;
}

std::size_t TextureCache::Size() const {
    // Counts map entries only: the white pixel and the decoded pictures are not included.
    return m_pictures.size() + m_shapes.size() + m_texts.size() + m_raw.size() + m_targets.size() +
           m_flats.size();
}

}  // namespace platform::render
