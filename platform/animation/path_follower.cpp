/*
 * Moves an object along a polyline by elapsed time. OnFrame adds the frame time, eases the share
 * of the duration and asks PointAt for the place at that share of the path's length. The elapsed
 * time and the count of completed loops are the whole playback state, so Pause keeps both and Play
 * can resume from them.
 */
#include "platform/animation/path_follower.h"

#include "platform/object.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>

namespace platform::animation {

namespace {
float Distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
}  // namespace

void PathFollower::OnStart() {
    if (playOnStart)
        Play();
}

void PathFollower::Play() {
    if (waypoints.empty())
        return;
    if (loops > 0 && m_completedLoops >= loops) {
        // A finished path plays again from the start.
        m_completedLoops = 0;
        m_elapsed = 0.0f;
    }
    m_playing = true;
}

void PathFollower::Pause() {
    m_playing = false;
}

void PathFollower::ResetToStart() {
    m_playing = false;
    m_elapsed = 0.0f;
    m_completedLoops = 0;
    if (!waypoints.empty())
        object().transform().position = waypoints.front();
}

float PathFollower::Progress() const {
    return duration > 0.0f ? std::clamp(m_elapsed / duration, 0.0f, 1.0f) : 1.0f;
}

Vec3 PathFollower::PointAt(float fraction) const {
    if (waypoints.empty())
        return {};
    if (waypoints.size() == 1)
        return waypoints.front();
    float total = 0.0f;
    for (std::size_t i = 1; i < waypoints.size(); ++i) total += Distance(waypoints[i - 1], waypoints[i]);
    // When the waypoints all coincide there is no length to divide up.
    if (total <= 0.0f)
        return waypoints.front();
    float remaining = std::clamp(fraction, 0.0f, 1.0f) * total;
    for (std::size_t i = 1; i < waypoints.size(); ++i) {
        const float segment = Distance(waypoints[i - 1], waypoints[i]);
        // Skipping zero-length segments avoids dividing by zero on repeated waypoints. For points
        // at x 0, 10 and 40, fraction 0.5 leaves 20 to travel; the first segment uses 10, and 10
        // of the next 30 gives x 20.
        if (remaining <= segment && segment > 0.0f) {
            const float t = remaining / segment;
            const Vec3& a = waypoints[i - 1];
            const Vec3& b = waypoints[i];
            return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        }
        remaining -= segment;
    }
    // Reached when rounding leaves a little distance over after the last segment.
    return waypoints.back();
}

void PathFollower::OnFrame() {
    if (!m_playing || waypoints.empty())
        return;
    m_elapsed += runtime().clock().FrameTime();
    while (true) {
        const bool backwards = loopType == LoopType::Yoyo && (m_completedLoops % 2 == 1);
        // A few ulps short of the end (summed frame times) counts as the end.
        if (duration > 0.0f && m_elapsed + 1e-4f < duration) {
            const float fraction = ApplyEase(ease, m_elapsed / duration);
            object().transform().position = PointAt(backwards ? 1.0f - fraction : fraction);
            return;
        }
        object().transform().position = PointAt(backwards ? 0.0f : 1.0f);
        ++m_completedLoops;
        // The overshoot carries into the next loop: with duration 2, an elapsed 4.5 finishes two
        // loops here and leaves 0.5.
        m_elapsed = duration > 0.0f ? std::max(m_elapsed - duration, 0.0f) : 0.0f;
        if (loops > 0 && m_completedLoops >= loops) {
            m_playing = false;
            // A full duration makes Progress report 1 after the end. The state is settled before
            // onComplete, so a handler may call Play to start again.
            m_elapsed = duration;
            onComplete.Invoke();
            return;
        }
        // With no duration the elapsed time never falls behind it, so an endless path would spin
        // here; it does one loop per frame instead.
        if (duration <= 0.0f)
            return;
    }
}

}  // namespace platform::animation
