#pragma once

#include "platform/status.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The store's file name inside the app's data folder.
inline constexpr const char* kPreferenceFileName = "preferences.sqlite";

// The key-value store of preferences and progress, in one SQLite file. Each key holds one value of
// one kind (integer, string, integer array, boolean array); writing a key replaces its value and
// kind. Every write is its own transaction and is durable when the call returns. Main thread only.
class PreferenceStore {
  public:
    // Opens the store at `file`, creating it and its folder when absent. A file there that is not a
    // readable store is moved aside (the log names the new name) and a fresh store is made; a folder
    // that cannot be written is an error.
    static StatusOr<std::unique_ptr<PreferenceStore>> Open(const std::filesystem::path& file);
    // Opens an existing store for reading only, for tools that look at what the app stored: it
    // never creates, moves or changes a file (not even the journal files of a store that is not in
    // use). A missing, damaged or foreign file is an error. Writes to the opened store fail.
    static StatusOr<std::unique_ptr<PreferenceStore>> OpenReadOnly(const std::filesystem::path& file);
    virtual ~PreferenceStore() = default;

    virtual bool HasKey(const std::string& key) const = 0;
    virtual std::vector<std::string> Keys() const = 0;

    // A value of the asked kind, or nullopt when the key is absent, holds another kind, or its
    // stored bytes cannot be decoded.
    virtual std::optional<int> GetInt(const std::string& key) const = 0;
    virtual std::optional<std::string> GetString(const std::string& key) const = 0;
    virtual std::optional<std::vector<int>> GetIntArray(const std::string& key) const = 0;
    virtual std::optional<std::vector<bool>> GetBoolArray(const std::string& key) const = 0;

    int GetInt(const std::string& key, int fallback) const { return GetInt(key).value_or(fallback); }
    std::string GetString(const std::string& key, const std::string& fallback) const {
        return GetString(key).value_or(fallback);
    }

    // Writes fail only when the disk does (full, removed, read-only); the failure is logged and the
    // stored value is unchanged.
    virtual Status SetInt(const std::string& key, int value) = 0;
    virtual Status SetString(const std::string& key, const std::string& value) = 0;
    virtual Status SetIntArray(const std::string& key, const std::vector<int>& values) = 0;
    virtual Status SetBoolArray(const std::string& key, const std::vector<bool>& values) = 0;
    virtual Status DeleteKey(const std::string& key) = 0;
};

}  // namespace platform
