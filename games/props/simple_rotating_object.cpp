/*
 * Turns an object or its direct children a little each frame from one endless routine. Play starts
 * that routine and Stop ends it; enabling and disabling the component drive both. Each pass scales
 * the configured speed by the frame time and hands the step to RotateTarget, which adds it to the
 * angle and, when rocking, counts the stroke in `rotatedBy`.
 */
#include "games/props/simple_rotating_object.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <cmath>

namespace Orvo {

void SimpleRotatingObject::OnCreate() {
    // Kept so that each enabling starts from the same angle, however far the object had turned
    // before.
    defaultRotaion = object().transform().rotation;
}

void SimpleRotatingObject::OnEnable() {
    object().transform().rotation = defaultRotaion;
    if (autoStart)
        Play();
}

void SimpleRotatingObject::OnDisable() {
    Stop();
}

void SimpleRotatingObject::Play() {
    // Starting at half the swing shortens the first stroke, which centres the rocking on the
    // starting angle: with 30 degrees it turns about 15 one way, then about 30 back, to 15 on the
    // other side.
    if (rotaionType == RotaionType::ToAndFro)
        rotatedBy = toAndFroAngle * 0.5f;
    // A second routine beside the first would turn the object twice per frame.
    Stop();
    m_routine = StartRoutine(SimpleRotation());
}

void SimpleRotatingObject::Stop() {
    if (m_routine)
        StopRoutine(m_routine);
    m_routine = {};
}

bool SimpleRotatingObject::IsRotating() const {
    return m_routine && IsRoutineRunning(m_routine);
}

platform::Routine SimpleRotatingObject::SimpleRotation() {
    for (;;) {
        // Speed and scale are read anew on each pass, so a call of SetRotationScale counts from
        // the next step.
        SimpleRotate({rotationPerSecond.x * rotationScale, rotationPerSecond.y * rotationScale,
                      rotationPerSecond.z * rotationScale});
        co_await platform::EndOfFrame();
    }
}

void SimpleRotatingObject::SimpleRotate(platform::Vec3 speed) {
    const float dt = runtime().clock().FrameTime();
    const platform::Vec3 step{speed.x * dt, speed.y * dt, speed.z * dt};
    if (objectToRotate == ObjectToRotate::parent) {
        RotateTarget(object(), step);
        return;
    }
    for (auto& child : object().Children()) RotateTarget(*child, step);
}

void SimpleRotatingObject::RotateTarget(platform::Object& target, platform::Vec3 rotation) {
    if (rotaionType == RotaionType::ToAndFro) {
        // Tested before the step is added, so a stroke can overshoot by up to one step, and the
        // call that reverses the speed turns nothing.
        if (rotatedBy > toAndFroAngle) {
            rotatedBy = 0.0f;
            rotationPerSecond = {-rotationPerSecond.x, -rotationPerSecond.y, -rotationPerSecond.z};
            return;
        }
        // The length of the whole step counts, though only z turns: x 3 and z 4 add 5 while the
        // angle changes by 4.
        rotatedBy += std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z);
    }
    target.transform().rotation += rotation.z;
}

void SimpleRotatingObject::Register(platform::ComponentRegistry& registry) {
    registry.Register<SimpleRotatingObject>("SimpleRotatingObject")
        .CustomField("rotaionType",
                     [](SimpleRotatingObject& c, const nlohmann::json& value, platform::LoadContext& ctx) {
                         // The scene may give the name or the number of the enum value; anything
                         // else is refused with a message.
                         if (value == "Simple" || value == 0)
                             c.rotaionType = RotaionType::Simple;
                         else if (value == "ToAndFro" || value == 1)
                             c.rotaionType = RotaionType::ToAndFro;
                         else
                             return ctx.Fail("rotaionType is \"Simple\" or \"ToAndFro\"");
                         return true;
                     })
        .CustomField("objectToRotate",
                     [](SimpleRotatingObject& c, const nlohmann::json& value, platform::LoadContext& ctx) {
                         if (value == "parent" || value == 0)
                             c.objectToRotate = ObjectToRotate::parent;
                         else if (value == "children" || value == 1)
                             c.objectToRotate = ObjectToRotate::children;
                         else
                             return ctx.Fail("objectToRotate is \"parent\" or \"children\"");
                         return true;
                     })
        .Field("toAndFroAngle", &SimpleRotatingObject::toAndFroAngle)
        .Field("autoStart", &SimpleRotatingObject::autoStart)
        .Field("rotationScale", &SimpleRotatingObject::rotationScale)
        .Field("rotationPerSecond", &SimpleRotatingObject::rotationPerSecond)
        .Operation("Play", &SimpleRotatingObject::Play)
        .Operation("Stop", &SimpleRotatingObject::Stop)
        .Operation("SetRotationScale", &SimpleRotatingObject::SetRotationScale);
}

}  // namespace Orvo
