// The sample Library: index.tsv and the Sample files of one folder.
#include "audio/library.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <locale>
#include <set>
#include <sstream>

#include "audio/sample_file.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

namespace kelvo {
namespace {

using platform::joinPath;

// indexStamp adds this to the file size and multiplies the time by the constant below before
// combining them. That multiplier is odd, so two different times stay different after the product
// wraps at 64 bits.
constexpr std::uint64_t kStampSizeSalt = 0x632BE59BD9B4E019ull;
constexpr std::uint64_t kStampTimeMix = 0x9E3779B97F4A7C15ull;

// Rounds to the two decimals that formatLine writes, so an entry in memory equals the same entry
// read back. 12.346 becomes 12.35, and -0.004 rounds to negative zero, which the comparison turns
// into plain 0.
float roundTune(float tune) {
    const float r = float(std::round(double(tune) * 100.0)) / 100.0f;
    return r == 0 ? 0.0f : r;  // no "-0.00"
}

// Stream extraction in the C locale; the whole field must be consumed.
template <typename T>
bool readNumber(const std::string& field, T& out) {
    std::istringstream in(field);
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    // An empty field fails here because there is nothing to extract. "12x" extracts 12 but leaves
    // the x, which the next check rejects. On either failure out keeps its old value.
    if (in.fail()) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;
    out = value;
    return true;
}

// Keeps empty fields, so the count is the number of tabs plus one: "a\t\tb" gives "a", "" and "b",
// and an empty line gives one empty field. parseLine relies on this for its exact field count.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Field order is hash, name, root, tune, pitched, added, the same as formatLine writes. A change
// to one of the two functions needs the same change in the other.
bool parseLine(const std::string& line, LibraryEntry& entry) {
    const std::vector<std::string> f = splitTabs(line);
    if (f.size() != 6) return false;
    sample::Hash hash{};
    if (!sample::parseHex(f[0], hash) || sample::isZero(hash)) return false;
    int root = 0, pitched = 0;
    float tune = 0;
    long long added = 0;
    if (!readNumber(f[2], root) || root < 0 || root > 127) return false;
    if (f[3].empty() || !readNumber(f[3], tune) || !std::isfinite(tune)) return false;
    if (!readNumber(f[4], pitched) || (pitched != 0 && pitched != 1)) return false;
    if (f[5].empty() || !readNumber(f[5], added)) return false;
    // Nothing is assigned until all fields have passed, so a rejected line leaves entry untouched.
    entry.hash = hash;
    entry.name = f[1];
    entry.root = root;
    entry.tune = roundTune(tune);
    entry.pitched = pitched == 1;
    entry.added = added;
    return true;
}

// to_chars ignores the locale and uses a point for decimals, which is what readNumber expects with
// its classic locale. The largest float needs 39 digits before the point, so 64 characters hold
// any finite tune.
std::string formatLine(const LibraryEntry& e) {
    char tune[64];
    const auto tuneEnd = std::to_chars(tune, tune + sizeof tune, double(e.tune), std::chars_format::fixed, 2).ptr;
    std::string line = sample::hex(e.hash);
    line += '\t';
    line += e.name;
    line += '\t';
    line += std::to_string(e.root);
    line += '\t';
    line.append(tune, tuneEnd);
    line += '\t';
    line += e.pitched ? '1' : '0';
    line += '\t';
    line += std::to_string(e.added);
    line += '\n';
    return line;
}

// Missing is kept apart from Unreadable because an absent index simply means an empty Library,
// while one that exists but cannot be opened must not be mistaken for empty.
enum class IndexRead { Missing, Read, Unreadable };

// Reads an index file into entries (first line of a hash wins, malformed lines skipped).
IndexRead readIndex(const std::string& path, std::vector<LibraryEntry>& entries) {
    entries.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return IndexRead::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in) return IndexRead::Unreadable;
    std::set<sample::Hash> seen;
    std::string line;
    while (std::getline(in, line)) {
        // Accepts an index saved with CRLF line ends; otherwise the carriage return would stay in
        // the last field and fail its number check.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        LibraryEntry entry;
        // The parse comes first, so a malformed line does not claim its hash and a later good line
        // with that hash still counts.
        if (!parseLine(line, entry) || !seen.insert(entry.hash).second) continue;
        entries.push_back(std::move(entry));
    }
    return IndexRead::Read;
}

// A tab in a name would add a field and a line break would split the record, and parseLine would
// then drop the entry. Each such character becomes one space, so the length stays the same.
std::string cleanName(std::string name) {
    for (char& c : name) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return name;
}

bool makeFolders(const std::string& folder, int& error) {
    if (folder.empty()) return true;
    std::string at;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Each pass extends the prefix to the next slash: "/a/b" makes "/a", then "/a/b". The
        // search starts at pos + 1 so that it moves past a leading slash and the one found last.
        const std::size_t slash = folder.find('/', pos + 1);
        at = folder.substr(0, slash);
        pos = slash;
        if (at.empty() || at == "/") continue;
        // An existing path is no error here, since parents usually exist and another process may
        // create the folder at the same moment.
        if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    // EEXIST is also reported when the name belongs to a plain file, so the final path is checked
    // to be a folder.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

// A flock on the Library folder: exclusive while the index is changed, shared while it is read
// (so a reader never sees half of an append). flock on
// the folder rather than on index.tsv: a rewrite renames a new file over the index, and a lock on
// the old inode would no longer exclude anyone.
class FolderLock {
public:
    // An empty folder name stands for the current folder, as in makeFolders. If the open fails,
    // fd_ is negative and the object holds no lock; reload on a folder that does not exist yet
    // then goes on to find the index missing.
    explicit FolderLock(const std::string& folder, int mode = LOCK_EX)
        : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        // A signal can interrupt the wait for the lock, in which case it is tried again.
        while (::flock(fd_, mode) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    // A copy would close the same descriptor twice and release the lock early.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// Whether the file is non-empty and its last byte is not a line feed.
bool needsLineFeed(const std::string& path) {
    // A file that is missing, empty or cannot be read gives false, so add then writes its line
    // without a leading line feed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool needs = false;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    char last = '\n';
    if (end > 0 && ::pread(fd, &last, 1, end - 1) == 1) needs = last != '\n';
    ::close(fd);
    return needs;
}

// One write with O_APPEND, so lines of concurrent writers never interleave.
bool appendLine(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    // A short write counts as a failure and is not continued, because a second write would be a
    // separate append.
    bool ok = n == ssize_t(text.size());
    // The line is flushed to the disk before success is reported.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// A drum track never counts, even if its engine field says sampler and it carries a hash.
bool trackUsesSample(const Track& t) {
    return t.kind != std::uint8_t(TrackKind::DRUMS) && t.engine == std::uint8_t(SynthKind::SAMPLER) &&
           !sample::isZero(t.sampleHash);
}

}  // namespace

Library::Library(std::string directory) : directory_(std::move(directory)) {}

std::string Library::defaultDirectory() { return joinPath(platform::dataFolder(), "Samples"); }

std::string Library::indexPath() const { return joinPath(directory_, "index.tsv"); }

// The entries are cleared first, so a failed read leaves an empty list and not a stale one. A
// missing index is a success with no entries.
bool Library::reload(std::string& message) {
    message.clear();
    entries_.clear();
    FolderLock lock(directory_, LOCK_SH);
    if (readIndex(indexPath(), entries_) == IndexRead::Unreadable) {
        message = "Cannot read " + indexPath();
        return false;
    }
    return true;
}

// The pointer points into entries_, so the next reload, add or rename invalidates it.
const LibraryEntry* Library::find(const sample::Hash& hash) const {
    for (const LibraryEntry& e : entries_) {
        if (e.hash == hash) return &e;
    }
    return nullptr;
}

std::uint64_t Library::indexStamp() const {
    struct stat st;
    if (::stat(indexPath().c_str(), &st) != 0) return 0;
    const std::uint64_t size = std::uint64_t(st.st_size);
    // Seconds and nanoseconds are joined into one count, so two writes within the same second can
    // still be told apart: 5 s and 20 ns give 5000000020.
    const std::uint64_t time = std::uint64_t(st.st_mtim.tv_sec) * 1'000'000'000ull + std::uint64_t(st.st_mtim.tv_nsec);
    return (size + kStampSizeSalt) ^ (time * kStampTimeMix);
}

std::string Library::path(const sample::Hash& hash) const { return joinPath(directory_, sample::hex(hash) + ".wav"); }

// Finds the lowest free number among the entries last read. With "Take 001", "Take 3" and "Take
// 12b" listed, base "Take" gives taken {1, 3} and the result "Take 002"; "12b" is not all digits
// and is ignored.
std::string Library::nextName(const std::string& base) const {
    const std::string prefix = base + " ";
    std::set<long> taken;
    for (const LibraryEntry& e : entries_) {
        if (e.name.size() <= prefix.size() || e.name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = e.name.substr(prefix.size());
        // Nine digits fit even a 32-bit long, so strtol cannot overflow; longer numbers are not
        // counted as taken.
        if (rest.size() > 9) continue;
        bool digits = true;
        for (char c : rest) digits = digits && c >= '0' && c <= '9';
        if (digits) taken.insert(std::strtol(rest.c_str(), nullptr, 10));
    }
    long n = 1;
    while (taken.count(n) != 0) ++n;
    char number[32];
    // Three digits is a minimum width, so 1000 is written in full.
    std::snprintf(number, sizeof number, "%03ld", n);
    return prefix + number;
}

// The WAV is written before the index line, so the index does not list a Sample whose file has yet
// to be made. If the process ends between the two, a later add of the same PCM finds the file and
// only appends the line.
bool Library::add(const sample::Processed& p, const std::string& name, LibraryEntry& entry, std::string& message) {
    message.clear();
    if (p.samples.empty() || sample::isZero(p.hash)) {
        message = "Nothing to add: the Sample is empty";
        return false;
    }
    if (p.samples.size() > sample::kMaxFrames) {
        message = "Sample longer than 300 s";
        return false;
    }
    // load hashes the file again and refuses a mismatch, so a wrong hash has to be stopped before
    // it becomes a file name.
    if (sample::hashPcm(p.samples.data(), p.samples.size()) != p.hash) {
        message = "Sample hash does not match its PCM";
        return false;
    }
    int error = 0;
    if (!makeFolders(directory_, error)) {
        message = "Cannot create " + directory_ + ": " + systemError(error);
        return false;
    }
    const std::string file = path(p.hash);
    struct stat st;
    // The file name is the identity of the PCM, so a file already there is kept and not written
    // again.
    if (::stat(file.c_str(), &st) != 0 && !sample::writeWav(file, p.samples.data(), p.samples.size(), message)) {
        return false;
    }

    FolderLock lock(directory_);
    // Another process may have added lines since our last read: work from the file as it is.
    std::vector<LibraryEntry> current;
    if (readIndex(indexPath(), current) == IndexRead::Unreadable) current = entries_;
    for (const LibraryEntry& e : current) {
        // Adding known PCM succeeds and returns the entry already listed, with its own name, root
        // and tune; the name passed in is not used. The list in memory is still refreshed from the
        // disk.
        if (e.hash == p.hash) {
            entries_ = std::move(current);
            entry = e;
            return true;
        }
    }

    LibraryEntry fresh;
    fresh.hash = p.hash;
    fresh.name = cleanName(name);
    // Root and tune are forced into what parseLine accepts. A root of 130 or a NaN tune would be
    // written without complaint and then skipped at the next read, losing the Sample.
    fresh.root = std::clamp<std::int32_t>(p.pitch.root, 0, 127);
    fresh.tune = std::isfinite(p.pitch.tune) ? roundTune(p.pitch.tune) : 0.0f;
    fresh.pitched = p.pitch.found;
    fresh.added = std::int64_t(std::time(nullptr));

    // If the last line has no line feed, the new one would be glued to it. Two complete lines
    // joined that way hold ten tabs, hence eleven fields, and parseLine would reject both entries.
    std::string text = needsLineFeed(indexPath()) ? "\n" : "";
    text += formatLine(fresh);
    if (!appendLine(indexPath(), text)) {
        message = "Cannot append to " + indexPath();
        return false;
    }
    syncFolderOf(indexPath());  // the first append creates the index
    // Memory changes only after the append succeeded, so a failed add leaves entries_ as it was.
    current.push_back(fresh);
    entries_ = std::move(current);
    entry = fresh;
    return true;
}

bool Library::rename(const sample::Hash& hash, const std::string& name, std::string& message) {
    message.clear();
    std::string clean = cleanName(name);
    // For a name of only spaces find_last_not_of returns npos, and npos + 1 wraps to 0, so
    // everything is erased and the empty check below catches it. "  Kick " ends as "Kick"; inner
    // spaces stay.
    clean.erase(clean.find_last_not_of(' ') + 1);
    clean.erase(0, clean.find_first_not_of(' '));
    if (clean.empty()) {
        message = "A Sample needs a name";
        return false;
    }
    // A quick answer from the entries in memory, before any lock is taken. The file on disk has
    // the last word through the listed flag below.
    if (find(hash) == nullptr) {
        message = "No such Sample in the Library";
        return false;
    }

    FolderLock lock(directory_);
    std::vector<LibraryEntry> current;
    // Unlike add, which only appends, this replaces the whole file, so going on without its
    // present content would lose lines.
    if (readIndex(indexPath(), current) == IndexRead::Unreadable) {
        message = "Cannot read " + indexPath();
        return false;
    }
    bool listed = false;
    std::string text;
    for (LibraryEntry& e : current) {
        if (e.hash == hash) {
            e.name = clean;
            listed = true;
        }
        // The file is rebuilt from the parsed entries in their old order; lines that readIndex
        // skipped are not carried over.
        text += formatLine(e);
    }
    if (!listed) {
        message = "No such Sample in the Library";
        return false;
    }
    const AtomicWrite w = writeAtomically(indexPath(), text.data(), text.size());
    if (w.failed == AtomicWrite::Step::Create || w.failed == AtomicWrite::Step::Write) {
        message = "Cannot write " + w.temporary;
        return false;
    }
    if (w.failed == AtomicWrite::Step::Replace) {
        message = "Cannot replace " + indexPath() + ": " + systemError(w.error);
        return false;
    }
    // Reached only after the new index is in place, so memory and disk change together.
    entries_ = std::move(current);
    return true;
}

// Every check made here after the read clears samples again, so a rejected file leaves no audio
// behind for the caller.
bool Library::load(const sample::Hash& hash, std::vector<float>& samples, std::string& message) const {
    message.clear();
    samples.clear();
    if (sample::isZero(hash)) {
        message = "No Sample";
        return false;
    }
    const std::string file = path(hash);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        message = "Sample " + sample::hex(hash) + " is not in the Library";
        return false;
    }
    double rate = 0;
    if (!sample::readWav(file, samples, rate, message)) return false;
    // The rate must match exactly, as nothing is resampled here. A 44100 Hz file is refused and
    // reported as "44100.000000 Hz".
    if (rate != sample::kRate) {
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, 6).ptr;
        message = file + ": " + std::string(text, end) + " Hz, the Library keeps 48000 Hz";
        samples.clear();
        return false;
    }
    if (samples.empty()) {
        message = file + ": empty";
        return false;
    }
    if (samples.size() > sample::kMaxFrames) {
        message = file + ": longer than 300 s";
        samples.clear();
        return false;
    }
    // A file whose samples are not the ones its name promises would play the wrong sound.
    if (sample::hashPcm(samples.data(), samples.size()) != hash) {
        message = file + ": samples do not match the Sample's identity";
        samples.clear();
        return false;
    }
    return true;
}

// Brings the Samples of the active tracks into free slots. Hashes that could not be placed are
// added to missing, which is not cleared first and may be null; the message from load is dropped.
void Library::loadInto(SampleSlots& slots, const Project& project, std::vector<sample::Hash>* missing) const {
    const int tracks = activeTrackCount(project);
    for (int t = 0; t < tracks; ++t) {
        const Track& track = project.tracks[std::size_t(t)];
        if (!trackUsesSample(track)) continue;
        // A Sample already in a slot is left there, so tracks that share one load it once.
        if (slots.sampleSlot(track.sampleHash) >= 0) continue;
        std::vector<float> samples;
        std::string message;
        bool placed = false;
        if (load(track.sampleHash, samples, message)) {
            const auto frames = std::uint32_t(samples.size());
            for (int slot = 0; slot < SampleSlots::kCount && !placed; ++slot) {
                float* buffer = slots.sampleData(slot, frames);
                // A null buffer means this slot cannot be used now, so the next is tried. The
                // first slot that gives a buffer is the only one filled, whether or not publishing
                // succeeds.
                if (buffer == nullptr) continue;
                std::copy(samples.begin(), samples.end(), buffer);
                // Published only after the copy, so the slot is not announced under this hash
                // before its samples are there.
                placed = slots.publishSample(slot, track.sampleHash, frames);
                break;
            }
        }
        // Two tracks with the same unplaced Sample report it once.
        if (!placed && missing != nullptr &&
            std::find(missing->begin(), missing->end(), track.sampleHash) == missing->end()) {
            missing->push_back(track.sampleHash);
        }
    }
}

}  // namespace kelvo
