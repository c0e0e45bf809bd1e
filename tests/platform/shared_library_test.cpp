// Libraries loaded on first use: the built program links none of the codec or device libraries,
// starts without loading them, still loads FFmpeg when a command reads a non-WAV file, and a
// library or function that cannot be loaded is reported by name, once and the same way each time.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/scoped_env.h"
#include "support/unique_folder.h"

namespace kelvo::platform {
namespace shared_library_test {

// Sonames (prefixes) of the libraries that only the platform layer may load, and only when asked.
const std::vector<std::string> kLoadedOnUse = {"libavformat",   "libavcodec",   "libavutil",
                                               "libswresample", "libportaudio", "libmp3lame"};

TEST(LoadedOnUse, ProgramLinksNoneOfThem) {
    const test::ProcessResult dynamic = test::runProcess({"/usr/bin/readelf", "-d", TARVEL_EXE});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
    // The checks below look for text that must be absent, and an empty or foreign dump would pass
    // them all. Finding a NEEDED entry and libc first proves that the list of linked libraries was
    // really printed.
    ASSERT_NE(dynamic.out.find("(NEEDED)"), std::string::npos) << dynamic.out;
    ASSERT_NE(dynamic.out.find("[libc.so.6]"), std::string::npos) << dynamic.out;
    // readelf prints each soname in square brackets, so the opening bracket pins the prefix to the
    // start of a name and leaves the version open.
    for (const std::string& library : kLoadedOnUse)
        EXPECT_EQ(dynamic.out.find("[" + library), std::string::npos) << library << " is linked:\n" << dynamic.out;
}

// The files the dynamic loader opened for one run of the program, from its own trace.
std::string loadedFiles(const std::vector<std::string>& args, int& exitCode) {
    // LD_DEBUG=files makes the glibc loader write a line for each file it handles to standard
    // error, which is why the trace is taken from run.err. The variable has to be set while the
    // child starts, so the guard lives until the function returns.
    const test::ScopedEnv trace("LD_DEBUG", "files");
    const test::ProcessResult run = test::runTarvel(args);
    exitCode = run.exitCode;
    return run.err;
}

TEST(LoadedOnUse, CommandsOnProjectsLoadNoneOfThem) {
    const std::filesystem::path folder = test::uniqueFolder("tarvel-loaded-");
    const std::string song = (folder / "song.tarvel").string();
    ASSERT_EQ(test::runTarvel({"project", "new", song, "--example", "0"}).exitCode, 0);

    const std::vector<std::vector<std::string>> commands = {
        {"version"}, {"project", "inspect", song}, {"project", "export", song}};
    for (const std::vector<std::string>& command : commands) {
        int exitCode = -1;
        const std::string trace = loadedFiles(command, exitCode);
        EXPECT_EQ(exitCode, 0) << command[0];
        // libc, as every build loads it: outside the sanitizer build the C++ runtime is linked in.
        ASSERT_NE(trace.find("file=libc.so.6"), std::string::npos) << "no loader trace:\n" << trace;
        for (const std::string& library : kLoadedOnUse)
            EXPECT_EQ(trace.find("file=" + library), std::string::npos)
                << command.back() << " loaded " << library << ":\n"
                << trace;
    }
    std::filesystem::remove_all(folder);
}

TEST(LoadedOnUse, ReadingFlacLoadsFfmpeg) {
    const std::filesystem::path folder = test::uniqueFolder("tarvel-loaded-");
    const std::string flac = (folder / "tone.flac").string();
    const test::ProcessResult made = test::runProcess(
        {"/usr/bin/sox", "-n", "-r", "48000", "-c", "2", "-b", "24", flac, "synth", "1", "sine", "440"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    int exitCode = -1;
    const std::string trace = loadedFiles({"analyze", flac, "--compact"}, exitCode);
    // The trace is long, so a failure shows only its last 2000 characters: one of 5000 is cut from
    // position 3000, a shorter one is shown whole.
    EXPECT_EQ(exitCode, 0) << trace.substr(trace.size() > 2000 ? trace.size() - 2000 : 0);
    // The loader writes "dynamically loaded" for a library opened at run time and "needed by" for
    // a linked one, so this passes only when FFmpeg came in on demand.
    EXPECT_NE(trace.find("file=libavformat.so.59 [0];  dynamically loaded"), std::string::npos)
        << "FFmpeg was not loaded on use";

    // Run again without the trace, so that a failure message carries the program's own errors and
    // not loader lines.
    const test::ProcessResult analyzed = test::runTarvel({"analyze", flac, "--compact"});
    ASSERT_EQ(analyzed.exitCode, 0) << analyzed.out << analyzed.err;
    EXPECT_NE(analyzed.out.find("\"seconds\":1"), std::string::npos) << analyzed.out;
    EXPECT_NE(analyzed.out.find("\"centroid_hz\":441"), std::string::npos) << analyzed.out;
    std::filesystem::remove_all(folder);
}

struct MathApi {
    double (*cos)(double) = nullptr;
    double (*absent)(double) = nullptr;
};

// Counts runs of the fill functions below. It is atomic because a fill may run on one of several
// threads, and each test sets it back to 0 before it builds a table.
std::atomic<int> fills{0};

// The count goes up before the load, so a failed attempt is counted too. Nothing is resolved here:
// the failure has to come from opening the library.
void fillAbsentLibrary(MathApi&) {
    ++fills;
    const SharedLibrary library("libtarvel-absent.so.7", "The absent library", "libtarvel-absent7");
}

// The library opens and cos resolves before the second name fails, so this covers a table left
// half filled.
void fillAbsentFunction(MathApi& api) {
    ++fills;
    const SharedLibrary library("libm.so.6", "The maths library", "libc6");
    library.resolve(api.cos, "cos");
    library.resolve(api.absent, "tarvel_absent_function");
}

// Leaves absent null. Callers use cos after the local library object is gone, so the pointer must
// stay valid past its destruction.
void fillMaths(MathApi& api) {
    ++fills;
    const SharedLibrary library("libm.so.6", "The maths library", "libc6");
    library.resolve(api.cos, "cos");
}

struct FailureCase {
    const char* name;
    LibraryTable<MathApi>::Fill fill;
    const char* library;
    std::vector<std::string> says;
};

TEST(LoadedOnUse, FailureNamesTheLibraryEveryTime) {
    const FailureCase cases[] = {
        {.name = "absent library",
         .fill = fillAbsentLibrary,
         .library = "libtarvel-absent.so.7",
         .says = {"The absent library cannot be loaded: ", "libtarvel-absent.so.7",
                  "(install the package libtarvel-absent7)"}},
        {.name = "absent function",
         .fill = fillAbsentFunction,
         .library = "libm.so.6",
         .says = {"The maths library cannot be loaded: libm.so.6 has no tarvel_absent_function",
                  "(install the package libc6)"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        fills = 0;
        // A table remembers its outcome, so each case needs a fresh one.
        LibraryTable<MathApi> table(c.fill);
        std::string first;
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                table.get();
                ADD_FAILURE() << "get() answered a table";
            } catch (const MissingLibrary& missing) {
                EXPECT_EQ(missing.library(), c.library);
                for (const std::string& part : c.says)
                    EXPECT_NE(std::string(missing.what()).find(part), std::string::npos) << missing.what();
                // The first message is kept and the later two attempts must repeat it word for
                // word.
                if (attempt == 0) first = missing.what();
                EXPECT_EQ(missing.what(), first);
            }
        }
        // Three calls to get() but one fill: the failure is stored and thrown again without
        // another try at loading.
        EXPECT_EQ(fills.load(), 1) << "the loader ran again after failing";
    }
}

TEST(LoadedOnUse, FilledOnceForEveryThread) {
    fills = 0;
    LibraryTable<MathApi> table(fillMaths);
    std::vector<const MathApi*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // seen already has its full size and each thread writes only its own element, so the writes
    // need no lock; the joins below make them visible here.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &table.get(); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(fills.load(), 1);
    // One distinct address among eight means that all threads were given the same table.
    EXPECT_EQ(std::set<const MathApi*>(seen.begin(), seen.end()).size(), 1u);
    ASSERT_NE(seen[0]->cos, nullptr);
    EXPECT_EQ(seen[0]->cos(0.0), 1.0);
    EXPECT_NEAR(seen[0]->cos(M_PI), -1.0, 1e-15);
}

}  // namespace shared_library_test
}  // namespace kelvo::platform
