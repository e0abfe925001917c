/*
 * Checks that a component type takes over a base's fields and operations by name, and that a base
 * registered without a factory can be bound to but not created. Two tests work on a bare registry;
 * the last one loads scene files from a temporary folder through a Runtime, so the same names also
 * pass through scene loading. The base has to be registered before the type that inherits it, and
 * the first test shows that the reverse order stops the program.
 */
#include "platform/registry.h"
#include "platform/component.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace platform {
namespace {

// An abstract base with a field and an operation, and a concrete type built on it.
struct Walker : Component {
    float speed = 0;
    int steps = 0;
    void Step() { ++steps; }
    // Being pure virtual, this makes Walker abstract, so there is no object a factory could make
    // for it.
    virtual int Legs() const = 0;
};
struct Dog : Walker {
    std::string name;
    int Legs() const override { return 4; }
};
// Sends its click to a binding.
struct Clicker : Component {
    Event<> onClick;
};

void RegisterWalker(ComponentRegistry& registry) {
    registry.RegisterBaseOnly<Walker>("Walker")
        .Field("speed", &Walker::speed)
        .Operation("Step", &Walker::Step);
}

TEST(RegistryDeathTest, InheritingABaseThatIsNotRegisteredStopsAndSaysWhatToRegisterFirst) {
    // The threadsafe style runs the death test in a freshly started copy of the test program, so
    // it does not depend on threads in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ComponentRegistry registry;
    EXPECT_DEATH(registry.Register<Dog>("Dog").Inherits("Walker"), "register Walker before Dog");
}

TEST(Registry, InheritingARegisteredBaseTakesItsFieldsAndOperations) {
    ComponentRegistry registry;
    RegisterWalker(registry);
    registry.Register<Dog>("Dog").Inherits("Walker").Field("name", &Dog::name);
    const ComponentRegistry::TypeInfo* dog = registry.Find("Dog");
    ASSERT_NE(dog, nullptr);
    EXPECT_EQ(dog->fields.count("speed"), 1u);
    EXPECT_EQ(dog->fields.count("name"), 1u);
    ASSERT_EQ(dog->operations.count("Step"), 1u);

    std::unique_ptr<Component> made = registry.Create("Dog");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(registry.IsA(*made, "Walker"));
    Object root(nullptr, "root");
    LoadContext ctx(registry, "test", root);
    EXPECT_TRUE(dog->fields.at("speed")(*made, 2.5, ctx));
    dog->operations.at("Step").call(*made, {}, nullptr);
    // The cast holds because the object was created under the name Dog, which is registered for
    // this very type.
    auto& typed = static_cast<Dog&>(*made);
    EXPECT_FLOAT_EQ(typed.speed, 2.5f);
    EXPECT_EQ(typed.steps, 1);
    // The base has no factory: it is abstract.
    EXPECT_EQ(registry.Create("Walker"), nullptr);
}

TEST(Registry, ScenesBindThroughTheBaseNameAndCannotPlaceTheBaseItself) {
    tilebook::testing::TempFolder folder;
    Runtime runtime;
    runtime.screens().SetSceneFolders({folder.path()});
    RegisterWalker(runtime.registry());
    runtime.registry().Register<Dog>("Dog").Inherits("Walker");
    runtime.registry().Register<Clicker>("Clicker").Field("onClick", &Clicker::onClick);
    // The binding names the operation through the base, Walker.Step, while Rex only holds a Dog
    // and a Clicker.
    std::ofstream(folder.path() / "Park.json") << R"({ "objects": [ { "name": "Rex", "components": [
        { "type": "Dog", "fields": { "speed": 3 } },
        { "type": "Clicker", "fields": { "onClick": [ { "target": "Rex", "call": "Walker.Step" } ] } } ] } ] })";
    std::ofstream(folder.path() / "Bad.json")
        << R"({ "objects": [ { "name": "X", "components": [ { "type": "Walker" } ] } ] })";
    ASSERT_TRUE(runtime.screens().Load("Park").ok());
    runtime.Step();
    Object* rex = runtime.Find("Rex");
    ASSERT_NE(rex, nullptr);
    rex->GetComponent<Clicker>()->onClick.Invoke();
    EXPECT_EQ(rex->GetComponent<Dog>()->steps, 1);
    EXPECT_FLOAT_EQ(rex->GetComponent<Dog>()->speed, 3.0f);

    // The capture has to exist before the load whose message it is to catch.
    LogCapture log;
    EXPECT_FALSE(runtime.screens().Load("Bad").ok());
    EXPECT_TRUE(log.Contains("'Walker' is a base type")) << (log.Lines().empty() ? "" : log.Lines()[0]);
}

}  // namespace
}  // namespace platform
