/*
 * Draws textured quads, shapes, partly shown pictures, triangles and fills through an SDL
 * renderer. Shape and most of Revealed end in Quad, which maps a local rectangle to pixels and
 * picks a plain fill, an unrotated copy on whole pixels or a rotated copy. FillRects does the work
 * for Fill, for white quads and for the middle of rounded rectangles. Tint and blend settings stay
 * on a texture after a draw, so Quad sets them before each copy. Clip compares with m_clipState
 * and calls SDL only when the state differs.
 */
#include "platform/render/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

namespace platform::render {

using widgets::Affine2;
using widgets::Placement;
using widgets::Rect;

// Triangles hands its vertices to SDL as they are, so they must be laid out as SDL's.
static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex));
// Equal sizes would not reveal reordered members, so the offsets of position, colour and texture
// coordinates are compared too.
static_assert(offsetof(DrawVertex, x) == offsetof(SDL_Vertex, position.x));
static_assert(offsetof(DrawVertex, y) == offsetof(SDL_Vertex, position.y));
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color.r));
static_assert(offsetof(DrawVertex, a) == offsetof(SDL_Vertex, color.a));
static_assert(offsetof(DrawVertex, u) == offsetof(SDL_Vertex, tex_coord.x));
static_assert(offsetof(DrawVertex, v) == offsetof(SDL_Vertex, tex_coord.y));

namespace {

int Pixels(float layoutLength, float scale) {
    return std::max(1, static_cast<int>(std::lround(layoutLength * scale)));
}

}  // namespace

std::uint8_t ChannelByte(float value) {
    // Clamping comes first because a byte wraps: 1.2 would round to 306 and be stored as 50. A
    // value of 0.5 gives 127.5, which rounds to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Rect Inset(const Rect& rect, float by) {
    // The corner moves by the full amount even when the size stops at zero: a width of 10 inset by
    // 6 becomes width 0 at x + 6.
    return {rect.x + by, rect.y + by, std::max(rect.width - 2 * by, 0.0f),
            std::max(rect.height - 2 * by, 0.0f)};
}

Rect FitAspect(const Rect& outer, float aspect) {
    // Also keeps the divisions below from dividing by zero; such input gets the whole outer
    // rectangle.
    if (aspect <= 0.0f || outer.height <= 0.0f)
        return outer;
    // Outer is wider than wanted, so height decides: 200 by 100 at aspect 1 gives 100 by 100,
    // moved right by 50. Otherwise width decides: 100 by 200 gives the same size, moved down by
    // 50.
    if (outer.width / outer.height > aspect) {
        const float width = outer.height * aspect;
        return {outer.x + (outer.width - width) * 0.5f, outer.y, width, outer.height};
    }
    const float height = outer.width / aspect;
    return {outer.x, outer.y + (outer.height - height) * 0.5f, outer.width, height};
}

void Painter::Quad(const CachedTexture& texture, const PixelRect* source, const Affine2& toWindow,
                   const Rect& local, Color tint) {
    if (!texture.texture || tint.a <= 0.0f || local.width <= 0.0f || local.height <= 0.0f)
        return;
    // A one-pixel texture is one colour: any part of it is all of it.
    if (texture.width == 1 && texture.height == 1)
        source = nullptr;
    const float scaleX = toWindow.ScaleX();
    const float scaleY = toWindow.ScaleY();
    // A map that squashes either axis to almost nothing leaves no area to draw.
    if (std::abs(scaleX) < 1e-5f || std::abs(scaleY) < 1e-5f)
        return;
    // The centre is mapped rather than a corner because SDL turns a copy about the middle of its
    // target when given no pivot. An unrotated rectangle built around this point therefore lands
    // in the right place once turned.
    const Vec2 centre = toWindow.Apply({local.x + local.width * 0.5f, local.y + local.height * 0.5f});
    const float width = local.width * scaleX;
    const float height = local.height * std::abs(scaleY);
    const float angle = toWindow.AngleDegrees();
    // A negative vertical scale counts as not upright, so mirrored quads go to the last branch,
    // which can flip.
    const bool upright = std::abs(angle) < 0.01f && scaleY > 0.0f;
    const bool solid = tint.a >= 1.0f;
    // A white texture adds nothing to the tint, so the rectangle is filled directly and the
    // texture's settings are left alone.
    if (texture.plainWhite && upright) {
        const SDL_Rect target{static_cast<int>(std::lround(centre.x - width * 0.5f)),
                              static_cast<int>(std::lround(centre.y - height * 0.5f)),
                              static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
        FillRects(&target, 1, tint);
        return;
    }
    // These settings outlast the call, so they are set each time. The corner copies in
    // RoundedRectangle rely on them as well.
    SDL_SetTextureColorMod(texture.texture, ChannelByte(tint.r), ChannelByte(tint.g), ChannelByte(tint.b));
    SDL_SetTextureAlphaMod(texture.texture, ChannelByte(tint.a));
    // Blending can be left out only when neither the texture nor the tint lets the background
    // through.
    SDL_SetTextureBlendMode(texture.texture,
                            texture.opaque && solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_Rect sourceRect;
    const SDL_Rect* sdlSource = nullptr;
    if (source) {
        sourceRect = {source->x, source->y, source->width, source->height};
        sdlSource = &sourceRect;
    }
    if (upright) {
        // Whole pixels, so a texture made at the drawn size is copied without resampling.
        const SDL_Rect target{static_cast<int>(std::lround(centre.x - width * 0.5f)),
                              static_cast<int>(std::lround(centre.y - height * 0.5f)),
                              static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
        if (target.w <= 0 || target.h <= 0)
            return;
        // The shortcut copies corners from the whole texture, so it is tried only when no source
        // part was asked for.
        if (!source && RoundedRectangle(texture, target, tint))
            return;
        SDL_RenderCopy(m_renderer, texture.texture, sdlSource, &target);
        return;
    }
    // Turned edges do not line up with whole pixels, so the fractions are kept here.
    const SDL_FRect target{centre.x - width * 0.5f, centre.y - height * 0.5f, width, height};
    SDL_RenderCopyExF(m_renderer, texture.texture, sdlSource, &target, angle, nullptr,
                      scaleY < 0.0f ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

bool Painter::RoundedRectangle(const CachedTexture& texture, const SDL_Rect& target, Color tint) {
    const int corner = texture.cornerSquare;
    // The corners are copied pixel for pixel, so the target must have the texture's own size, and
    // some width and height must remain between the corners for the fills.
    if (corner <= 0 || target.w != texture.width || target.h != texture.height || 2 * corner >= target.w ||
        2 * corner >= target.h) {
        return false;
    }
    // Only the four corner squares need the texture's edge blended; the cross between them is one
    // colour and filled, which the software renderer does many times faster (without blending when
    // opaque) than it blends a textured copy.
    const Color color =
        Multiply(tint, Color{((texture.rgb >> 16) & 0xFF) / 255.0f, ((texture.rgb >> 8) & 0xFF) / 255.0f,
                             (texture.rgb & 0xFF) / 255.0f, 1.0f});
    const int inner = target.w - 2 * corner;
    // The three strips do not overlap, so a translucent colour is not blended twice. For a 100 by
    // 40 target with corners of 8 they are 84 by 8, 100 by 24 and 84 by 8.
    const SDL_Rect cross[3] = {{target.x + corner, target.y, inner, corner},
                               {target.x, target.y + corner, target.w, target.h - 2 * corner},
                               {target.x + corner, target.y + target.h - corner, inner, corner}};
    FillRects(cross, 3, color);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{target.w - corner, 0}, std::pair{0, target.h - corner},
          std::pair{target.w - corner, target.h - corner}}) {
        const SDL_Rect part{x, y, corner, corner};
        const SDL_Rect onto{target.x + x, target.y + y, corner, corner};
        SDL_RenderCopy(m_renderer, texture.texture, &part, &onto);
    }
    return true;
}

void Painter::Shape(widgets::ImageShape shape, float radius, float scale, const Affine2& toWindow,
                    const Rect& local, Color tint) {
    // The tint's colour goes into the cached texture, so Quad is then given white with only the
    // alpha. Multiplying by the colour again would darken it: a channel of 0.5 would end at 0.25.
    // A plain white texture has no colour in it and gets the full tint.
    const CachedTexture texture =
        m_cache.Shape(shape, Pixels(local.width, scale), Pixels(local.height, scale),
                      static_cast<int>(std::lround(radius * scale)), PackRgb(tint));
    Quad(texture, nullptr, toWindow, local, texture.plainWhite ? tint : Color{1, 1, 1, tint.a});
}

void Painter::Revealed(const CachedTexture& texture, const Reveal& reveal, const Affine2& toWindow,
                       const Rect& area, Color tint) {
    // With method None the amount is ignored and the whole picture is drawn.
    const float amount =
        reveal.method == widgets::FillMethod::None ? 1.0f : std::clamp(reveal.amount, 0.0f, 1.0f);
    if (amount <= 0.0f)
        return;
    switch (reveal.method) {
        case widgets::FillMethod::None:
            Quad(texture, nullptr, toWindow, area, tint);
            break;
        case widgets::FillMethod::Horizontal: {
            const bool fromRight = reveal.origin == 1;
            // Source and area are cut by the same share. A texture 200 wide at 0.25 from the right
            // uses columns 150 to 199, and an area 80 wide gets its last 20. The source is rounded
            // to whole texels while the area keeps its fraction.
            const int shown = static_cast<int>(std::lround(texture.width * amount));
            const PixelRect source{fromRight ? texture.width - shown : 0, 0, shown, texture.height};
            const float width = area.width * amount;
            const Rect part{fromRight ? area.x + area.width - width : area.x, area.y, width, area.height};
            // A single-pixel texture at 0.3 rounds to 0 columns but must still show its colour;
            // Quad ignores the source for it.
            if (shown > 0 || texture.width == 1)
                Quad(texture, &source, toWindow, part, tint);
            break;
        }
        case widgets::FillMethod::Vertical: {
            const bool fromTop = reveal.origin == 1;
            // Rows count downwards, so a strip from the bottom starts at height minus shown: 100
            // rows at 0.4 start at row 60.
            const int shown = static_cast<int>(std::lround(texture.height * amount));
            const PixelRect source{0, fromTop ? 0 : texture.height - shown, texture.width, shown};
            const float height = area.height * amount;
            const Rect part{area.x, fromTop ? area.y : area.y + area.height - height, area.width, height};
            if (shown > 0 || texture.width == 1)
                Quad(texture, &source, toWindow, part, tint);
            break;
        }
        case widgets::FillMethod::Radial:
            Radial(texture, reveal.origin, toWindow, area, tint, amount);
            break;
    }
}

void Painter::Radial(const CachedTexture& texture, int origin, const Affine2& toWindow, const Rect& local,
                     Color tint, float amount) {
    if (!texture.texture || amount <= 0.0f)
        return;
    // A full pie is the whole rectangle, so the cheaper quad replaces the fan.
    if (amount >= 1.0f) {
        Quad(texture, nullptr, toWindow, local, tint);
        return;
    }
    // SDL_RenderGeometry takes its colour from the vertices, so the tint is passed there.
    const SDL_Color color{ChannelByte(tint.r), ChannelByte(tint.g), ChannelByte(tint.b), ChannelByte(tint.a)};
    SDL_SetTextureColorMod(texture.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.texture, 255);
    // The same pair gives the texture coordinate and the position within `local`, so the picture
    // stays in place while the pie grows over it.
    auto vertex = [&](float u, float v) {
        const Vec2 point = toWindow.Apply({local.x + u * local.width, local.y + v * local.height});
        return SDL_Vertex{{point.x, point.y}, color, {u, v}};
    };
    // A fan from the centre, clockwise from the origin's side, out to the rectangle's edge.
    const float start =
        -std::numbers::pi_v<float> / 2 +
        std::numbers::pi_v<float> / 2 * static_cast<float>(origin >= 0 && origin <= 3 ? origin : 0);
    std::vector<SDL_Vertex> vertices{vertex(0.5f, 0.5f)};
    // Steps follow the amount at 120 for a full turn: 0.5 gives 60 steps of 3 degrees. At least 2
    // are used for a tiny slice.
    const int steps = std::max(2, static_cast<int>(std::ceil(amount * 120.0f)));
    for (int i = 0; i <= steps; ++i) {
        // Pixel y runs down, so a growing angle turns clockwise. Origin 1 starts at angle 0, three
        // o'clock, and an amount of 0.25 ends at six o'clock.
        const float angle = start + 2 * std::numbers::pi_v<float> * amount * i / steps;
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        // Stretches the direction until its longer component is 0.5, which puts the point on the
        // rectangle's edge. At 45 degrees both components are about 0.707, so reach is about 0.707
        // and the point is the corner (1, 1).
        const float reach = 0.5f / std::max(std::abs(dx), std::abs(dy));
        vertices.push_back(vertex(0.5f + dx * reach, 0.5f + dy * reach));
    }
    std::vector<int> indices;
    // Vertex 0 is the centre and the rest are edge points, so each neighbouring pair makes one
    // triangle: 60 steps give 62 vertices and 60 triangles.
    for (int i = 1; i < static_cast<int>(vertices.size()) - 1; ++i) {
        indices.insert(indices.end(), {0, i, i + 1});
    }
    SDL_RenderGeometry(m_renderer, texture.texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void Painter::Triangles(const CachedTexture& texture, std::span<const DrawVertex> vertices,
                        std::span<const int> indices) {
    if (vertices.empty() || indices.empty())
        return;
    if (texture.texture) {
        SDL_SetTextureColorMod(texture.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture.texture, 255);
    }
    // The cast depends on the layout checks at the top, which stop the build if DrawVertex and
    // SDL_Vertex drift apart.
    SDL_RenderGeometry(m_renderer, texture.texture, reinterpret_cast<const SDL_Vertex*>(vertices.data()),
                       static_cast<int>(vertices.size()), indices.data(), static_cast<int>(indices.size()));
}

void Painter::Fill(const Rect& area, Color color) {
    // Fractions are cut off here, not rounded as in Quad: a width of 10.7 fills 10 pixels.
    const SDL_Rect all{static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.width),
                       static_cast<int>(area.height)};
    FillRects(&all, 1, color);
}

void Painter::FillRects(const SDL_Rect* rects, int count, Color color) {
    if (color.a <= 0.0f)
        return;
    if (color.a >= 1.0f) {
        // An opaque fill needs no blending, which is many times faster in software.
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b),
                               255);
        SDL_RenderFillRects(m_renderer, rects, count);
        return;
    }
    // Translucent: tiles of a texture without alpha at the colour's opacity, which the software
    // renderer blends several times faster than a translucent fill.
    const CachedTexture flat = m_cache.Flat(PackRgb(color));
    // Without a tile the slower blended fill gives the same colour and opacity.
    if (!flat.texture) {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(m_renderer, ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b),
                               ChannelByte(color.a));
        SDL_RenderFillRects(m_renderer, rects, count);
        return;
    }
    // Only the opacity is set, since the tile was made in the fill's colour.
    SDL_SetTextureAlphaMod(flat.texture, ChannelByte(color.a));
    for (const SDL_Rect& rect : std::span(rects, static_cast<std::size_t>(count))) {
        for (int y = rect.y; y < rect.y + rect.h; y += flat.height) {
            for (int x = rect.x; x < rect.x + rect.w; x += flat.width) {
                // The last tile in a row or column is cut at the rectangle's edge: a width of 100
                // with tiles 64 wide is drawn as 64 and 36.
                const SDL_Rect part{0, 0, std::min(flat.width, rect.x + rect.w - x),
                                    std::min(flat.height, rect.y + rect.h - y)};
                const SDL_Rect onto{x, y, part.w, part.h};
                SDL_RenderCopy(m_renderer, flat.texture, &part, &onto);
            }
        }
    }
}

void Painter::Clip(const Placement& placement) {
    SDL_Rect wanted{0, 0, 0, 0};
    if (placement.clipped) {
        // Edges are rounded outwards so that partly covered pixels stay inside. A clip from 10.4
        // to 15.6 becomes 10 to 16, a width of 6; rounding the width alone could lose the last
        // column.
        const int left = static_cast<int>(std::floor(placement.clip.x));
        const int top = static_cast<int>(std::floor(placement.clip.y));
        wanted = {left, top, static_cast<int>(std::ceil(placement.clip.x + placement.clip.width)) - left,
                  static_cast<int>(std::ceil(placement.clip.y + placement.clip.height)) - top};
    }
    int* clip = m_clipState.rect;
    const bool same =
        clip[0] == wanted.x && clip[1] == wanted.y && clip[2] == wanted.w && clip[3] == wanted.h;
    // Two unclipped states are equal whatever rectangles they hold, so the rectangle counts only
    // while clipping is on.
    if (placement.clipped == m_clipState.clipped && (!m_clipState.clipped || same))
        return;
    m_clipState.clipped = placement.clipped;
    clip[0] = wanted.x;
    clip[1] = wanted.y;
    clip[2] = wanted.w;
    clip[3] = wanted.h;
    SDL_RenderSetClipRect(m_renderer, m_clipState.clipped ? &wanted : nullptr);
}

void Painter::RestoreClip(const ClipState& state) {
    // Stored as well as set, so that the next Clip compares with what the renderer now has.
    m_clipState = state;
    const SDL_Rect rect{state.rect[0], state.rect[1], state.rect[2], state.rect[3]};
    SDL_RenderSetClipRect(m_renderer, state.clipped ? &rect : nullptr);
}

}  // namespace platform::render
