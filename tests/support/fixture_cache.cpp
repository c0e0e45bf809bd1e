#include "support/fixture_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "support/build_paths.h"

namespace kelvo::test {

namespace fs = std::filesystem;

namespace {

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A program's build as the file system sees it: a relink changes its size or time.
std::string identity(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return std::string("missing ") + path;
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

}  // namespace

fs::path cachedFixture(const std::string& key, const std::function<void(const fs::path& folder)>& make) {
    // Beside the build's programs, so a clean build starts without it.
    const fs::path root = fs::path(TARVEL_EXE).parent_path().parent_path() / "fixture-cache";
    const fs::path family = root / hex(fnv1a(key));
    const fs::path folder = family / hex(fnv1a(identity(TARVEL_EXE) + "|" + identity("/proc/self/exe")));
    std::error_code error;
    if (fs::is_directory(folder, error)) return folder;

    fs::create_directories(family);
    std::string pattern = (family / "making-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    const fs::path scratch = pattern;
    bool made = false;
    try {
        make(scratch);
        // Any failed check while making it, fatal or not, keeps it from the other cases.
        made = !::testing::Test::HasFailure();
    } catch (...) {
        fs::remove_all(scratch, error);
        throw;
    }
    if (!made) {
        // The case goes on with what was made, and fails on its own; no other case sees it.
        return scratch;
    }
    // One rename publishes the whole folder; a process that lost the race uses the winner's.
    if (::rename(scratch.c_str(), folder.c_str()) != 0) {
        fs::remove_all(scratch, error);
        return folder;
    }
    // Fixtures of earlier builds are of no more use.
    for (const auto& entry : fs::directory_iterator(family, error))
        if (entry.path() != folder && entry.path().filename().string().rfind("making-", 0) != 0)
            fs::remove_all(entry.path(), error);
    return folder;
}

}  // namespace kelvo::test
