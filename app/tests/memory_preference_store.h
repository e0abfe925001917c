/*
 * Keeps preferences in a sorted map from key to a variant of the four value types, so tests need
 * no file. The typed getters and setters go through the private Get and Set, and each successful
 * write also adds its key to a public list. Writes and deletes report success without exception.
 */
#pragma once

#include "platform/preference_store.h"

#include <map>
#include <variant>

namespace tilebook_test {

// A preference store in memory, for tests of the code that reads and writes preferences.
class MemoryPreferenceStore : public platform::PreferenceStore {
  public:
    using Value = std::variant<int, std::string, std::vector<int>, std::vector<bool>>;

    bool HasKey(const std::string& key) const override { return m_values.count(key) > 0; }
    std::vector<std::string> Keys() const override {
        std::vector<std::string> keys;
        for (auto& [key, value] : m_values) keys.push_back(key);
        return keys;
    }
    // This override would hide the base class overloads of the same name; the using lines below
    // bring them back, so that calls with a fallback value work on this type.
    std::optional<int> GetInt(const std::string& key) const override { return Get<int>(key); }
    std::optional<std::string> GetString(const std::string& key) const override {
        return Get<std::string>(key);
    }
    std::optional<std::vector<int>> GetIntArray(const std::string& key) const override {
        return Get<std::vector<int>>(key);
    }
    std::optional<std::vector<bool>> GetBoolArray(const std::string& key) const override {
        return Get<std::vector<bool>>(key);
    }
    using platform::PreferenceStore::GetInt;
    using platform::PreferenceStore::GetString;

    platform::Status SetInt(const std::string& key, int value) override { return Set(key, value); }
    platform::Status SetString(const std::string& key, const std::string& value) override {
        return Set(key, value);
    }
    platform::Status SetIntArray(const std::string& key, const std::vector<int>& values) override {
        return Set(key, values);
    }
    platform::Status SetBoolArray(const std::string& key, const std::vector<bool>& values) override {
        return Set(key, values);
    }
    // Succeeds for an absent key too, and is not added to writes.
    platform::Status DeleteKey(const std::string& key) override {
        m_values.erase(key);
        return platform::Status::Ok();
    }

    // Every write in order, as "key".
    std::vector<std::string> writes;

  private:
    // Reading a key as another type than it was written gives nothing: after SetString("Name",
    // "Ada"), GetInt("Name") is empty.
    template <typename T>
    std::optional<T> Get(const std::string& key) const {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        // get_if returns null on a type mismatch, where std::get would throw.
        if (auto* value = std::get_if<T>(&it->second))
            return *value;
        return std::nullopt;
    }
    platform::Status Set(const std::string& key, Value value) {
        // Replaces the old value even if its type differs.
        m_values[key] = std::move(value);
        writes.push_back(key);
        return platform::Status::Ok();
    }
    std::map<std::string, Value> m_values;
};

}  // namespace tilebook_test
