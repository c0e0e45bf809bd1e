// The render command through the real `tarvel`: envelopes, files read back by sox, stems, errors.
#include "cli/listening/render_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>

#include "cli/core/shared_routines.h"
#include "files/json.h"
#include "files/project_file.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/project.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

// POSIX leaves this declaration to the program. It must stand outside the namespaces, or it would
// name a different variable. startTarvel passes it on so that the child sees the XDG_DATA_HOME set
// by the fixture.
extern char** environ;

namespace kelvo::cli {
namespace render_command_test {

// Track 0 (KICK) and Track 2 (LEAD LINE) play a note each in 16-Step Clips; Track 1 is empty.
std::unique_ptr<Project> twoTrackSong() {
    auto p = std::make_unique<Project>();
    for (const int t : {0, 1, 2}) {
        // The Clip refers to its Pattern by the id returned here, so the Pattern has to be added
        // first.
        const int id = addPattern(*p, t, 16);
        Clip clip{};
        clip.track = std::uint8_t(t);
        clip.repeats = 1;
        clip.pattern = std::uint16_t(id);
        clip.length = 16;
        EXPECT_TRUE(addClip(*p, clip));
        // Track 1 keeps its Clip but gets no note. The stems test relies on this to see a Track
        // left out, and the sampler test to have a Clip that plays nothing.
        if (t == 1) continue;
        Note note{};
        note.pitch = t == 0 ? 0 : 60;
        note.velocity = 100;
        EXPECT_TRUE(setNote(*p, t, id, 0, 0, note));
    }
    // The stems test expects these names in its file names: "LEAD LINE" on Track 2 becomes
    // 2-lead-line.wav.
    setName(p->tracks[0].name, "KICK");
    setName(p->tracks[2].name, "LEAD LINE");
    return p;
}

// The outcome of one render. `out` keeps the raw text so that a failed expectation can show it.
struct RenderRun {
    int exitCode = -1;
    json::Json envelope;
    std::string out;
};

// Runs `tarvel render` with the given arguments. Successes and refusals alike must leave standard
// error empty and name the command in the envelope, so these checks cover every test that goes
// through here.
RenderRun render(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"render"};
    all.insert(all.end(), args.begin(), args.end());
    const test::ProcessResult r = test::runTarvel(all);
    RenderRun run;
    run.exitCode = r.exitCode;
    run.out = r.out;
    EXPECT_EQ(r.err, "");
    run.envelope = json::parse(r.out);
    EXPECT_EQ(run.envelope.find("command")->text, "render");
    return run;
}

std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

// Asks sox's own header reader for one property, so that the file is judged by a program other
// than the one that wrote it. The flags used are -s for samples per channel, -b for bits, -r for
// rate and -c for channels. Trailing newlines are dropped so that callers can compare plain
// numbers.
std::string soxi(const std::string& flag, const std::string& path) {
    const test::ProcessResult r = test::runProcess({"/usr/bin/soxi", flag, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// GoogleTest builds a new fixture for each test, so files written by one test are not seen by the
// next.
class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(saveProject(*twoTrackSong(), song, error)) << error;
        // Built afresh, so the Marker goes into the second file alone; SpanLoopsAndRange needs the
        // first to have none.
        auto sections = twoTrackSong();
        ASSERT_TRUE(addMarker(*sections, 0, "VERSE"));
        ASSERT_TRUE(saveProject(*sections, sectionSong, error)) << error;
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }

    // Must be declared before the members below: their initializers call dir.path(), and members
    // are initialized in declaration order. It is also destroyed after them.
    TempDir dir = makeTempDir();
    // The child's Library, socket and settings live in the test's folder.
    test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
    std::string song = path("song.tarvel");
    std::string sectionSong = path("sections.tarvel");  // one Marker, VERSE, at Step 0
    std::string library = path("library");
};

TEST_F(RenderCommand, WholeSongMix) {
    const std::string mix = path("mix.wav");
    const RenderRun run = render({song, mix, "--tail", "0", "--library", library});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.envelope.find("ok")->boolean, true);
    const json::Json& data = *run.envelope.find("data");
    // The full list for a plain render: optional members such as "range", "stems" and "warnings"
    // are absent, not empty.
    EXPECT_EQ(keys(data), (std::vector<std::string>{"wav", "seconds", "peak_dbfs", "rms_dbfs"}));
    EXPECT_EQ(data.find("wav")->text, mix);
    EXPECT_EQ(data.find("seconds")->number, 2);
    // A 44-byte header, then 2 s at 48000 frames, each of two channels with three bytes: 44 +
    // 96000 * 6 = 576044.
    EXPECT_EQ(std::filesystem::file_size(mix), 44u + 96000u * 6);
    EXPECT_EQ(soxi("-s", mix), "96000");
    EXPECT_EQ(soxi("-b", mix), "24");
    EXPECT_EQ(soxi("-r", mix), "48000");

    // The default tail rings 12 s after two passes.
    const RenderRun tailed = render({song, path("tailed.wav"), "--loops", "2", "--library", library});
    ASSERT_EQ(tailed.exitCode, 0) << tailed.out;
    // Two passes of 2 s and the 12 s tail make 16.
    EXPECT_EQ(tailed.envelope.find("data")->find("seconds")->number, 16);
    EXPECT_EQ(soxi("-s", path("tailed.wav")), std::to_string(16 * 48000));
}

TEST_F(RenderCommand, SpanLoopsAndRange) {
    const std::string out = path("span.wav");
    const RenderRun run = render({song, out, "--range", "0:8", "--loops", "2", "--tail", "0.5", "--library", library});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const json::Json& data = *run.envelope.find("data");
    EXPECT_EQ(keys(data), (std::vector<std::string>{"wav", "seconds", "peak_dbfs", "rms_dbfs", "range"}));
    // Eight of the 16 Steps last 1 s, so two passes and half a second of tail make 2.5 s, or
    // 120000 frames at 48000.
    EXPECT_EQ(data.find("seconds")->number, 2.5);
    EXPECT_EQ(data.find("range")->find("from")->number, 0);
    EXPECT_EQ(data.find("range")->find("to")->number, 8);
    EXPECT_EQ(soxi("-s", out), "120000");
    EXPECT_EQ(soxi("-c", out), "2");

    // The Song ends at Step 16, so 17 is one past the furthest end a range can have.
    const RenderRun outside = render({song, path("x.wav"), "--range", "0:17", "--library", library});
    EXPECT_EQ(outside.exitCode, 3);
    EXPECT_EQ(outside.envelope.find("error")->find("code")->text, "out_of_range");
    const RenderRun unknown = render({song, path("x.wav"), "--section", "CHORUS", "--library", library});
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_EQ(unknown.envelope.find("error")->find("hint")->text, "The project has no Markers: use --range FROM:TO");
    // Covers both refusals above, which share this path: neither may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(path("x.wav")));
}

TEST_F(RenderCommand, StemsOfTracksWithContent) {
    // Neither folder exists yet, so the command has to create the parent as well.
    const std::string stems = path("out/stems");
    const RenderRun run = render({song, path("mix.wav"), "--tail", "0", "--stems", stems, "--library", library});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const json::Json& list = *run.envelope.find("data")->find("stems");
    // Three Tracks have Clips but just two have notes; Track 1 gets no stem.
    ASSERT_EQ(list.items.size(), 2u) << run.out;
    // A stem's file name is the Track number, a dash and the name in lower case with its space
    // turned into a dash.
    const struct {
        int track;
        const char* name;
        const char* file;
    } expected[] = {{0, "KICK", "0-kick.wav"}, {2, "LEAD LINE", "2-lead-line.wav"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const json::Json& stem = list.items[i];
        EXPECT_EQ(keys(stem), (std::vector<std::string>{"wav", "seconds", "peak_dbfs", "rms_dbfs", "track", "name"}));
        EXPECT_EQ(stem.find("wav")->text, stems + "/" + expected[i].file);
        EXPECT_EQ(stem.find("track")->number, expected[i].track);
        EXPECT_EQ(stem.find("name")->text, expected[i].name);
        // Stems are as long as the mix, so they line up when laid side by side.
        EXPECT_EQ(soxi("-s", stem.find("wav")->text), "96000");
    }

    // Again without --force: the mix exists, nothing is rendered.
    const RenderRun again = render({song, path("mix.wav"), "--tail", "0", "--stems", stems, "--library", library});
    EXPECT_EQ(again.exitCode, 4);
    const json::Json& error = *again.envelope.find("error");
    EXPECT_EQ(error.find("code")->text, "exists");
    EXPECT_EQ(error.find("message")->text, path("mix.wav") + " exists");
    EXPECT_EQ(error.find("hint")->text, "Pass --force to replace it (or write to another path)");
    const RenderRun forced =
        render({song, path("mix.wav"), "--tail", "0", "--stems", stems, "--force", "--library", library});
    // By now the mix and both stems exist, so --force has to cover all of them.
    EXPECT_EQ(forced.exitCode, 0) << forced.out;

    // A stems folder that cannot be made: a file stands in its way.
    std::ofstream(path("blocker")) << "x";
    // A folder cannot be made beneath a regular file whatever the user's rights, so this fails for
    // root too, which a read-only folder might not.
    const RenderRun blocked =
        render({song, path("m2.wav"), "--tail", "0", "--stems", path("blocker/stems"), "--library", library});
    EXPECT_EQ(blocked.exitCode, 4);
    EXPECT_EQ(blocked.envelope.find("error")->find("message")->text, "Cannot create " + path("blocker/stems"));
    EXPECT_FALSE(std::filesystem::exists(path("m2.wav"))) << "refused before the mix is written";
}

// The raw content of a file. One that cannot be opened gives an empty string, which differs from
// the old contents that callers compare with.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names directly inside a folder, subfolders included but not entered. The result is a copy,
// so callers may delete files while looping over it.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Starts the built `tarvel` with no input or output; its process id.
pid_t startTarvel(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TARVEL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // Pointers are taken only once `argv` is complete, because growing the vector could move its
    // strings and leave them dangling.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    // The argument array for posix_spawn must end in a null pointer.
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With all three streams on /dev/null the child cannot block on a pipe that nobody reads.
    for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number directly, so 0 is the one good result and errno is not
    // consulted.
    EXPECT_EQ(posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The names a process created, opened or wrote in the watched folder, from the first event on;
// waits for one starting with `prefix` (false when the child ended first or a minute passed).
bool awaitTouch(int watch, const std::string& prefix, pid_t child, std::set<std::string>& touched) {
    bool seen = false;
    // Counts rounds of 20 ms, 3000 at most. A round that ends early because events arrived still
    // counts in full.
    for (int waited = 0; waited < 60000 && !seen; waited += 20) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) {
            // One read can return many events of varying length. The alignment is needed because
            // the bytes are then read as inotify_event.
            alignas(inotify_event) char buffer[8192];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            // A failed read gives -1, which skips the loop and leaves the next round to try again.
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the watched folder itself carry no name.
                if (event->len > 0) {
                    // The name is padded with null bytes and `len` counts them, so the string is
                    // built up to the first null and not from `len`.
                    const std::string name = event->name;
                    touched.insert(name);
                    // The rest of the batch is still recorded after a match, so an opening of the
                    // destination that was read along with it is not lost.
                    seen = seen || name.rfind(prefix, 0) == 0;
                }
                // The next event starts after the fixed header and the padded name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        int status = 0;
        // Checked after the events have been read, so a child that wrote and ended within one
        // round still counts as seen.
        if (!seen && ::waitpid(child, &status, WNOHANG) == child) return false;
    }
    return seen;
}

// A span render killed the moment it touches its output: the destination is never opened in
// place, so while the new file's temporary is still there the old file is whole (what is left of
// the temporary is the kill's to leave). Should the kill come after the rename, the new file is whole.
TEST_F(RenderCommand, AKilledSpanRenderKeepsTheOldFile) {
    const std::string out = path("span.wav");
    const std::string old = "the old render";
    const std::uintmax_t whole = 44 + 2 * 96000 * 6;  // two passes of the 2-second Song
    // Both ways of naming a span are tried. They cover the same 16 Steps, as VERSE starts at Step
    // 0 and runs to the end of the Song.
    for (const char* span : {"--range", "--section"}) {
        SCOPED_TRACE(span);
        // The unnamed stream closes at the end of this statement, so the old bytes are in the file
        // before the watch begins.
        std::ofstream(out, std::ios::binary) << old;
        // Non-blocking, so a read can never hang, and closed on exec, so the child does not
        // inherit the watch.
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        // The order matters: after the old file is written, or the test's own write would count as
        // a touch, and before the child starts, or its first events would be missed. Renames are
        // not in the mask, so moving the finished file into place is not recorded as opening it.
        ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_OPEN | IN_MODIFY), 0);
        const std::string value = std::string(span) == "--range" ? "0:16" : "VERSE";
        const pid_t child = startTarvel(
            {"render", sectionSong, out, span, value, "--loops", "2", "--tail", "0", "--force", "--library", library});
        // Also guards the kill below: kill with -1 would signal every process the user may signal.
        ASSERT_GT(child, 0);
        std::set<std::string> touched;
        // The prefix fits both the destination and its temporary. `touched` then tells them apart
        // by the full name.
        const bool wrote = awaitTouch(watch, "span.wav", child, touched);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(watch);
        EXPECT_TRUE(wrote) << "the render never wrote";
        EXPECT_FALSE(touched.contains("span.wav")) << "the destination was opened in place";
        // A temporary that is still there means the kill came before the rename, and that decides
        // which of the two files must be found whole.
        bool temporary = false;
        for (const std::string& name : namesIn(dir.path()))
            if (name.rfind("span.wav.tmp.", 0) == 0) {
                temporary = true;
                // Cleared for the next round, where a leftover would be taken for that round's
                // temporary.
                std::filesystem::remove(path(name));
            }
        if (temporary) {
            EXPECT_EQ(bytesOf(out), old);
        } else {
            // Both passes are there: 44 + 2 * 96000 * 6 = 1152044 bytes.
            EXPECT_EQ(std::filesystem::file_size(out), whole);
        }
    }
    // Unhindered, the same render replaces it.
    const RenderRun run = render({sectionSong, out, "--range", "0:16", "--tail", "0", "--force", "--library", library});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(soxi("-s", out), "96000");
}

// As on a full disk: writes past 8 blocks fail (the shell's ulimit; SIGXFSZ ignored so the write
// reports EFBIG instead of ending the process).
test::ProcessResult runLimited(const std::vector<std::string>& args) {
    // The shell takes the first word after the script as $0 and the rest as "$@". exec then
    // replaces the shell, so the limit and the ignored signal carry over and the exit code is that
    // of `tarvel` itself. Eight blocks are a few kilobytes, far less than the 576044 bytes of the
    // 2-second mix.
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 8 && trap '' XFSZ && exec \"$0\" \"$@\"", TARVEL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runProcess(argv);
}

TEST_F(RenderCommand, AFullDiskIsAWriteFailureAndKeepsTheOldFile) {
    const std::string tone = path("tone.wav");
    // The spectrogram case needs a whole input file, so this one is rendered without the limit.
    ASSERT_EQ(render({song, tone, "--tail", "0", "--library", library}).exitCode, 0);
    // A folder of its own, so that its complete list of names can be compared below.
    const std::string folder = path("outputs");
    std::filesystem::create_directory(folder);
    const std::string wav = folder + "/o.wav";
    const std::string png = folder + "/o.png";
    // Four routes to an output file: the whole Song, a span, a preset demo and a spectrogram
    // image. All must fail in the same way.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"render", song, wav, "--tail", "0", "--force", "--library", library}, wav},
        {{"render", song, wav, "--range", "0:16", "--tail", "0", "--force", "--library", library}, wav},
        {{"preset", "demo", "FOUNDATION", "--render", wav, "--force", "--library", library}, wav},
        {{"spectrogram", tone, "--out", png, "--force"}, png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2] + " " + c.args[3]);
        std::ofstream(c.out, std::ios::binary) << "old";
        const test::ProcessResult r = runLimited(c.args);
        EXPECT_EQ(r.exitCode, 4) << r.out;
        const json::Json envelope = json::parse(r.out);
        const json::Json& error = *envelope.find("error");
        EXPECT_EQ(error.find("code")->text, "write_failed") << r.out;
        // Only the start is compared; what follows the colon is left open.
        EXPECT_EQ(error.find("message")->text.rfind("Cannot write " + c.out + ": ", 0), 0u) << r.out;
        EXPECT_EQ(bytesOf(c.out), "old");
        // The destination must be the sole file left. Unlike a killed process, one that sees its
        // write fail has to remove its temporary.
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{std::filesystem::path(c.out).filename().string()}));
        // Leaves the folder empty for the next case, which compares its full contents again.
        std::filesystem::remove(c.out);
    }
}

TEST_F(RenderCommand, MissingSamplesAreListed) {
    auto project = twoTrackSong();
    Track& sampler = project->tracks[3];
    sampler.engine = std::uint8_t(SynthKind::SAMPLER);
    // A hash that the test's Library does not hold. Track 3 has no Clip, so a Sample is reported
    // missing even when the Track plays nothing.
    sampler.sampleHash.fill(0xAB);
    setName(sampler.sampleName, "VOX");
    project->tracks[4].engine = std::uint8_t(SynthKind::SAMPLER);  // no Sample at all
    Track& drums = project->tracks[5];
    // On a DRUMS Track the engine and the hash do not count, so this one must stay off the list.
    drums.kind = std::uint8_t(TrackKind::DRUMS);
    drums.engine = std::uint8_t(SynthKind::SAMPLER);
    drums.sampleHash.fill(0xCD);
    std::string error;
    const std::string file = path("samples.tarvel");
    ASSERT_TRUE(saveProject(*project, file, error)) << error;
    const RenderRun run = render({file, path("s.wav"), "--tail", "0", "--library", library});
    // A missing Sample does not fail the render; it is reported in the data of a successful run.
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const json::Json* missing = run.envelope.find("data")->find("missing_samples");
    ASSERT_NE(missing, nullptr) << run.out;
    ASSERT_EQ(missing->items.size(), 1u);
    EXPECT_EQ(missing->items[0].find("track")->number, 3);
    std::string hex;
    // The hash is written in lower-case hex, two digits a byte: 32 times 0xAB gives 64 characters.
    for (int i = 0; i < 32; ++i) hex += "ab";
    EXPECT_EQ(missing->items[0].find("hash")->text, hex);
    EXPECT_EQ(missing->items[0].find("name")->text, "VOX");
}

// A SAMPLER Track without a Sample renders silence: said when it plays notes, not otherwise.
TEST_F(RenderCommand, SamplerWithoutSampleWarnsWhenItPlays) {
    // Each row changes one condition from the first, which is the single one that warns.
    const struct {
        const char* what;
        bool mute, soloOther, notes;
        bool warns;
    } cases[] = {
        {"plays", false, false, true, true},
        {"muted", true, false, true, false},
        {"left out by a solo", false, true, true, false},
        {"an empty Clip", false, false, false, false},
    };
    for (const auto& c : cases) {
        auto project = twoTrackSong();
        // Track 1 has a Clip over an empty Pattern, Track 2 one note.
        Track& sampler = project->tracks[c.notes ? 2 : 1];
        sampler.engine = std::uint8_t(SynthKind::SAMPLER);
        sampler.mute = c.mute;
        // A solo on Track 0 silences Track 2 without muting it, so the warning has to take other
        // Tracks into account.
        project->tracks[0].solo = c.soloOther;
        std::string error;
        const std::string file = path("sampler.tarvel");
        ASSERT_TRUE(saveProject(*project, file, error)) << error;
        // The cases share one output path, so --force is needed from the second on.
        const RenderRun run = render({file, path("s.wav"), "--tail", "0", "--force", "--library", library});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const json::Json* warnings = run.envelope.find("data")->find("warnings");
        if (!c.warns) {
            // With nothing to warn about the member is left out, not written as an empty array.
            EXPECT_EQ(warnings, nullptr) << c.what << ": " << run.out;
            continue;
        }
        ASSERT_NE(warnings, nullptr) << c.what << ": " << run.out;
        ASSERT_EQ(warnings->items.size(), 1u) << run.out;
        EXPECT_EQ(warnings->items[0].text, "Track 2 is a SAMPLER with no Sample and renders silence");
        EXPECT_EQ(run.envelope.find("data")->find("missing_samples"), nullptr) << "no hash to look for";
    }
}

TEST_F(RenderCommand, RefusedInputs) {
    // A complete JSON value with text after it. The value takes 15 characters and a space follows,
    // so the stray text starts at column 17, as the expected message says.
    std::ofstream(path("bad.json")) << "{\"project\": {}} trailing";
    // A project without Clips can be saved; it is the render that refuses it.
    auto empty = std::make_unique<Project>();
    std::string error;
    ASSERT_TRUE(saveProject(*empty, path("empty.tarvel"), error)) << error;
    // An empty `message` leaves the message unchecked. A `hint` without a value means that the
    // member must be absent, except for app_not_running, where the hint is not checked.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string code, message;
        std::optional<std::string> hint;
    };
    // The numeric cases sit just past the limits or are not plain numbers: "2x" must not be read
    // as 2, and "nan" needs care because it fails every comparison with a bound.
    const std::vector<Case> cases = {
        {{song, path("o.wav"), "--loops", "65"}, 2, "usage", "--loops must be an integer 1..64, got 65", std::nullopt},
        {{song, path("o.wav"), "--loops", "2x"}, 2, "usage", "--loops must be an integer 1..64, got 2x", std::nullopt},
        {{song, path("o.wav"), "--tail", "13"}, 2, "usage", "--tail must be a number 0..12, got 13", std::nullopt},
        {{song, path("o.wav"), "--tail", "nan"}, 2, "usage", "--tail must be a number 0..12, got nan", std::nullopt},
        {{path("empty.tarvel"), path("o.wav")},
         3,
         "empty_song",
         "The Song has no Clips: nothing plays",
         "Place a Pattern with a Clip (\"patterns\" and \"clips\" in the spec)"},
        {{path("none.tarvel"), path("o.wav")}, 4, "not_found", "No such file: " + path("none.tarvel"), std::nullopt},
        {{path("bad.json"), path("o.wav")},
         3,
         "invalid_spec",
         "Unexpected text after the JSON value at line 1, column 17",
         "`tarvel schema` prints the spec format"},
        {{"@app", path("o.wav")}, 4, "app_not_running", "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--library", library});
        const RenderRun run = render(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_EQ(run.envelope.find("ok")->boolean, false);
        const json::Json& e = *run.envelope.find("error");
        EXPECT_EQ(e.find("code")->text, c.code) << run.out;
        if (!c.message.empty()) {
            EXPECT_EQ(e.find("message")->text, c.message) << run.out;
        }
        if (c.hint) {
            // A missing hint reads as an empty text here, so it fails the comparison instead of
            // dereferencing null.
            EXPECT_EQ(e.find("hint") ? e.find("hint")->text : "", *c.hint) << run.out;
        } else if (c.code != "app_not_running") {
            EXPECT_EQ(e.find("hint"), nullptr) << run.out;
        }
    }
    // All cases name the same output, so one check shows that no refusal created it.
    EXPECT_FALSE(std::filesystem::exists(path("o.wav")));
}

TEST(SpanWav, SamplesAndHeader) {
    analysis::Audio audio;
    const float inf = std::numeric_limits<float>::infinity();
    // Six frames that mix full scale, values beyond it, NaN, both infinities and ordinary levels
    // over the two channels.
    audio.left = {-1.0f, 1.0f, std::nanf(""), inf, 1.5f, 0.5f};
    audio.right = {-inf, -1.5f, -0.5f, 0.0f, 0.25f, -0.25f};
    const std::string bytes = spanWavBytes(audio);
    // Six frames of two channels at three bytes make 36 bytes after the 44-byte header.
    ASSERT_EQ(bytes.size(), 44u + 36u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // The RIFF size leaves out its own first 8 bytes: 80 - 8 = 72. Both sizes are below 256, so
    // the lowest byte of the little-endian field holds the whole value.
    EXPECT_EQ(std::uint8_t(bytes[4]), 36 + 36);
    EXPECT_EQ(std::uint8_t(bytes[40]), 36);
    // Rebuilds a signed 24-bit sample from three little-endian bytes. The casts stop a signed char
    // from spreading its sign into the higher bits. Shifting up by 8 puts the sign in bit 31 and
    // shifting back extends it: bytes 00 00 80 give 0x800000, which becomes -8388608.
    const auto sample = [&](int frame, int channel) {
        const std::size_t at = 44 + std::size_t(frame) * 6 + std::size_t(channel) * 3;
        const std::uint32_t v = std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8) |
                                (std::uint32_t(std::uint8_t(bytes[at + 2])) << 16);
        return std::int32_t(v << 8) >> 8;
    };
    // The length is given because the text holds null bytes, which would otherwise end it at once.
    EXPECT_EQ(bytes.substr(44, 3), std::string("\x00\x00\x80", 3));  // -1
    EXPECT_EQ(bytes.substr(50, 3), std::string("\xFF\xFF\x7F", 3));  // +1
    // Levels scale by 8388608, so 0.5 gives 4194304. Since +1 would be one too many for 24 bits,
    // it and anything above become 8388607, and -1.5 stops at -8388608. NaN and both infinities
    // become 0 and are not clamped to full scale.
    const std::int32_t expected[6][2] = {{-8388608, 0}, {8388607, -8388608}, {0, -4194304},
                                         {0, 0},        {8388607, 2097152},  {4194304, -2097152}};
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(sample(f, c), expected[f][c]) << f << " " << c;
}

}  // namespace render_command_test
}  // namespace kelvo::cli
