#pragma once

#include <cstdint>
#include <random>

namespace platform {

// The app's shared random numbers. Seedable so that tests repeat; main thread only.
class Random {
  public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : m_engine(seed) {}

    void Seed(std::uint64_t seed) { m_engine.seed(seed); }
    // An integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // A float in [min, max], both ends included; min when max < min.
    float Range(float min, float max);

    // The generator that ShuffleArray and the games draw from.
    static Random& Shared();

  private:
    std::mt19937_64 m_engine;
};

}  // namespace platform
