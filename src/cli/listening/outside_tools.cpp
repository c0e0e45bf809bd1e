// The outside programs the listening commands use when installed: finding them, their install
// hint, running one without a shell, and the stem separator with its stems read back.
#include "cli/listening/outside_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "analysis/audio.h"
#include "analysis/features.h"
#include "cli/agent/agents_install.h"
#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"

// The POSIX list of environment variables, which runTool hands to posix_spawn unchanged, so a tool
// sees the same PATH and HOME as this process.
extern char** environ;

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// In bytes. drain trims after each read, so even a tool that logs for hours holds at most this
// plus one 4096-byte read in memory.
constexpr std::size_t kKeptOutput = 64 * 1024;
constexpr double kDemucsTimeout = 3 * 3600;  // a long song on the processor with five shifts

std::string toolsRoot() {
    if (const char* tools = std::getenv("KELVO_TOOLS"); tools && *tools) return tools;
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : ".") / ".tarvel-tools").string();
}

// Cuts from the front, because the end of a log is what the failure messages quote: 65636 bytes
// lose their first 100.
void keepTail(std::string& output) {
    if (output.size() > kKeptOutput) output.erase(0, output.size() - kKeptOutput);
}

// Reads the child's output until it closes the pipe or the deadline passes; false on timeout.
bool drain(int fd, std::string& output, std::chrono::steady_clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        // Worked out again on each round, so a tool that keeps printing cannot push the deadline
        // back. The steady clock ignores changes to the system time.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left already counts as a timeout.
        if (left.count() <= 0) return false;
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        // Waits at most a second per round: 1000 ms with an hour left, 250 ms with 250 ms left.
        // The cap also keeps the value within an int.
        const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        // A quiet second is not the end of the output; the next round looks at the deadline again.
        if (ready == 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the pipe, which comes once no process holds its write end any more,
        // including helpers that inherited it from the tool.
        if (n <= 0) return true;
        output.append(buffer, std::size_t(n));
        keepTail(output);
    }
}

// Halves round away from zero: -14.26 becomes -142.6, then -143, then -14.3.
double roundedTenth(double v) { return std::round(v * 10) / 10; }

}  // namespace

// Returns the path of the program itself, ready to be argv[0] in runTool, not the folder around
// it.
std::string toolsFolder(const std::string& tool) {
    if (std::string found = findOnPath(tool); !found.empty()) return found;
    const std::string inside = (fs::path(toolsRoot()) / tool / "bin" / tool).string();
    std::error_code ec;
    // With the error_code form, a tools folder that does not exist gives false instead of an
    // exception.
    if (fs::is_regular_file(inside, ec) && ::access(inside.c_str(), X_OK) == 0) return inside;
    return "";
}

// Any name other than "demucs" gets the Basic Pitch packages, so a third tool needs its own case
// here.
std::string installHint(const std::string& tool, const std::string& sizeNote) {
    return "Ask the user before installing (" + sizeNote +
           "). From the Tarvel repository: scripts/install-analysis-tools.sh " + tool +
           "; otherwise: pipx install uv && uv venv --python 3.11 ~/.tarvel-tools/" + tool +
           " && uv pip install --python ~/.tarvel-tools/" + tool + "/bin/python " +
           (tool == "demucs" ? "torch==2.5.1 torchaudio==2.5.1 demucs soundfile" : "basic-pitch 'setuptools<80'") +
           ". Tarvel finds it there without PATH changes.";
}

std::string commandLineText(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& word : argv) {
        if (!out.empty()) out += ' ';
        out += shellQuote(word);
    }
    return out;
}

// Makes the pipe, spawns the tool, reads until the output ends or time runs out, then reaps the
// child. The early returns leave status at -1, so callers only have to compare it with 0.
ToolRun runTool(const std::vector<std::string>& argv, double timeoutSeconds) {
    ToolRun run;
    if (argv.empty()) return run;
    TempDir work = makeTempDir();

    int pipeFds[2];
    // Close-on-exec keeps the two original descriptors out of the tool. The copies that dup2 makes
    // on 1 and 2 do not carry the flag, so the output still gets through.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // A relative path in argv would be looked up in this temporary folder, so callers make their
    // paths absolute first.
    posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that a timeout ends whatever the tool started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group id, which is what lets the timeout below
    // signal the whole group through -pid.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> words;
    // posix_spawn wants char* but does not change the strings. The pointers reach into argv, and
    // the list must end with a null pointer.
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        // posix_spawn returns the error number instead of setting errno, so the text is made from
        // its result.
        run.output = argv[0] + ": " + std::strerror(spawned);
        return run;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
    // Relies on the parent having closed its own write end above; while that stayed open, the read
    // would never reach the end of the pipe.
    const bool finished = drain(pipeFds[0], run.output, deadline);
    ::close(pipeFds[0]);
    if (!finished) {
        ::kill(-pid, SIGKILL);
        // Added after the trimming, so it is the last line and outputTail shows it.
        run.output += "\n(stopped after " + std::to_string(static_cast<long long>(timeoutSeconds)) + " s)";
    }
    int status = 0;
    // Runs after a kill too, so the child does not stay behind as a zombie; a signal that
    // interrupts the wait only repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout gives -1 even if the tool managed to exit with 0 in the meantime, and so does
    // death by a signal. A status of 0 therefore means that it ended by itself and in time.
    run.status = finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string outputTail(const std::string& output) {
    return output.size() > 600 ? output.substr(output.size() - 600) : output;
}

json::Json runDemucs(const std::string& input, const std::string& outFolder, const std::string& model, int shifts,
                     const std::string& device, std::string* commandLine) {
    const std::string program = toolsFolder("demucs");
    if (program.empty())
        throw Failure("tool_missing", "Demucs is not installed",
                      installHint("demucs", "about 1 GB with PyTorch") + " Without stems, work from the mix.",
                      kExitFile);
    const std::vector<std::string> argv = {program, "-n",   model, "--shifts", std::to_string(shifts),
                                           "-d",    device, "-o",  outFolder,  input};
    const std::string line = commandLineText(argv);
    if (commandLine) *commandLine = line;

    const ToolRun run = runTool(argv, kDemucsTimeout);
    if (run.status != 0)
        throw Failure("separation_failed", "Demucs failed: " + outputTail(run.output), "Run it yourself: " + line,
                      kExitInternal);

    json::Json stems = json::Json::array();
    // Demucs writes to OUT/MODEL/NAME, where NAME is the input without its extension: song.mp3
    // with htdemucs_6s lands in OUT/htdemucs_6s/song.
    const fs::path folder = fs::path(outFolder) / model / fs::path(input).stem();
    std::error_code ec;
    // A successful run without that folder gives an empty list, not a failure.
    if (!fs::is_directory(folder, ec)) return stems;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".wav") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting gives the same stem list on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const analysis::Audio audio = analysis::readAudio(file.string());
        // Only the loudness is used here, so the tempo hint is 0 and the score is empty.
        const double lufs = analysis::analyze(audio, 0, analysis::Score{}).lufs;
        json::Json stem = json::Json::object();
        stem.set("name", file.stem().string());
        stem.set("wav", file.string());
        stem.set("lufs", roundedTenth(lufs));
        // Tests the value before rounding: -50.04 is shown as -50 and still marked silent. Louder
        // stems have no such key at all.
        if (lufs < -50) stem.set("silent", true);
        stems.append(std::move(stem));
    }
    return stems;
}

}  // namespace kelvo::cli
