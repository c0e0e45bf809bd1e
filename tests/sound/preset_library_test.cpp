// The user's Preset library on a temporary folder: reload, save, rename, remove and listing.
#include "sound/preset_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sound/preset_fixtures.h"
#include "sound/preset_text.h"

namespace kelvo::preset {
namespace preset_library_test {

namespace fs = std::filesystem;

// Warnings are dropped here; only a failed parse fails the test.
Preset parsed(const std::string& text) {
    Preset p;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(parse(text, p, warnings, error)) << error;
    return p;
}

// Leaves kind, engine and values at the Preset defaults and passes the name on as given, so that
// the library has to do the trimming and upper-casing itself.
Preset named(const std::string& name, Role role = Role::LEAD, const std::string& family = "") {
    Preset p;
    p.name = name;
    p.role = role;
    p.family = family;
    return p;
}

// Stands in for the built-in list: FOUNDATION (BASS, MONO) and PLUCKED WIRE (PLUCK, STRING).
std::span<const Preset> factoryList() {
    // Built on the first call and kept for the rest of the run. The span stays valid because of
    // this, and element 0 keeps one address, which ResolveAndListing compares against.
    static const std::vector<Preset> list = {parsed(test::kFoundation), parsed(test::kPluckedWire)};
    return list;
}

// Every test gets its own temporary root. The Presets folder below it is not created here, so a
// test starts with a missing folder until put, a save or the test itself makes one.
class PresetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the string must be writable and root
        // can be read only after the call.
        std::string pattern = (fs::temp_directory_path() / "tarvel-presets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = (fs::path(root) / "Presets").string();
    }
    void TearDown() override {
        // The error_code overloads keep cleanup from throwing out of TearDown. Owner rights on the
        // root are restored first, since remove_all cannot empty a folder it may not write to.
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }

    // Each call gives a separate library over the same folder, so tests that place files by hand
    // call reload themselves.
    PresetLibrary library() const { return PresetLibrary(folder, factoryList); }

    // Binary mode writes the text unchanged. The stream is a temporary, so the file is flushed and
    // closed by the end of the statement, before a reload can read it.
    void put(const std::string& file, const std::string& text) const {
        fs::create_directories(folder);
        std::ofstream(fs::path(folder) / file, std::ios::binary) << text;
    }

    // Sorted because directory_iterator gives no fixed order. Every kind of entry is listed, so a
    // temporary file left behind by a save would show up in the comparisons.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Keeps the order of lib.entries, unlike files above, so comparisons also check how the
    // library sorts.
    std::vector<std::string> names(const PresetLibrary& lib) const {
        std::vector<std::string> list;
        for (const Entry& e : lib.entries) list.push_back(e.preset.name);
        return list;
    }

    // Reports the error text here and returns the result, so a caller can wrap it in ASSERT_TRUE
    // and stop before using a Preset that was not stored.
    bool save(PresetLibrary& lib, const Preset& p, bool replace = false) {
        Entry saved;
        std::string error;
        const bool ok = lib.save(p, replace, saved, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    std::string root, folder;
};

// A run of other characters becomes one dash and none is left at either end, so "  A--B  " gives
// a-b. When nothing usable remains, as with blank, punctuation-only or non-ASCII names, the slug
// falls back to preset.
TEST(PresetSlug, Names) {
    EXPECT_EQ(PresetLibrary::slug("WARM PAD 2"), "warm-pad-2");
    EXPECT_EQ(PresetLibrary::slug("  A--B  "), "a-b");
    EXPECT_EQ(PresetLibrary::slug("!!!"), "preset");
    EXPECT_EQ(PresetLibrary::slug(""), "preset");
    EXPECT_EQ(PresetLibrary::slug("\xc3\xa9\xc3\xa8"), "preset");
    EXPECT_EQ(PresetLibrary::slug("808 CLEAN"), "808-clean");
    EXPECT_EQ(PresetLibrary::slug("NOISE RISE 2"), "noise-rise-2");
}

TEST(PresetSlug, DefaultFolderFollowsTheDataHome) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied into strings at once, because the pointers from getenv may no longer hold the old
    // values after setenv. The environment belongs to the whole process, so later tests would see
    // what is left here.
    const std::string savedData = oldData ? oldData : "", savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(PresetLibrary::defaultDirectory(), "/data/Tarvel/Presets");
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    // A relative XDG_DATA_HOME is ignored and treated like an unset one, so the folder falls back
    // to .local/share under HOME.
    EXPECT_EQ(PresetLibrary::defaultDirectory(), "/home/someone/.local/share/Tarvel/Presets");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PresetLibrary::defaultDirectory(), "/home/someone/.local/share/Tarvel/Presets");
    // If the variable was unset at the start there is nothing to restore, since the unsetenv above
    // already left it that way.
    if (oldData) ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(PresetLibraryTest, MissingFolderIsAnEmptyLibrary) {
    PresetLibrary lib = library();
    // Starts non-empty to show that a successful reload clears an old message.
    std::string error = "stale";
    EXPECT_TRUE(lib.reload(error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(lib.entries.empty());
    EXPECT_TRUE(lib.warnings.empty());
}

TEST_F(PresetLibraryTest, ReloadSkipsWithOneWarningEach) {
    put("a.preset", "name = foundation\nrole = BASS\nengine = ANALOG\n");
    put("b.preset", "name = DUP\nrole = LEAD\nengine = FM\n");
    put("c.preset", "name = DUP\nrole = PAD\nengine = FM\n");
    // An unknown key or an out-of-range value costs a warning but not the Preset, so KEEP is still
    // listed.
    put("d.preset", "name = KEEP\nrole = LEAD\nengine = FM\nfoo = 1\ncutoff = 30000\n");
    put("e.preset", "role = LEAD\n");
    // Names that do not end in .preset are passed over without a warning. That covers this file,
    // the .tmp one and the sub folder, whose content is not searched either.
    put("notes.txt", "name = TEXT\nrole = LEAD\nengine = FM\n");
    put("g.preset.tmp", "name = TEMP\nrole = LEAD\nengine = FM\n");
    fs::create_directories(fs::path(folder) / "f.preset");
    fs::create_directories(fs::path(folder) / "sub");
    std::ofstream(fs::path(folder) / "sub" / "deep.preset") << "name = DEEP\nrole = LEAD\nengine = FM\n";
    // Opening a FIFO for reading blocks until a writer appears, so the library has to check the
    // file type before it opens anything; otherwise this reload would hang.
    ASSERT_EQ(::mkfifo((fs::path(folder) / "h.preset").c_str(), 0600), 0);
    // The text would be a valid Preset, so size alone can be the reason to skip it: the comment
    // line holds kMaxFileBytes characters and the lines before it push the file over the limit.
    put("i.preset",
        "name = HUGE\nrole = LEAD\nengine = FM\n# " + std::string(PresetLibrary::kMaxFileBytes, 'x') + "\n");
    // Written last with a name that sorts first, to show that entries are ordered by Preset name
    // and not by file name.
    put("j.preset", "name = AARDVARK\nrole = LEAD\nengine = FM\n");

    PresetLibrary lib = library();
    std::string error;
    ASSERT_TRUE(lib.reload(error)) << error;
    EXPECT_EQ(names(lib), (std::vector<std::string>{"AARDVARK", "DUP", "KEEP"}));
    // The slug of a loaded Preset is the stem of its file, b, and not dup as its name would give.
    EXPECT_EQ(lib.entries[1].slug, "b");
    EXPECT_EQ(lib.entries[1].path, (fs::path(folder) / "b.preset").string());
    EXPECT_FALSE(lib.entries[1].factory);
    EXPECT_EQ(lib.warnings, (std::vector<std::string>{
                                "a.preset: the name FOUNDATION is taken, skipped",
                                "c.preset: the name DUP is taken, skipped",
                                "d.preset: line 4: unknown parameter foo, skipped",
                                "d.preset: line 5: cutoff = 30000 is outside 20 .. 20000, clamped to 20000",
                                "e.preset: A Preset needs a name",
                                "f.preset: not a regular file, skipped",
                                "h.preset: not a regular file, skipped",
                                "i.preset: larger than 1 MiB, skipped",
                            }));
}

TEST_F(PresetLibraryTest, ReloadReportsAFolderItCannotList) {
    fs::create_directories(root);
    std::ofstream(folder) << "not a folder";
    PresetLibrary lib = library();
    std::string error;
    EXPECT_FALSE(lib.reload(error));
    // Just the start of the message is compared, because the part after the colon is the cause and
    // may be worded differently from system to system. rfind with position 0 matches at the start
    // or not at all.
    EXPECT_EQ(error.rfind("Cannot read " + folder + ": ", 0), 0u) << error;
    EXPECT_TRUE(lib.entries.empty());
}

// WARM-PAD and WARM PAD are different names with the same slug, so the second one saved moves on
// to warm-pad-2.
TEST_F(PresetLibraryTest, SaveTakesAFreeFileNameAndRefusesTakenNames) {
    PresetLibrary lib = library();
    Entry saved;
    std::string error;
    ASSERT_TRUE(lib.save(named("warm-pad", Role::PAD, "WARM"), false, saved, error)) << error;
    EXPECT_EQ(saved.slug, "warm-pad");
    ASSERT_TRUE(lib.save(named("Warm Pad", Role::PAD), false, saved, error)) << error;
    EXPECT_EQ(saved.preset.name, "WARM PAD");
    EXPECT_EQ(saved.slug, "warm-pad-2");
    EXPECT_EQ(saved.path, (fs::path(folder) / "warm-pad-2.preset").string());
    EXPECT_FALSE(saved.factory);
    // The -2 file sorts first because a dash comes before a dot in ASCII. In the names below a
    // space comes before a dash, so WARM PAD leads.
    EXPECT_EQ(files(), (std::vector<std::string>{"warm-pad-2.preset", "warm-pad.preset"}));
    EXPECT_EQ(names(lib), (std::vector<std::string>{"WARM PAD", "WARM-PAD"}));

    // Names are cleaned before they are checked: control characters and blanks count as no name,
    // and clashes are found whatever the case or surrounding spaces.
    struct Refusal {
        Preset preset;
        const char* error;
    } refusals[] = {
        {named(""), "A Preset needs a name"},
        {named("\x01\x02 "), "A Preset needs a name"},
        {named(" foundation "), "FOUNDATION is a factory Preset; choose another name"},
        {named("warm pad"), "A Preset named WARM PAD exists"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(lib.save(r.preset, false, saved, error));
        EXPECT_EQ(error, r.error);
    }
    // None of the refused saves may have left a file behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"warm-pad-2.preset", "warm-pad.preset"}));

    // Replacing keeps the file name the Preset already has.
    Preset changed = named("WARM PAD", Role::KEYS, "EP");
    ASSERT_TRUE(lib.save(changed, true, saved, error)) << error;
    EXPECT_EQ(saved.slug, "warm-pad-2");
    EXPECT_EQ(saved.preset.role, Role::KEYS);
    EXPECT_EQ(files(), (std::vector<std::string>{"warm-pad-2.preset", "warm-pad.preset"}));
    std::ifstream in(saved.path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, write(changed));
}

TEST_F(PresetLibraryTest, WritesGoThroughAFreshTemporaryFile) {
    // A stale fixed-name temporary, even a folder, does not stop a save, and none is left behind.
    fs::create_directories(fs::path(folder) / "bass-one.preset.tmp");
    PresetLibrary lib = library();
    ASSERT_TRUE(save(lib, named("BASS ONE", Role::BASS)));
    EXPECT_EQ(files(), (std::vector<std::string>{"bass-one.preset", "bass-one.preset.tmp"}));

    std::string error;
    // A file cannot be renamed over a folder, so the last step of the write fails. The listing
    // afterwards shows that the temporary file was removed on that path too.
    fs::create_directories(fs::path(folder) / "taken.preset" / "inside");
    EXPECT_FALSE(lib.writeFile((fs::path(folder) / "taken.preset").string(), named("X"), error));
    EXPECT_EQ(error.rfind("Cannot write " + (fs::path(folder) / "taken.preset").string() + ": ", 0), 0u) << error;
    EXPECT_EQ(files(), (std::vector<std::string>{"bass-one.preset", "bass-one.preset.tmp", "taken.preset"}));

    fs::create_directories(root);
    // A plain file stands where a parent folder is needed, so creating the library folder fails
    // before any Preset is written.
    std::ofstream(fs::path(root) / "plain") << "x";
    PresetLibrary blocked((fs::path(root) / "plain" / "Presets").string(), factoryList);
    Entry saved;
    EXPECT_FALSE(blocked.save(named("Y"), false, saved, error));
    EXPECT_EQ(error.rfind("Cannot create " + blocked.directory + ": ", 0), 0u) << error;
}

TEST_F(PresetLibraryTest, FreeSlugCountsEveryKindOfEntryAsTaken) {
    PresetLibrary lib = library();
    EXPECT_EQ(lib.freeSlug("Warm Pad"), "warm-pad");
    fs::create_directories(fs::path(folder) / "warm-pad.preset");
    // A link whose target does not exist. A check that follows links would call the name free, so
    // freeSlug has to look at the link itself. With the folder, this link and the empty file in
    // the way, the first free number is 4.
    fs::create_symlink(fs::path(folder) / "nowhere", fs::path(folder) / "warm-pad-2.preset");
    put("warm-pad-3.preset", "");
    EXPECT_EQ(lib.freeSlug("Warm Pad"), "warm-pad-4");
}

TEST_F(PresetLibraryTest, RenameAndRemove) {
    PresetLibrary lib = library();
    ASSERT_TRUE(save(lib, named("OLD NAME")));
    ASSERT_TRUE(save(lib, named("OTHER")));
    std::string error;
    // Both names are cleaned before they are compared, and errors quote the cleaned form, as nope
    // becoming NOPE shows. The file list after the loop proves that a refusal changes nothing on
    // disk.
    struct Refusal {
        const char* from;
        const char* to;
        const char* error;
    } refusals[] = {
        {"Foundation", "MINE", "FOUNDATION is a factory Preset and cannot be renamed"},
        {"nope", "MINE", "No Preset named NOPE"},
        {"old name", " \x01", "A Preset needs a name"},
        {"old name", "plucked wire", "PLUCKED WIRE is a factory Preset; choose another name"},
        {"old name", "other", "A Preset named OTHER exists"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(lib.rename(r.from, r.to, error)) << r.from;
        EXPECT_EQ(error, r.error);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"old-name.preset", "other.preset"}));

    ASSERT_TRUE(lib.rename("old name", "new name", error)) << error;
    EXPECT_EQ(files(), (std::vector<std::string>{"new-name.preset", "other.preset"}));
    EXPECT_EQ(names(lib), (std::vector<std::string>{"NEW NAME", "OTHER"}));
    // Same slug: the file stays where it is.
    ASSERT_TRUE(lib.rename("new name", "new-name", error)) << error;
    EXPECT_EQ(files(), (std::vector<std::string>{"new-name.preset", "other.preset"}));
    EXPECT_EQ(names(lib), (std::vector<std::string>{"NEW-NAME", "OTHER"}));
    // Renaming to the name it already has succeeds; the Preset must not count as a clash with
    // itself.
    ASSERT_TRUE(lib.rename("NEW-NAME", "NEW-NAME", error)) << error;

    EXPECT_FALSE(lib.remove("plucked wire", error));
    EXPECT_EQ(error, "PLUCKED WIRE is a factory Preset and cannot be deleted");
    EXPECT_FALSE(lib.remove("ghost", error));
    EXPECT_EQ(error, "No Preset named GHOST");
    ASSERT_TRUE(lib.remove(" other ", error)) << error;
    EXPECT_EQ(files(), (std::vector<std::string>{"new-name.preset"}));
    EXPECT_EQ(names(lib), (std::vector<std::string>{"NEW-NAME"}));
}

// If the old file cannot be deleted, neither a freed.preset nor an entry FREED may remain, or the
// next reload could list one sound under two names.
TEST_F(PresetLibraryTest, RenameThatCannotDeleteTheOldFileFailsWithoutAListedTwin) {
    PresetLibrary lib = library();
    ASSERT_TRUE(save(lib, named("STUCK")));
    // Put something that unlink refuses where the old file was.
    const fs::path old = fs::path(folder) / "stuck.preset";
    fs::remove(old);
    // A folder with something in it can be removed neither by unlink nor by a plain remove, so the
    // delete step is certain to fail.
    fs::create_directories(old / "inside");
    std::string error;
    EXPECT_FALSE(lib.rename("stuck", "FREED", error));
    EXPECT_EQ(error.rfind("Cannot delete " + old.string() + ": ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "freed.preset"));
    EXPECT_EQ(lib.find("FREED"), nullptr);

    ASSERT_TRUE(save(lib, named("GONE")));
    const fs::path gone = fs::path(folder) / "gone.preset";
    fs::remove(gone);
    fs::create_directories(gone / "inside");
    EXPECT_FALSE(lib.remove("gone", error));
    EXPECT_EQ(error.rfind("Cannot delete " + gone.string() + ": ", 0), 0u) << error;
}

// listing sorts by role, then by the family's place in the role's own vocabulary, with no family
// first. That is why ZED (SUB) comes before MY BASS (MONO), although the alphabet would put MONO
// first.
TEST_F(PresetLibraryTest, ResolveAndListing) {
    PresetLibrary lib = library();
    ASSERT_TRUE(save(lib, named("MY BASS", Role::BASS, "MONO")));
    ASSERT_TRUE(save(lib, named("NO FAMILY", Role::BASS)));
    ASSERT_TRUE(save(lib, named("A LEAD", Role::LEAD, "SAW")));
    ASSERT_TRUE(save(lib, named("ZED", Role::BASS, "SUB")));

    // Compares addresses: resolve hands out the factory Preset itself and not a copy. find looks
    // through the user's entries alone and so returns null for the same name.
    EXPECT_EQ(lib.resolve("foundation"), &factoryList()[0]);
    ASSERT_NE(lib.resolve(" my bass"), nullptr);
    EXPECT_EQ(lib.resolve("my bass")->role, Role::BASS);
    EXPECT_EQ(lib.resolve("nothing"), nullptr);
    EXPECT_EQ(lib.find("foundation"), nullptr);

    const std::vector<Entry> list = lib.listing();
    std::vector<std::string> order;
    for (const Entry& e : list) order.push_back(e.preset.name);
    EXPECT_EQ(order, (std::vector<std::string>{"NO FAMILY", "ZED", "MY BASS", "FOUNDATION", "A LEAD", "PLUCKED WIRE"}));
    EXPECT_TRUE(list[3].factory);
    // A factory entry has no file, so its slug comes from the name and its path stays empty.
    EXPECT_EQ(list[3].slug, "foundation");
    EXPECT_EQ(list[3].path, "");
    EXPECT_FALSE(list[2].factory);
    // The factory Presets are merged into the returned list; the library's own entries stay at the
    // four saved ones.
    EXPECT_EQ(lib.entries.size(), 4u);

    // Without a factory list every name is the user's.
    PresetLibrary plain(folder);
    std::string error;
    ASSERT_TRUE(plain.reload(error));
    EXPECT_EQ(plain.listing().size(), 4u);
    Entry saved;
    EXPECT_TRUE(plain.save(named("FOUNDATION"), false, saved, error)) << error;
}

}  // namespace preset_library_test
}  // namespace kelvo::preset
