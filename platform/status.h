#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// The outcome of an operation that can fail for an expected reason (a missing file, a damaged
// store, no network). Cheap to copy; the message is meant for one log line.
class [[nodiscard]] Status {
  public:
    static Status Ok() { return Status(); }
    static Status Error(std::string message) { return Status(std::move(message)); }

    bool ok() const { return !m_message.has_value(); }
    explicit operator bool() const { return ok(); }
    // Empty for an ok status.
    const std::string& message() const {
        static const std::string kEmpty;
        return m_message ? *m_message : kEmpty;
    }

  private:
    Status() = default;
    explicit Status(std::string message) : m_message(std::move(message)) {}
    std::optional<std::string> m_message;
};

// A value or the Status that explains why there is none.
template <typename T>
class [[nodiscard]] StatusOr {
  public:
    StatusOr(T value) : m_value(std::move(value)), m_status(Status::Ok()) {}
    StatusOr(Status status) : m_status(std::move(status)) {}

    bool ok() const { return m_value.has_value(); }
    const Status& status() const { return m_status; }
    // The value; asking for it on an error stops the program with the error's message (check
    // ok() first), in every build: reading a value that is not there would read garbage.
    T& value() & {
        CheckHasValue();
        return *m_value;
    }
    const T& value() const& {
        CheckHasValue();
        return *m_value;
    }
    T&& value() && {
        CheckHasValue();
        return std::move(*m_value);
    }

  private:
    void CheckHasValue() const {
        if (!m_value) {
            std::fprintf(stderr, "StatusOr::value() called on an error (\"%s\"); check ok() first\n",
                         m_status.message().c_str());
            std::abort();
        }
    }

    std::optional<T> m_value;
    Status m_status;
};

}  // namespace platform
