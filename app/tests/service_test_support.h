#pragma once

#include "platform/preference_store.h"
#include "platform/runtime.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tilebook::testing {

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
