// The project file: round trips, the header checks, the payload reader's refusals, the CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/crc32.h"
#include "files/project_file.h"
#include "files/temp_dir.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "platform/atomic_file.h"
#include "sound/macros.h"
#include "sound/pins.h"

namespace kelvo {
namespace project_file_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes asBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A whole file around a payload, with a correct header unless the test changes it.
Bytes fileOf(const Bytes& payload, std::uint32_t version = 30) {
    Bytes out = asBytes("KELVOPRJ");
    appendU32(out, version);
    appendU32(out, static_cast<std::uint32_t>(payload.size()));
    appendU32(out, crc32(payload.data(), payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct Loaded {
    bool ok;
    std::string error;
    std::unique_ptr<Project> project;
};

Loaded loadBytes(const test::TempDir& dir, const Bytes& file) {
    const fs::path path = dir.path / "in.tarvel";
    test::spit(path, asText(file));
    Loaded r{false, "", std::make_unique<Project>()};
    r.ok = loadProject(path.string(), *r.project, r.error);
    return r;
}

std::string loadError(const test::TempDir& dir, const Bytes& file) {
    Loaded r = loadBytes(dir, file);
    return r.ok ? "(loaded)" : r.error;
}

// Offsets in the payload of a new Project ("UNTITLED").
constexpr std::size_t kRecordCountAt = 1 + 8;
constexpr std::size_t kRecordsAt = kRecordCountAt + 4;

int recordIndexOf(const char* key, int slot) {
    int index = 0;
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        const int slots = row.scope == param::Scope::PROJECT ? 1 : row.scope == param::Scope::TRACK ? 16 : 128;
        if (std::strcmp(row.key, key) == 0) return index + slot;
        index += slots;
    }
    return -1;
}

void putU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putF32(Bytes& b, std::size_t at, float v) { std::memcpy(&b[at], &v, 4); }

TEST(Crc32, AgreesWithZlib) {
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    std::mt19937 random(7);
    for (std::size_t size : {1u, 2u, 3u, 255u, 4096u, 100003u}) {
        Bytes data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        const auto expected = static_cast<std::uint32_t>(::crc32(0L, data.data(), static_cast<uInt>(size)));
        EXPECT_EQ(crc32(data.data(), size), expected) << size;
        const std::size_t half = size / 2;
        EXPECT_EQ(crc32(data.data() + half, size - half, crc32(data.data(), half)), expected) << size;
    }
}

TEST(ProjectFile, NewProjectRoundTripsByteForByte) {
    test::TempDir dir;
    auto project = std::make_unique<Project>();
    const fs::path path = dir.path / "song.tarvel";
    std::string error = "stale";
    ASSERT_TRUE(saveProject(*project, path.string(), error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.tarvel"});

    const Bytes file = asBytes(test::slurp(path));
    const Bytes payload = projectBytes(*project);
    EXPECT_EQ(file, fileOf(payload));
    EXPECT_EQ(std::uint32_t{payload[kRecordCountAt]} | (payload[kRecordCountAt + 1] << 8), 4626u);

    auto loaded = std::make_unique<Project>();
    std::memset(loaded->name.data(), 'x', 10);
    ASSERT_TRUE(loadProject(path.string(), *loaded, error)) << error;
    EXPECT_EQ(projectBytes(*loaded), payload);
    EXPECT_EQ(projectNameText(*loaded), "UNTITLED");
    ASSERT_TRUE(saveProject(*loaded, (dir.path / "again.tarvel").string(), error)) << error;
    EXPECT_EQ(test::slurp(dir.path / "again.tarvel"), test::slurp(path));
    EXPECT_EQ(projectFormatVersion(), 30u);
}

TEST(ProjectFile, ContentRoundTrips) {
    test::TempDir dir;
    auto p = std::make_unique<Project>();
    setProjectName(*p, std::string(63, 'N'));
    setName(p->tracks[2].name, "lead");
    setName(p->tracks[2].presetName, "warm pad");
    p->tracks[3].ownPins = 1;  // own Pins, none listed
    p->tracks[4].ownPins = 1;
    p->tracks[4].pinCount = 2;
    p->tracks[4].pins = {param::find("cutoff")->id, 1000};
    Track& macroTrack = p->tracks[4];
    macroTrack.macroCount = 1;
    setName(macroTrack.macros[0].name, "tone");
    macroTrack.macros[0].bipolar = 1;
    macroTrack.macros[0].value = 0.25f;
    macroTrack.macros[0].targetCount = 1;
    macroTrack.macros[0].targets[0] = {.param = param::find("cutoff")->id, .amount = 0.3f, .amountDown = -0.2f};
    p->tracks[1].cutoff = 1234.5f;
    const int id = addPattern(*p, 1, 16);
    ASSERT_GE(id, 0);
    Note note;
    note.velocity = 90;
    note.length = 100;
    note.nudge = -5;
    note.flags = 0x13;
    ASSERT_TRUE(setNote(*p, 1, id, 3, 0, note));
    ASSERT_TRUE(addClip(*p, Clip{.track = 1, .pattern = static_cast<std::uint16_t>(id), .start = 0, .length = 16}));
    const LanePoint point{.time = 32, .value = 40000};
    ASSERT_TRUE(setLanePoints(*p, kPerformanceLaneFirst, &point, 1));
    ASSERT_TRUE(addMarker(*p, 8, "drop"));

    const fs::path path = dir.path / "song.tarvel";
    std::string error;
    ASSERT_TRUE(saveProject(*p, path.string(), error)) << error;
    auto loaded = std::make_unique<Project>();
    ASSERT_TRUE(loadProject(path.string(), *loaded, error)) << error;
    EXPECT_EQ(projectBytes(*loaded), projectBytes(*p));
    EXPECT_EQ(projectNameText(*loaded), std::string(63, 'N'));
    EXPECT_EQ(nameText(loaded->tracks[2].name), "LEAD");
    EXPECT_EQ(nameText(loaded->tracks[2].presetName), "WARM PAD");
    EXPECT_EQ(loaded->tracks[0].ownPins, 0);
    EXPECT_EQ(loaded->tracks[3].ownPins, 1);
    EXPECT_EQ(loaded->tracks[3].pinCount, 0);
    EXPECT_EQ(loaded->tracks[4].pins[1], 1000);
    EXPECT_EQ(loaded->tracks[1].cutoff, 1234.5f);
    ASSERT_EQ(loaded->noteCount, 1);
    EXPECT_EQ(loaded->notes[0].note.nudge, -5);
    EXPECT_EQ(loaded->notes[0].note.flags, 0x13);
    EXPECT_EQ(loaded->notes[0].step, 3);
    EXPECT_EQ(loaded->lanes[kPerformanceLaneFirst].count, 1);
    EXPECT_EQ(loaded->lanePoints[0].value, 40000);
    EXPECT_EQ(loaded->markerCount, 1);
    EXPECT_EQ(nameText(loaded->tracks[4].macros[0].name), "TONE");
    EXPECT_EQ(loaded->tracks[4].macros[0].targets[0].amountDown, -0.2f);

    // The Pins bytes: 255 for a Track without own Pins, 0 for own Pins with none listed; the
    // performance lane with owner 255 and index 0; the note without Locks ends in a 0 count.
    const Bytes payload = projectBytes(*p);
    const std::string text = asText(payload);
    EXPECT_NE(text.find(std::string("\xff\xff\xff\x00\x02", 5)), std::string::npos);
    // Lane count 1; owner 255, index 0, disabled, no target, one point: time 32, value 40000, flags 0.
    EXPECT_NE(text.find(std::string("\x01\xff\x00\x00\x00\x01\x00\x20\x00\x00\x00\x40\x9c\x00", 14)),
              std::string::npos);
}

TEST(ProjectFile, HeaderChecks) {
    test::TempDir dir;
    auto project = std::make_unique<Project>();
    const Bytes good = fileOf(projectBytes(*project));
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    Bytes flipped = good;
    flipped[40] ^= 0x01;
    Bytes appended = good;
    appended.push_back(0);
    Bytes v29 = good, v31 = good;
    v29[8] = 29;
    v31[8] = 31;
    v29[12] = 0xFF;  // a wrong length as well: the version is looked at first
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    Bytes shortHeader(good.begin(), good.begin() + 14);
    Bytes trailing = projectBytes(*project);
    trailing.push_back(0);
    const Case cases[] = {
        {"flipped payload byte", flipped, "Project checksum mismatch"},
        {"byte appended", appended, "Project payload length mismatch"},
        {"version 29", v29, "Unsupported project version (made by another build)"},
        {"version 31", v31, "Unsupported project version (made by another build)"},
        {"empty file", {}, "Truncated project"},
        {"five bytes of the magic", asBytes("KELVO"), "Truncated project"},
        {"first byte differs", wrongMagic, "Invalid project signature"},
        {"differs in the fifth byte", asBytes("KELVxPRJ"), "Invalid project signature"},
        {"magic and version only", Bytes(good.begin(), good.begin() + 12), "Truncated project"},
        {"header cut", shortHeader, "Truncated project"},
        {"empty payload", fileOf({}), "Truncated project"},
        {"payload with a byte after the Macros", fileOf(trailing), "Unexpected trailing project data"},
    };
    for (const Case& c : cases) EXPECT_EQ(loadError(dir, c.file), c.error) << c.name;
    EXPECT_EQ(good.size(), 20u + projectBytes(*project).size());
}

TEST(ProjectFile, PathAndSizeChecks) {
    test::TempDir dir;
    auto out = std::make_unique<Project>();
    std::string error;
    EXPECT_FALSE(loadProject("", *out, error));
    EXPECT_EQ(error, "Invalid project path");
    EXPECT_FALSE(loadProject(std::string("a\0b", 3), *out, error));
    EXPECT_EQ(error, "Invalid project path");
    EXPECT_FALSE(loadProject((dir.path / "missing.tarvel").string(), *out, error));
    EXPECT_EQ(error, "Cannot open project: No such file or directory");

    const fs::path big = dir.path / "big.tarvel";
    test::spit(big, "KELVOPRJ");
    fs::resize_file(big, kProjectSizeLimit + 1);
    EXPECT_FALSE(loadProject(big.string(), *out, error));
    EXPECT_EQ(error, "Project exceeds 16 MiB limit");
    // At the limit itself the size is accepted and the header decides.
    fs::resize_file(big, kProjectSizeLimit);
    EXPECT_FALSE(loadProject(big.string(), *out, error));
    EXPECT_EQ(error, "Unsupported project version (made by another build)");
}

// The largest file the layout allows, counted field by field: 955,379 bytes with the 264 rows.
TEST(ProjectFile, SizeLimitAdmitsTheLargestFile) {
    ASSERT_EQ(param::count(), 264);
    EXPECT_EQ(maxProjectFileSize(), 955379u);
    EXPECT_LT(maxProjectFileSize(), kProjectSizeLimit);
}

// A valid Project with every arena full, every name at its longest, every note with eight Locks
// and every Macro with all its targets: the file saveProject writes is the largest the layout
// allows, and it opens again under the size limit.
std::unique_ptr<Project> fullestProject() {
    auto p = std::make_unique<Project>();
    setProjectName(*p, std::string(63, 'P'));
    std::vector<std::uint16_t> trackIds, targetIds, projectIds;
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (row.scope == param::Scope::TRACK && pins::valid(TrackKind::MELODIC, SynthKind::ANALOG, row.key))
            trackIds.push_back(row.id);
        if (macros::targetable(row, TrackKind::MELODIC, SynthKind::ANALOG)) targetIds.push_back(row.id);
        if (row.scope == param::Scope::PROJECT) projectIds.push_back(row.id);
    }
    const auto name12 = [](const char* prefix, int i) {
        std::string s = prefix + std::to_string(i);
        return s + std::string(12 - s.size(), 'X');
    };
    for (int t = 0; t < kMaxTracks; ++t) {
        Track& track = p->tracks[t];
        setName(track.name, name12("TRACK", t));
        setName(track.presetName, std::string(18, 'R') + std::to_string(10 + t));
        track.ownPins = 1;
        track.pinCount = kMaxPins;
        for (int i = 0; i < kMaxPins; ++i) track.pins[i] = trackIds.at(static_cast<std::size_t>(i));
        track.sampleHash.fill(static_cast<std::uint8_t>(t + 1));
        setName(track.sampleName, name12("SAMPLE", t));
        track.macroCount = kMaxMacros;
        for (int m = 0; m < kMaxMacros; ++m) {
            Macro& macro = track.macros[m];
            setName(macro.name, name12("MACRO", m));
            macro.bipolar = 1;
            macro.value = 0.5f;
            macro.targetCount = kMaxMacroTargets;
            for (int k = 0; k < kMaxMacroTargets; ++k)
                macro.targets[k] = {
                    .param = targetIds.at(static_cast<std::size_t>(k)), .amount = 0.1f, .amountDown = -0.1f};
        }
    }
    for (Project::BusPins& bus : p->busPins) {
        bus.ownPins = 1;
        bus.pinCount = kMaxPins;
        for (int i = 0; i < kMaxPins; ++i) bus.pins[i] = projectIds.at(static_cast<std::size_t>(i));
    }
    constexpr int patternsPerTrack = kMaxPatterns / kMaxTracks;
    for (int i = 0; i < kMaxPatterns; ++i)
        p->patterns[i] = {.track = static_cast<std::uint8_t>(i / patternsPerTrack),
                          .id = static_cast<std::uint16_t>(i % patternsPerTrack),
                          .length = kMaxPatternLength};
    p->patternCount = kMaxPatterns;
    constexpr int notesPerPattern = kMaxNotes / kMaxPatterns;
    for (int i = 0; i < kMaxNotes; ++i) {
        PatternNote& n = p->notes[i];
        const Pattern& pattern = p->patterns[i / notesPerPattern];
        n.track = pattern.track;
        n.pattern = pattern.id;
        n.step = static_cast<std::uint16_t>(i % notesPerPattern);
        n.note.velocity = 100;
        for (int k = 0; k < kLocksPerNote; ++k)
            n.note.locks[k] = {.target = static_cast<std::uint8_t>(k + 1), .value = 1000};
    }
    p->noteCount = kMaxNotes;
    constexpr int clipsPerTrack = kMaxClips / kMaxTracks;
    for (int i = 0; i < kMaxClips; ++i) {
        const int j = i % clipsPerTrack;
        p->clips[i] = {.track = static_cast<std::uint8_t>(i / clipsPerTrack),
                       .repeats = 1,
                       .pattern = static_cast<std::uint16_t>(j % patternsPerTrack),
                       .start = static_cast<std::uint32_t>(j * kMaxPatternLength),
                       .length = kMaxPatternLength};
    }
    p->clipCount = kMaxClips;
    int point = 0;
    for (int l = 0; l < kLaneCount; ++l) {
        AutomationLane& lane = p->lanes[l];
        lane.enabled = true;
        lane.target = l < 128 ? 1 : l < 136 ? 80 : l < 144 ? 122 : l < 152 ? 65 : 1;
        lane.first = static_cast<std::uint16_t>(point);
        lane.count = static_cast<std::uint16_t>(kMaxLanePoints / kLaneCount + (l < kMaxLanePoints % kLaneCount));
        for (int k = 0; k < lane.count; ++k)
            p->lanePoints[point++] = {.time = static_cast<std::uint32_t>(16 * k), .value = 30000};
    }
    p->pointCount = static_cast<std::uint16_t>(point);
    for (int i = 0; i < kMaxMarkers; ++i) {
        p->markers[i].at = static_cast<std::uint32_t>(64 * i);
        setName(p->markers[i].name, name12("MARK", i));
    }
    p->markerCount = kMaxMarkers;
    return p;
}

TEST(ProjectFile, FullestProjectRoundTripsUnderTheLimit) {
    test::TempDir dir;
    auto p = fullestProject();
    ASSERT_EQ(p->pointCount, kMaxLanePoints);
    const fs::path path = dir.path / "full.tarvel";
    std::string error;
    ASSERT_TRUE(saveProject(*p, path.string(), error)) << error;
    EXPECT_EQ(fs::file_size(path), maxProjectFileSize());
    auto loaded = std::make_unique<Project>();
    ASSERT_TRUE(loadProject(path.string(), *loaded, error)) << error;
    EXPECT_EQ(projectBytes(*loaded), projectBytes(*p));
}

TEST(ProjectFile, PayloadRefusals) {
    test::TempDir dir;
    auto project = std::make_unique<Project>();
    const Bytes payload = projectBytes(*project);
    const auto withRecord = [&](const char* key, int slot, auto change) {
        Bytes b = payload;
        change(b, kRecordsAt + 7 * static_cast<std::size_t>(recordIndexOf(key, slot)));
        return fileOf(b);
    };
    std::uint16_t unknownId = 1;
    while (param::find(unknownId)) ++unknownId;

    EXPECT_EQ(loadError(dir, withRecord("bpm", 0, [&](Bytes& b, std::size_t at) { putU16(b, at, unknownId); })),
              "Unknown parameter id " + std::to_string(unknownId));
    EXPECT_EQ(loadError(dir, withRecord("polyphony", 0, [](Bytes& b, std::size_t at) { b[at + 2] = 16; })),
              "Parameter index out of range");
    EXPECT_EQ(loadError(dir, withRecord("polyphony", 3, [](Bytes& b, std::size_t at) { putF32(b, at + 3, 2.5f); })),
              "Parameter out of range: polyphony");
    EXPECT_EQ(loadError(dir, withRecord("cutoff", 0, [](Bytes& b, std::size_t at) { putF32(b, at + 3, NAN); })),
              "Parameter out of range: cutoff");

    // A later record for the same id and slot wins; records may come in any order.
    {
        Bytes b(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(kRecordCountAt));
        appendU32(b, 4627);
        b.insert(b.end(), payload.begin() + static_cast<std::ptrdiff_t>(kRecordsAt), payload.end());
        const std::size_t tail = kRecordsAt + 7 * 4626;
        Bytes extra;
        extra.push_back(static_cast<std::uint8_t>(param::find("bpm")->id));
        extra.push_back(static_cast<std::uint8_t>(param::find("bpm")->id >> 8));
        extra.push_back(0);
        const float bpm = 99;
        extra.resize(7);
        std::memcpy(&extra[3], &bpm, 4);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(tail), extra.begin(), extra.end());
        Loaded r = loadBytes(dir, fileOf(b));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.project->bpm, 99);
    }

    Bytes tooMany(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(kRecordCountAt));
    appendU32(tooMany, 100001);
    EXPECT_EQ(loadError(dir, fileOf(tooMany)), "Too many parameters");

    Bytes longName = payload;
    longName[0] = 64;
    EXPECT_EQ(loadError(dir, fileOf(longName)), "Project name exceeds 63 bytes");
    Bytes nulName = payload;
    nulName[3] = 0;
    EXPECT_EQ(loadError(dir, fileOf(nulName)), "Embedded null in project name");

    // The first track name follows the records.
    auto named = std::make_unique<Project>();
    setName(named->tracks[0].name, "KICK");
    const Bytes namedPayload = projectBytes(*named);
    const std::size_t trackNames = kRecordsAt + 7 * 4626;
    Bytes badName = namedPayload;
    ASSERT_EQ(badName[trackNames], 4);
    badName[trackNames + 1] = 0x7F;
    EXPECT_EQ(loadError(dir, fileOf(badName)), "Invalid character in a name");
    badName[trackNames + 1] = 0x1F;
    EXPECT_EQ(loadError(dir, fileOf(badName)), "Invalid character in a name");
    Bytes nameTooLong = namedPayload;
    nameTooLong[trackNames] = 13;
    EXPECT_EQ(loadError(dir, fileOf(nameTooLong)), "Name too long");

    Bytes cut(payload.begin(), payload.end() - 1);
    EXPECT_EQ(loadError(dir, fileOf(cut)), "Truncated project");
}

TEST(ProjectFile, FailedLoadLeavesTheProject) {
    test::TempDir dir;
    auto p = std::make_unique<Project>();
    Bytes file = fileOf(projectBytes(*p));
    file[30] ^= 0xFF;
    auto out = std::make_unique<Project>();
    setProjectName(*out, "KEEP ME");
    const Bytes before = projectBytes(*out);
    test::spit(dir.path / "bad.tarvel", asText(file));
    std::string error;
    EXPECT_FALSE(loadProject((dir.path / "bad.tarvel").string(), *out, error));
    EXPECT_EQ(projectBytes(*out), before);
}

TEST(ProjectFile, SaveRefusals) {
    test::TempDir dir;
    const fs::path path = dir.path / "song.tarvel";
    test::spit(path, "old");
    auto p = std::make_unique<Project>();
    std::memset(p->name.data(), 'A', p->name.size());
    std::string error;
    EXPECT_FALSE(saveProject(*p, path.string(), error));
    EXPECT_EQ(error, "Project name must fit in 63 bytes");

    auto invalid = std::make_unique<Project>();
    invalid->bpm = 1000;
    EXPECT_FALSE(saveProject(*invalid, path.string(), error));
    EXPECT_FALSE(error.empty());

    auto fine = std::make_unique<Project>();
    EXPECT_FALSE(saveProject(*fine, (dir.path / "missing" / "song.tarvel").string(), error));
    EXPECT_EQ(error, "Cannot create temporary output: No such file or directory");
    EXPECT_EQ(test::slurp(path), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.tarvel"});
}

}  // namespace project_file_test
}  // namespace kelvo
