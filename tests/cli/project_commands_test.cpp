// The project commands through the real `tarvel`: writes and snapshots, history and restore,
// set, export, build, diff, validate, and the writes into a fake running application.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "cli/agent/agent_socket.h"
#include "cli/core/shared_routines.h"
#include "fake_app.h"
#include "files/json.h"
#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/example_songs.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace kelvo::cli {
namespace project_commands_test {

namespace fs = std::filesystem;

// Holds one finished run. data() dereferences without a check, so it is for runs that succeeded,
// and the reference it returns lives no longer than the Outcome. The error accessors give "" when
// the envelope has no error, which lets a test compare them after either result.
struct Outcome {
    int exitCode = -1;
    json::Json envelope;
    const json::Json& data() const { return *envelope.find("data"); }
    std::string code() const { return envelope.find("error") ? envelope.find("error")->find("code")->text : ""; }
    std::string message() const { return envelope.find("error") ? envelope.find("error")->find("message")->text : ""; }
    std::string hint() const {
        // The hint is optional within an error, so both lookups are checked; an error without one
        // reads the same as a run without an error.
        const json::Json* error = envelope.find("error");
        const json::Json* hint = error ? error->find("hint") : nullptr;
        return hint ? hint->text : "";
    }
};

// Runs the program with --compact and parses its standard output as one JSON envelope. The list is
// taken by value so that the flag can be appended. Output that does not parse is recorded as a
// test failure and leaves the envelope at its default, while the exit code is still returned.
Outcome tarvel(std::vector<std::string> args) {
    args.push_back("--compact");
    const test::ProcessResult r = test::runTarvel(args);
    Outcome run;
    run.exitCode = r.exitCode;
    // This holds for refused commands too: an error has to arrive in the envelope on standard
    // output, with nothing on standard error.
    EXPECT_EQ(r.err, "");
    try {
        run.envelope = json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an envelope: " << r.out;
    }
    if (run.exitCode == 0) {
        EXPECT_NE(run.envelope.find("data"), nullptr) << r.out;
    }
    return run;
}

// A file that cannot be opened reads as an empty string, so a comparison says something about
// existence only when the expected bytes are not empty.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a following command can read it.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The error code overload makes a missing folder an empty set instead of an exception. The result
// is sorted and holds bare names, so whole folder contents can be compared with ==.
std::set<std::string> folderNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// Element `key` of an object, or null.
const json::Json* member(const json::Json& object, const std::string& key) { return object.find(key); }

// Gives each test a temporary folder of its own. save() and load() call the project file routines
// directly and not the command, so tests can prepare input and check output independently of the
// command being tested.
class ProjectCommands : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    // Returns the path even when saving failed; the failure is recorded and the test goes on.
    std::string save(const std::string& name, const Project& project) const {
        std::string error;
        EXPECT_TRUE(saveProject(project, path(name), error)) << error;
        return path(name);
    }
    std::unique_ptr<Project> load(const std::string& file) const {
        auto project = std::make_unique<Project>();
        std::string error;
        EXPECT_TRUE(loadProject(file, *project, error)) << error;
        return project;
    }
    TempDir dir = makeTempDir();
};

// song-YYYYMMDD-HHMMSS.tarvel, or with "-N" before the extension.
bool snapshotName(const std::string& name) {
    // The length check comes first, so a short name gives false instead of an index past its end.
    const auto digits = [&](std::size_t from, std::size_t count) {
        if (from + count > name.size()) return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    // In song-20261009-120000.tarvel the date fills positions 5 to 12, the dash is at 13 and the
    // time fills 14 to 19. The extension takes 7 characters, hence the minimum of 27. The size is
    // tested before name[13] is read, so the order of these conditions matters.
    if (name.rfind("song-", 0) != 0 || !digits(5, 8) || name.size() < 27 || name[13] != '-' || !digits(14, 6))
        return false;
    const std::string rest = name.substr(20);
    if (rest == ".tarvel") return true;
    // For "-2.tarvel" the rest is 9 characters long, so digits() checks one character at position
    // 21. A bare "-.tarvel" has 8 and is refused, since at least one digit must follow the dash.
    return rest.size() > 8 && rest[0] == '-' && digits(21, rest.size() - 8) &&
           rest.substr(rest.size() - 7) == ".tarvel";
}

// Follows one path through its life: a first write, a refusal because the file exists, then two
// forced replacements. Only a replacement reports previous and undo and creates the history
// folder.
TEST_F(ProjectCommands, NewWritesAndKeepsSnapshotsOfWhatItReplaces) {
    const std::string song = path("song.tarvel");
    Outcome first = tarvel({"project", "new", song, "--name", "First song"});
    ASSERT_EQ(first.exitCode, 0) << json::write(first.envelope);
    EXPECT_EQ(member(first.data(), "wrote")->text, song);
    EXPECT_EQ(member(first.data(), "previous"), nullptr);
    EXPECT_EQ(member(first.data(), "undo"), nullptr);
    EXPECT_EQ(first.data().members.front().first, "project");
    EXPECT_EQ(member(*member(first.data(), "project"), "name")->text, "First song");
    EXPECT_FALSE(fs::exists(path(".tarvel-history")));

    Outcome refused = tarvel({"project", "new", song});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.code(), "exists");
    EXPECT_EQ(refused.message(), song + " exists");
    EXPECT_EQ(refused.hint(), "Pass --force to replace it (or write to another path)");

    // Taken before the loop because the first forced write already replaces the named song.
    // previous[0] then holds these bytes, and previous[1] holds what the first pass wrote.
    const std::string before = bytesOf(song);
    std::vector<std::string> previous;
    // Two replacements in quick succession usually fall in the same second, which is the case
    // where the plain snapshot name is already taken.
    for (int i = 0; i < 2; ++i) {
        Outcome replaced = tarvel({"project", "new", song, "--force"});
        ASSERT_EQ(replaced.exitCode, 0) << json::write(replaced.envelope);
        previous.push_back(member(replaced.data(), "previous")->text);
        EXPECT_EQ(member(replaced.data(), "undo")->text, "tarvel project restore " + song);
    }
    EXPECT_NE(previous[0], previous[1]);
    const std::set<std::string> names = folderNames(path(".tarvel-history"));
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) EXPECT_TRUE(snapshotName(name)) << name;
    for (const std::string& p : previous) EXPECT_EQ(fs::path(p).parent_path(), fs::path(path(".tarvel-history")));
    // The first snapshot holds the named song exactly as it was.
    EXPECT_EQ(bytesOf(previous[0]), before);
    // Within one second the second snapshot takes the next number.
    const std::string first0 = fs::path(previous[0]).stem().string();
    const std::string second0 = fs::path(previous[1]).stem().string();
    // The first 20 characters are "song-" with the date and time. If the clock moved on between
    // the two writes the names differ there and no number is needed, so the check is skipped
    // instead of failing by chance.
    if (first0.substr(0, 20) == second0.substr(0, 20)) {
        EXPECT_EQ(second0, first0 + "-2");
    }
}

TEST_F(ProjectCommands, NewFromAnExampleWritesThatSong) {
    const std::string song = path("song.tarvel");
    // 0 and 5 are the two ends of the accepted range; the test below has 6 refused. --force is
    // needed because the second pass finds the file written by the first.
    for (int i : {0, 5}) {
        const Outcome run = tarvel({"project", "new", song, "--example", std::to_string(i), "--force"});
        ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
        EXPECT_EQ(member(*member(run.data(), "project"), "name")->text, exampleInfo(i)->name);
        // The written file is compared with the example built in this process by name, counts and
        // song end, not byte for byte.
        const auto written = load(song);
        const auto expected = makeExample(i);
        EXPECT_EQ(projectNameText(*written), projectNameText(*expected));
        EXPECT_EQ(written->noteCount, expected->noteCount);
        EXPECT_EQ(written->clipCount, expected->clipCount);
        EXPECT_EQ(written->pointCount, expected->pointCount);
        EXPECT_EQ(songEnd(*written), songEnd(*expected));
    }
}

TEST_F(ProjectCommands, NewRefusesBadOptionsAndWritesNothing) {
    const std::string song = path("song.tarvel");
    // Each row adds one bad option to an otherwise valid command. All rows share one path, and its
    // absence is checked after every run, so a row that did write is caught at once.
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string code, message;
    };
    const Case cases[] = {
        {{"--name", std::string(64, 'n')}, 2, "usage", "--name is up to 63 bytes"},
        {{"--example", "6"}, 2, "usage", "--example must be an integer 0..5, got 6"},
        {{"--example", "x"}, 2, "usage", "--example must be an integer 0..5, got x"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"project", "new", song};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome run = tarvel(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.code(), c.code);
        EXPECT_EQ(run.message(), c.message);
        EXPECT_FALSE(fs::exists(song));
    }
    // The other side of the limit: 63 bytes pass where the table has 64 refused.
    EXPECT_EQ(tarvel({"project", "new", song, "--name", std::string(63, 'n')}).exitCode, 0);
    // @app counts as a destination that already exists. Without --force it gets exit code 4, as an
    // existing file does, and not the 2 used for bad options.
    const Outcome app = tarvel({"project", "new", "@app"});
    EXPECT_EQ(app.exitCode, 4);
    EXPECT_EQ(app.message(), "@app is the project open in Tarvel");
}

// The snapshot of mixes/song.bak belongs in mixes/.tarvel-history, next to the file and not in the
// folder above. It is named after the stem "song" and ends in .tarvel whatever the source's
// extension, which is what snapshotName() requires.
TEST_F(ProjectCommands, SnapshotsGoBesideTheDestinationWhateverItsExtension) {
    fs::create_directory(path("mixes"));
    const std::string bak = save("mixes/song.bak", *makeProject());
    const Outcome run = tarvel({"project", "set", bak, "bpm=100", "--in-place"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const std::string previous = member(run.data(), "previous")->text;
    EXPECT_EQ(fs::path(previous).parent_path(), fs::path(path("mixes/.tarvel-history")));
    EXPECT_TRUE(snapshotName(fs::path(previous).filename().string())) << previous;
}

// A plain file occupies the name of the history folder, so the folder cannot be made. The snapshot
// has to come before the write: if it fails, the project must still hold its old bytes.
TEST_F(ProjectCommands, ABlockedSnapshotFolderStopsTheWrite) {
    const std::string song = save("song.tarvel", *makeProject());
    const std::string before = bytesOf(song);
    writeBytes(path(".tarvel-history"), "not a folder");
    const Outcome run = tarvel({"project", "set", song, "bpm=100", "--in-place"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.code(), "write_failed");
    EXPECT_EQ(run.message(), "Cannot create " + path(".tarvel-history"));
    EXPECT_EQ(bytesOf(song), before);
}

// Exporting a project and building it back over itself changes nothing, so the change count is 0.
// A snapshot is still taken, because the rule depends on a file being replaced and not on whether
// its content differs.
TEST_F(ProjectCommands, IdenticalReplacementStillKeepsASnapshot) {
    const std::string song = save("song.tarvel", *makeProject());
    const std::string spec = path("song.json");
    ASSERT_EQ(tarvel({"project", "export", song, "--out", spec}).exitCode, 0);
    const Outcome run = tarvel({"project", "build", spec, song, "--force"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    EXPECT_EQ(member(*member(run.data(), "changes"), "count")->number, 0);
    EXPECT_EQ(bytesOf(member(run.data(), "previous")->text), bytesOf(song));
}

// A snapshot is no more readable than the file it keeps, whatever the umask.
TEST_F(ProjectCommands, SnapshotTakesTheModeOfTheFileItKeeps) {
    // The mode is set explicitly in each round, so the result does not depend on what save() gave
    // the file. The modes go from private to readable by everyone, so a fixed snapshot mode would
    // fail in at least two rounds.
    for (const mode_t mode : {0600u, 0640u, 0644u}) {
        const std::string song = save("song.tarvel", *makeProject());
        ::chmod(song.c_str(), mode);
        const Outcome run = tarvel({"project", "set", song, "bpm=99", "--in-place"});
        ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
        struct stat status {};
        ASSERT_EQ(::stat(member(run.data(), "previous")->text.c_str(), &status), 0);
        // The mask drops the file type bits that st_mode also carries. The same comparison on the
        // song shows that the in-place write kept its permissions as well.
        EXPECT_EQ(status.st_mode & 0777, mode);
        ASSERT_EQ(::stat(song.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode);
    }
}

// The history of one project keeps its newest 50 snapshots; other projects' and other files stay.
TEST_F(ProjectCommands, HistoryKeepsTheNewestFiftySnapshots) {
    // Fills the folder with exactly 50 snapshots, so the two real edits that follow bring it to 52
    // and have to push out two. The old files contain no project, so pruning cannot rely on being
    // able to load them.
    const std::string song = save("song.tarvel", *makeProject());
    const std::string folder = path(".tarvel-history");
    fs::create_directory(folder);
    // 50 older ones: 2020-01-01 00:00:SS for SS 00..24, each twice (plain and "-2").
    std::vector<std::string> old;
    // Names are collected oldest first, the plain one before its "-2", so old[0] and old[1] are
    // the two that have to go. For s = 13 the time text becomes 20200101-000013.
    for (int s = 0; s < 25; ++s) {
        const std::string time = std::string("20200101-0000") + char('0' + s / 10) + char('0' + s % 10);
        for (const std::string& name : {"song-" + time + ".tarvel", "song-" + time + "-2.tarvel"}) {
            writeBytes(folder + "/" + name, "old");
            old.push_back(name);
        }
    }
    // Each name nearly fits: another project called song-2, one called songs, a different
    // extension, a letter among the digits, and an unrelated file. They must neither count towards
    // the 50 nor be deleted.
    const std::set<std::string> others = {"song-2-20200101-000000.tarvel", "songs-20200101-000000.tarvel",
                                          "song-20200101-000000.bak", "song-20200101-00000x.tarvel", "notes.txt"};
    for (const std::string& name : others) writeBytes(folder + "/" + name, "not ours");
    std::vector<std::string> kept;
    for (int i = 0; i < 2; ++i) {
        const Outcome run = tarvel({"project", "set", song, "bpm=" + std::to_string(100 + i), "--in-place"});
        ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
        kept.push_back(fs::path(member(run.data(), "previous")->text).filename().string());
    }
    std::set<std::string> expected(others);
    expected.insert(kept.begin(), kept.end());
    // The two oldest (00:00:00 and its "-2") made room for the two new ones.
    expected.insert(old.begin() + 2, old.end());
    // Comparing the whole folder catches both a snapshot too many and a foreign file removed.
    EXPECT_EQ(folderNames(folder), expected);
}

// Builds a history by hand from entries that belong and entries that only look alike, then checks
// which are listed, in what order and with how many changes. The damaged snapshot is then used to
// show that a refused restore leaves everything as it was.
TEST_F(ProjectCommands, HistoryListsOnlyOurSnapshotsNewestFirst) {
    auto project = makeProject();
    const std::string song = save("song.tarvel", *project);
    // There is no history folder yet at this point; that gives an empty list and not an error.
    EXPECT_EQ(json::write(*member(tarvel({"project", "history", song}).data(), "snapshots")), "[]");

    const std::string folder = path(".tarvel-history");
    fs::create_directory(folder);
    // The song stays at its saved tempo while the two snapshots get 90 and 95, so each differs
    // from it in one value and reports changes_since 1.
    project->bpm = 90;
    std::string error;
    ASSERT_TRUE(saveProject(*project, folder + "/song-20261009-120000.tarvel", error)) << error;
    project->bpm = 95;
    ASSERT_TRUE(saveProject(*project, folder + "/song-20261009-120000-2.tarvel", error)) << error;
    // Twelve bytes are too few to load as a project. The entry is still listed, but without
    // changes_since because there is nothing to compare.
    writeBytes(folder + "/song-20261009-110000.tarvel", bytesOf(song).substr(0, 12));  // cut short
    // Three near misses: words where the date belongs, another project's prefix, and a foreign
    // extension. Their content is a valid project, so the name alone has to exclude them.
    for (const char* other : {"song-notes.tarvel", "songs-20261009-120000.tarvel", "song-20261009-120000.json"})
        fs::copy_file(song, folder + "/" + other);
    fs::create_symlink(song, folder + "/song-20261009-130000.tarvel");  // not ours: never followed
    // A folder with a perfectly fitting name is left out as well, so the listing has to look at
    // the kind of entry and not just its name.
    fs::create_directory(folder + "/song-20261009-140000.tarvel");
    // One shared time is used so that two files get exactly equal ages and the name decides.
    // "120000.tarvel" sorts above "120000-2.tarvel" because '.' is greater than '-', so the plain
    // one comes first. The cut file is an hour older and comes last.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(folder + "/song-20261009-120000.tarvel", now - std::chrono::hours(1));
    fs::last_write_time(folder + "/song-20261009-120000-2.tarvel", now - std::chrono::hours(1));
    fs::last_write_time(folder + "/song-20261009-110000.tarvel", now - std::chrono::hours(2));

    const Outcome run = tarvel({"project", "history", song});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& snapshots = *member(run.data(), "snapshots");
    ASSERT_EQ(snapshots.items.size(), 3u) << json::write(snapshots);
    // Equal times: the greater name first.
    EXPECT_EQ(member(snapshots.items[0], "path")->text, folder + "/song-20261009-120000.tarvel");
    EXPECT_EQ(member(snapshots.items[1], "path")->text, folder + "/song-20261009-120000-2.tarvel");
    EXPECT_EQ(member(snapshots.items[2], "path")->text, folder + "/song-20261009-110000.tarvel");
    EXPECT_EQ(member(snapshots.items[0], "changes_since")->number, 1);
    EXPECT_EQ(member(snapshots.items[1], "changes_since")->number, 1);
    EXPECT_EQ(member(snapshots.items[2], "changes_since"), nullptr);

    // A truncated snapshot cannot be restored and nothing is written.
    const std::string before = bytesOf(song);
    const Outcome bad = tarvel({"project", "restore", song, "--snapshot", folder + "/song-20261009-110000.tarvel"});
    EXPECT_EQ(bad.exitCode, 3);
    EXPECT_EQ(bad.code(), "invalid_project");
    // Only the start of the message is compared; the reason that follows the path comes from the
    // loader.
    EXPECT_EQ(bad.message().rfind("Cannot load " + folder + "/song-20261009-110000.tarvel: ", 0), 0u) << bad.message();
    EXPECT_EQ(bytesOf(song), before);
    // The eight entries are three snapshots, three copies, the link and the folder. A snapshot
    // taken for the refused restore would make nine.
    EXPECT_EQ(folderNames(folder).size(), 8u);
}

// Covers the two kinds of refusal. @app is a usage error with a pointer to the application's own
// undo, while a missing file or a missing history gives exit code 4.
TEST_F(ProjectCommands, HistoryAndRestoreRefuseTheAppAndMissingFiles) {
    for (const char* command : {"history", "restore"}) {
        const Outcome run = tarvel({"project", command, "@app"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.code(), "usage");
        EXPECT_EQ(run.message(), "The app keeps its own history");
        EXPECT_EQ(run.hint(), "tarvel app undo (or Ctrl+Z in Tarvel)");
    }
    // This project has a snapshot but no file of its own, and history still refuses, since it
    // needs the current project to exist. The restore check uses a different name, for which there
    // is no snapshot at all.
    const std::string gone = path("gone.tarvel");
    fs::create_directory(path(".tarvel-history"));
    save(".tarvel-history/gone-20261009-120000.tarvel", *makeProject());
    const Outcome history = tarvel({"project", "history", gone});
    EXPECT_EQ(history.exitCode, 4);
    EXPECT_EQ(history.message(), "No such file: " + gone);
    const std::string never = path("never.tarvel");
    const Outcome restore = tarvel({"project", "restore", never});
    EXPECT_EQ(restore.exitCode, 4);
    EXPECT_EQ(restore.code(), "not_found");
    EXPECT_EQ(restore.message(), "No snapshots of " + never);
    EXPECT_EQ(restore.hint(), "Snapshots are kept in .tarvel-history/ when kelvo replaces a project");
}

// Follows the tempo through the commands: the edit takes it from 120 to 100, the restore back to
// 120, and a second restore to 100 again. This works because a restore first keeps a snapshot of
// what it replaces.
TEST_F(ProjectCommands, RestorePutsBackAndCanItselfBeUndone) {
    const std::string song = save("song.tarvel", *makeProject());
    ASSERT_EQ(tarvel({"project", "set", song, "bpm=100", "--in-place"}).exitCode, 0);
    ASSERT_EQ(load(song)->bpm, 100.0f);
    const std::string folder = path(".tarvel-history");
    const std::set<std::string> before = folderNames(folder);
    const std::string songBytes = bytesOf(song);

    // A dry run names the snapshot it would take and counts the changes, but must leave both the
    // song and the history folder alone.
    const Outcome dry = tarvel({"project", "restore", song, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << json::write(dry.envelope);
    EXPECT_EQ(member(dry.data(), "count")->number, 1);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(member(dry.data(), "restored")->text, folder + "/" + *before.begin());
    EXPECT_TRUE(member(dry.data(), "dry_run")->boolean);
    EXPECT_EQ(member(dry.data(), "wrote"), nullptr);
    EXPECT_EQ(bytesOf(song), songBytes);
    EXPECT_EQ(folderNames(folder), before);

    const Outcome restored = tarvel({"project", "restore", song});
    ASSERT_EQ(restored.exitCode, 0) << json::write(restored.envelope);
    std::vector<std::string> keys;
    for (const auto& m : restored.data().members) keys.push_back(m.first);
    // The comparison is of an ordered list, so the order of the members is fixed here and not just
    // their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "changes", "restored", "wrote", "previous", "undo"}));
    EXPECT_EQ(load(song)->bpm, 120.0f);
    EXPECT_EQ(bytesOf(member(restored.data(), "previous")->text), songBytes);

    // Its undo text, run as it stands, brings back the project from before the restore.
    const Outcome undone = tarvel({"project", "restore", song});
    ASSERT_EQ(undone.exitCode, 0) << json::write(undone.envelope);
    // Without --snapshot the newest one is used. That is now the one the restore itself made,
    // which holds tempo 100.
    EXPECT_EQ(load(song)->bpm, 100.0f);

    // Any readable project serves as --snapshot, even outside the folder.
    auto other = makeProject();
    other->bpm = 77;
    // This file lies beside the song and does not have a snapshot's name, so an explicit
    // --snapshot is not tied to the history listing.
    const std::string elsewhere = save("other.tarvel", *other);
    ASSERT_EQ(tarvel({"project", "restore", song, "--snapshot", elsewhere}).exitCode, 0);
    EXPECT_EQ(load(song)->bpm, 77.0f);
}

// Track 1 LEAD with a unipolar WARMTH at 0.2 and a bipolar TILT; track 0 the Drums.
std::unique_ptr<Project> macroSong() {
    // The name "LEAD 2" has a space and a digit so that --track lead-2 can show how names are
    // matched: case is ignored and a dash stands for the space.
    auto project = makeProject();
    setName(project->tracks[1].name, "LEAD 2");
    std::string message;
    // A negative result means the macro was not added. The order matters to the tests, which read
    // WARMTH as macros[0] and TILT as macros[1].
    EXPECT_GE(macros::add(*project, 1, "WARMTH", false, 0.2f, message), 0) << message;
    EXPECT_GE(macros::add(*project, 1, "TILT", true, 0, message), 0) << message;
    return project;
}

// One command mixes track parameters, macros and the tempo, and all of them have to land in the
// file named by --out while the input stays as it was.
TEST_F(ProjectCommands, SetAppliesSeveralValuesToOneCopy) {
    const std::string song = save("song.tarvel", *macroSong());
    const std::string out = path("out.tarvel");
    // Parameters and macros share the KEY=VALUE form, and macro names match in any case. With a
    // track chosen, drive sets that track's insert_drive. Both tempo spellings mean 100, as 0x64
    // is 6 * 16 + 4 and 1e2 is 1 * 100, and a spelling that was refused would fail the whole run.
    const Outcome run = tarvel({"project", "set", song, "--track", "lead-2", "cutoff=900", "resonance=0.4", "drive=0.5",
                                "warmth=0.6", "TILT=-0.5", "bpm=0x64", "bpm=1e2", "--out", out});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    std::vector<std::string> keys;
    for (const auto& m : run.data().members) keys.push_back(m.first);
    // There is no previous or undo here because out.tarvel did not exist before and nothing was
    // replaced.
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "changes", "warnings", "wrote"}));
    const auto after = load(out);
    EXPECT_EQ(after->tracks[1].cutoff, 900.0f);
    EXPECT_EQ(after->tracks[1].resonance, 0.4f);
    EXPECT_EQ(after->bpm, 100.0f);
    EXPECT_EQ(after->tracks[1].macros[0].value, 0.6f);
    EXPECT_EQ(after->tracks[1].macros[1].value, -0.5f);
    const auto* drive = param::find("insert_drive");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->get(*after, 1, 0), 0.5f);
    EXPECT_EQ(load(song)->bpm, 120.0f);  // the input is untouched
    EXPECT_FALSE(fs::exists(path(".tarvel-history")));

    // The same key twice: the change list shows the net change only.
    const Outcome twice = tarvel({"project", "set", song, "bpm=130", "bpm=120", "--dry-run"});
    ASSERT_EQ(twice.exitCode, 0);
    // The tempo goes from 120 to 130 and back to 120. Counting assignments would give 2; comparing
    // the start with the end gives 0.
    EXPECT_EQ(member(twice.data(), "count")->number, 0);
    EXPECT_TRUE(member(twice.data(), "dry_run")->boolean);

    // Option labels in any case, and a Pad key on the first Drums track.
    const Outcome pad = tarvel({"project", "set", song, "pad_choke=none", "--pad", "2", "--out", out, "--force"});
    ASSERT_EQ(pad.exitCode, 0) << json::write(pad.envelope);
    // No --track was passed, so the Pad key found the Drums on track 0 by itself, and the
    // lower-case "none" was read as the option stored as 0.
    EXPECT_EQ(load(out)->tracks[0].drumChoke[2], 0);
    // The first command of this test created the output file, so this forced write replaces
    // something and has a snapshot to report.
    EXPECT_EQ(member(pad.data(), "previous") != nullptr, true);
}

// Agents issue tool calls in parallel: every in-place edit that reports ok must survive the others,
// none may fail for racing them, and each keeps its own snapshot.
TEST_F(ProjectCommands, ParallelInPlaceEditsAllLand) {
    const std::string song = save("song.tarvel", *makeProject());
    // Four keys on five tracks give twenty separate places to write. Writer i uses track i % 5 and
    // key i / 5, so writer 7 sets send_1 on track 2 and no two writers touch the same value.
    const char* const keys[] = {"level", "send_1", "send_2", "resonance"};
    // Three rounds of twenty make 60 writes, more than the 50 snapshots kept, so the history is
    // also pruned while writers race.
    constexpr int kWriters = 20, kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        // Sized before the threads start and not resized afterwards. Each writer stores into its
        // own element, so no lock is needed.
        std::vector<Outcome> outcomes(kWriters);
        std::vector<std::thread> writers;
        // Writer i moves its own key on its own track to a value no other writer uses (k/128: exact).
        const auto value = [&](int i) { return float(round * kWriters + i + 1) / 128.0f; };
        // The values run from 1/128 in the first round to 60/128 in the last. None is used twice,
        // so an edit lost in a later round shows up as a different number instead of matching by
        // luck.
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                outcomes[std::size_t(i)] =
                    tarvel({"project", "set", song, "--track", std::to_string(i % 5),
                            std::string(keys[i / 5]) + "=" + json::numberText(true, value(i)), "--in-place"});
            });
        // The outcomes and the file are read only after every writer has finished.
        for (std::thread& writer : writers) writer.join();
        const auto after = load(song);
        for (int i = 0; i < kWriters; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", writer " + std::to_string(i));
            EXPECT_EQ(outcomes[std::size_t(i)].exitCode, 0) << json::write(outcomes[std::size_t(i)].envelope);
            // Exact equality is intended: a multiple of 1/128 has an exact float form, so going
            // through text and the file must not change it.
            EXPECT_EQ(param::find(keys[i / 5])->get(*after, i % 5, 0), value(i));
        }
    }
    // One snapshot per write, of which the history keeps the newest 50.
    EXPECT_EQ(folderNames(path(".tarvel-history")).size(), std::min<std::size_t>(kWriters * kRounds, 50));
    // Nothing but the song and its history may remain, so temporary or lock files left beside the
    // song by the parallel writes would fail here.
    EXPECT_EQ(folderNames(dir.path()), (std::set<std::string>{".tarvel-history", "song.tarvel"}));
}

// An options parameter reads its labels first, also those that look like numbers ("+7", "-12");
// a number that is no label is the option's index.
TEST_F(ProjectCommands, SetReadsOptionLabelsBeforeNumbers) {
    const std::string song = save("song.tarvel", *makeProject());
    const param::Info* pitch = param::find("fx1_shimmer_pitch");
    ASSERT_NE(pitch, nullptr);
    const struct {
        const char* value;
        float stored;  // -1: refused as out_of_range
    } cases[] = {{"+7", 1}, {"-12", 4}, {"+24", 3}, {"+12", 0}, {"2", 2}, {"0", 0}, {"+5", -1}, {"7", -1}};
    // The cases edit the same file one after another, and each accepted value differs from the one
    // before it (1, 4, 3, 0, 2, 0), so an edit that did nothing would be noticed. "2" matches no
    // label and is taken as index 2, while "+5" matches none either and 5 lies past the last
    // index.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Outcome run = tarvel({"project", "set", song, std::string("fx1_shimmer_pitch=") + c.value, "--in-place"});
        // A negative expectation marks a refusal, so the case ends before the stored value is
        // read.
        if (c.stored < 0) {
            EXPECT_EQ(run.exitCode, 3);
            EXPECT_EQ(run.code(), "out_of_range");
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
        EXPECT_EQ(pitch->get(*load(song), 0, 0), c.stored);
    }
}

// Each row makes one command fail and fixes which complaint wins. The files are compared once at
// the end, which is enough because no row is allowed to write.
TEST_F(ProjectCommands, SetRefusesInOrderAndWritesNothing) {
    const std::string song = save("song.tarvel", *macroSong());
    const std::string spec = path("song.json");
    writeBytes(spec, "{}");
    const std::string before = bytesOf(song);
    const std::string existing = save("existing.tarvel", *makeProject());
    auto noDrums = makeProject();
    // Turning every track melodic leaves a Pad parameter without a Drums track to go to.
    for (Track& track : noDrums->tracks) track.kind = std::uint8_t(TrackKind::MELODIC);
    const std::string melodic = save("melodic.tarvel", *noDrums);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string code, message, hint;
    };
    // Some rows hold two mistakes to fix the order of the checks: nosuchkey with --track nobody
    // has to report the track. Parameter keys are case sensitive, so CUTOFF is unknown, while
    // macro names are not, so warmth reaches the range check. Rows about a missing value, track or
    // range pass --dry-run to keep the destination rules out; the rows about destinations leave it
    // out.
    const Case cases[] = {
        {{spec, "bpm=120"},
         2,
         "usage",
         "project set edits .tarvel files or @app; edit the spec and run project build",
         ""},
        {{song, "cutoff", "--dry-run"}, 2, "usage", "Expected KEY=VALUE, got cutoff", ""},
        {{song, "=900", "--dry-run"}, 2, "usage", "Expected KEY=VALUE, got =900", ""},
        {{song, "CUTOFF=900", "--dry-run"}, 3, "unknown_parameter", "Unknown parameter CUTOFF", "Did you mean: cutoff"},
        {{song, "drive=0.5", "--dry-run"}, 3, "unknown_parameter", "Unknown parameter drive", ""},
        {{song, "cutoff=900", "--dry-run"},
         2,
         "usage",
         "cutoff is a track parameter; pass --track N",
         "tarvel project inspect FILE lists the tracks"},
        {{song, "cutoff=900", "--track", "16", "--dry-run"}, 2, "usage", "Track 16 is out of range 0..15", ""},
        {{song, "nosuchkey=1", "--track", "nobody", "--dry-run"}, 2, "usage", "No track named nobody", ""},
        {{song, "pad_choke=NONE", "--dry-run"}, 2, "usage", "pad_choke is a pad parameter; pass --pad 0..7", ""},
        {{song, "pad_choke=NONE", "--pad", "8", "--dry-run"}, 2, "usage", "--pad must be an integer 0..7, got 8", ""},
        {{melodic, "pad_choke=NONE", "--pad", "1", "--dry-run"},
         2,
         "usage",
         "No Drums track for pad parameter pad_choke",
         ""},
        {{song, "WARMTH=1.2", "--track", "1", "--dry-run"}, 3, "out_of_range", "Macro WARMTH is 0..1, got 1.2", ""},
        {{song, "warmth=0.5x", "--track", "1", "--dry-run"}, 3, "out_of_range", "Macro warmth is 0..1, got 0.5x", ""},
        {{song, "TILT=-1.5", "--track", "1", "--dry-run"}, 3, "out_of_range", "Macro TILT is -1..1, got -1.5", ""},
        {{song, "cutoff=", "--track", "1", "--dry-run"}, 3, "invalid_spec", "cutoff takes a number, not \"\"", ""},
        {{song, "bpm=100 ", "--dry-run"}, 3, "invalid_spec", "bpm takes a number, not \"100 \"", ""},
        {{song, "bpm=1000", "--dry-run"}, 3, "out_of_range", "Out of range: bpm=1000", ""},
        {{song, "bpm=100", "--in-place", "--out", existing}, 2, "usage", "--in-place or --out, not both", ""},
        {{song, "bpm=100"},
         2,
         "usage",
         "Choose where to write: --out FILE, or --in-place to overwrite the input",
         "--dry-run shows the change without writing"},
        {{song, "bpm=100", "--out", existing},
         4,
         "exists",
         existing + " exists",
         "Pass --force to replace it (or write to another path)"},
        {{song, "bpm=100", "--out", "@app"},
         4,
         "exists",
         "@app is the project open in Tarvel",
         "Pass --force to apply the spec to it (one Undo step in the app)"},
    };
    const std::string existingBytes = bytesOf(existing);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"project", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = tarvel(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.code(), c.code) << c.message;
        EXPECT_EQ(run.message(), c.message);
        // An empty hint in a row means it is not checked. Otherwise the start is enough, since a
        // suggestion such as "Did you mean: cutoff" may go on with further names.
        if (!c.hint.empty()) {
            EXPECT_EQ(run.hint().rfind(c.hint, 0), 0u) << run.hint();
        }
    }
    EXPECT_EQ(bytesOf(song), before);
    EXPECT_EQ(bytesOf(existing), existingBytes);
    // The missing history folder shows that no row got as far as preparing a replacement.
    EXPECT_FALSE(fs::exists(path(".tarvel-history")));

    // --dry-run makes every destination option irrelevant.
    const Outcome dry = tarvel({"project", "set", song, "bpm=100", "--dry-run", "--in-place", "--out", existing});
    // The same options without --dry-run are refused twice over in the table: --in-place together
    // with --out, and an --out file that exists.
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(bytesOf(song), before);
    // --in-place needs no --force and keeps a snapshot; the project keeps its mode, a new file
    // gets the umask's.
    ASSERT_EQ(::chmod(song.c_str(), 0664), 0);
    const Outcome inPlace = tarvel({"project", "set", song, "bpm=100", "--in-place"});
    ASSERT_EQ(inPlace.exitCode, 0);
    EXPECT_EQ(bytesOf(member(inPlace.data(), "previous")->text), before);
    // A failed stat gives 07777, which the 0777 mask can never produce, so a missing file cannot
    // pass for one with the right mode.
    const auto mode = [](const std::string& file) {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 0777 : 07777;
    };
    EXPECT_EQ(mode(song), 0664u);
    // The umask can be read only by setting it, so a temporary value goes in and the old one is
    // put back in the next statement.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    ASSERT_EQ(tarvel({"project", "set", song, "bpm=90", "--out", path("fresh.tarvel")}).exitCode, 0);
    // With a umask of 022, for example, a new file is expected to get 0666 & ~022 = 0644.
    EXPECT_EQ(mode(path("fresh.tarvel")), 0666u & ~umask);
}

// The export has to hold enough to rebuild the same file, in the sparse form and in the full one.
// The project is given macros, an unusual tempo and a fractional cutoff first, so the comparison
// covers more than default values.
TEST_F(ProjectCommands, ExportBuildsBackByteForByte) {
    auto project = macroSong();
    project->bpm = 133;
    project->tracks[2].cutoff = 1234.5f;
    const std::string song = save("song.tarvel", *project);
    for (const bool full : {false, true}) {
        std::vector<std::string> args = {"project", "export", song};
        if (full) args.push_back("--full");
        const Outcome run = tarvel(args);
        ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
        ASSERT_EQ(run.data().members.size(), 1u);
        EXPECT_EQ(run.data().members[0].first, "spec");
        const std::string spec = path(full ? "full.json" : "sparse.json");
        // The spec is taken out of the envelope and saved on its own, because the build command
        // reads the bare spec and not the envelope around it.
        writeBytes(spec, json::write(*member(run.data(), "spec")));
        const std::string rebuilt = path(full ? "full.tarvel" : "sparse.tarvel");
        const Outcome built = tarvel({"project", "build", spec, rebuilt});
        ASSERT_EQ(built.exitCode, 0) << json::write(built.envelope);
        std::vector<std::string> keys;
        for (const auto& m : built.data().members) keys.push_back(m.first);
        // The destination is new, so there is no older project to compare with and no changes
        // member.
        EXPECT_EQ(keys, (std::vector<std::string>{"warnings", "wrote"}));
        EXPECT_EQ(bytesOf(rebuilt), bytesOf(song));
    }

    const std::string out = path("song.json");
    const Outcome wrote = tarvel({"project", "export", song, "--out", out});
    ASSERT_EQ(wrote.exitCode, 0);
    // With --out the spec goes to the file and is not repeated in the envelope; the whole data
    // object is compared to make sure of that.
    EXPECT_EQ(json::write(wrote.data()), "{\"wrote\":\"" + out + "\"}");
    const std::string text = bytesOf(out);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n  "), std::string::npos);  // indented
    // The file is indented, so its text cannot be compared directly. Parsing it and writing it
    // again removes the layout and leaves the content, which has to be the sparse spec.
    EXPECT_EQ(json::write(json::parse(text)), json::write(spec::write(*load(song), false)));
    const Outcome again = tarvel({"project", "export", song, "--out", out});
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_EQ(again.code(), "exists");
    // Other content is put in first, so finding the original text afterwards proves that --force
    // really rewrote the file.
    writeBytes(out, "old");
    EXPECT_EQ(tarvel({"project", "export", song, "--out", out, "--force"}).exitCode, 0);
    EXPECT_EQ(bytesOf(out), text);
    // A device is no file to replace: refused before anything is written.
    const Outcome full = tarvel({"project", "export", song, "--out", "/dev/full", "--force"});
    EXPECT_EQ(full.exitCode, 4);
    EXPECT_EQ(full.code(), "write_failed");
    // Writing to /dev/full would fail with a full disk error. The message speaks of the kind of
    // file instead, which shows that the check on the destination came first.
    EXPECT_EQ(full.message(), "Cannot write /dev/full: not a regular file");
    const Outcome unwritable = tarvel({"project", "export", song, "--out", path("no/such/folder.json")});
    EXPECT_EQ(unwritable.exitCode, 4);
    EXPECT_EQ(unwritable.code(), "write_failed");
    EXPECT_EQ(unwritable.message(), "Cannot write " + path("no/such/folder.json") + ": No such file or directory");
}

// Takes one spec through a dry run, a refusal and a forced write to the same project, then
// replaces a file that is no project, and ends with specs that cannot be used.
TEST_F(ProjectCommands, BuildComparesDryRunsAndGuardsItsDestination) {
    const std::string song = save("song.tarvel", *makeProject());
    const std::string before = bytesOf(song);
    auto changed = makeProject();
    changed->bpm = 128;
    changed->tracks[1].cutoff = 800;
    const std::string spec = path("song.json");
    // The comment line in front is deliberate: a spec may carry comments that strict JSON does not
    // allow.
    writeBytes(spec, "// a comment\n" + json::write(spec::write(*changed, false)));

    const Outcome dry = tarvel({"project", "build", spec, song, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << json::write(dry.envelope);
    std::vector<std::string> keys;
    for (const auto& m : dry.data().members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"changes", "warnings", "dry_run"}));
    // The two changes are the tempo and the cutoff on track 1. A dry run compares with the
    // existing file without needing --force.
    EXPECT_EQ(member(*member(dry.data(), "changes"), "count")->number, 2);
    EXPECT_EQ(bytesOf(song), before);
    EXPECT_FALSE(fs::exists(path(".tarvel-history")));

    const Outcome refused = tarvel({"project", "build", spec, song});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.code(), "exists");
    EXPECT_EQ(bytesOf(song), before);

    const Outcome forced = tarvel({"project", "build", spec, song, "--force"});
    ASSERT_EQ(forced.exitCode, 0) << json::write(forced.envelope);
    EXPECT_EQ(bytesOf(member(forced.data(), "previous")->text), before);
    EXPECT_EQ(load(song)->bpm, 128.0f);

    // An old file that is no project gives no change list and is replaced with --force.
    const std::string junk = path("junk.tarvel");
    writeBytes(junk, "junk");
    const Outcome overJunk = tarvel({"project", "build", spec, junk, "--force"});
    ASSERT_EQ(overJunk.exitCode, 0) << json::write(overJunk.envelope);
    // The old bytes cannot be loaded, so the change list is left out instead of failing the build.
    // They are still kept as a snapshot, exactly as they were.
    EXPECT_EQ(member(overJunk.data(), "changes"), nullptr);
    EXPECT_EQ(bytesOf(member(overJunk.data(), "previous")->text), "junk");

    const std::string broken = path("broken.json");
    // The text ends in the middle of an object, so it is a content error with exit code 3. The
    // missing spec below is a file error with exit code 4. Neither may leave an output file
    // behind.
    writeBytes(broken, "{\"bpm\": ");
    const Outcome bad = tarvel({"project", "build", broken, path("x.tarvel")});
    EXPECT_EQ(bad.exitCode, 3);
    EXPECT_EQ(bad.code(), "invalid_spec");
    EXPECT_EQ(bad.hint(), "`tarvel schema` prints the spec format");
    const Outcome missing = tarvel({"project", "build", path("none.json"), path("x.tarvel")});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_EQ(missing.message(), "Cannot read " + path("none.json"));
    EXPECT_FALSE(fs::exists(path("x.tarvel")));
}

TEST_F(ProjectCommands, DiffAndValidate) {
    // A bare song: no Patterns, so no editor issues; track 0 plays Drums with its hats choking.
    auto a = std::make_unique<Project>();
    a->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    const std::string first = save("a.tarvel", *a);
    // The same object is edited further after the first save, so the two files differ in just the
    // tempo and one Pad's choke group, which gives the count of 2 below.
    a->bpm = 140;
    a->tracks[0].drumChoke[0] = 1;  // the kick joins the snares' group
    const std::string second = save("b.tarvel", *a);

    const Outcome same = tarvel({"project", "diff", first, first});
    ASSERT_EQ(same.exitCode, 0);
    EXPECT_EQ(json::write(same.data()), "{\"count\":0,\"changes\":[]}");
    const Outcome diff = tarvel({"project", "diff", first, second});
    // Finding differences is a normal result: the exit code stays 0 and callers have to look at
    // count.
    ASSERT_EQ(diff.exitCode, 0);
    EXPECT_EQ(member(diff.data(), "count")->number, 2);
    EXPECT_EQ(member(diff.data(), "changes")->items.size(), 2u);

    const Outcome clean = tarvel({"project", "validate", first});
    ASSERT_EQ(clean.exitCode, 0);
    EXPECT_EQ(json::write(clean.data()), "{\"valid\":true,\"warnings\":[]}");
    const Outcome warned = tarvel({"project", "validate", second});
    ASSERT_EQ(warned.exitCode, 0);
    // A warning does not make a project invalid. The command still succeeds with valid set to
    // true, and the list has to be read separately.
    EXPECT_TRUE(member(warned.data(), "valid")->boolean);
    EXPECT_FALSE(member(warned.data(), "warnings")->items.empty());
    const Outcome missing = tarvel({"project", "validate", path("none.tarvel")});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_EQ(missing.code(), "not_found");
}

TEST_F(ProjectCommands, InspectSummarizes) {
    auto project = makeProject();
    Note note{};
    note.velocity = 100;
    // This single note on track 1 is what the notes count further down has to find.
    ASSERT_TRUE(setNote(*project, 1, firstPattern(*project, 1), 0, 0, note));
    ASSERT_TRUE(addMarker(*project, 0, "INTRO"));
    const std::string song = save("song.tarvel", *project);
    const Outcome run = tarvel({"project", "inspect", song});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    std::vector<std::string> keys;
    for (const auto& m : run.data().members) keys.push_back(m.first);
    // The exact order of the summary's members is fixed here, so adding or moving one means
    // changing this list.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "bpm", "swing", "track_count", "song_steps", "song_seconds",
                                              "tracks", "patterns", "clips", "markers", "lanes", "warnings"}));
    EXPECT_EQ(member(run.data(), "tracks")->items.size(), 16u);
    const json::Json& drums = member(run.data(), "tracks")->items[0];
    EXPECT_EQ(member(drums, "kind")->text, "DRUMS");
    // A Drums track has no engine member at all, so readers have to check for it before using it.
    EXPECT_EQ(member(drums, "engine"), nullptr);
    EXPECT_EQ(member(member(run.data(), "tracks")->items[1], "notes")->number, 1);
    // All 16 tracks are listed, unused ones too; active tells them apart.
    EXPECT_EQ(member(member(run.data(), "tracks")->items[15], "active")->boolean, false);
}

TEST_F(ProjectCommands, WritesIntoTheRunningApp) {
    test::FakeApp app(*makeProject(), 41);
    // The variable tells the program where to find the application. It is declared after the fake,
    // so it is restored before the fake goes away.
    const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", app.path());

    const Outcome exported = tarvel({"project", "export", "@app"});
    ASSERT_EQ(exported.exitCode, 0) << json::write(exported.envelope);
    ASSERT_EQ(exported.data().members.size(), 3u);
    EXPECT_EQ(exported.data().members[0].first, "revision");
    EXPECT_EQ(member(exported.data(), "revision")->number, 41);
    EXPECT_EQ(member(exported.data(), "note")->text,
              "pass --if-revision with this number to project build @app so a later edit in Tarvel is not overwritten");
    EXPECT_EQ(exported.data().members[2].first, "spec");

    // project set @app --in-place: one apply, guarded by the revision it read, under the SET label.
    const Outcome set = tarvel({"project", "set", "@app", "bpm=128", "--in-place"});
    ASSERT_EQ(set.exitCode, 0) << json::write(set.envelope);
    EXPECT_EQ(member(set.data(), "applied_to")->text, "the project open in Tarvel");
    EXPECT_EQ(member(set.data(), "revision")->number, 42);
    EXPECT_EQ(member(set.data(), "undo")->text, "tarvel app undo (or Ctrl+Z in Tarvel)");
    // The request carries the whole edited project as a spec, not the single value. if_revision is
    // the 41 that was read, so an edit made in between would be refused and not overwritten.
    json::Json apply = app.lastApply();
    ASSERT_EQ(apply.members.size(), 3u);
    EXPECT_EQ(apply.members[0].first, "spec");
    EXPECT_EQ(member(apply, "label")->text, "SET bpm=128");
    EXPECT_EQ(member(apply, "if_revision")->number, 41);
    EXPECT_EQ(app.project()->bpm, 128.0f);

    const std::string spec = path("song.json");
    auto built = makeProject();
    built->bpm = 90;
    writeBytes(spec, json::write(spec::write(*built, false)));
    const Outcome refused = tarvel({"project", "build", spec, "@app"});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.code(), "exists");
    const Outcome dry = tarvel({"project", "build", spec, "@app", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << json::write(dry.envelope);
    // The comparison is with what the application holds now, tempo 128 from the edit above,
    // against 90 in the spec.
    EXPECT_EQ(member(*member(dry.data(), "changes"), "count")->number, 1);
    // A malformed revision is refused even though a dry run would not send it anywhere.
    const Outcome badRevision = tarvel({"project", "build", spec, "@app", "--dry-run", "--if-revision", "-1"});
    EXPECT_EQ(badRevision.exitCode, 2);
    EXPECT_EQ(badRevision.message(), "--if-revision must be a number 0..1e+15, got -1");
    // The application moved on to 42 with the first edit, so 41 is out of date. --force permits
    // replacing the open project but does not override the revision check, and the conflict has an
    // exit code of its own.
    const Outcome conflict = tarvel({"project", "build", spec, "@app", "--force", "--if-revision", "41"});
    EXPECT_EQ(conflict.exitCode, 5);
    EXPECT_EQ(conflict.code(), "conflict");
    // The refusal, the dry runs and the conflict have left the count at the one edit applied so
    // far.
    EXPECT_EQ(app.applies(), 1);
    EXPECT_EQ(app.project()->bpm, 128.0f);

    const Outcome build = tarvel({"project", "build", spec, "@app", "--force", "--if-revision", "42"});
    ASSERT_EQ(build.exitCode, 0) << json::write(build.envelope);
    apply = app.lastApply();
    // The label uses the spec's file name without its folder.
    EXPECT_EQ(member(apply, "label")->text, "BUILD song.json");
    EXPECT_EQ(member(apply, "if_revision")->number, 42);
    EXPECT_EQ(member(build.data(), "revision")->number, 43);
    EXPECT_EQ(app.project()->bpm, 90.0f);

    const Outcome created = tarvel({"project", "new", "@app", "--force"});
    ASSERT_EQ(created.exitCode, 0) << json::write(created.envelope);
    apply = app.lastApply();
    EXPECT_EQ(member(apply, "label")->text, "NEW PROJECT");
    EXPECT_EQ(member(apply, "if_revision"), nullptr);  // nothing read it first

    EXPECT_EQ(tarvel({"project", "inspect", "@app"}).exitCode, 0);
    EXPECT_EQ(tarvel({"project", "validate", "@app"}).exitCode, 0);
}

TEST_F(ProjectCommands, AppNotRunning) {
    // Nothing listens at this path, so the application counts as not running.
    const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", path("none.sock"));
    const Outcome run = tarvel({"project", "inspect", "@app"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.code(), "app_not_running");
    const Outcome build = tarvel({"project", "build", path("x.json"), "@app", "--dry-run"});
    EXPECT_EQ(build.exitCode, 4);  // the spec is read first: not there
}

}  // namespace project_commands_test
}  // namespace kelvo::cli
