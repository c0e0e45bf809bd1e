// Replace-by-rename writing: the destination is the old file or the whole new one, never a part.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/temp_dir.h"
#include "platform/atomic_file.h"

namespace kelvo {
namespace atomic_file_test {

namespace fs = std::filesystem;

using test::slurp;
using test::spit;
using test::TempDir;

// Only std::runtime_error becomes text; anything else leaves the helper and fails the test. The
// "(no error)" result lets a call that wrongly succeeds show up as a plain mismatch in EXPECT_EQ.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(AtomicFile, CommitReplacesTheDestination) {
    TempDir dir;
    const fs::path dest = dir.path / "song.tarvel";
    spit(dest, "old content");
    {
        AtomicFile out(dest.string());
        // The name is copied because commit() empties temporary(), and the test still has to look
        // for that path afterwards.
        const std::string tmp = out.temporary();
        // The 11 extra characters are ".tmp." (5) and a unique ending of 6. Cutting the last 6 off
        // must therefore give the destination's full path plus ".tmp.", which also puts the
        // temporary in the destination's own folder.
        ASSERT_EQ(tmp.size(), dest.string().size() + 11);
        EXPECT_EQ(tmp.substr(0, tmp.size() - 6), dest.string() + ".tmp.");
        EXPECT_TRUE(fs::exists(tmp));
        EXPECT_EQ(std::fwrite("new", 1, 3, out.file()), 3u);
        EXPECT_EQ(slurp(dest), "old content");  // nothing visible before commit
        out.commit();
        EXPECT_TRUE(out.temporary().empty());
        EXPECT_EQ(out.file(), nullptr);
        EXPECT_FALSE(fs::exists(tmp));
    }
    EXPECT_EQ(slurp(dest), "new");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.tarvel"});
}

// The mask drops the file type and the setuid, setgid and sticky bits. A failed stat gives 07777,
// which no masked mode can equal, so a missing file never passes a comparison.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// Every writer's result: a replaced file keeps its mode, a new one gets 0666 less the umask.
TEST(AtomicFile, ModeIsKeptOrComesFromTheUmask) {
    const struct {
        mode_t umask;
        int existing;  // -1: no file yet
        // Rows with -1 expect 0666 & ~umask: umask 027 gives 0640. The other rows expect the old
        // file's mode whatever the umask is: 0664 stays 0664 under 077, although a new file would
        // get 0600 there.
        mode_t expected;
    } cases[] = {
        {022, -1, 0644},   {002, -1, 0664},   {077, -1, 0600},   {027, -1, 0640},
        {022, 0664, 0664}, {077, 0664, 0664}, {022, 0600, 0600}, {000, 0444, 0444},
    };
    // The same table runs over the class, the one-call function and the separate steps, so the
    // three ways of writing can't drift apart. An ASSERT inside a lambda leaves only that lambda;
    // the content and mode checks in the loop still run after it.
    const std::function<void(const std::string&)> writers[] = {
        [](const std::string& dest) {
            AtomicFile out(dest);
            std::fputs("new", out.file());
            out.commit();
        },
        [](const std::string& dest) { ASSERT_EQ(writeAtomically(dest, "new", 3).failed, AtomicWrite::Step::Done); },
        [](const std::string& dest) {
            // openTemporaryOutput hands back the descriptor and puts the temporary's name in this
            // string, which replaceWithTemporary then needs for the rename.
            std::string temporary;
            const int fd = openTemporaryOutput(dest, temporary);
            ASSERT_EQ(writeAllTo(fd, "new", 3), 0);
            ::close(fd);
            replaceWithTemporary(temporary, dest);
        },
    };
    // The umask can only be read by setting it, so this call is here for its return value. The
    // umask belongs to the whole process, which is why it is put back after the loops.
    const mode_t saved = ::umask(022);
    for (const auto& c : cases) {
        for (std::size_t w = 0; w < std::size(writers); ++w) {
            TempDir dir;
            const fs::path dest = dir.path / "song.tarvel";
            ::umask(0);
            if (c.existing >= 0) {
                spit(dest, "old");
                // chmod isn't filtered by the umask, so the old file has exactly the mode from the
                // table. With 0444 an ordinary user couldn't open the file for writing; replacing
                // it by rename needs write permission on the folder only.
                ASSERT_EQ(::chmod(dest.c_str(), mode_t(c.existing)), 0);
            }
            ::umask(c.umask);
            writers[w](dest.string());
            EXPECT_EQ(slurp(dest), "new");
            EXPECT_EQ(modeOf(dest), c.expected)
                << "writer " << w << ", umask 0" << std::oct << c.umask << ", existing 0" << c.existing;
        }
    }
    ::umask(saved);
}

TEST(AtomicFile, AbandonedWriteLeavesTheOldFile) {
    TempDir dir;
    const fs::path dest = dir.path / "song.tarvel";
    spit(dest, "old content");
    {
        AtomicFile out(dest.string());
        std::fputs("half of the new", out.file());
        // The flush moves the bytes from the stdio buffer into the temporary, so a partly written
        // file really is on disk when the scope ends without a commit.
        std::fflush(out.file());
    }
    EXPECT_EQ(slurp(dest), "old content");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.tarvel"});
}

// The disk fills mid-write (a file-size limit in a child process stands in for it). Even when the
// caller misses the short write, commit refuses: the old file stays whole, the temporary goes.
TEST(AtomicFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const fs::path dest = dir.path / "song.tarvel";
    const std::string old(10000, 'o');
    spit(dest, old);
    // The size limit is set in a child because it holds for the whole process, and an unprivileged
    // process can't raise a lowered hard limit again. The old file, itself larger than the limit,
    // is written before the fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error where the signal would
        // by default kill the process. At most 4096 of the 100000 bytes can reach the temporary.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        // The AtomicFile lives inside the try block, so its destructor has run before the child
        // reaches _exit. _exit then skips the destructor of the child's copy of dir, which leaves
        // the folder for the parent to inspect.
        try {
            AtomicFile out(dest.string());
            const std::string data(100000, 'n');
            std::fwrite(data.data(), 1, data.size(), out.file());
            out.commit();
        } catch (const std::runtime_error& e) {
            code = std::string(e.what()) == "Output write failed" ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write was reported as success, 2: another message";
    EXPECT_EQ(slurp(dest), old);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.tarvel"});
}

TEST(AtomicFile, FailedRenameLeavesNoTemporary) {
    TempDir dir;
    const fs::path dest = dir.path / "taken";
    // A folder that isn't empty can't be replaced by a file, so the temporary is written normally
    // and only the rename fails. The "inside" folder shows later that the destination was left
    // untouched.
    fs::create_directories(dest / "inside");
    {
        AtomicFile out(dest.string());
        std::fputs("x", out.file());
        EXPECT_EQ(errorOf([&] { out.commit(); }), "Cannot replace destination: Is a directory");
    }
    EXPECT_TRUE(fs::is_directory(dest / "inside"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, OpeningFailures) {
    TempDir dir;
    EXPECT_EQ(errorOf([] { AtomicFile out(""); }), "Invalid destination path");
    // The NUL is added as a one-character std::string because a literal would end at it. Passed to
    // a C call, this path would stop at "a" and name another file, so it has to be refused before
    // anything is created.
    EXPECT_EQ(errorOf([&] { AtomicFile out((dir.path / "a").string() + std::string(1, '\0') + "b"); }),
              "Invalid destination path");
    EXPECT_EQ(errorOf([&] { AtomicFile out((dir.path / "missing" / "song.tarvel").string()); }),
              "Cannot create temporary output: No such file or directory");
    EXPECT_TRUE(dir.names().empty());
}

TEST(AtomicFile, BareFileNameWritesInTheCurrentFolder) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    // The message is kept and compared later so that the old current folder is restored first,
    // whether the write fails or not. The current folder is shared by the whole process and would
    // otherwise point into a removed directory.
    std::string error;
    try {
        AtomicFile out("bare.wav");
        std::fputs("RIFF", out.file());
        out.commit();
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    fs::current_path(before);
    EXPECT_EQ(error, "");
    EXPECT_EQ(slurp(dir.path / "bare.wav"), "RIFF");
}

TEST(AtomicFile, TwoWritersEachGetTheirOwnTemporary) {
    TempDir dir;
    const std::string dest = (dir.path / "song.tarvel").string();
    // Both are open at once, so opening b must not sweep a's temporary, which is still held. Each
    // commit replaces the whole file and the last one wins.
    AtomicFile a(dest), b(dest);
    EXPECT_NE(a.temporary(), b.temporary());
    std::fputs("first", a.file());
    std::fputs("second", b.file());
    a.commit();
    b.commit();
    EXPECT_EQ(slurp(dest), "second");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.tarvel"});
}

// A writer sweeps its destination's temporaries that nobody holds (their writer was killed), and
// leaves a live writer's, other names and other destinations' alone.
TEST(AtomicFile, NextWriteSweepsDeadTemporariesOnly) {
    TempDir dir;
    const fs::path dest = dir.path / "o.wav";
    // Only the first two names are the destination's name, ".tmp." and exactly six letters or
    // digits. The others each miss in one way: five characters, a hyphen, another destination, and
    // extra text after the six.
    for (const char* name : {"o.wav.tmp.iYpXYN", "o.wav.tmp.000000", "o.wav.tmp.short", "o.wav.tmp.ab-123",
                             "other.wav.tmp.iYpXYN", "o.wav.tmp.iYpXYN.keep"})
        spit(dir.path / name, "debris");
    AtomicFile live(dest.string());  // holds its lock until it is committed or dropped
    const std::function<void()> writers[] = {
        [&] { ASSERT_EQ(writeAtomically(dest.string(), "new", 3).failed, AtomicWrite::Step::Done); },
        [&] {
            AtomicFile out(dest.string());
            std::fputs("new", out.file());
            out.commit();
        },
    };
    for (const auto& write : writers) {
        // Put back in each round because the writer before has already removed it; without this
        // the second writer would pass without sweeping anything.
        spit(dir.path / "o.wav.tmp.iYpXYN", "debris");
        write();
        EXPECT_FALSE(fs::exists(dir.path / "o.wav.tmp.iYpXYN"));
        EXPECT_FALSE(fs::exists(dir.path / "o.wav.tmp.000000"));
        for (const char* kept :
             {"o.wav.tmp.short", "o.wav.tmp.ab-123", "other.wav.tmp.iYpXYN", "o.wav.tmp.iYpXYN.keep"})
            EXPECT_TRUE(fs::exists(dir.path / kept)) << kept;
        EXPECT_TRUE(fs::exists(live.temporary()));
        EXPECT_EQ(slurp(dest), "new");
    }
    EXPECT_EQ(removeDeadTemporaries(dest.string()), 0);  // the live one only is left
    std::fputs("live", live.file());
    live.commit();
    EXPECT_EQ(slurp(dest), "live");
}

// A destination that was free when checked is created, never replaced: the loser of a race fails
// with EEXIST and leaves the winner's file and no temporary.
TEST(AtomicFile, NewFileIsNeverReplaced) {
    // Both writers return 0 or an error number so that the loop can check them alike. The class
    // reports failure only by exception, so its message is mapped back to EEXIST, and any other
    // message gives -1.
    const std::function<int(const std::string&)> writers[] = {
        [](const std::string& dest) { return writeAtomically(dest, "mine", 4).error; },
        [](const std::string& dest) {
            AtomicFile out(dest);
            std::fputs("mine", out.file());
            try {
                out.commit();
            } catch (const std::runtime_error& e) {
                return std::string(e.what()) == "Cannot replace destination: File exists" ? EEXIST : -1;
            }
            return 0;
        },
    };
    for (const auto& write : writers) {
        TempDir dir;
        const std::string dest = (dir.path / "o.tarvel").string();
        requireNewFile(dest);
        EXPECT_TRUE(mustBeNew(dest));
        // This plays the winner of the race: the file appears after requireNewFile has marked the
        // path as free and before the writer commits.
        spit(dest, "the winner's");
        EXPECT_EQ(write(dest), EEXIST);
        EXPECT_EQ(slurp(dest), "the winner's");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"o.tarvel"});
        fs::remove(dest);
        EXPECT_EQ(write(dest), 0);
        EXPECT_EQ(slurp(dest), "mine");
        // Once created it is this writer's: the next write replaces it as usual.
        EXPECT_FALSE(mustBeNew(dest));
        spit(dest, "changed");
        EXPECT_EQ(write(dest), 0);
        EXPECT_EQ(slurp(dest), "mine");
        // The mark must also go when no write has used it up. Clearing it here keeps it from
        // outliving this round, as it is held outside the writers.
        requireNewFile(dest);
        forgetNewFiles();
        EXPECT_FALSE(mustBeNew(dest));
    }
}

// A write through a symbolic link (or a chain of them) replaces the file at its end, keeping that
// file's mode; the links stay links. A dangling link is left to the callers, which refuse it.
TEST(AtomicFile, WritesGoThroughLinks) {
    TempDir dir;
    fs::create_directories(dir.path / "real");
    const fs::path real = dir.path / "real" / "song.tarvel";
    spit(real, "old");
    ::chmod(real.c_str(), 0600);
    // A relative link target counts from the link's own folder, not from the current one. The
    // chain below uses an absolute target, so resolving it takes both kinds, one after the other.
    fs::create_symlink("real/song.tarvel", dir.path / "link.tarvel");
    fs::create_symlink(dir.path / "link.tarvel", dir.path / "chain.tarvel");
    fs::create_symlink("nowhere", dir.path / "dangling.tarvel");
    EXPECT_EQ(writeTarget((dir.path / "chain.tarvel").string()), (dir.path / "real/song.tarvel").string());
    EXPECT_EQ(writeTarget((dir.path / "dangling.tarvel").string()), (dir.path / "dangling.tarvel").string());
    EXPECT_EQ(writeTarget(real.string()), real.string());
    int n = 0;
    for (const char* through : {"link.tarvel", "chain.tarvel"}) {
        const std::string text = "new " + std::to_string(++n);
        {
            AtomicFile out((dir.path / through).string());
            std::fputs(text.c_str(), out.file());
            out.commit();
        }
        EXPECT_TRUE(fs::is_symlink(dir.path / through));
        EXPECT_EQ(slurp(real), text);
        ASSERT_EQ(writeAtomically((dir.path / through).string(), "again", 5).failed, AtomicWrite::Step::Done);
        EXPECT_EQ(slurp(real), "again");
        EXPECT_EQ(modeOf(real), 0600u);
    }
    // The four names are the folder "real" and the three links, so no temporary was left beside
    // the links.
    EXPECT_EQ(dir.names().size(), 4u);
    EXPECT_EQ(fs::directory_iterator(dir.path / "real")->path().filename(), "song.tarvel");
}

TEST(AtomicFile, AppendU32IsLittleEndian) {
    // The byte already present shows that values are appended, not written from the start. 30 is
    // 0x1E and gives 1E 00 00 00; 0x12345678 gives 78 56 34 12.
    std::vector<std::uint8_t> bytes{0xAA};
    appendU32(bytes, 30);
    appendU32(bytes, 0x12345678);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xAA, 0x1E, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
}

}  // namespace atomic_file_test
}  // namespace kelvo
