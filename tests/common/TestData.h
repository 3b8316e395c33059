// The folder of the tests' data files: $MOLVEX_TEST_DATA when set and not empty (CTest sets
// it), else the folder known when the build was configured, so that a test binary run by hand
// from any folder reads the same files.
#pragma once

#include <cstdlib>
#include <string>

/// The configured data folder (defined in a small library every test binary links).
const char* MolvexTestDataFolder();

namespace testdata {

/// The data folder, without a trailing slash.
inline std::string Folder() {
    const char* root = std::getenv("MOLVEX_TEST_DATA");
    return root && *root ? root : MolvexTestDataFolder();
}

}  // namespace testdata
