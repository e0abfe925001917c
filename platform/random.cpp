#include "platform/random.h"

#include <cmath>

namespace platform {

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) {
        return min;
    }
    std::uniform_int_distribution<int> distribution(min, maxExclusive - 1);
    return distribution(m_engine);
}

float Random::Range(float min, float max) {
    if (!(max > min)) {
        return min;
    }
    // uniform_real_distribution is half-open; widening the top by one ulp makes max reachable.
    std::uniform_real_distribution<float> distribution(min, std::nextafter(max, INFINITY));
    float value = distribution(m_engine);
    return value > max ? max : value;
}

Random& Random::Shared() {
    static Random shared;
    return shared;
}

}  // namespace platform
