// agents install: link, skill folders and registrations; each step reports what it did as a row.
#include "cli/agent/agents_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/core/failure.h"
#include "cli/core/help_text.h"
#include "cli/reference/guides.h"
#include "cli/reference/reference_markdown.h"
#include "platform/folders.h"

// Puts the program in reach of the shell and of coding agents. installAgents picks the steps from
// the flags, works out the home folder and this program's path once, and hands them to the steps,
// which append rows to one JSON array. A step that cannot go on throws, so those rows are lost
// while changes already made on disk stay. A dry run goes through the same choices and refusals
// but changes no file and starts no child. The routines after the steps search PATH, quote text
// and run children.
extern char** environ;

namespace kelvo::cli {

namespace {

// Guides whose skillPath starts with this belong in the skill folder, under the path that is left
// once it is cut off: "skills/tarvel/a/b.md" would become "a/b.md".
constexpr std::string_view kSkillPrefix = "skills/tarvel/";

using platform::joinPath;

// Given null, realpath allocates the result itself, hence the free. A missing file or a dangling
// link gives "", so callers must not take two empty results for the same file.
std::string realOf(const std::string& path) {
    if (path.empty()) return "";
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return "";
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// stat follows links, so a dangling link counts as absent here; linkStep uses lstat where the link
// itself matters.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Removes `name` under `dirFd` and, for a folder, everything in it; links are removed, never followed.
void removeAt(int dirFd, const char* name) {
    // unlinkat without flags removes files and links but refuses folders; only that refusal leads
    // on to the walk below. A name that is already gone counts as done.
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return;
    // O_NOFOLLOW makes the open fail if the name is a link by now, and going on from descriptors
    // instead of paths keeps the walk inside the folder that was opened.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // On success the stream owns fd and closedir closes it; only when fdopendir fails is fd still
    // ours to close.
    if (DIR* dir = ::fdopendir(fd)) {
        while (dirent* entry = ::readdir(dir)) {
            // Without this skip the recursion would re-enter the folder itself and climb into its
            // parent.
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            removeAt(::dirfd(dir), entry->d_name);
        }
        ::closedir(dir);
    } else {
        ::close(fd);
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// Reports no error: callers notice a leftover when the rename or symlink that follows fails.
void removeNoFollow(const std::string& path) { removeAt(AT_FDCWD, path.c_str()); }

struct SkillFile {
    std::string relativePath;
    std::string text;
};

// Builds the whole content in memory: matching guides, generated reference pages, then the marker.
// writeSkillFolder writes in this order.
std::vector<SkillFile> skillFiles() {
    std::vector<SkillFile> files;
    for (const Guide& guide : guides()) {
        const std::string_view skillPath = guide.skillPath;
        // substr stops at the end of a shorter path, so such a path just fails to match.
        if (skillPath.substr(0, kSkillPrefix.size()) == kSkillPrefix)
            files.push_back({std::string(skillPath.substr(kSkillPrefix.size())), guide.text});
    }
    files.push_back({"references/commands.md", referenceHeader() + commandsMarkdown()});
    files.push_back({"references/params.md", referenceHeader() + paramsMarkdown()});
    files.push_back({"references/targets.md", referenceHeader() + targetsMarkdown()});
    files.push_back({"references/engines.md", referenceHeader() + enginesMarkdown()});
    // skillStep looks for this file to recognise a folder it may replace without --force, and the
    // doctor reads the version from it.
    files.push_back({".tarvel-kit", skillMarker()});
    return files;
}

// Buffered bytes may reach the disk only in fclose, so its result counts too. It is called first
// in the expression, so the file is closed even after a short write.
bool writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Writes the folder beside itself and renames it into place, so a reader never sees half of it.
void writeSkillFolder(const std::string& folder) {
    const std::string parent = std::filesystem::path(folder).parent_path().string();
    // The folders made for it go again on failure (deepest first; rmdir keeps any that filled).
    std::vector<std::string> made;
    // Walks up to the first folder that exists. With only /home/u present, a target of
    // /home/u/.claude/skills/tarvel records /home/u/.claude/skills, then /home/u/.claude.
    for (std::filesystem::path at = parent; !at.empty() && !exists(at.string()); at = at.parent_path()) {
        made.push_back(at.string());
        // The root is its own parent, so without this the walk could not end there.
        if (at == at.parent_path()) break;
    }
    // Returns the failure for the caller to throw. The staging folder must be gone before this
    // runs, since rmdir leaves a parent that still holds it.
    const auto fail = [&](const std::string& path) {
        for (const std::string& created : made) ::rmdir(created.c_str());
        return fileError("write_failed", "Cannot write " + path, "");
    };
    // Errors are dropped here because the next call that needs the folder, mkdtemp or writeText,
    // fails and is reported.
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    // Staging sits in the same parent as the target, since rename cannot cross file systems.
    std::string pattern = joinPath(parent, ".tarvel.tmp.XXXXXX");
    if (!::mkdtemp(pattern.data())) throw fail(folder);
    // mkdtemp has filled in the X's in place. It makes the folder with mode 0700, so the mode is
    // widened next for other users to read.
    const std::string staging = pattern;
    ::chmod(staging.c_str(), 0755);
    for (const SkillFile& file : skillFiles()) {
        const std::string path = joinPath(staging, file.relativePath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        if (!writeText(path, file.text)) {
            removeNoFollow(staging);
            throw fail(joinPath(folder, file.relativePath));
        }
    }
    // rename will not replace a folder that holds files, so the old one goes first. All new files
    // are written by now, so a failed write leaves the old folder untouched.
    removeNoFollow(folder);
    if (::rename(staging.c_str(), folder.c_str()) != 0) {
        removeNoFollow(staging);
        throw fail(folder);
    }
}

void linkStep(const Args& args, const std::string& home, const std::string& self, bool dryRun, bool force,
              json::Json& actions) {
    // An explicit --bin wins, then /usr/local/bin if this user can write there, else .local/bin
    // under the home folder.
    std::string linkFolder;
    if (const auto bin = args.options.find("bin"); bin != args.options.end()) linkFolder = bin->second;
    else if (::access("/usr/local/bin", W_OK) == 0) linkFolder = "/usr/local/bin";
    else linkFolder = joinPath(home, ".local/bin");
    const std::string linkPath = joinPath(linkFolder, "tarvel");
    const std::string selfReal = realOf(self);

    struct stat status {};
    // lstat looks at the link itself, so a dangling link is still present and gets replaced.
    const bool present = ::lstat(linkPath.c_str(), &status) == 0;
    const bool isLink = present && S_ISLNK(status.st_mode);
    // Comparing real paths accepts a link that reaches this program through other links. The empty
    // test matters because a dangling link also resolves to "" and would match an unknown self.
    if (isLink && !selfReal.empty() && realOf(linkPath) == selfReal) {
        addAction(actions, "cli", "already linked: " + linkPath);
    } else {
        // A link is replaced wherever it points; anything else needs --force, which for a folder
        // deletes its contents too. The test comes before the dry-run branch, so a dry run refuses
        // as well.
        if (present && !isLink && !force)
            throw fileError("exists", linkPath + " is a file, not a link to kelvo",
                            "Pass --force to replace it, or --bin DIR");
        if (!dryRun) {
            std::error_code ignored;
            std::filesystem::create_directories(linkFolder, ignored);
            // symlink fails on a name already taken, so the old entry has to go first.
            removeNoFollow(linkPath);
            if (::symlink(self.c_str(), linkPath.c_str()) != 0)
                throw fileError("write_failed", "Cannot link " + linkPath + ": " + std::strerror(errno),
                                "Pass --bin DIR with a writable directory on your PATH");
        }
        addAction(actions, "cli", "linked " + linkPath + " -> " + self);
    }
    // A dry run has made no link, so a PATH search would say nothing about the result.
    if (dryRun) return;
    // The real path is compared, so our new link counts as this program when it comes first on
    // PATH.
    const std::string found = findOnPath("tarvel");
    if (found == selfReal) return;
    if (!found.empty()) addAction(actions, "path_warning", "another kelvo comes first on PATH: " + found);
    else
        addAction(actions, "path_warning",
                  linkFolder + " is not on PATH: add it (e.g. export PATH=\"" + linkFolder + ":$PATH\" in ~/.profile)");
}

void skillStep(const std::string& home, bool dryRun, bool force, json::Json& actions) {
    for (const char* relative : {".claude/skills/tarvel", ".agents/skills/tarvel"}) {
        const std::string folder = joinPath(home, relative);
        // A folder with the marker is replaced whole, including files someone added to it. One
        // without it is taken for the user's own.
        if (exists(folder) && !exists(joinPath(folder, ".tarvel-kit")) && !force)
            throw fileError("exists", folder + " exists and was not written by kelvo", "Pass --force to replace it");
        if (!dryRun) writeSkillFolder(folder);
        addAction(actions, "skill", "wrote " + folder);
    }
}

void mcpStep(const std::vector<std::string>& agents, const std::string& self, bool dryRun, json::Json& actions) {
    for (const std::string& agent : agents) {
        std::vector<std::string> argv;
        // The "--" ends the agent's own options, so the words added after it are stored as the
        // command to start.
        if (agent == "claude") argv = {"claude", "mcp", "add", "--scope", "user", "tarvel", "--"};
        else if (agent == "codex") argv = {"codex", "mcp", "add", "tarvel", "--"};
        else throw usageError("--mcp is claude or codex", "");
        // This string is only shown in rows and errors, so the path is quoted here, while argv
        // gets it raw because no shell splits it.
        std::string command;
        for (const std::string& word : argv) command += word + " ";
        command += shellQuote(self) + " mcp serve";
        argv.insert(argv.end(), {self, "mcp", "serve"});
        if (dryRun) {
            addAction(actions, "mcp", "would run: " + command);
            continue;
        }
        ShellResult result = runProgram(argv);
        // A child that never started leaves no output, which would end the failure text in
        // nothing.
        if (result.status == -1 && result.output.empty()) result.output = "cannot run " + command;
        if (result.status != 0)
            throw Failure("mcp_failed", "Registering the MCP server with " + agent + " failed: " + result.output,
                          "Run it yourself: " + command, kExitFile);
        addAction(actions, "mcp", "registered with " + agent + ": " + command);
    }
}

}  // namespace

// status stays -1 until the child's exit is read at the end, so each early return reports a
// program that could not start.
ShellResult runProgram(const std::vector<std::string>& argv, int timeLimitMs) {
    ShellResult result;
    int pipeFds[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors; it gets only the
    // copies that dup2 makes, which do not carry the flag.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Under `mcp serve` our standard streams carry the protocol: the child must never touch them.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> words;
    // The cast only satisfies the C signature; the pointers refer to argv's strings, which outlive
    // the spawn call.
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = 0;
    // Failure comes back as the return value, not through errno.
    const int spawned = ::posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), environ);
    // The parent closes its write end next; while that stays open, read would never report the end
    // of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }

    // One deadline covers all the reading: with 60000 ms and output arriving after 59 s, the next
    // poll waits at most 1 s. The steady clock ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd watch{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        // Going round again recomputes the time left, so signals cannot stretch the limit.
        if (ready < 0 && errno == EINTR) continue;
        // Zero means time ran out; a negative result is another poll error, which ends the reading
        // without marking a timeout.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file, seen once every holder of the write end has closed it, helpers
        // started by the child included.
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The kill must precede waitpid, which would otherwise wait for a child that may run on.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    // Collects the child so that no zombie stays behind, trying again when a signal interrupts the
    // wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives 3; death by a signal gives -1, and so does a timeout even if the child
    // ended just before the kill.
    result.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string skillMarker() { return std::string("tarvel ") + kCliVersion + "\n"; }

std::string homeFolder(const Args& args) {
    if (const auto home = args.options.find("home"); home != args.options.end()) {
        // Empty is tested first because front() on an empty string is undefined.
        if (home->second.empty() || home->second.front() != '/')
            throw usageError("--home must be an absolute path", "");
        return home->second;
    }
    const char* home = std::getenv("HOME");
    if (!home) throw usageError("HOME is not set; pass --home", "");
    return home;
}

std::string selfPath() {
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::string real = realOf(path);
    // The link text may name no existing file, for instance when the binary was deleted while
    // running; it is then returned as read.
    return real.empty() ? path : real;
}

std::string searchPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string entries = path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = entries.find(':', start);
        std::string entry = entries.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // By PATH convention an empty entry means the current folder: "/usr/bin::/opt" is searched
        // as /usr/bin, ".", /opt.
        if (entry.empty()) entry.assign(1, '.');
        const std::string candidate = joinPath(entry, name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        // Tested after the lookup, so the last entry, or a sole one without a colon, is searched
        // too.
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

std::string findOnPath(const std::string& name) { return realOf(searchPath(name)); }

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A single-quoted word cannot contain a quote, so it is closed, an escaped quote added,
        // and reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

void addAction(json::Json& actions, const std::string& action, const std::string& detail) {
    json::Json row = json::Json::object();
    row.set("action", action).set("detail", detail);
    actions.append(std::move(row));
}

json::Json installAgents(const Args& args) {
    const bool cli = args.flags.count("cli") > 0;
    const bool skills = args.flags.count("skills") > 0;
    std::vector<std::string> agents;
    if (const auto mcp = args.lists.find("mcp"); mcp != args.lists.end()) agents = mcp->second;
    // With none of the three choices given, the link and the skill folders are installed;
    // registrations happen only for agents named with --mcp. "--mcp claude" alone skips the other
    // two steps.
    const bool defaults = !cli && !skills && agents.empty();

    const bool dryRun = args.flags.count("dry-run") > 0;
    const bool force = args.flags.count("force") > 0;
    // Throws on a bad or missing home before any step has changed anything, even when only
    // registrations were asked for.
    const std::string home = homeFolder(args);
    const std::string self = selfPath();

    json::Json actions = json::Json::array();
    if (defaults || cli) linkStep(args, home, self, dryRun, force, actions);
    if (defaults || skills) skillStep(home, dryRun, force, actions);
    if (!agents.empty()) mcpStep(agents, self, dryRun, actions);

    json::Json out = json::Json::object();
    out.set("actions", std::move(actions));
    out.set("dry_run", dryRun);
    out.set("next", "tarvel agents doctor checks the setup; tarvel agents init DIR puts AGENTS.md into a music folder");
    return out;
}

json::Json runAgentsInstall(const Args& args) { return installAgents(args); }

}  // namespace kelvo::cli
