/*
 * Walks the running screen's tree, then the persistent one, and passes each visited object's
 * enabled components to their drawers with a context holding placement, opacity and canvas scale.
 * A drawer that shows a render target comes back in through PrepareTarget, in the middle of the
 * walk, which draws that target's own tree with the same methods. The window rectangle, clip and
 * scale root are therefore shared state that PrepareTarget saves and puts back.
 */
#include "platform/render/scene_renderer.h"

#include <SDL.h>

#include "platform/object.h"
#include "platform/render/draw_context.h"
#include "platform/render/render_target.h"
#include "platform/runtime.h"

#include <cmath>

namespace platform::render {

using widgets::Placement;
using widgets::Rect;

SceneRenderer::SceneRenderer(SDL_Renderer* renderer)
    : m_renderer(renderer),
      m_cache(renderer),
      m_painter(renderer, m_cache),
      m_drawers(DrawerRegistry::Global()) {}

float SceneRenderer::CanvasScale(const Object& object) {
    // The nearest canvas upwards wins, the object itself included. Parents are drawn before
    // children, so a canvas has stored its scale by the time its descendants ask.
    for (const Object* current = &object; current && current != m_scaleRoot; current = current->Parent()) {
        if (auto found = m_canvasScales.find(current); found != m_canvasScales.end())
            return found->second;
    }
    return 1.0f;
}

void SceneRenderer::Draw(Runtime& runtime, const Rect& window) {
    m_canvasScales.clear();
    m_targetsDrawn.clear();
    m_scaleRoot = nullptr;
    m_painter.ForgetClip();  // the first object sets the clip it needs
    m_painter.Clip(Placement{});
    m_window = window;
    DrawTree(runtime.screens().ScreenRoot(), window);
    DrawTree(runtime.screens().PersistentRoot(), window);
    m_painter.Clip(Placement{});
    m_cache.EndFrame();
}

void SceneRenderer::DrawTree(Object& root, const Rect& area) {
    widgets::VisitWidgets(root, area, [this](Object& object, const Placement& placement, float opacity) {
        if (opacity <= 0.0f)
            return false;
        return DrawObject(object, placement, opacity);
    });
}

bool SceneRenderer::DrawObject(Object& object, const Placement& placement, float opacity) {
    m_painter.Clip(placement);
    if (auto* canvas = object.GetComponent<widgets::Canvas>()) {
        // Stored before the context below is built, so components on the canvas object itself get
        // this scale too. The absolute value keeps it positive when the canvas is flipped.
        m_canvasScales[&object] = std::abs(placement.toWindow.ScaleY());
        if (canvas->background.a > 0.0f)
            m_painter.Fill(m_window, Faded(canvas->background, opacity));
    }
    DrawContext context(m_painter, this, placement, opacity, CanvasScale(object));
    for (auto& component : object.Components()) {
        if (component->IsDestroyed() || !component->enabled())
            continue;
        m_drawers.Draw(*component, context);
    }
    return !context.ChildrenSkipped();
}

CachedTexture SceneRenderer::PrepareTarget(const std::shared_ptr<RenderTarget>& target) {
    const TextureCache::TargetTexture made = m_cache.Target(target);
    if (!made.texture.texture || m_targetsDrawn.contains(target.get()))
        return made.texture;
    const bool redraw = *made.drawnVersion != target->Version() || target->redrawEveryFrame;
    if (!redraw && !target->HasDrawCalls())
        return made.texture;
    // Marked before drawing, so a target that shows itself returns above instead of recursing
    // without end.
    m_targetsDrawn.insert(target.get());

    // Draws as if the target were the window, then puts the window's state back.
    SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
    const Painter::ClipState clip = m_painter.CurrentClip();
    const Rect window = m_window;
    const Object* scaleRoot = m_scaleRoot;
    SDL_SetRenderTarget(m_renderer, made.texture.texture);
    m_painter.RestoreClip({});
    const Rect area{0.0f, 0.0f, static_cast<float>(target->Width()), static_cast<float>(target->Height())};
    m_window = area;
    // When only draw calls wait, nothing is cleared and they add to the picture already there.
    if (redraw) {
        const Color& clear = target->clearColor;
        SDL_SetRenderDrawColor(m_renderer, ChannelByte(clear.r), ChannelByte(clear.g), ChannelByte(clear.b),
                               ChannelByte(clear.a));
        SDL_RenderClear(m_renderer);
        if (Object* content = target->Content()) {
            m_scaleRoot = content;
            DrawTree(*content, area);
        }
        *made.drawnVersion = target->Version();
    }
    Placement whole;
    whole.local = area;
    // The queue is emptied before the first call runs, so a call that queues another leaves it for
    // a later frame.
    for (auto& call : target->TakeDrawCalls()) {
        m_painter.Clip(whole);
        DrawContext context(m_painter, this, whole, 1.0f, 1.0f);
        call(context);
    }
    SDL_SetRenderTarget(m_renderer, previous);
    m_painter.RestoreClip(clip);
    m_window = window;
    m_scaleRoot = scaleRoot;
    return made.texture;
}

}  // namespace platform::render
