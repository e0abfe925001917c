#pragma once

#include <filesystem>
#include <string>

namespace tilebook::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Creating it records a test failure (and leaves path() empty) when the system cannot
// make one. Main thread of a test.
class TempFolder {
  public:
    // `prefix` starts the folder's name, to tell whose folder a leftover is.
    explicit TempFolder(const std::string& prefix = "tilebook-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace tilebook::testing
