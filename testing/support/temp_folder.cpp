/*
 * Makes a uniquely named folder and deletes it recursively at the end, with an empty path standing
 * for one that was never made.
 */
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tilebook::testing {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder like " << pattern;
        return;
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty())
        return;
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace tilebook::testing
