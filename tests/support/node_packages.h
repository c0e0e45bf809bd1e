// npm packages for the tests that drive node, installed once into one folder of the build tree.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace kelvo::test {

// The folder the node scripts run in.
inline std::filesystem::path nodeFolder() {
    return std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "mcp-client";
}

// Installs the packages that are missing; "" when all are there, else npm's complaint. Cases run as
// parallel processes share the folder, so one install at a time (a lock file), and package.json is
// written only once: npm drops packages it does not list, so a second writer would undo the first.
inline std::string ensureNodePackages(const std::vector<std::string>& packages) {
    const std::filesystem::path folder = nodeFolder();
    std::filesystem::create_directories(folder);
    const int lock = ::open((folder.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) return "cannot open the lock file beside " + folder.string();
    while (::flock(lock, LOCK_EX) != 0) {
    }
    std::vector<std::string> missing;
    for (const std::string& p : packages)
        if (!std::filesystem::exists(folder / "node_modules" / p / "package.json")) missing.push_back(p);
    std::string error;
    if (!missing.empty()) {
        if (!std::filesystem::exists(folder / "package.json"))
            std::ofstream(folder / "package.json")
                << R"({"name":"tarvel-mcp-conformance","private":true,"type":"module"})";
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "npm",
                                         "install",
                                         "--prefix",
                                         folder.string(),
                                         "--no-audit",
                                         "--no-fund",
                                         "--loglevel=error",
                                         "--fetch-timeout=60000",
                                         "--fetch-retries=1"};
        argv.insert(argv.end(), missing.begin(), missing.end());
        const ProcessResult npm = runProcess(argv);
        if (npm.exitCode != 0) error = "npm install failed:\n" + npm.err;
    }
    ::close(lock);
    return error;
}

}  // namespace kelvo::test
