// The user's Preset library.
#include "sound/preset_library.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "sound/preset_text.h"

namespace kelvo::preset {

namespace {

using platform::joinPath;

namespace fs = std::filesystem;

// Keeps an in-memory list of Presets in step with a folder of text files. A reload rebuilds the
// list from disk, lookups scan it by reduced name, and save, rename and remove change the files
// first and then reload, so the list shows what could be read back. Factory Presets come in
// through two callbacks, win over user files of the same name and join the user's list only in the
// browser listing. Pointers handed out by lookups of user Presets point into that list and end
// with the next reload.
constexpr const char* kExtension = ".preset";

// Plain range tests do not depend on the locale; the bytes of a multi-byte UTF-8 character are
// above 127 and fail them.
bool isSlugByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Kept apart because reload words a different warning for each failure.
enum class ReadResult { Ok, Unreadable, NotAFile, TooLarge };

// Reads a regular file of at most `limit` bytes. Opening without blocking keeps a FIFO or a
// device that happens to be named ".preset" from stalling or flooding the reload.
ReadResult readSmallFile(const std::string& path, std::size_t limit, std::string& text) {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal. The tests below use
    // the open descriptor, not the path, so the file that is checked is also the file that is
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return ReadResult::Unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::NotAFile;
    }
    // The sign is tested first, so the cast to unsigned only ever sees a size of 0 or more.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        return ReadResult::TooLarge;
    }
    // Room for one byte more than fstat saw tells a file that grew since; it may grow up to
    // one byte beyond the limit, which tells a file too large.
    text.assign(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    ReadResult result = ReadResult::Ok;
    // A 10-byte file gets an 11-byte buffer: one read returns 10, the next returns 0 and ends the
    // loop. A full buffer doubles up to limit + 1, so read is never asked for 0 bytes, whose
    // result of 0 would look like the end of the file.
    while (got <= limit) {
        if (got == text.size()) text.resize(std::min(text.size() * 2, limit + 1));
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A signal that interrupts the read before any data arrived changes nothing, so the same
        // read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = ReadResult::Unreadable;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (result == ReadResult::Ok && got > limit) result = ReadResult::TooLarge;
    // Cuts off the spare zero bytes; after a failure the caller gets an empty text instead of a
    // partial one.
    text.resize(result == ReadResult::Ok ? got : 0);
    return result;
}

bool nameBefore(const Entry& a, const Entry& b) { return a.preset.name < b.preset.name; }

}  // namespace

PresetLibrary::PresetLibrary(std::string directory, FactoryList factory, FactoryFind find)
    : directory(std::move(directory)), factory_(std::move(factory)), find_(std::move(find)) {}

std::string PresetLibrary::defaultDirectory() { return joinPath(platform::dataFolder(), "Presets"); }

// A run of other bytes is only remembered and becomes one "-" when another letter or digit
// follows, so no dash leads or trails: " 808 Kick!" gives "808-kick". Different names can share a
// slug ("A B" and "A-B" both give "a-b"), which is why freeSlug adds numbers.
std::string PresetLibrary::slug(const std::string& name) {
    std::string out;
    bool gap = false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isSlugByte(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += '-';
        gap = false;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out.empty() ? "preset" : out;
}

// Compares exactly, so the name must already be reduced by presetNameOf. When find_ is set its
// answer is final: a null from it does not lead to a scan of the list.
const Preset* PresetLibrary::factoryPreset(const std::string& reducedName) const {
    if (reducedName.empty()) return nullptr;
    if (find_) return find_(reducedName);
    if (!factory_) return nullptr;
    for (const Preset& p : factory_()) {
        if (p.name == reducedName) return &p;
    }
    return nullptr;
}

std::string PresetLibrary::destinationFor(const std::string& stem) const {
    return joinPath(directory, stem + kExtension);
}

// Clears the list first, so every Entry pointer taken earlier is invalid even when the folder
// cannot be listed.
bool PresetLibrary::reload(std::string& error) {
    error.clear();
    entries.clear();
    warnings.clear();

    std::error_code ec;
    const fs::file_status status = fs::status(directory, ec);
    if (ec || !fs::exists(status)) return true;

    std::vector<fs::path> paths;
    fs::directory_iterator it(directory, ec);
    const fs::directory_iterator end;
    // With the error_code forms a failure ends the loop instead of throwing; the test of ec after
    // the loop tells it from a normal end.
    while (!ec && it != end) {
        const fs::path& p = it->path();
        if (p.extension() == kExtension) paths.push_back(p);
        it.increment(ec);
    }
    if (ec) {
        error = "Cannot read " + directory + ": " + ec.message();
        return false;
    }
    // The folder gives its files in no fixed order. Sorting makes it repeatable which of two files
    // with the same Preset name is kept: "bass-2.preset" sorts before "bass.preset", so the latter
    // is skipped.
    std::sort(paths.begin(), paths.end());

    for (const fs::path& path : paths) {
        const std::string file = path.filename().string();
        std::string text;
        // Here break leaves only the switch and goes on to parsing, while continue moves on to the
        // next file.
        switch (readSmallFile(path.string(), kMaxFileBytes, text)) {
            case ReadResult::Ok: break;
            case ReadResult::Unreadable: warnings.push_back(file + ": unreadable"); continue;
            case ReadResult::NotAFile: warnings.push_back(file + ": not a regular file, skipped"); continue;
            case ReadResult::TooLarge: warnings.push_back(file + ": larger than 1 MiB, skipped"); continue;
        }
        Preset preset;
        std::vector<std::string> found;
        std::string parseError;
        if (!parse(text, preset, found, parseError)) {
            warnings.push_back(file + ": " + (parseError.empty() ? std::string("unreadable") : parseError));
            continue;
        }
        for (const std::string& w : found) warnings.push_back(file + ": " + w);
        const bool taken =
            factoryPreset(preset.name) != nullptr ||
            std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.preset.name == preset.name; });
        if (taken) {
            warnings.push_back(file + ": the name " + preset.name + " is taken, skipped");
            continue;
        }
        entries.push_back({std::move(preset), path.stem().string(), path.string(), false});
    }
    std::sort(entries.begin(), entries.end(), nameBefore);
    return true;
}

// Only the argument needs reducing, since parse normalised the stored names. The pointer is valid
// until entries changes.
const Entry* PresetLibrary::find(const std::string& name) const {
    const std::string reduced = presetNameOf(name);
    for (const Entry& e : entries) {
        if (e.preset.name == reduced) return &e;
    }
    return nullptr;
}

const Preset* PresetLibrary::resolve(const std::string& name) const {
    if (const Preset* p = factoryPreset(presetNameOf(name))) return p;
    const Entry* e = find(name);
    return e != nullptr ? &e->preset : nullptr;
}

// Returns copies, so the result outlives a later reload.
std::vector<Entry> PresetLibrary::listing() const {
    std::vector<Entry> list = entries;
    if (factory_) {
        for (const Preset& p : factory_()) list.push_back({p, slug(p.name), "", true});
    }
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.preset.role != b.preset.role) return a.preset.role < b.preset.role;
        const int fa = familyIndex(a.preset.role, a.preset.family), fb = familyIndex(b.preset.role, b.preset.family);
        if (fa != fb) return fa < fb;
        if (a.factory != b.factory) return !a.factory;
        return a.preset.name < b.preset.name;
    });
    return list;
}

// Looks at the folder, not at entries, so a file that reload skipped still holds its slug: with
// "bass" and "bass-2" present the answer is "bass-3". The name is not reserved; save and rename
// therefore choose and write under FolderLock.
std::string PresetLibrary::freeSlug(const std::string& name) const {
    const std::string base = slug(name);
    for (unsigned long n = 1;; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        std::error_code ec;
        // A dangling link counts as taken: writing there would replace someone's link.
        if (!fs::exists(fs::symlink_status(destinationFor(candidate), ec))) return candidate;
    }
}

// Leaves entries as they are; the callers here reload afterwards.
bool PresetLibrary::writeFile(const std::string& path, const Preset& preset, std::string& error) const {
    error.clear();
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        error = "Cannot create " + directory + ": " + ec.message();
        return false;
    }
    const std::string text = write(preset);
    const AtomicWrite result = writeAtomically(path, text.data(), text.size());
    if (result.failed != AtomicWrite::Step::Done) {
        error = "Cannot write " + path + ": " + systemError(result.error);
        return false;
    }
    return true;
}

namespace {

// Holds an exclusive flock on the library folder: writers that choose a file name from what is
// there and then write it (save, rename) go one at a time, across processes; a save reads the
// folder again under it.
class FolderLock {
public:
    // Waits until another holder lets go, and takes up the wait again after a signal. The lock
    // belongs to this one open of the folder, so a second FolderLock on it in the same thread
    // would wait for the first forever; methods that hold one must not call each other.
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Closing the descriptor gives up the lock.
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

bool PresetLibrary::save(const Preset& preset, bool replace, Entry& saved, std::string& error) {
    error.clear();
    {
        std::error_code ec;
        // Runs before the lock because the lock opens the folder. An error is dropped here, as
        // writeFile makes the same call and reports it.
        fs::create_directories(directory, ec);
    }
    const FolderLock lock(directory);
    // What another process saved since this library was read decides the name and the refusal.
    std::string ignored;
    reload(ignored);
    Preset copy = preset;
    normalize(copy);
    const std::string& name = copy.name;
    if (name.empty()) {
        error = "A Preset needs a name";
        return false;
    }
    if (factoryPreset(name) != nullptr) {
        error = name + " is a factory Preset; choose another name";
        return false;
    }
    std::string destination;
    if (const Entry* existing = find(name)) {
        if (!replace) {
            error = "A Preset named " + name + " exists";
            return false;
        }
        // Keeps the existing file even when its stem is not the slug of the name; a second file
        // with the same Preset name would be skipped by reload.
        destination = existing->path;
    } else {
        destination = destinationFor(freeSlug(name));
    }
    if (!writeFile(destination, copy, error) || !reload(error)) return false;
    // Looked up again because the reload rebuilt the list that the earlier pointer referred to.
    const Entry* found = find(name);
    if (found == nullptr) {
        error = "The saved Preset did not read back";
        return false;
    }
    saved = *found;
    return true;
}

bool PresetLibrary::rename(const std::string& from, const std::string& to, std::string& error) {
    error.clear();
    const FolderLock lock(directory);
    const Entry* entry = find(from);
    if (entry == nullptr) {
        const std::string reduced = presetNameOf(from);
        error = factoryPreset(reduced) != nullptr ? reduced + " is a factory Preset and cannot be renamed"
                                                  : "No Preset named " + reduced;
        return false;
    }
    const std::string newName = presetNameOf(to);
    if (newName.empty()) {
        error = "A Preset needs a name";
        return false;
    }
    if (factoryPreset(newName) != nullptr) {
        error = newName + " is a factory Preset; choose another name";
        return false;
    }
    const Entry* other = find(newName);
    // Finding the same Entry is no clash: renaming "bass" to "BASS" simply rewrites its file.
    if (other != nullptr && other != entry) {
        error = "A Preset named " + newName + " exists";
        return false;
    }
    Preset copy = entry->preset;
    copy.name = newName;
    // Copied out because entry dies with the reload.
    const std::string oldPath = entry->path;
    // Names with one slug keep the file: "DEEP BASS" to "DEEP-BASS" stays in "deep-bass.preset".
    const std::string destination = slug(newName) == entry->slug ? oldPath : destinationFor(freeSlug(newName));
    if (!writeFile(destination, copy, error)) return false;
    // The old file goes only after the new one is written, so a failed write loses nothing. ENOENT
    // means it is already gone, which is the result wanted.
    const int unlinkError = destination != oldPath && ::unlink(oldPath.c_str()) != 0 ? errno : 0;
    if (unlinkError != 0 && unlinkError != ENOENT) {
        // Keeping both files would list the Preset under two names: undo the new one.
        const std::string message = "Cannot delete " + oldPath + ": " + systemError(unlinkError);
        ::unlink(destination.c_str());
        // The reload gets a string of its own, so the caller sees why the rename failed.
        std::string ignored;
        reload(ignored);
        error = message;
        return false;
    }
    return reload(error);
}

bool PresetLibrary::remove(const std::string& name, std::string& error) {
    error.clear();
    const Entry* entry = find(name);
    if (entry == nullptr) {
        const std::string reduced = presetNameOf(name);
        error = factoryPreset(reduced) != nullptr ? reduced + " is a factory Preset and cannot be deleted"
                                                  : "No Preset named " + reduced;
        return false;
    }
    const int unlinkError = ::unlink(entry->path.c_str()) != 0 ? errno : 0;
    if (unlinkError != 0 && unlinkError != ENOENT) {
        error = "Cannot delete " + entry->path + ": " + systemError(unlinkError);
        return false;
    }
    // Must come last, since entry points into the list that this rebuilds.
    return reload(error);
}

}  // namespace kelvo::preset
