// A new folder under the temporary folder whose name no other process can hold (mkdtemp), unlike a
// name made from the process id, which a later process may be given while a killed run's folder stays.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelvo::test {

inline std::filesystem::path uniqueFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

}  // namespace kelvo::test
