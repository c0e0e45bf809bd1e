/*
 * Writes recovery copies in the background and decides at launch which song opens. A queued write
 * works on its own copy of the song and posts its result to the main queue, where a failure clears
 * the recorded revision. At launch the recovery copy is read first and a named project second, and
 * a copy that is unreadable or replaced is renamed aside. The file helpers report failure through
 * their return value, some with a reason, and the lock is tied to an open descriptor.
 */
#include "app/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/project_file.h"
#include "platform/atomic_file.h"
#include "sound/example_songs.h"

namespace kelvo::app {

bool fileExists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// "/a/b" tries "/a", then "/a/b". Errors from mkdir are ignored, since a folder may already exist;
// the final stat decides.
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        partial = path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (!partial.empty()) ::mkdir(partial.c_str(), 0755);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string keepAside(const std::string& path, const std::string& tag, std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot inside a folder name is no extension: "/a.b/song" has none, so the tag goes at its
    // end.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = stem + "." + tag + (n > 1 ? std::string("-").append(std::to_string(n)) : "") + extension;
        // link refuses an existing name, so an earlier copy kept aside is never replaced.
        if (::link(path.c_str(), candidate.c_str()) == 0) {
            ::unlink(path.c_str());
            return candidate;
        }
        // Only a taken name is worth another try; other errors would come back for each candidate.
        if (errno != EEXIST) {
            error = systemError(errno);
            return {};
        }
    }
    error = "No free name beside " + path;
    return {};
}

std::string makePrivateTemporaryFolder(const std::string& prefix, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is not an absolute path is ignored.
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so `pattern` then holds the real name.
    if (!::mkdtemp(pattern.data())) {
        error = systemError(errno);
        return {};
    }
    return pattern;
}

InstanceLock::~InstanceLock() { release(); }

// Closing the descriptor drops the flock. The file itself stays, so its presence does not mean
// that the lock is held. Calling this twice does no harm.
void InstanceLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool InstanceLock::acquire(const std::string& path, std::string& error, bool& heldElsewhere) {
    heldElsewhere = false;
    // An earlier lock is given up first, so after a failure this object holds none.
    release();
    // O_CLOEXEC keeps a program started by the app from inheriting the descriptor, and the lock
    // with it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        // errno is read before the close below, which may change it.
        error = systemError(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

std::string recoverySongFilePath(const std::string& recoveryPath) { return recoveryPath + ".file"; }

bool saveRecovery(const Project& song, const std::string& songFile, const std::string& recoveryPath,
                  std::string& error) {
    const std::string named = recoverySongFilePath(recoveryPath);
    ::unlink(named.c_str());
    // On failure the name is already gone, so whatever copy is still there reopens as an unsaved
    // song.
    if (!saveProject(song, recoveryPath, error)) return false;
    // Without the name the copy comes back as an unsaved song, as it would without this file.
    if (!songFile.empty()) writeAtomically(named, songFile.data(), songFile.size());
    return true;
}

namespace {

// The song's file the recovery copy was made from; empty when none is named.
std::string recoveredSongFile(const std::string& recoveryPath) {
    const int fd = ::open(recoverySongFilePath(recoveryPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) text.append(buffer, std::size_t(n));
    ::close(fd);
    // A read error, a text of 64 KiB or more, or a zero byte counts as no name, so a partial path
    // is never used.
    if (n < 0 || text.size() >= 65536 || text.find('\0') != std::string::npos) return {};
    return text;
}

}  // namespace

// A QA run never looks at the user's recovery copy and moves `recoveryPath` into its own output
// folder, so its copies cannot overwrite it.
LaunchChoice chooseLaunchProject(ControllerState& state, LaunchOptions& options, const std::string& launchProjectPath) {
    LaunchChoice choice;
    std::string error;
    if (options.qaRun()) {
        state.project = *makeFixture(0);
        if (options.qaOutput.empty()) options.qaOutput = kDefaultQAOutput;
        state.recoveryPath = options.qaOutput + "/qa-recovery.tarvel";
        makeFolders(options.qaOutput);
    } else if (fileExists(state.recoveryPath)) {
        // Loaded into a separate object, so a failed read leaves the state's song as it was.
        auto loaded = std::make_unique<Project>();
        if (loadProject(state.recoveryPath, *loaded, error)) {
            state.project = *loaded;
            state.dirty = true;
            choice.recovered = true;
            // A song saved to its file comes back with it, and unchanged from it reads as saved.
            state.currentPath = recoveredSongFile(state.recoveryPath);
            if (!state.currentPath.empty()) {
                std::string ignored;
                auto file = std::make_unique<Project>();
                // Equal bytes are needed to read as saved. If the file is gone or differs, the
                // song stays dirty.
                if (loadProject(state.currentPath, *file, ignored) && sameBytes(*file, state.project))
                    state.dirty = false;
            }
        } else {
            // The next recovery copy would overwrite the unreadable one: keep it for the user.
            std::string moveError;
            choice.keptAside = keepAside(state.recoveryPath, "unreadable", moveError);
            choice.hints.push_back(choice.keptAside.empty() ? "Recovery copy could not be read (" + error + ")"
                                                            : "Recovery copy could not be read (" + error +
                                                                  "); kept as " + choice.keptAside);
        }
    }

    if (!launchProjectPath.empty()) {
        if (loadProject(launchProjectPath, state.project, error)) {
            state.currentPath = launchProjectPath;
            state.dirty = false;
            if (choice.recovered) {
                // The opened file wins, but the unsaved work it replaces stays on disk.
                std::string moveError;
                // Moved only after the named project has opened; if that fails, the recovery copy
                // stays where it is.
                choice.keptAside = keepAside(state.recoveryPath, "kept", moveError);
                if (!choice.keptAside.empty())
                    choice.hints.push_back("Unsaved work from the last session kept as " + choice.keptAside);
            }
        } else {
            choice.openError = error;
        }
    }
    return choice;
}

// Owned jointly by the writer and its jobs, so a result that arrives late can still read `alive`
// after the writer is gone.
struct RecoveryWriter::Shared {
    std::atomic<bool> alive{true};
    std::atomic<std::uint64_t> written{0};
};

RecoveryWriter::RecoveryWriter() : shared_(std::make_shared<Shared>()), queue_("tarvel.recovery") {}

RecoveryWriter::~RecoveryWriter() {
    // Cleared before the wait, so results still on their way to the main queue leave the state
    // alone. The sync lets queued writes finish.
    shared_->alive = false;
    queue_.sync([] {});
}

// Everything the job needs is copied here, on the caller's thread. The state is reached again only
// on the main queue, and must live as long as the writer.
void RecoveryWriter::queue(ControllerState& state, const Project& document) {
    if (state.modeOpening) return;
    auto copy = std::make_shared<const Project>(document);
    const std::string path = state.recoveryPath;
    const std::string songFile = state.currentPath;
    const std::uint64_t revision = state.editRevision;
    // Set before the write is done; recoverySaved puts it back to 0 if the write fails.
    state.recoveryRevision = revision;
    std::shared_ptr<Shared> shared = shared_;
    ControllerState* target = &state;
    queue_.async([copy, path, songFile, revision, shared, target] {
        std::string error;
        saveRecovery(*copy, songFile, path, error);
        // Failed writes count too.
        ++shared->written;
        dispatch::mainAsync([error, revision, shared, target] {
            if (shared->alive) recoverySaved(*target, error, revision);
        });
    });
}

void RecoveryWriter::wait() {
    // On a serial queue an empty job runs after all those before it. Results posted to the main
    // queue may still be waiting.
    queue_.sync([] {});
}

std::uint64_t RecoveryWriter::written() const { return shared_->written.load(); }

void recoverySaved(ControllerState& state, const std::string& error, std::uint64_t revision) {
    // A failure of revision 7 changes nothing once revision 9 is queued.
    if (!error.empty() && state.recoveryRevision == revision) state.recoveryRevision = 0;
    if (error == state.recoveryError) return;
    // A success stores the empty text, so the same error is hinted again if it returns later.
    state.recoveryError = error;
    if (!error.empty() && state.hooks) state.hooks->hint("Recovery copy not saved · " + error, 1);
}

}  // namespace kelvo::app
