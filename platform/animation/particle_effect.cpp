/*
 * Runs a burst-based particle simulation on the frame clock. Play throws one burst and arms the
 * repeat timer; each OnFrame advances that timer, moves the pieces and drops those whose age has
 * reached their life. Random values all come from one generator seeded in OnCreate, so the order
 * of the draws in Burst decides what a given seed looks like.
 */
#include "platform/animation/particle_effect.h"

#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::animation {

float ParticleEffect::Particle::Opacity(float fadeTime) const {
    const float remaining = life - age;
    // The first test also keeps a zero fadeTime out of the division. With fadeTime 0.8, a piece
    // with 0.4 seconds left gets 0.5.
    if (fadeTime <= 0.0f || remaining >= fadeTime)
        return 1.0f;
    return std::clamp(remaining / fadeTime, 0.0f, 1.0f);
}

void ParticleEffect::OnCreate() {
    m_random.Seed(static_cast<std::uint64_t>(seed));
}

void ParticleEffect::OnStart() {
    if (playOnStart)
        Play();
}

void ParticleEffect::Play() {
    Burst();
    m_repeating = repeatEvery > 0.0f;
    m_sinceBurst = 0.0f;
}

void ParticleEffect::Stop() {
    m_repeating = false;
}

void ParticleEffect::Clear() {
    m_particles.clear();
    m_repeating = false;
}

void ParticleEffect::Burst() {
    constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
    // A negative burstCount would wrap to a huge size in the cast; the loop below simply does not
    // run for it.
    m_particles.reserve(m_particles.size() + static_cast<std::size_t>(std::max(burstCount, 0)));
    for (int i = 0; i < burstCount; ++i) {
        Particle particle;
        const float direction = (angle + m_random.Range(-spread, spread)) * kDegrees;
        const float speed = m_random.Range(speedMin, speedMax);
        // Up is -y on screen.
        particle.velocity = {std::sin(direction) * speed, -std::cos(direction) * speed};
        particle.position = {m_random.Range(-8.0f, 8.0f), m_random.Range(-8.0f, 8.0f)};
        particle.rotation = m_random.Range(0.0f, 360.0f);
        particle.spin = m_random.Range(-540.0f, 540.0f);
        particle.life = lifetime * m_random.Range(0.75f, 1.0f);
        particle.wobble = m_random.Range(0.0f, 6.283f);
        particle.scale = m_random.Range(0.7f, 1.25f);
        particle.color =
            colors.empty()
                ? Color{}
                : colors[static_cast<std::size_t>(m_random.Range(0, static_cast<int>(colors.size())))];
        m_particles.push_back(particle);
    }
}

void ParticleEffect::OnFrame() {
    const float dt = runtime().clock().FrameTime();
    if (m_repeating) {
        m_sinceBurst += dt;
        if (m_sinceBurst >= repeatEvery) {
            // Subtracting instead of zeroing keeps the overshoot, so bursts hold their average
            // rate. At most one goes out per frame.
            m_sinceBurst -= repeatEvery;
            Burst();
        }
    }
    // The exponential makes drag independent of the frame rate: two half steps multiply to the
    // same factor as one whole step.
    const float keep = std::exp(-drag * dt);
    for (Particle& particle : m_particles) {
        particle.age += dt;
        particle.velocity.y += gravity * dt;
        particle.velocity.x *= keep;
        particle.velocity.y *= keep;
        // Paper swings from side to side as it falls.
        particle.wobble += dt * 5.0f;
        particle.position.x += (particle.velocity.x + std::sin(particle.wobble) * 60.0f) * dt;
        particle.position.y += particle.velocity.y * dt;
        particle.rotation += particle.spin * dt;
    }
    std::erase_if(m_particles, [](const Particle& particle) { return particle.age >= particle.life; });
}

}  // namespace platform::animation
