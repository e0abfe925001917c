#pragma once

#include "platform/component.h"
#include "platform/math_types.h"
#include "platform/random.h"

#include <vector>

namespace platform::render {
class DrawContext;
}

namespace platform::animation {

// A burst of small pieces thrown out from its object's pivot that fly, fall under gravity, spin,
// flutter and fade out. The defaults make confetti: coloured paper strips shot upwards that rain
// down. Positions are in the object's own space (layout pixels). Main thread only.
class ParticleEffect : public Component {
  public:
    enum class PieceShape { Strip, Circle, Star };

    int burstCount = 120;
    std::vector<Color> colors{{0.98f, 0.33f, 0.36f, 1.0f}, {1.0f, 0.78f, 0.2f, 1.0f},
                              {0.28f, 0.78f, 0.45f, 1.0f}, {0.25f, 0.6f, 0.98f, 1.0f},
                              {0.7f, 0.42f, 0.95f, 1.0f},  {1.0f, 0.55f, 0.8f, 1.0f}};
    PieceShape pieceShape = PieceShape::Strip;
    Vec2 pieceSize{18.0f, 10.0f};
    // Seconds each piece lives; it fades over the last `fadeTime` of them.
    float lifetime = 2.6f;
    float fadeTime = 0.8f;
    // Launch speed range (layout pixels per second) and direction: `angle` degrees clockwise from
    // straight up, spread `spread` degrees either side.
    float speedMin = 600.0f;
    float speedMax = 1300.0f;
    float angle = 0.0f;
    float spread = 60.0f;
    float gravity = 1400.0f;
    // Share of the speed lost per second to the air, which makes paper flutter down slowly.
    float drag = 1.6f;
    bool playOnStart = false;
    // Seconds between bursts when looping; 0 bursts once per Play.
    float repeatEvery = 0.0f;
    int seed = 7;

    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float rotation = 0.0f;
        float spin = 0.0f;  // degrees per second
        float age = 0.0f;
        float life = 1.0f;
        float wobble = 0.0f;  // phase of the side-to-side flutter
        float scale = 1.0f;
        Color color;
        // The current opacity, 1 until the fade starts.
        float Opacity(float fadeTime) const;
    };

    // Throws out one burst of `burstCount` pieces (and keeps bursting with repeatEvery).
    void Play();
    void Burst();
    // Stops further bursts; pieces in the air finish their flight.
    void Stop();
    // Removes every piece at once.
    void Clear();

    const std::vector<Particle>& Particles() const { return m_particles; }
    bool IsAlive() const { return !m_particles.empty() || m_repeating; }

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

  private:
    Random m_random{7};
    std::vector<Particle> m_particles;
    bool m_repeating = false;
    float m_sinceBurst = 0.0f;
};

// Draws a ParticleEffect (particle_effect_drawing.cpp; registered with the built-in drawers).
void DrawParticleEffect(const ParticleEffect& effect, render::DrawContext& context);

}  // namespace platform::animation
