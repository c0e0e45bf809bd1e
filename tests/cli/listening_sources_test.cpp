// Listening sources: project or audio, Song spans, Track selection and the offline renders.
#include "cli/listening/listening_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "model/arena.h"
#include "model/project.h"

namespace kelvo::cli {
namespace listening_sources_test {

// Track 0 plays one empty Pattern in a Clip of `steps` Steps at `bpm`.
std::unique_ptr<Project> songOf(std::uint32_t steps, float bpm = 120) {
    auto p = std::make_unique<Project>();
    p->bpm = bpm;
    const int id = addPattern(*p, 0, 16);
    Clip clip{};
    clip.track = 0;
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    // The Clip's length, not the Pattern's 16 Steps, decides where the Song ends: songOf(64) ends
    // at Step 64.
    clip.length = steps;
    // The ASSERT macros return without a value, so a helper that returns a pointer has to use
    // EXPECT here.
    EXPECT_TRUE(addClip(*p, clip));
    return p;
}

Args withOptions(std::map<std::string, std::string> options) {
    Args args;
    args.options = std::move(options);
    return args;
}

// The Failure a call throws; code "" when it returns.
Failure failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& f) {
        return f;
    }
    // The empty code marks a call that did not throw, so comparing it with an expected code fails
    // clearly. Exceptions other than Failure are not caught here.
    return Failure("", "", "", 0);
}

TEST(ListeningSources, ProjectOrAudio) {
    const TempDir dir = makeTempDir();
    const auto file = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir.path() + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned. Binary mode keeps them unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    EXPECT_TRUE(isProjectSource("@app"));
    EXPECT_FALSE(isProjectSource("@APP"));
    // A file that does not exist can only be judged by its extension, so these three paths need no
    // file on disk.
    EXPECT_TRUE(isProjectSource(dir.path() + "/missing.tarvel"));
    EXPECT_TRUE(isProjectSource(dir.path() + "/missing.json"));
    EXPECT_FALSE(isProjectSource(dir.path() + "/missing.wav"));
    EXPECT_FALSE(isProjectSource(file("C.JSON", "{\"project\": {}}")));  // sniffed, and not a project file
    // The leading bytes KELVOPRJ are enough, whatever the name. Those eight bytes alone also
    // count, while a file with only the first five does not.
    EXPECT_TRUE(isProjectSource(file("song.bin", "KELVOPRJ and more")));
    EXPECT_TRUE(isProjectSource(file("exact", "KELVOPRJ")));
    EXPECT_FALSE(isProjectSource(file("short.wav", "KELVO")));
    EXPECT_FALSE(isProjectSource(file(".tarvel", "RIFF....")));  // a name that is all extension has none
    EXPECT_FALSE(isProjectSource(dir.path()));                   // a folder reads as nothing

    // An option counts by being present, even with an empty value. A tail alone selects no span.
    EXPECT_TRUE(hasSpanOption({{"range", ""}}));
    EXPECT_TRUE(hasSpanOption({{"section", "A"}, {"tail", "1"}}));
    EXPECT_FALSE(hasSpanOption({{"tail", "1"}}));
}

TEST(ListeningSources, RangeSpans) {
    auto song = songOf(64);
    struct Case {
        const char* text;
        const char* code;  // "" for success
        const char* message;
        const char* hint;
        int exitCode;
        SongSpan span;
    };
    const char* example = "e.g. --range 0:64 loops the first four bars";
    // TO is exclusive, so 64 is the last value a 64-Step Song accepts and 65 is out of range.
    // Leading blanks and a plus sign are read as part of a number, but a blank before the colon is
    // refused. A TO too large for any integer type must end in the out_of_range refusal instead of
    // wrapping to a small Step.
    const Case cases[] = {
        {"0:64", "", "", "", 0, {0, 64}},
        {"16:32", "", "", "", 0, {16, 32}},
        {" 8:+12", "", "", "", 0, {8, 12}},
        {"0:65",
         "out_of_range",
         "--range 0:65 ends past the Song, which ends at Step 64",
         "tarvel project inspect shows song_steps, the Clips and the Markers",
         3,
         {}},
        {"16", "usage", "--range is FROM:TO in Song steps, got 16", example, 2, {}},
        {":8", "usage", "--range is FROM:TO in Song steps, got :8", example, 2, {}},
        {"8:", "usage", "--range is FROM:TO in Song steps, got 8:", example, 2, {}},
        {"8:12x", "usage", "--range is FROM:TO in Song steps, got 8:12x", example, 2, {}},
        {"8 :12", "usage", "--range is FROM:TO in Song steps, got 8 :12", example, 2, {}},
        {"a:12", "usage", "--range is FROM:TO in Song steps, got a:12", example, 2, {}},
        {"", "usage", "--range is FROM:TO in Song steps, got ", example, 2, {}},
        {"12:8", "usage", "--range FROM:TO needs 0 <= FROM < TO, got 12:8", "", 2, {}},
        {"8:8", "usage", "--range FROM:TO needs 0 <= FROM < TO, got 8:8", "", 2, {}},
        {"-4:8", "usage", "--range FROM:TO needs 0 <= FROM < TO, got -4:8", "", 2, {}},
        {"0:99999999999999999999",
         "out_of_range",
         "--range 0:99999999999999999999 ends past the Song, which ends at Step 64",
         "tarvel project inspect shows song_steps, the Clips and the Markers",
         3,
         {}},
    };
    for (const Case& c : cases) {
        const Args args = withOptions({{"range", c.text}});
        // Rows with an empty code are the accepted ones: they check the span and skip the failure
        // checks below.
        if (*c.code == '\0') {
            const SongSpan span = songSpan(args, *song);
            EXPECT_EQ(span.from, c.span.from) << c.text;
            EXPECT_EQ(span.to, c.span.to) << c.text;
            continue;
        }
        const Failure f = failureOf([&] { songSpan(args, *song); });
        EXPECT_EQ(f.code, c.code) << c.text;
        // what() returns a char pointer, so EXPECT_STREQ is needed to compare the text; EXPECT_EQ
        // would compare addresses. The code and hint can use EXPECT_EQ.
        EXPECT_STREQ(f.what(), c.message) << c.text;
        EXPECT_EQ(f.hint, c.hint) << c.text;
        EXPECT_EQ(f.exitCode, c.exitCode) << c.text;
    }
    // Without either option the span is 0:0, which stands for the whole Song. --range cannot
    // produce it, because FROM must be less than TO.
    const SongSpan whole = songSpan(Args{}, *song);
    EXPECT_EQ(whole.from, 0);
    EXPECT_EQ(whole.to, 0);
    // Both given: refused before either is read.
    const Failure both = failureOf([&] { songSpan(withOptions({{"range", "junk"}, {"section", "nope"}}), *song); });
    EXPECT_EQ(both.code, "usage");
    EXPECT_STREQ(both.what(), "--range or --section, not both");
}

TEST(ListeningSources, SectionSpans) {
    auto song = songOf(64);
    // This must run before the first addMarker, since the hint differs once the project has
    // Markers.
    const Failure none = failureOf([&] { songSpan(withOptions({{"section", "verse"}}), *song); });
    EXPECT_EQ(none.code, "unknown_section");
    EXPECT_STREQ(none.what(), "No Marker named verse");
    EXPECT_EQ(none.hint, "The project has no Markers: use --range FROM:TO");
    EXPECT_EQ(none.exitCode, 3);

    // The spans below depend on all three Markers, so a failed add stops the test here.
    ASSERT_TRUE(addMarker(*song, 0, "INTRO"));
    ASSERT_TRUE(addMarker(*song, 16, "VERSE"));
    ASSERT_TRUE(addMarker(*song, 48, "CHORUS"));
    // A section runs from its Marker to the next one, and the last runs to the end of the Song:
    // VERSE is 16 to 48, CHORUS 48 to 64. Names match in either case.
    const struct {
        const char* name;
        SongSpan span;
    } found[] = {{"verse", {16, 48}}, {"INTRO", {0, 16}}, {"Chorus", {48, 64}}};
    for (const auto& c : found) {
        const SongSpan span = songSpan(withOptions({{"section", c.name}}), *song);
        EXPECT_EQ(span.from, c.span.from) << c.name;
        EXPECT_EQ(span.to, c.span.to) << c.name;
    }
    // One missing letter is close enough for a suggestion. BRIDGEWORK below resembles no Marker,
    // so its hint lists them all.
    const Failure close = failureOf([&] { songSpan(withOptions({{"section", "VERS"}}), *song); });
    EXPECT_EQ(close.code, "unknown_section");
    EXPECT_EQ(close.hint, "Did you mean: VERSE?");
    const Failure far = failureOf([&] { songSpan(withOptions({{"section", "BRIDGEWORK"}}), *song); });
    EXPECT_EQ(far.hint, "Markers: INTRO, VERSE, CHORUS");
}

TEST(ListeningSources, RequireSong) {
    auto song = songOf(40);
    // The return value is the Song's length in Steps.
    EXPECT_EQ(requireSong(*song), 40);
    clearArrangement(*song);
    const Failure f = failureOf([&] { requireSong(*song); });
    EXPECT_EQ(f.code, "empty_song");
    EXPECT_STREQ(f.what(), "The Song has no Clips: nothing plays");
    EXPECT_EQ(f.hint, "Place a Pattern with a Clip (\"patterns\" and \"clips\" in the spec)");
    EXPECT_EQ(f.exitCode, 3);
}

TEST(ListeningSources, SelectTracksAndPad) {
    auto song = songOf(16);
    song->tracks[2].kind = std::uint8_t(TrackKind::DRUMS);
    // The starting flags oppose the expected result: the chosen Track is muted and another is
    // soloed. The test therefore shows that selectTracks overwrites both flags instead of adding
    // to them.
    song->tracks[2].mute = true;
    song->tracks[5].solo = true;
    // auto makes a copy here, so the old levels survive the call that changes them.
    const auto levels = song->tracks[2].drumLevel;
    selectTracks(*song, {2}, 1);
    for (int t = 0; t < kMaxTracks; ++t) {
        EXPECT_EQ(song->tracks[std::size_t(t)].mute, t != 2) << t;
        EXPECT_FALSE(song->tracks[std::size_t(t)].solo) << t;
    }
    // Pad 1 keeps its own level and the other Pads drop to zero, which leaves a single Pad
    // audible.
    for (int p = 0; p < kPadCount; ++p)
        EXPECT_EQ(song->tracks[2].drumLevel[std::size_t(p)], p == 1 ? levels[1] : 0.0f) << p;

    // Several Tracks: no Pad selection; no Tracks: nothing changes.
    auto other = songOf(16);
    other->tracks[3].solo = true;
    selectTracks(*other, {0, 3}, 1);
    EXPECT_FALSE(other->tracks[0].mute);
    EXPECT_FALSE(other->tracks[3].mute);
    EXPECT_TRUE(other->tracks[1].mute);
    // A fresh song supplies the default levels, showing that Pad 1 was ignored because two Tracks
    // were chosen.
    EXPECT_EQ(other->tracks[0].drumLevel, songOf(16)->tracks[0].drumLevel);
    auto untouched = songOf(16);
    untouched->tracks[4].solo = true;
    selectTracks(*untouched, {}, 3);
    EXPECT_TRUE(untouched->tracks[4].solo);
}

TEST(ListeningSources, OfflineRenderLengthsAndFade) {
    const TempDir dir = makeTempDir();
    const Library library(dir.path() + "/lib");
    auto song = songOf(64);
    // At 120 BPM a Step is a quarter of a 0.5 s beat, 6000 frames at 48000 per second. The span
    // 16:48 is thus 192000 frames; two loops and a 0.5 s tail make 408000. A tail of 1e-9 s is
    // 0.000048 frames and truncates to none.
    struct Case {
        SongSpan span;
        int loops;
        double tail;
        std::size_t frames;
    } cases[] = {
        {{0, 16}, 1, 0, 96000},
        {{0, 16}, 0, 0, 96000},       // below 1 plays once
        {{0, 1}, 100, 0, 64 * 6000},  // above 64 plays 64 times
        {{16, 48}, 2, 0.5, 2 * 192000 + 24000},
        {{0, 1}, 1, 1e-9, 6000},          // the tail truncates to no frame
        {{0, 1}, 1, std::nan(""), 6000},  // and a tail that is no number is none
    };
    for (const Case& c : cases) {
        const analysis::Audio audio = renderOffline(*song, c.span, c.loops, library, c.tail);
        EXPECT_EQ(audio.left.size(), c.frames) << c.span.from << ":" << c.span.to << " x" << c.loops;
        EXPECT_EQ(audio.right.size(), c.frames);
        // ASSERT stops at the first bad sample; EXPECT could print a line for each of several
        // hundred thousand frames.
        for (std::size_t i = 0; i < audio.left.size(); ++i) ASSERT_TRUE(std::isfinite(audio.left[i]));
    }
    // At 240 BPM one Step is 3000 frames; 0:1 once is shorter than the fade and still ends silent.
    auto fast = songOf(16, 240);
    const analysis::Audio one = renderOffline(*fast, {0, 1}, 1, library, 0);
    // back() on an empty vector is undefined, so the size has to be asserted first.
    ASSERT_EQ(one.left.size(), 3000u);
    EXPECT_EQ(one.left.back(), 0.0f);
}

TEST(ListeningSources, SpanFade) {
    analysis::Audio audio;
    // The channels differ in level and sign, so a mix-up between them would show in the checks
    // below.
    audio.left.assign(2000, 0.5f);
    audio.right.assign(2000, -1.0f);
    // The fade covers the last 960 frames, 1040 to 1999. Frame k is scaled by (1999 - k) / 959,
    // which gives 1 at 1040, 1/959 at 1998 and 0 at 1999.
    fadeOutEnd(audio);
    EXPECT_EQ(audio.left[1039], 0.5f);
    EXPECT_EQ(audio.left[1040], 0.5f);  // the first faded frame keeps its level
    EXPECT_EQ(audio.right[1040], -1.0f);
    EXPECT_EQ(audio.left[1999], 0.0f);
    EXPECT_EQ(audio.right[1999], 0.0f);
    EXPECT_EQ(audio.right[1998], -float(1.0 / 959.0));
    for (std::size_t k = 1040; k + 1 < 2000; ++k) ASSERT_GT(audio.left[k], audio.left[k + 1]) << k;

    // Shorter than the fade: faded over its whole length, starting below full level.
    analysis::Audio brief;
    brief.left.assign(100, 1.0f);
    brief.right.assign(100, 1.0f);
    fadeOutEnd(brief);
    // The gain counts back from the end, not forward from the start: 99 frames follow the first
    // one, so it begins at 99/959, about 0.10.
    EXPECT_EQ(brief.left[0], float(99.0 / 959.0));
    EXPECT_EQ(brief.left[99], 0.0f);
    analysis::Audio none;
    // With no frames there is nothing to compare; the call just has to return without touching the
    // buffers.
    fadeOutEnd(none);
}

TEST(ListeningSources, WholeSongRendersGoThroughNumberedWavs) {
    const TempDir dir = makeTempDir();
    const Library library(dir.path() + "/lib");
    auto song = songOf(16);
    // Loops past the most are held to it; a two-Step song keeps that render short.
    auto shortSong = songOf(2);
    const analysis::Audio first = renderToTempWav(*song, {}, {}, dir.path(), library, 1, -1, 0);
    // The span 0:0 means the whole Song, like the empty one above. 99 loops are held to 64, so two
    // Steps of 6000 frames give 64 * 12000, and the 0.25 s tail adds 12000.
    const analysis::Audio second = renderToTempWav(*shortSong, {0}, {0, 0}, dir.path(), library, 99, -1, 0.25);
    EXPECT_EQ(first.left.size(), 96000u);
    EXPECT_EQ(second.left.size(), 64u * 12000u + 12000u);
    std::vector<std::string> wavs;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().extension() == ".wav") wavs.push_back(e.path().filename().string());
    // Directory iteration has no guaranteed order, and the checks below use positions in this
    // list.
    std::sort(wavs.begin(), wavs.end());
    ASSERT_EQ(wavs.size(), 2u);
    // The counter is process-wide: the names follow each other whatever ran before.
    const int n = std::stoi(wavs[0].substr(7));
    EXPECT_EQ(wavs[0], "render-" + std::to_string(n) + ".wav");
    EXPECT_EQ(wavs[1], "render-" + std::to_string(n + 1) + ".wav");

    // A span renders in memory and writes nothing.
    const analysis::Audio span = renderToTempWav(*song, {}, {4, 8}, dir.path(), library, 1, -1, 0);
    // Four Steps of 6000 frames, with no tail.
    EXPECT_EQ(span.left.size(), 24000u);

    // 13 s is just past the 12 s limit. This failure exits with 1, while an empty Song or an
    // unknown section exits with 3.
    const Failure tail = failureOf([&] { renderToTempWav(*song, {}, {}, dir.path(), library, 1, -1, 13); });
    EXPECT_EQ(tail.code, "render_failed");
    EXPECT_STREQ(tail.what(), "Render failed: Tail must be 0..12 seconds");
    EXPECT_EQ(tail.exitCode, 1);
    // The Song is emptied last, because the renders above need its Clip.
    clearArrangement(*song);
    EXPECT_EQ(failureOf([&] { renderToTempWav(*song, {}, {}, dir.path(), library, 1, -1, 0); }).code, "empty_song");
}

TEST(ListeningSources, RefusesRendersBeyondAnHour) {
    const TempDir dir = makeTempDir();
    const Library library(dir.path() + "/lib");
    // At 40 BPM a Step lasts 0.375 s, so an hour holds 9600 Steps and 64 loops exceed it once the
    // span is longer than 150 Steps.
    auto song = songOf(kSongEnd, 40);
    const Failure f = failureOf([&] { renderOffline(*song, {0, std::int32_t(kSongEnd)}, 64, library, 0); });
    EXPECT_EQ(f.code, "render_failed");
    EXPECT_EQ(f.exitCode, 1);
}

}  // namespace listening_sources_test
}  // namespace kelvo::cli
