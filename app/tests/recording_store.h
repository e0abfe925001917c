/*
 * Wraps a real preference store so that a test can follow its writes and pause between them. Reads
 * and DeleteKey go straight to the inner store. The four setters first let the inner store finish,
 * then pass its status through Recorded, which notes the key, runs the callback and returns that
 * status unchanged, so the caller gets the same result as without the wrapper.
 */
#pragma once

#include "platform/preference_store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tilebook::testing {

// A preference store that passes every call to a real one and records the keys written, in order;
// `afterWrite`, when set, runs after each write has returned.
class RecordingStore : public platform::PreferenceStore {
  public:
    explicit RecordingStore(std::unique_ptr<platform::PreferenceStore> inner) : m_inner(std::move(inner)) {}
    std::vector<std::string> writes;
    std::function<void(const std::string& key)> afterWrite;

    bool HasKey(const std::string& key) const override { return m_inner->HasKey(key); }
    std::vector<std::string> Keys() const override { return m_inner->Keys(); }
    std::optional<int> GetInt(const std::string& key) const override { return m_inner->GetInt(key); }
    std::optional<std::string> GetString(const std::string& key) const override {
        return m_inner->GetString(key);
    }
    std::optional<std::vector<int>> GetIntArray(const std::string& key) const override {
        return m_inner->GetIntArray(key);
    }
    std::optional<std::vector<bool>> GetBoolArray(const std::string& key) const override {
        return m_inner->GetBoolArray(key);
    }
    platform::Status SetInt(const std::string& key, int value) override {
        return Recorded(key, m_inner->SetInt(key, value));
    }
    platform::Status SetString(const std::string& key, const std::string& value) override {
        return Recorded(key, m_inner->SetString(key, value));
    }
    platform::Status SetIntArray(const std::string& key, const std::vector<int>& values) override {
        return Recorded(key, m_inner->SetIntArray(key, values));
    }
    platform::Status SetBoolArray(const std::string& key, const std::vector<bool>& values) override {
        return Recorded(key, m_inner->SetBoolArray(key, values));
    }
    platform::Status DeleteKey(const std::string& key) override { return m_inner->DeleteKey(key); }

  private:
    // The status argument is evaluated before this body runs, so the inner write has already
    // returned. The key is noted even when that status is an error. The callback runs inside the
    // setter, so one that blocks, say on a pipe, holds the writer here.
    platform::Status Recorded(const std::string& key, platform::Status status) {
        writes.push_back(key);
        if (afterWrite)
            afterWrite(key);
        return status;
    }

    std::unique_ptr<platform::PreferenceStore> m_inner;
};

}  // namespace tilebook::testing
