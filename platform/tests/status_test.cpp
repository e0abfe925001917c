/*
 * Checks that a StatusOr carries either a value with an ok status or an error with its message,
 * and that asking an error for its value ends the process.
 */
#include "platform/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace platform {
namespace {

TEST(StatusOr, HoldsAValueOrTheReasonThereIsNone) {
    StatusOr<std::string> good(std::string("value"));
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(good.status().ok());
    EXPECT_EQ(good.value(), "value");
    // A unique_ptr cannot be copied, so the constructor has to move it in.
    StatusOr<std::unique_ptr<int>> moved(std::make_unique<int>(7));
    EXPECT_EQ(*std::move(moved).value(), 7);

    StatusOr<std::string> bad(Status::Error("no such file"));
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.status().message(), "no such file");
}

TEST(StatusOrDeathTest, AskingAnErrorForItsValueStopsWithTheErrorsMessage) {
    StatusOr<int> bad(Status::Error("the store is damaged"));
    EXPECT_DEATH((void)bad.value(),
                 "called on an error \\(\"the store is damaged\"\\); check ok\\(\\) first");
    // A const reference and an rvalue can select different overloads of value(), so both must stop
    // too.
    const StatusOr<int>& constant = bad;
    EXPECT_DEATH((void)constant.value(), "check ok");
    EXPECT_DEATH((void)std::move(bad).value(), "check ok");
}

}  // namespace
}  // namespace platform
