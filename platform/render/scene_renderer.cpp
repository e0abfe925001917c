#include "platform/render/scene_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/animation/particle_effect.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"
#include "platform/widgets/text_entry.h"
#include "platform/widgets/toggle.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::render {

using widgets::Affine2;
using widgets::ImageShape;
using widgets::Placement;
using widgets::Rect;

namespace {

Uint8 Channel(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Color Faded(Color color, float opacity) {
    return {color.r, color.g, color.b, color.a * opacity};
}

Color Darker(Color color, float factor) {
    return {color.r * factor, color.g * factor, color.b * factor, color.a};
}

Rect Inset(const Rect& rect, float by) {
    return {rect.x + by, rect.y + by, std::max(rect.width - 2 * by, 0.0f),
            std::max(rect.height - 2 * by, 0.0f)};
}

// `inner` of aspect `aspect` (width / height), as large as fits in `outer`, centred.
Rect FitAspect(const Rect& outer, float aspect) {
    if (aspect <= 0.0f || outer.height <= 0.0f)
        return outer;
    if (outer.width / outer.height > aspect) {
        const float width = outer.height * aspect;
        return {outer.x + (outer.width - width) * 0.5f, outer.y, width, outer.height};
    }
    const float height = outer.width / aspect;
    return {outer.x, outer.y + (outer.height - height) * 0.5f, outer.width, height};
}

int Pixels(float layoutLength, float scale) {
    return std::max(1, static_cast<int>(std::lround(layoutLength * scale)));
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer) : m_renderer(renderer), m_cache(renderer) {}

float SceneRenderer::CanvasScale(const Object& object) {
    for (const Object* current = &object; current; current = current->Parent()) {
        if (auto found = m_canvasScales.find(current); found != m_canvasScales.end())
            return found->second;
    }
    return 1.0f;
}

void SceneRenderer::Draw(Runtime& runtime, const Rect& window) {
    m_window = window;
    m_canvasScales.clear();
    m_clipped = true;  // forces the first object to set the clip it needs
    ApplyClip(Placement{});
    auto visit = [this](Object& object, const Placement& placement, float opacity) {
        if (opacity <= 0.0f)
            return false;
        DrawObject(object, placement, opacity);
        return true;
    };
    widgets::VisitWidgets(runtime.screens().ScreenRoot(), window, visit);
    widgets::VisitWidgets(runtime.screens().PersistentRoot(), window, visit);
    ApplyClip(Placement{});
    m_cache.EndFrame();
}

void SceneRenderer::DrawQuad(const CachedTexture& texture, const SDL_Rect* source, const Affine2& toWindow,
                             const Rect& local, Color tint) {
    if (!texture.texture || tint.a <= 0.0f || local.width <= 0.0f || local.height <= 0.0f)
        return;
    // A one-pixel texture is one colour: any part of it is all of it.
    if (texture.width == 1 && texture.height == 1)
        source = nullptr;
    const float scaleX = toWindow.ScaleX();
    const float scaleY = toWindow.ScaleY();
    if (std::abs(scaleX) < 1e-5f || std::abs(scaleY) < 1e-5f)
        return;
    const Vec2 centre = toWindow.Apply({local.x + local.width * 0.5f, local.y + local.height * 0.5f});
    const float width = local.width * scaleX;
    const float height = local.height * std::abs(scaleY);
    const float angle = toWindow.AngleDegrees();
    const bool upright = std::abs(angle) < 0.01f && scaleY > 0.0f;
    const bool solid = tint.a >= 1.0f;
    if (texture.plainWhite && upright) {
        // A plain rectangle: a fill, which needs no blending when it is opaque.
        SDL_SetRenderDrawBlendMode(m_renderer, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(m_renderer, Channel(tint.r), Channel(tint.g), Channel(tint.b),
                               Channel(tint.a));
        const SDL_Rect target{static_cast<int>(std::lround(centre.x - width * 0.5f)),
                              static_cast<int>(std::lround(centre.y - height * 0.5f)),
                              static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
        SDL_RenderFillRect(m_renderer, &target);
        return;
    }
    SDL_SetTextureColorMod(texture.texture, Channel(tint.r), Channel(tint.g), Channel(tint.b));
    SDL_SetTextureAlphaMod(texture.texture, Channel(tint.a));
    SDL_SetTextureBlendMode(texture.texture,
                            texture.opaque && solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (upright) {
        // Whole pixels, so a texture made at the drawn size is copied without resampling.
        const SDL_Rect target{static_cast<int>(std::lround(centre.x - width * 0.5f)),
                              static_cast<int>(std::lround(centre.y - height * 0.5f)),
                              static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
        if (target.w <= 0 || target.h <= 0)
            return;
        SDL_RenderCopy(m_renderer, texture.texture, source, &target);
        return;
    }
    const SDL_FRect target{centre.x - width * 0.5f, centre.y - height * 0.5f, width, height};
    SDL_RenderCopyExF(m_renderer, texture.texture, source, &target, angle, nullptr,
                      scaleY < 0.0f ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

void SceneRenderer::DrawShape(ImageShape shape, float radius, const Affine2& toWindow, const Rect& local,
                              Color tint) {
    const float scale = m_canvasScaleForDraw;
    const CachedTexture texture =
        m_cache.Shape(shape, Pixels(local.width, scale), Pixels(local.height, scale),
                      static_cast<int>(std::lround(radius * scale)), PackRgb(tint));
    DrawQuad(texture, nullptr, toWindow, local, texture.plainWhite ? tint : Color{1, 1, 1, tint.a});
}

void SceneRenderer::DrawRadial(const CachedTexture& texture, const Affine2& toWindow, const Rect& local,
                               Color tint, float amount) {
    if (!texture.texture || amount <= 0.0f)
        return;
    if (amount >= 1.0f) {
        DrawQuad(texture, nullptr, toWindow, local, tint);
        return;
    }
    const SDL_Color color{Channel(tint.r), Channel(tint.g), Channel(tint.b), Channel(tint.a)};
    SDL_SetTextureColorMod(texture.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.texture, 255);
    auto vertex = [&](float u, float v) {
        const Vec2 point = toWindow.Apply({local.x + u * local.width, local.y + v * local.height});
        return SDL_Vertex{{point.x, point.y}, color, {u, v}};
    };
    // A fan from the centre, clockwise from twelve o'clock, out to the rectangle's edge.
    std::vector<SDL_Vertex> vertices{vertex(0.5f, 0.5f)};
    const int steps = std::max(2, static_cast<int>(std::ceil(amount * 120.0f)));
    for (int i = 0; i <= steps; ++i) {
        const float angle =
            -std::numbers::pi_v<float> / 2 + 2 * std::numbers::pi_v<float> * amount * i / steps;
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        const float reach = 0.5f / std::max(std::abs(dx), std::abs(dy));
        vertices.push_back(vertex(0.5f + dx * reach, 0.5f + dy * reach));
    }
    std::vector<int> indices;
    for (int i = 1; i < static_cast<int>(vertices.size()) - 1; ++i) {
        indices.insert(indices.end(), {0, i, i + 1});
    }
    SDL_RenderGeometry(m_renderer, texture.texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void SceneRenderer::ApplyClip(const Placement& placement) {
    SDL_Rect wanted{0, 0, 0, 0};
    if (placement.clipped) {
        const int left = static_cast<int>(std::floor(placement.clip.x));
        const int top = static_cast<int>(std::floor(placement.clip.y));
        wanted = {left, top, static_cast<int>(std::ceil(placement.clip.x + placement.clip.width)) - left,
                  static_cast<int>(std::ceil(placement.clip.y + placement.clip.height)) - top};
    }
    const bool same =
        m_clip[0] == wanted.x && m_clip[1] == wanted.y && m_clip[2] == wanted.w && m_clip[3] == wanted.h;
    if (placement.clipped == m_clipped && (!m_clipped || same))
        return;
    m_clipped = placement.clipped;
    m_clip[0] = wanted.x;
    m_clip[1] = wanted.y;
    m_clip[2] = wanted.w;
    m_clip[3] = wanted.h;
    SDL_RenderSetClipRect(m_renderer, m_clipped ? &wanted : nullptr);
}

void SceneRenderer::DrawObject(Object& object, const Placement& placement, float opacity) {
    ApplyClip(placement);
    const Rect& rect = placement.local;
    const Affine2& toWindow = placement.toWindow;
    if (auto* canvas = object.GetComponent<widgets::Canvas>()) {
        m_canvasScales[&object] = std::abs(toWindow.ScaleY());
        if (canvas->background.a > 0.0f) {
            const Color& background = canvas->background;
            // An opaque fill needs no blending, which is many times faster in software.
            const bool solid = background.a * opacity >= 1.0f;
            SDL_SetRenderDrawBlendMode(m_renderer, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(m_renderer, Channel(background.r), Channel(background.g),
                                   Channel(background.b), Channel(background.a * opacity));
            const SDL_Rect all{static_cast<int>(m_window.x), static_cast<int>(m_window.y),
                               static_cast<int>(m_window.width), static_cast<int>(m_window.height)};
            SDL_RenderFillRect(m_renderer, &all);
        }
    }
    m_canvasScaleForDraw = CanvasScale(object);
    const float scale = m_canvasScaleForDraw;

    for (auto& component : object.Components()) {
        if (component->IsDestroyed() || !component->enabled())
            continue;
        Component* raw = component.get();

        if (auto* image = dynamic_cast<widgets::Image*>(raw)) {
            Color tint = image->color;
            if (auto* button = object.GetComponent<widgets::Button>())
                tint = Multiply(tint, button->CurrentTint());
            tint = Faded(tint, opacity);
            const float amount = image->fillMethod == widgets::FillMethod::None
                                     ? 1.0f
                                     : std::clamp(image->fillAmount, 0.0f, 1.0f);
            if (amount <= 0.0f)
                continue;
            Rect area = rect;
            CachedTexture texture;
            if (!image->picture.empty()) {
                if (image->preserveAspect) {
                    const cv::Size size = m_cache.PictureSize(image->picture);
                    if (size.width > 0 && size.height > 0)
                        area = FitAspect(rect, static_cast<float>(size.width) / size.height);
                }
                texture =
                    m_cache.Picture(image->picture, Pixels(area.width, scale), Pixels(area.height, scale));
            } else {
                texture =
                    m_cache.Shape(image->shape, Pixels(area.width, scale), Pixels(area.height, scale),
                                  static_cast<int>(std::lround(image->cornerRadius * scale)), PackRgb(tint));
                // The shape is made in its colour; only the opacity is left to apply.
                if (!texture.plainWhite)
                    tint = Color{1, 1, 1, tint.a};
            }
            switch (image->fillMethod) {
                case widgets::FillMethod::None:
                    DrawQuad(texture, nullptr, toWindow, area, tint);
                    break;
                case widgets::FillMethod::Horizontal: {
                    const bool fromRight = image->fillOrigin == 1;
                    const int shown = static_cast<int>(std::lround(texture.width * amount));
                    const SDL_Rect source{fromRight ? texture.width - shown : 0, 0, shown, texture.height};
                    const float width = area.width * amount;
                    const Rect part{fromRight ? area.x + area.width - width : area.x, area.y, width,
                                    area.height};
                    if (shown > 0 || texture.width == 1)
                        DrawQuad(texture, &source, toWindow, part, tint);
                    break;
                }
                case widgets::FillMethod::Vertical: {
                    const bool fromTop = image->fillOrigin == 1;
                    const int shown = static_cast<int>(std::lround(texture.height * amount));
                    const SDL_Rect source{0, fromTop ? 0 : texture.height - shown, texture.width, shown};
                    const float height = area.height * amount;
                    const Rect part{area.x, fromTop ? area.y : area.y + area.height - height, area.width,
                                    height};
                    if (shown > 0 || texture.width == 1)
                        DrawQuad(texture, &source, toWindow, part, tint);
                    break;
                }
                case widgets::FillMethod::Radial:
                    DrawRadial(texture, toWindow, area, tint, amount);
                    break;
            }
        } else if (auto* rawImage = dynamic_cast<RawImage*>(raw)) {
            const CachedTexture texture = m_cache.Raw(rawImage->GetTexture());
            if (!texture.texture)
                continue;
            const Rect area = rawImage->preserveAspect
                                  ? FitAspect(rect, static_cast<float>(texture.width) / texture.height)
                                  : rect;
            DrawQuad(texture, nullptr, toWindow, area, Faded(rawImage->color, opacity));
        } else if (auto* text = dynamic_cast<widgets::Text*>(raw)) {
            if (text->text.empty())
                continue;
            const int outline = static_cast<int>(std::lround(text->outlineWidth * scale));
            TextureCache::TextKey key{text->font,
                                      Pixels(text->fontSize, scale),
                                      0,
                                      text->wrap ? Pixels(rect.width, scale) : 0,
                                      text->alignment,
                                      PackRgb(text->color),
                                      text->text};
            const CachedTexture fill = m_cache.Text(key);
            if (!fill.texture)
                continue;
            const float width = fill.width / scale;
            const float height = fill.height / scale;
            float x = rect.x + (rect.width - width) * 0.5f;
            if (text->alignment == widgets::HorizontalAlignment::Left)
                x = rect.x;
            if (text->alignment == widgets::HorizontalAlignment::Right)
                x = rect.x + rect.width - width;
            float y = rect.y + (rect.height - height) * 0.5f;
            if (text->verticalAlignment == widgets::VerticalAlignment::Top)
                y = rect.y;
            if (text->verticalAlignment == widgets::VerticalAlignment::Bottom)
                y = rect.y + rect.height - height;
            if (outline > 0) {
                key.outline = outline;
                key.rgb = PackRgb(text->outlineColor);
                const CachedTexture rim = m_cache.Text(key);
                const float border = outline / scale;
                DrawQuad(rim, nullptr, toWindow,
                         {x - border, y - border, rim.width / scale, rim.height / scale},
                         Faded(text->outlineColor, opacity));
            }
            DrawQuad(fill, nullptr, toWindow, {x, y, width, height}, Color{1, 1, 1, text->color.a * opacity});
        } else if (auto* slider = dynamic_cast<widgets::Slider*>(raw)) {
            const float knob = rect.height;
            const float trackHeight = rect.height * 0.36f;
            const Rect track{rect.x + knob * 0.25f, rect.y + (rect.height - trackHeight) * 0.5f,
                             rect.width - knob * 0.5f, trackHeight};
            const float knobCentre = rect.x + knob * 0.5f + (rect.width - knob) * slider->NormalizedValue();
            const float dim = slider->interactable ? 1.0f : 0.55f;
            DrawShape(ImageShape::RoundedRectangle, trackHeight * 0.5f, toWindow, track,
                      Faded(slider->trackColor, opacity * dim));
            DrawShape(ImageShape::RoundedRectangle, trackHeight * 0.5f, toWindow,
                      {track.x, track.y, std::max(knobCentre - track.x, trackHeight), track.height},
                      Faded(slider->fillColor, opacity * dim));
            const Rect knobRect{knobCentre - knob * 0.5f, rect.y, knob, knob};
            DrawShape(ImageShape::Circle, 0, toWindow, {knobRect.x, knobRect.y + knob * 0.06f, knob, knob},
                      Faded(Color{0, 0, 0, 0.18f}, opacity));
            DrawShape(ImageShape::Circle, 0, toWindow, knobRect,
                      Faded(Darker(slider->fillColor, 0.85f), opacity * dim));
            DrawShape(ImageShape::Circle, 0, toWindow, Inset(knobRect, knob * 0.12f),
                      Faded(slider->handleColor, opacity * dim));
        } else if (auto* bar = dynamic_cast<widgets::ScrollBar*>(raw)) {
            const float radius = std::min(rect.width, rect.height) * 0.5f;
            DrawShape(ImageShape::RoundedRectangle, radius, toWindow, rect, Faded(bar->trackColor, opacity));
            DrawShape(ImageShape::RoundedRectangle, radius, toWindow,
                      Inset(bar->HandleRect(rect), radius * 0.2f), Faded(bar->handleColor, opacity));
        } else if (auto* toggle = dynamic_cast<widgets::Toggle*>(raw)) {
            const float radius = rect.height * 0.5f;
            DrawShape(ImageShape::RoundedRectangle, radius, toWindow, rect,
                      Faded(toggle->isOn ? toggle->onColor : toggle->offColor, opacity));
            const float knob = rect.height * 0.8f;
            const float margin = (rect.height - knob) * 0.5f;
            const float knobX = toggle->isOn ? rect.x + rect.width - margin - knob : rect.x + margin;
            DrawShape(ImageShape::Circle, 0, toWindow, {knobX, rect.y + margin + knob * 0.05f, knob, knob},
                      Faded(Color{0, 0, 0, 0.2f}, opacity));
            DrawShape(ImageShape::Circle, 0, toWindow, {knobX, rect.y + margin, knob, knob},
                      Faded(toggle->knobColor, opacity));
        } else if (auto* entry = dynamic_cast<widgets::TextEntry*>(raw)) {
            const float radius = std::min(rect.height * 0.3f, 28.0f);
            const Color border = entry->IsFocused() ? Darker(entry->borderColor, 0.8f) : entry->borderColor;
            DrawShape(ImageShape::RoundedRectangle, radius, toWindow, rect, Faded(border, opacity));
            const float borderWidth = entry->IsFocused() ? 6.0f : 4.0f;
            DrawShape(ImageShape::RoundedRectangle, radius - borderWidth, toWindow, Inset(rect, borderWidth),
                      Faded(entry->boxColor, opacity));
            const bool empty = entry->text.empty();
            const std::string& shown = empty ? entry->placeholder : entry->text;
            const float padding = 24.0f;
            float textWidth = 0.0f;
            const float lineHeight = entry->fontSize * 1.2f;
            if (!shown.empty()) {
                const Color colour = empty ? entry->placeholderColor : entry->textColor;
                TextureCache::TextKey key{entry->font, Pixels(entry->fontSize, scale),     0,
                                          0,           widgets::HorizontalAlignment::Left, PackRgb(colour),
                                          shown};
                const CachedTexture texture = m_cache.Text(key);
                if (texture.texture) {
                    const float width = texture.width / scale;
                    const float height = texture.height / scale;
                    const float available = rect.width - 2 * padding;
                    // Long text shows its end, where the caret is.
                    const float overflow = std::max(width - available, 0.0f);
                    const SDL_Rect source{static_cast<int>(overflow * scale), 0,
                                          static_cast<int>(std::min(width, available) * scale),
                                          texture.height};
                    DrawQuad(texture, &source, toWindow,
                             {rect.x + padding, rect.y + (rect.height - height) * 0.5f,
                              std::min(width, available), height},
                             Color{1, 1, 1, colour.a * opacity});
                    if (!empty)
                        textWidth = std::min(width, available);
                }
            }
            if (entry->CaretVisible()) {
                DrawQuad(m_cache.White(), nullptr, toWindow,
                         {rect.x + padding + textWidth + 2.0f, rect.y + (rect.height - lineHeight) * 0.5f,
                          4.0f, lineHeight},
                         Faded(entry->textColor, opacity));
            }
        } else if (auto* effect = dynamic_cast<animation::ParticleEffect*>(raw)) {
            if (effect->Particles().empty())
                continue;
            const float pieceW = effect->pieceSize.x;
            const float pieceH = effect->pieceSize.y;
            CachedTexture texture = m_cache.White();
            if (effect->pieceShape != animation::ParticleEffect::PieceShape::Strip) {
                const ImageShape shape = effect->pieceShape == animation::ParticleEffect::PieceShape::Circle
                                             ? ImageShape::Circle
                                             : ImageShape::Star;
                texture = m_cache.Shape(shape, Pixels(pieceW, scale), Pixels(pieceH, scale), 0);
            }
            SDL_SetTextureColorMod(texture.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture.texture, 255);
            std::vector<SDL_Vertex> vertices;
            std::vector<int> indices;
            vertices.reserve(effect->Particles().size() * 4);
            indices.reserve(effect->Particles().size() * 6);
            const bool strips = effect->pieceShape == animation::ParticleEffect::PieceShape::Strip;
            for (const auto& particle : effect->Particles()) {
                const Color color = Faded(particle.color, opacity * particle.Opacity(effect->fadeTime));
                const SDL_Color sdlColor{Channel(color.r), Channel(color.g), Channel(color.b),
                                         Channel(color.a)};
                // Paper strips turn over as they fall: their height swings through zero.
                const float flip = strips ? std::abs(std::cos(particle.wobble * 1.3f)) * 0.85f + 0.15f : 1.0f;
                const float halfW = pieceW * particle.scale * 0.5f;
                const float halfH = pieceH * particle.scale * 0.5f * flip;
                const Affine2 piece = toWindow *
                                      Affine2::Translation(particle.position.x, particle.position.y) *
                                      Affine2::Rotation(particle.rotation);
                const int base = static_cast<int>(vertices.size());
                const float corners[4][4] = {{-halfW, -halfH, 0, 0},
                                             {halfW, -halfH, 1, 0},
                                             {halfW, halfH, 1, 1},
                                             {-halfW, halfH, 0, 1}};
                for (const auto& corner : corners) {
                    const Vec2 point = piece.Apply({corner[0], corner[1]});
                    vertices.push_back({{point.x, point.y}, sdlColor, {corner[2], corner[3]}});
                }
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
            SDL_RenderGeometry(m_renderer, texture.texture, vertices.data(),
                               static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size()));
        }
    }
}

}  // namespace platform::render
