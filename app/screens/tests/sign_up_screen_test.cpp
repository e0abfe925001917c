/*
 * Types into the sign-up form as a user would and checks when the next button shows, what reaches
 * the preference store and which screen follows. SetUp loads the screen, and the tests then fill
 * the three fields by queued keys or directly through the widgets. Each change is followed by a
 * frame step before the button is looked at. The store must stay empty until complete details are
 * submitted, and the log must not repeat the address or the number.
 */
#include "app/screens/sign_up_screen.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "platform/widgets/text_entry.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tilebook {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "Canvas/Form/Name";
constexpr const char* kEmail = "Canvas/Form/Email";
constexpr const char* kPhone = "Canvas/Form/Phone";
constexpr const char* kNext = "Canvas/Next";
// Lower case throughout, because an address with capitals is one of the refused cases below.
constexpr const char* kAddress = "mia.k+tiles@example.org";
constexpr const char* kNumber = "0123456789";

class SignUpScreenTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the screen
    // being loaded.
    void SetUp() override { ASSERT_TRUE(m_screen.Load("SignUpScreenPortrait")); }

    // Taps the field and types `typed` on the keyboard, one frame.
    void TypeInto(const std::string& path, const std::string& typed) {
        // The press comes first so that the queued text goes to this field. A failed assertion
        // leaves only this helper, not the calling test.
        ASSERT_TRUE(m_screen.Press(path));
        ASSERT_NE(m_screen.window(), nullptr);
        m_screen.window()->QueueText(typed);
        m_screen.Step();
    }
    bool NextShown() {
        platform::Object* next = m_screen.Find(kNext);
        // A button that cannot be found counts as hidden, so the tests that expect it to show or
        // press it are what prove the path right.
        return next && next->IsActiveInHierarchy();
    }
    bool Stored(const char* key) { return m_screen.Preferences()->HasKey(key); }

    testing::ScreenHarness m_screen;
};

TEST_F(SignUpScreenTest, TheNextButtonShowsOnlyForANameAValidAddressAndAValidNumber) {
    EXPECT_FALSE(NextShown()) << "nothing typed yet";
    TypeInto(kName, "A");
    TypeInto(kEmail, kAddress);
    EXPECT_FALSE(NextShown()) << "no phone number yet";
    TypeInto(kPhone, kNumber);
    EXPECT_TRUE(NextShown());
    EXPECT_FALSE(Stored("Name")) << "nothing is stored before the next button is pressed";

    // The name cleared with backspace: hidden from the next frame on.
    TypeInto(kName, "\b");
    // Shows that the backspace did empty the field, so the button is hidden because of the name.
    EXPECT_EQ(m_screen.Text(kName), "");
    EXPECT_FALSE(NextShown());
}

TEST_F(SignUpScreenTest, DetailsThatAreNotCompleteKeepTheButtonHidden) {
    struct Case {
        const char* what;
        const char* name;
        const char* email;
        const char* phone;
    };
    // Each row spoils one field and keeps the other two valid, so a button that shows points at
    // that field's check.
    const Case cases[] = {
        {"an empty name", "", kAddress, kNumber},
        {"an upper-case address", "Mia", "Mia@Example.org", kNumber},
        {"an address without a domain", "Mia", "mia@", kNumber},
        {"a number with a letter", "Mia", kAddress, "12a"},
        {"a one-digit number", "Mia", kAddress, "1"},
    };
    auto* name = m_screen.Get<platform::widgets::TextEntry>(kName);
    auto* email = m_screen.Get<platform::widgets::TextEntry>(kEmail);
    auto* phone = m_screen.Get<platform::widgets::TextEntry>(kPhone);
    ASSERT_TRUE(name && email && phone);
    for (const Case& c : cases) {
        // The texts are set on the widgets directly, so no row has to erase the one before it with
        // key presses.
        name->SetText(c.name);
        email->SetText(c.email);
        phone->SetText(c.phone);
        m_screen.Step();
        EXPECT_FALSE(NextShown()) << c.what;
        // A press that reaches the screen anyway (a binding, a stale tap) stores nothing.
        m_screen.Get<Orvo::SignUpScreen>("SignUp")->OnClickNext();
        EXPECT_FALSE(Stored("Name") || Stored("Email") || Stored("PhoneNumber")) << c.what;
    }
}

TEST_F(SignUpScreenTest, NextStoresTheDetailsAsTypedWithoutLoggingThemAndOpensTheAdjustment) {
    // Starts after SetUp has loaded the screen, so it covers the typing, the press and the opening
    // of the next screen.
    platform::LogCapture log;
    TypeInto(kName, "Mia");
    TypeInto(kEmail, kAddress);
    TypeInto(kPhone, "+44 (0) 20-7946.0018");
    ASSERT_TRUE(m_screen.Press(kNext));
    m_screen.Step();
    EXPECT_EQ(m_screen.Preferences()->GetString("Name", ""), "Mia");
    EXPECT_EQ(m_screen.Preferences()->GetString("Email", ""), kAddress);
    EXPECT_EQ(m_screen.Preferences()->GetString("PhoneNumber", ""), "+44 (0) 20-7946.0018");
    EXPECT_EQ(m_screen.ScreenName(), "DeviceAdjustmentLandscape");
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find(kAddress), std::string::npos) << line;
        // These four digits have no separator between them, so the number is found whether it is
        // logged as typed or stripped to 442079460018.
        EXPECT_EQ(line.find("7946"), std::string::npos) << line;
    }
}

TEST_F(SignUpScreenTest, LooksReadyToSignUp) {
    TypeInto(kName, "Mia");
    TypeInto(kEmail, kAddress);
    TypeInto(kPhone, kNumber);
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    // Only the saving is checked; the picture is not compared with a reference.
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / "SignUpScreenPortrait-filled.png"));
}

}  // namespace
}  // namespace tilebook
