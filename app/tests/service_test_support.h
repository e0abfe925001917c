#pragma once

#include "platform/preference_store.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

namespace tilebook::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tilebook-services-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// A run of the app in fixed-step mode on a real preference store file; Restart ends the run and
// starts the next one on the same file, as a relaunch of the app would.
class AppRun {
  public:
    explicit AppRun(std::filesystem::path storeFile) : m_storeFile(std::move(storeFile)) { Start(); }

    platform::Runtime& runtime() { return *m_runtime; }
    platform::PreferenceStore& store() { return *m_runtime->preferences(); }

    void Restart() {
        m_runtime.reset();
        Start();
    }
    void Stop() { m_runtime.reset(); }

  private:
    void Start() {
        m_runtime = std::make_unique<platform::Runtime>();
        auto store = platform::PreferenceStore::Open(m_storeFile);
        ASSERT_TRUE(store.ok()) << store.status().message();
        m_runtime->SetPreferences(std::move(store).value());
    }

    std::filesystem::path m_storeFile;
    std::unique_ptr<platform::Runtime> m_runtime;
};

}  // namespace tilebook::testing
