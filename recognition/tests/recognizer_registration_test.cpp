/*
 * These tests register the recognizers in a fresh registry and check that each concrete type
 * carries the fields and operations of the abstract base entry and can be created. The same checks
 * run once with the framework's components registered first and once without them, so the
 * recognizers' registration may not depend on that earlier call.
 */
#include "platform/registry.h"
#include "recognition/recognition_components.h"
#include "recognition/recognizer_base_class.h"
#include "recognition/recognizer_components.h"

#include <gtest/gtest.h>

#include <string>

namespace Orvo::OpenCV {
namespace {

// The name appears in failure messages, while the flag picks the order and also gives the test its
// suffix.
struct RegistrationOrder {
    const char* name;
    bool frameworkFirst;  // RegisterRecognitionComponents before the recognizers, as the app does
};

class RecognizerRegistration : public ::testing::TestWithParam<RegistrationOrder> {};

TEST_P(RecognizerRegistration, EveryRecognizerInheritsTheBaseEntry) {
    // A local registry keeps the two orders apart; entries left by one run could hide a gap in the
    // other.
    platform::ComponentRegistry registry;
    if (GetParam().frameworkFirst)
        RegisterRecognitionComponents(registry);
    RegisterRecognizerComponents(registry);

    const platform::ComponentRegistry::TypeInfo* base = registry.Find("RecognizerBaseClass");
    ASSERT_NE(base, nullptr) << GetParam().name;
    EXPECT_EQ(registry.Create("RecognizerBaseClass"), nullptr) << "the base is abstract";
    for (const char* type :
         {"ShapeRecognizer", "TemplateRecognizer", "ButtonRecogniser", "DoneButtonRecogniser"}) {
        const platform::ComponentRegistry::TypeInfo* info = registry.Find(type);
        ASSERT_NE(info, nullptr) << type;
        // Walks whatever the base has registered, so a field added to the base is checked for
        // every recognizer without a change here.
        for (const auto& [field, unused] : base->fields)
            EXPECT_EQ(info->fields.count(field), 1u) << type << " lacks the base field " << field;
        for (const auto& [operation, unused] : base->operations)
            EXPECT_EQ(info->operations.count(operation), 1u)
                << type << " lacks the base operation " << operation;
        auto made = registry.Create(type);
        ASSERT_NE(made, nullptr) << type;
        EXPECT_TRUE(registry.IsA(*made, "RecognizerBaseClass")) << type;
    }
    // The loops above would pass on an empty base entry, so one known field and one known
    // operation are asked for by name.
    EXPECT_EQ(base->fields.count("cameraHelper"), 1u);
    EXPECT_EQ(base->operations.count("OnCameraHelperInitialised"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Orders, RecognizerRegistration,
                         ::testing::Values(RegistrationOrder{"framework first", true},
                                           RegistrationOrder{"recognizers alone", false}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // suffixes, so the names with spaces cannot be used.
                             return std::string(info.param.frameworkFirst ? "FrameworkFirst"
                                                                          : "RecognizersAlone");
                         });

}  // namespace
}  // namespace Orvo::OpenCV
