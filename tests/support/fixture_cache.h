// Read-only fixtures a suite makes the same way for every case, made once per build. Each case is
// a process of its own, so a suite's costly set-up (a render through the real `tarvel`, a song
// rendered in-process) would otherwise run again for every case it holds.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kelvo::test {

// The folder of the fixture named `key`, filled by `make` in the first process that asks for it
// under this build of `tarvel` and of the test program; later processes find it filled. `key` names
// everything the files depend on besides those two programs. A `make` that fails (a fatal gtest
// failure or an exception) publishes nothing, so the next case makes the fixture again.
// Callers copy what they change: the folder is shared by every case of the build.
std::filesystem::path cachedFixture(const std::string& key,
                                    const std::function<void(const std::filesystem::path& folder)>& make);

}  // namespace kelvo::test
