/*
 * Runs a child process with its stdout on a pipe, gathers what it prints until end of output or a
 * deadline, and hands back a JSON object: the child's own, or an error envelope built here.
 * describeInstall turns such an object into display text, and the two argument builders supply the
 * child's words. CliRunner moves the blocking call to a worker thread and posts the envelope to
 * the main queue. The worker shares the running flag but holds the liveness token weakly, so a
 * posted result can tell that its runner is gone.
 */
#include "app/agent_setup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/controller_state.h"
#include "platform/dispatch.h"

extern char** environ;

namespace kelvo::app {

namespace {

constexpr std::size_t kMaxOutputBytes = 16u << 20;

json::Json failed(const std::string& message) {
    json::Json error = json::Json::object();
    error.set("message", message);
    json::Json envelope = json::Json::object();
    envelope.set("ok", false);
    envelope.set("error", std::move(error));
    return envelope;
}

}  // namespace

// readlink does not terminate its result, so one byte of the buffer is kept for the NUL. When the
// link cannot be read, the bare name has no slash and posix_spawnp looks it up in PATH.
CliCommand bundledCli() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {"tarvel", "tarvel"};
    self[n] = '\0';
    return {self, "tarvel"};
}

json::Json runCli(const CliCommand& command, const std::vector<std::string>& args, double seconds) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the child. The dup2 copy on descriptor 1
    // does not inherit the flag, so it survives the exec as stdout.
    if (pipe2(out, O_CLOEXEC) != 0) return failed(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{command.name};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back("--compact");
    std::vector<char*> argv;
    // argv points into the strings of `words`, so it is filled after the last push_back; a later
    // reallocation would leave the pointers dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, command.path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never see end of file and a run would last
    // until the deadline.
    close(out[1]);
    // posix_spawnp returns the error number itself, so strerror gets `spawned` and not errno.
    if (spawned != 0) {
        close(out[0]);
        const char* why = std::strerror(spawned);
        return failed(why && *why ? why : "cannot run kelvo");
    }

    std::string output;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // Waits in slices of at most 1 s and recomputes the rest: with 1500 ms left it polls 1000
        // ms, then about 500 ms. A slice without data just loops until the deadline check ends it.
        const int ready = poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Past the cap, output is still read but dropped, so the child does not block on a full
        // pipe. The check precedes the append, so the string can pass the cap by less than one
        // buffer.
        if (output.size() < kMaxOutputBytes) output.append(buffer, std::size_t(got));
    }
    close(out[0]);
    // The kill precedes waitpid, which then reaps the child instead of waiting for it to finish.
    // `status` has no part in the result; the output alone decides.
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        char text[96];
        std::snprintf(text, sizeof text, "The tarvel command did not finish within %.0f s", seconds);
        return failed(text);
    }
    // Text that does not parse, or parses to something like `[1]`, falls through to the failure
    // below. There the raw output becomes the message, or an empty one when it is not valid UTF-8.
    try {
        json::Json parsed = json::parse(output);
        if (parsed.isObject()) return parsed;
    } catch (const std::exception&) {
    }
    return failed(validUtf8(output.data(), output.size()) ? output : std::string());
}

std::string describeInstall(const json::Json& envelope) {
    const json::Json* ok = envelope.isObject() ? envelope.find("ok") : nullptr;
    // Anything but a boolean true under "ok" takes the error path, a missing key included. Details
    // "A" and "B" give two bulleted lines; a row without a string detail still gets its bare
    // bullet.
    if (ok && ok->isBool() && ok->boolean) {
        std::string text;
        const json::Json* data = envelope.find("data");
        const json::Json* actions = data && data->isObject() ? data->find("actions") : nullptr;
        if (actions && actions->isArray()) {
            for (const json::Json& row : actions->items) {
                const json::Json* detail = row.isObject() ? row.find("detail") : nullptr;
                if (!text.empty()) text += "\n";
                text += "• " + (detail && detail->isString() ? detail->text : std::string());
            }
        }
        return text;
    }
    const json::Json* error = envelope.isObject() ? envelope.find("error") : nullptr;
    std::string text;
    if (error && error->isObject()) {
        const json::Json* message = error->find("message");
        if (message && message->isString()) text = message->text;
        if (const json::Json* hint = error->find("hint"))
            text += "\n\n" + (hint->isString() ? hint->text : std::string());
    }
    return text;
}

std::vector<std::string> installCliArgs() { return {"agents", "install", "--cli"}; }

std::vector<std::string> setUpArgs(bool connectClaude) {
    std::vector<std::string> args{"agents", "install", "--cli", "--skills"};
    if (connectClaude) args.insert(args.end(), {"--mcp", "claude"});
    return args;
}

CliRunner::CliRunner() : alive_(std::make_shared<bool>(true)), running_(std::make_shared<std::atomic<bool>>(false)) {}

// Joining first means the worker has already posted its result; dropping the one strong reference
// then makes that pending callback skip `done`.
CliRunner::~CliRunner() {
    join();
    alive_.reset();
}

bool CliRunner::start(const CliCommand& command, std::vector<std::string> args, std::function<void(json::Json)> done,
                      double seconds) {
    if (running()) return false;
    // A finished run leaves its thread joinable, and assigning over a joinable std::thread
    // terminates the program.
    join();
    running_->store(true);
    thread_ = std::thread([command, args = std::move(args), done = std::move(done), seconds,
                           alive = std::weak_ptr<bool>(alive_), running = running_]() mutable {
        json::Json envelope = runCli(command, args, seconds);
        // Cleared before posting, so `done` can call start again from the main queue without being
        // refused.
        running->store(false);
        dispatch::mainAsync([alive, done = std::move(done), envelope = std::move(envelope)]() mutable {
            if (alive.lock() && done) done(std::move(envelope));
        });
    });
    return true;
}

void CliRunner::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace kelvo::app
