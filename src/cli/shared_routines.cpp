// The overwrite guard, the rules text and private temporary folders.
#include "cli/shared_routines.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "cli/failure.h"
#include "cli/guides.h"

namespace kelvo::cli {

// Helpers that commands use around their file output. refuseOverwrite is meant to run before a
// write, and makeTempDir hands its new folder to a TempDir, whose destructor calls removeTree.
void refuseOverwrite(const std::string& output, bool force) {
    if (force) return;
    if (output == "@app")
        throw fileError("exists", "@app is the project open in Tarvel",
                        "Pass --force to apply the spec to it (one Undo step in the app)");
    // A dangling link or an entry whose status cannot be read counts as free.
    struct stat status {};
    if (::stat(output.c_str(), &status) == 0)
        throw fileError("exists", output + " exists", "Pass --force to replace it (or write to another path)");
}

std::string rulesGuide() {
    const Guide* guide = findGuide("rules");
    return guide ? guide->text : "";
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    // The error_code overload reports failures without throwing a filesystem error, which would
    // end the program if it left TempDir's destructor.
    std::filesystem::remove_all(path, ignored);
}

TempDir makeTempDir() {
    const std::string base = std::filesystem::temp_directory_path().string();
    std::vector<char> name(base.begin(), base.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer. A base of
    // "/tmp" gives "/tmp/kelvo-cli.XXXXXX"; a slash already at the end is not doubled.
    if (name.empty() || name.back() != '/') name.push_back('/');
    for (char c : std::string("kelvo-cli.XXXXXX")) name.push_back(c);
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw fileError("write_failed", "Cannot create a temporary directory", "");
    return TempDir(name.data());
}

}  // namespace kelvo::cli
