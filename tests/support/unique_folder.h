// A new folder under the temporary folder whose name no other process can hold (mkdtemp), unlike a
// name made from the process id, which a later process may be given while a killed run's folder stays.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kelvo::test {

inline std::filesystem::path uniqueFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

// A uniqueFolder that is removed with everything in it when the test is done.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tarvel-test-") : path_(uniqueFolder(prefix)) {}
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string operator/(const std::string& name) const { return file(name); }

private:
    std::filesystem::path path_;
};

}  // namespace kelvo::test
