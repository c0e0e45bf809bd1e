// The sample Library: index reading, names, adding, renaming, loading, and sharing with other processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/library.h"
#include "audio/sample.h"
#include "audio/sample_file.h"
#include "fake_slots.h"
#include "model/defaults.h"
#include "support/unique_folder.h"

namespace kelvo {
namespace library_test {

using test::FakeSlots;
using test::TempFolder;

// Normalising makes the level irrelevant, so `tone` picks the frequency: different tones, different Samples.
sample::Processed processedOf(float tone, std::size_t n = 2000) {
    std::vector<float> x(n);
    // One step of tone is an octave: 0 gives 220 Hz, 0.5 about 311 Hz and 1 gives 440 Hz.
    const double hz = 220 * std::pow(2.0, double(tone));
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / 48000));
    return sample::process(x.data(), x.size(), 48000, sample::ProcessOptions{});
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened inserts nothing, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    // Opening replaces old content, and the stream closes on return, so a Library reading next
    // sees the whole text.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int lineCount(const std::string& text) {
    int n = 0;
    // Counts line feeds, so a last line without one is not counted.
    for (char c : text) n += c == '\n';
    return n;
}

// A hash is 64 hex digits in the index; repeating one digit gives an easily told, valid hash,
// except that '0' gives the zero hash.
std::string hashText(char digit) { return std::string(64, digit); }

TEST(Library, MissingFolderReloadsEmptyAndFirstAddCreatesIt) {
    TempFolder folder;
    Library library(folder / "a/b/Samples");
    // Preset so that the check below proves a successful reload clears the message.
    std::string message = "stale";
    EXPECT_TRUE(library.reload(message));
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(library.entries().empty());
    // The stamp is 0 while there is no index file and changes from that once add has written one.
    EXPECT_EQ(library.indexStamp(), 0u);

    LibraryEntry entry;
    const sample::Processed p = processedOf(0.5f);
    // The tab in the name has to become a space, because tabs separate the fields of an index
    // line.
    ASSERT_TRUE(library.add(p, "Take\t001", entry, message)) << message;
    EXPECT_EQ(entry.name, "Take 001");
    EXPECT_EQ(entry.hash, p.hash);
    EXPECT_NE(library.indexStamp(), 0u);
    // 64 hex digits and the tab after them make the 65 characters compared.
    EXPECT_EQ(readText(folder / "a/b/Samples/index.tsv").substr(0, 65), sample::hex(p.hash) + "\t");
    std::vector<float> back;
    ASSERT_TRUE(library.load(p.hash, back, message)) << message;
    // Hashing what was read back shows that the file holds exactly the samples the identity was
    // made from.
    EXPECT_EQ(sample::hashPcm(back.data(), back.size()), p.hash);
}

TEST(Library, ReloadTakesOnlyWellFormedLines) {
    TempFolder folder;
    // Two leniencies in one good line: the CR before the line feed is accepted, and a tune of
    // 3.14159 is read as 3.14.
    const std::string good = hashText('a') + "\tKick\t60\t3.14159\t1\t1700000000\r\n";
    std::string text = good;
    text += hashText('b') + "\tFive\t60\t0\t1\n";         // five fields
    text += hashText('b') + "\tSeven\t60\t0\t1\t1\tx\n";  // seven fields
    // This line and the next step just outside the root's range of 0 to 127.
    text += hashText('c') + "\tHigh\t128\t0\t1\t1\n";
    text += hashText('c') + "\tLow\t-1\t0\t1\t1\n";
    text += hashText('c') + "\tPitched2\t60\t0\t2\t1\n";
    text += hashText('c') + "\tNoAdded\t60\t0\t1\t\n";
    // The zero hash stands for no Sample, so a line that is otherwise correct is still refused.
    text += hashText('0') + "\tZero\t60\t0\t1\t1\n";
    text += hashText('c') + "\tTrailing\t60 \t0\t1\t1\n";
    text += hashText('c') + "\tHexRoot\t0x3c\t0\t1\t1\n";
    text += hashText('c') + "\tNoTune\t60\t\t1\t1\n";
    // Hex digits are read in either case, so this is the first line's hash again; the earlier line
    // wins.
    text += hashText('A') + "\tDuplicate\t61\t0\t0\t2\n";    // same hash as the first, upper case
    // A space before a number is accepted, unlike the one after 60 above. The tune -12.345 is
    // expected as -12.35.
    text += hashText('d') + "\tSpaced\t 62\t-12.345\t0\t5";  // no final line feed
    writeText(folder / "index.tsv", text);

    Library library(folder.path());
    std::string message;
    ASSERT_TRUE(library.reload(message));
    ASSERT_EQ(library.entries().size(), 2u);
    const LibraryEntry& kick = library.entries()[0];
    EXPECT_EQ(kick.name, "Kick");
    EXPECT_EQ(kick.root, 60);
    EXPECT_EQ(kick.tune, 3.14f);
    EXPECT_TRUE(kick.pitched);
    EXPECT_EQ(kick.added, 1700000000);
    const LibraryEntry& spaced = library.entries()[1];
    EXPECT_EQ(spaced.root, 62);
    EXPECT_EQ(spaced.tune, -12.35f);
    EXPECT_FALSE(spaced.pitched);

    sample::Hash a{};
    ASSERT_TRUE(sample::parseHex(hashText('a'), a));
    ASSERT_NE(library.find(a), nullptr);
    EXPECT_EQ(library.find(a)->name, "Kick");

    // Renaming rewrites from the entries: the tune is written with two decimals.
    ASSERT_TRUE(library.rename(a, "  Kick  ", message)) << message;
    EXPECT_EQ(library.find(a)->name, "Kick");
    // The rewrite leaves out the refused and duplicate lines, drops the CR and the space before
    // 62, and ends the last line with a line feed.
    EXPECT_EQ(readText(folder / "index.tsv"),
              hashText('a') + "\tKick\t60\t3.14\t1\t1700000000\n" + hashText('d') + "\tSpaced\t62\t-12.35\t0\t5\n");
}

TEST(Library, NextName) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // The lowest unused number wins, padded to at least three digits. Leading zeros do not matter,
    // so 1 and 0002 lead to 003, and 1000 does not push the next name past a gap. The ten-digit
    // number, the lower-case prefix, the trailing letter and the missing number do not count as
    // taken.
    const std::vector<Case> cases = {
        {{"Take 001", "Take 002", "Take 004"}, "Take 003"},
        {{"Take 1", "Take 0002"}, "Take 003"},
        {{}, "Take 001"},
        {{"Take 1000", "Take 001"}, "Take 002"},
        {{"Take 0000000001"}, "Take 001"},
        {{"take 001", "Take 1a", "Take "}, "Take 001"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::string text;
        // Each name needs its own hash or its line would be dropped as a duplicate. Counting
        // starts at '1' because a hash of zeros is refused.
        char digit = '1';
        for (const std::string& name : c.names) text += hashText(digit++) + "\t" + name + "\t60\t0.00\t0\t1\n";
        writeText(folder / "index.tsv", text);
        Library library(folder.path());
        std::string message;
        ASSERT_TRUE(library.reload(message));
        EXPECT_EQ(library.nextName("Take"), c.expected);
    }
}

TEST(Library, AddingTheSameAudioTwiceReturnsTheExistingEntry) {
    TempFolder folder;
    Library library(folder.path());
    std::string message;
    LibraryEntry first, second;
    const sample::Processed p = processedOf(1.0f, 48000);
    ASSERT_TRUE(library.add(p, "Kick", first, message)) << message;
    EXPECT_TRUE(first.pitched);
    // 440 Hz is MIDI note 69, which the pitch detection has to find in this one-second tone.
    EXPECT_EQ(first.root, 69);
    const std::string index = readText(folder / "index.tsv");
    // Processing the same audio again gives the same identity.
    const sample::Processed again = processedOf(1.0f, 48000);
    ASSERT_EQ(again.hash, p.hash);
    ASSERT_TRUE(library.add(again, "Other", second, message)) << message;
    // The hash alone decides identity, so the new name is ignored and the caller gets the stored
    // entry back.
    EXPECT_EQ(second.name, "Kick");
    EXPECT_EQ(second.added, first.added);
    // Comparing the whole text shows that the second add neither appended nor rewrote anything.
    EXPECT_EQ(readText(folder / "index.tsv"), index);
    EXPECT_EQ(library.entries().size(), 1u);
}

TEST(Library, AddRefusals) {
    TempFolder folder;
    Library library(folder.path());
    std::string message;
    LibraryEntry entry;
    EXPECT_FALSE(library.add(sample::Processed{}, "x", entry, message));
    EXPECT_EQ(message, "Nothing to add: the Sample is empty");
    sample::Processed wrong = processedOf(0.5f);
    // The samples change while the hash stays, so add can notice only by hashing the PCM itself.
    wrong.samples[10] += 0.25f;
    EXPECT_FALSE(library.add(wrong, "x", entry, message));
    EXPECT_EQ(message, "Sample hash does not match its PCM");
    // A plain file where a parent folder would have to be makes creating the folder fail, whatever
    // the user's rights are.
    writeText(folder / "file", "");
    Library blocked(folder / "file/sub");
    EXPECT_FALSE(blocked.add(processedOf(0.5f), "x", entry, message));
    // rfind with position 0 tests for a prefix, which leaves the system's own wording of the
    // reason open. The slash binds tighter than the plus, so the path is joined first.
    EXPECT_EQ(message.rfind("Cannot create " + folder / "file/sub" + ": ", 0), 0u) << message;
}

TEST(Library, AppendStartsANewLineWhenTheLastOneLacksIt) {
    TempFolder folder;
    // Without the final line feed, a plain append would glue the new line to this one and spoil
    // both.
    writeText(folder / "index.tsv", hashText('a') + "\tOld\t60\t0.00\t0\t1");
    Library library(folder.path());
    std::string message;
    ASSERT_TRUE(library.reload(message));
    LibraryEntry entry;
    ASSERT_TRUE(library.add(processedOf(0.5f), "New", entry, message)) << message;
    const std::string text = readText(folder / "index.tsv");
    EXPECT_EQ(lineCount(text), 2);
    ASSERT_TRUE(library.reload(message));
    EXPECT_EQ(library.entries().size(), 2u);
}

TEST(Library, RenameRules) {
    TempFolder folder;
    Library library(folder.path());
    std::string message;
    LibraryEntry entry;
    ASSERT_TRUE(library.add(processedOf(0.5f), "Take 001", entry, message));
    // The name is trimmed before it is checked, so blanks alone count as no name.
    EXPECT_FALSE(library.rename(entry.hash, "   ", message));
    EXPECT_EQ(message, "A Sample needs a name");
    sample::Hash other{};
    other[0] = 1;
    EXPECT_FALSE(library.rename(other, "Kick", message));
    EXPECT_EQ(message, "No such Sample in the Library");
    // The tab and line feed sit at the ends and are trimmed away, unlike the inner tab that add
    // turns into a space.
    ASSERT_TRUE(library.rename(entry.hash, "\tKick\n", message));
    EXPECT_EQ(library.find(entry.hash)->name, "Kick");
}

TEST(Library, RenameKeepsLinesAnotherProcessAppended) {
    TempFolder folder;
    Library app(folder.path());
    // Two objects on one folder act as two processes: each has its own entries in memory, and they
    // share only the files.
    Library cli(folder.path());
    std::string message;
    LibraryEntry a, b;
    ASSERT_TRUE(app.add(processedOf(0.5f), "Take 001", a, message));
    ASSERT_TRUE(cli.reload(message));
    ASSERT_TRUE(cli.add(processedOf(0.25f), "Take 002", b, message));
    // The app never reloaded, yet its rename keeps the line the command line added.
    ASSERT_TRUE(app.rename(a.hash, "Kick", message)) << message;
    // A third instance reads the index afresh, so the checks see the file and not what app or cli
    // remember.
    Library check(folder.path());
    ASSERT_TRUE(check.reload(message));
    ASSERT_EQ(check.entries().size(), 2u);
    EXPECT_EQ(check.find(a.hash)->name, "Kick");
    EXPECT_EQ(check.find(b.hash)->name, "Take 002");
    // No temporary index is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST(Library, TwoProcessesAddingLoseNoLine) {
    TempFolder folder;
    constexpr int kPerProcess = 40;
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        // Real processes are used, because a lock that works only between objects of one process
        // would not protect the shared index.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Library library(folder.path());
            std::string message;
            bool ok = library.reload(message);
            for (int i = 0; i < kPerProcess && ok; ++i) {
                LibraryEntry entry;
                // The level differs for each addition across both children: the first runs from
                // 0.1 up to 0.49, the second from 0.5 up to 0.89. A repeated Sample would return
                // its existing entry and leave the final count short.
                const float level = 0.1f + 0.8f * float(c * kPerProcess + i) / float(2 * kPerProcess);
                sample::Processed p = processedOf(level, 200);
                p.samples[100] = level;  // distinct audio per addition, identity kept in step
                // add refuses a hash that does not match the samples, so it is computed again
                // after the edit.
                p.hash = sample::hashPcm(p.samples.data(), p.samples.size());
                ok = library.add(p, "Take", entry, message);
                // Additions 0, 8, 16, 24 and 32 are renamed too. A rename rewrites the whole
                // index, which could drop a line the other process appends meanwhile.
                if (i % 8 == 0) ok = ok && library.rename(entry.hash, "Renamed", message);
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit code means something only after a normal exit, so a child ended by a signal
        // fails here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Library library(folder.path());
    std::string message;
    ASSERT_TRUE(library.reload(message));
    EXPECT_EQ(library.entries().size(), std::size_t(2 * kPerProcess));
    // The raw lines are counted too, because reload skips malformed and duplicate lines and its
    // entries alone would not show them.
    EXPECT_EQ(lineCount(readText(folder / "index.tsv")), 2 * kPerProcess);
}

TEST(Library, LoadChecksTheFile) {
    TempFolder folder;
    Library library(folder.path());
    std::string message;
    // Starts non-empty, so the check below proves that a failed load clears the caller's samples.
    std::vector<float> samples = {1};
    sample::Hash zero{};
    EXPECT_FALSE(library.load(zero, samples, message));
    EXPECT_EQ(message, "No Sample");
    EXPECT_TRUE(samples.empty());

    sample::Hash h{};
    h[0] = 0xab;
    EXPECT_FALSE(library.load(h, samples, message));
    EXPECT_EQ(message, "Sample " + sample::hex(h) + " is not in the Library");

    // A 44.1 kHz file stored under a Sample's name.
    std::vector<std::uint8_t> bytes;
    // WAV numbers are little-endian, lowest byte first: 44100 is 0xAC44 and is written as 44 AC 00
    // 00.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    };
    bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // A 16-byte format block: PCM, one channel, 44100 Hz, 88200 bytes per second, 2 bytes per
    // frame and 16 bits. The byte rate has to agree with the others: 44100 * 2 = 88200.
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    // Two bytes of data, a single sample, so the file is not empty and the rate is the reason it
    // is refused.
    put32(2);
    put16(100);
    writeText(library.path(h), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(library.load(h, samples, message));
    EXPECT_EQ(message, library.path(h) + ": 44100.000000 Hz, the Library keeps 48000 Hz");
    EXPECT_TRUE(samples.empty());

    // An empty file.
    ASSERT_TRUE(sample::writeWav(library.path(h), nullptr, 0, message));
    EXPECT_FALSE(library.load(h, samples, message));
    EXPECT_EQ(message, library.path(h) + ": empty");

    // A file no index line names still loads by its identity.
    const float s[] = {0.5f, -0.5f};
    // The file name comes from the hash of its content, so load can check the samples without help
    // from the index.
    const sample::Hash named = sample::hashPcm(s, 2);
    ASSERT_TRUE(sample::writeWav(library.path(named), s, 2, message));
    EXPECT_TRUE(library.load(named, samples, message)) << message;
    EXPECT_EQ(samples.size(), 2u);

    // Samples that are not the ones the name promises are refused.
    ASSERT_TRUE(sample::writeWav(library.path(h), s, 2, message));
    EXPECT_FALSE(library.load(h, samples, message));
    EXPECT_EQ(message, library.path(h) + ": samples do not match the Sample's identity");
    EXPECT_TRUE(samples.empty());
}

TEST(Library, LoadIntoFillsSlotsAndReportsMissing) {
    TempFolder folder;
    Library library(folder.path());
    std::string message;
    LibraryEntry a, b;
    ASSERT_TRUE(library.add(processedOf(0.5f), "A", a, message));
    ASSERT_TRUE(library.add(processedOf(0.25f), "B", b, message));
    sample::Hash absent{};
    absent[5] = 9;

    auto project = std::make_unique<Project>();
    project->trackCount = 5;
    for (int t = 0; t < 5; ++t) {
        project->tracks[t] = defaultTrack(TrackKind::MELODIC);
        setSynthKind(project->tracks[t], SynthKind::SAMPLER);
    }
    project->tracks[0].sampleHash = a.hash;
    project->tracks[1].sampleHash = a.hash;  // shares the slot
    project->tracks[2].sampleHash = absent;
    project->tracks[3].sampleHash = b.hash;
    project->tracks[3].kind = std::uint8_t(TrackKind::DRUMS);  // a Drums track plays no Sample
    // Track 4 carries a Sample's hash but runs another engine, so b is not needed here either.
    project->tracks[4].sampleHash = b.hash;
    project->tracks[4].engine = std::uint8_t(SynthKind::ANALOG);

    FakeSlots slots;
    std::vector<sample::Hash> missing;
    library.loadInto(slots, *project, &missing);
    // Of five tracks, two share a, one names an absent Sample and two do not play theirs, which
    // leaves one publish.
    EXPECT_EQ(slots.publishes, 1);
    EXPECT_EQ(slots.sampleSlot(a.hash), 0);
    // b is not listed although it was not loaded: missing holds just what a track would play.
    EXPECT_EQ(missing, std::vector<sample::Hash>{absent});

    // Every slot busy: a Sample not yet loaded is missing.
    FakeSlots full;
    // Marking each slot live under a foreign hash leaves none free and none that matches a track.
    for (auto& slot : full.slots) {
        slot.live = true;
        slot.hash[0] = 0xee;
    }
    missing.clear();
    library.loadInto(full, *project, &missing);
    // a is listed once although two tracks use it, and the order follows the tracks.
    EXPECT_EQ(missing, (std::vector<sample::Hash>{a.hash, absent}));
}

TEST(Library, DefaultDirectoryFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied before the environment changes, because setenv and unsetenv may
    // invalidate the pointer getenv returned.
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(Library::defaultDirectory(), "/data/x/Tarvel/Samples");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/u", 1);
    // Without XDG_DATA_HOME the path falls back to .local/share under HOME, the default of the XDG
    // base directory rules.
    EXPECT_EQ(Library::defaultDirectory(), "/home/u/.local/share/Tarvel/Samples");
    // The variable is already unset here, so it needs restoring only if it existed. HOME was set
    // above and must be removed again if it was absent, or later tests in this process would see
    // the made-up folder.
    if (oldXdg != nullptr) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome != nullptr) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

}  // namespace library_test
}  // namespace kelvo
