/*
 * Turns the live pieces of an effect into one textured triangle list and submits it in a single
 * call. Each piece becomes a quad whose corners are already in window space and whose vertex
 * colour carries its tint and fade, so pieces share one texture and need no state change between
 * them.
 */
#include "platform/animation/particle_effect.h"
#include "platform/render/draw_context.h"

#include <cmath>
#include <vector>

namespace platform::animation {

void DrawParticleEffect(const ParticleEffect& effect, render::DrawContext& context) {
    using widgets::Affine2;
    if (effect.Particles().empty())
        return;
    const float pieceW = effect.pieceSize.x;
    const float pieceH = effect.pieceSize.y;
    const bool strips = effect.pieceShape == ParticleEffect::PieceShape::Strip;
    render::CachedTexture texture = context.cache().White();
    if (!strips) {
        const widgets::ImageShape shape = effect.pieceShape == ParticleEffect::PieceShape::Circle
                                              ? widgets::ImageShape::Circle
                                              : widgets::ImageShape::Star;
        texture = context.cache().Shape(shape, context.Pixels(pieceW), context.Pixels(pieceH), 0);
    }
    // One list for every piece: the software renderer draws it in one go.
    std::vector<render::DrawVertex> vertices;
    std::vector<int> indices;
    vertices.reserve(effect.Particles().size() * 4);
    indices.reserve(effect.Particles().size() * 6);
    for (const auto& particle : effect.Particles()) {
        // The object's own opacity multiplies the piece's fade, so fading the object fades pieces
        // still in full view.
        const Color color =
            render::Faded(particle.color, context.opacity() * particle.Opacity(effect.fadeTime));
        const std::uint8_t r = render::ChannelByte(color.r);
        const std::uint8_t g = render::ChannelByte(color.g);
        const std::uint8_t b = render::ChannelByte(color.b);
        const std::uint8_t a = render::ChannelByte(color.a);
        // Paper strips turn over as they fall: their height swings through zero.
        const float flip = strips ? std::abs(std::cos(particle.wobble * 1.3f)) * 0.85f + 0.15f : 1.0f;
        const float halfW = pieceW * particle.scale * 0.5f;
        // For strips flip stays between 0.15 and 1, so a piece seen edge-on keeps a sliver: a
        // height of 10 at scale 1 gives a halfH from 0.75 to 5.
        const float halfH = pieceH * particle.scale * 0.5f * flip;
        // Applied right to left: turn about the piece's centre, move to its place in the object's
        // space, then map to the window. Swapping the first two would swing pieces around the
        // pivot.
        const Affine2 piece = context.toWindow() *
                              Affine2::Translation(particle.position.x, particle.position.y) *
                              Affine2::Rotation(particle.rotation);
        // Indices count from the start of the shared list, so the second piece has base 4 and uses
        // 4, 5, 6 and 4, 6, 7.
        const int base = static_cast<int>(vertices.size());
        const float corners[4][4] = {
            {-halfW, -halfH, 0, 0}, {halfW, -halfH, 1, 0}, {halfW, halfH, 1, 1}, {-halfW, halfH, 0, 1}};
        for (const auto& corner : corners) {
            const Vec2 point = piece.Apply({corner[0], corner[1]});
            vertices.push_back({point.x, point.y, r, g, b, a, corner[2], corner[3]});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    context.Triangles(texture, vertices, indices);
}

}  // namespace platform::animation
