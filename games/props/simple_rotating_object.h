#pragma once

#include "platform/component.h"
#include "platform/math_types.h"

namespace platform {
class ComponentRegistry;
}

namespace Orvo {

// Spins its object, or each of its direct children, or rocks it back and forth. A flat screen
// turns only about the axis out of the screen: `rotationPerSecond.z` is the speed that turns, the x
// and y parts only count towards the length of a rocking step. Main thread only.
class SimpleRotatingObject : public platform::Component {
  public:
    enum class RotaionType { Simple = 0, ToAndFro = 1 };
    enum class ObjectToRotate { parent = 0, children = 1 };

    // Configured.
    RotaionType rotaionType = RotaionType::Simple;
    // Total swing of one rocking stroke, in degrees.
    float toAndFroAngle = 0.0f;
    ObjectToRotate objectToRotate = ObjectToRotate::parent;
    bool autoStart = true;
    float rotationScale = 1.0f;
    // Degrees per second about x, y, z; its sign flips at each end of a rocking stroke.
    platform::Vec3 rotationPerSecond;

    // Run-time state.
    float rotatedBy = 0.0f;
    float defaultRotaion = 0.0f;

    void Play();
    void Stop();
    void SetRotationScale(float scale) { rotationScale = scale; }
    bool IsRotating() const;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    platform::Routine SimpleRotation();
    void SimpleRotate(platform::Vec3 speed);
    void RotateTarget(platform::Object& target, platform::Vec3 rotation);

    platform::RoutineId m_routine;
};

}  // namespace Orvo
