// Setting coding agents up from the app: the command line run as a child with `agents install`,
// its one-line envelope read back, and the texts of the sheets that show the outcome.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/json.h"

namespace kelvo::app {

inline constexpr double kCliSeconds = 60;

// The command the app runs: its own program started under the name tarvel, which runs the
// command line.
struct CliCommand {
    std::string path;
    std::string name;  // argv[0]
};
CliCommand bundledCli();

// Runs the command with the arguments and "--compact"; stdin is /dev/null, stdout alone is read
// (a warning on stderr cannot spoil the JSON), and a child still running after `seconds` is
// killed. Never fails: a launch failure, a timeout or output that is not a JSON object gives
// {"ok": false, "error": {"message": …}}. Blocks: call it off the main thread.
json::Json runCli(const CliCommand& command, const std::vector<std::string>& args, double seconds = kCliSeconds);

// The sheet's informative text: a bullet per action's detail, or the error's message and hint.
std::string describeInstall(const json::Json& envelope);

std::vector<std::string> installCliArgs();
std::vector<std::string> setUpArgs(bool connectClaude);

// One run at a time on a thread of its own; the envelope comes back on the main queue. The
// destructor waits for the run, which the time limit bounds.
class CliRunner {
public:
    CliRunner();
    ~CliRunner();
    CliRunner(const CliRunner&) = delete;
    CliRunner& operator=(const CliRunner&) = delete;
    // False while a run is in progress.
    bool start(const CliCommand& command, std::vector<std::string> args, std::function<void(json::Json)> done,
               double seconds = kCliSeconds);
    bool running() const { return running_->load(); }
    void join();

private:
    std::shared_ptr<bool> alive_;
    std::shared_ptr<std::atomic<bool>> running_;
    std::thread thread_;
};

}  // namespace kelvo::app
