// Audio export from the app: the picker's names, the stored default, the hint texts, and the
// export thread, whose file appears whole under its name and which a quit waits for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/audio_export.h"
#include "platform/dispatch.h"
#include "sound/new_song.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace audio_export_test {

// A known extension is swapped whatever its case ("Mix.WAV" gives "Mix.aiff"), while an unknown
// one counts as part of the name: "Take.2" keeps its ".2" and becomes "Take.2.mp3". A dot in a
// folder name isn't an extension either, so "/a.b/Song" just gains ".wav".
TEST(ExportNames, TheChosenFormatsExtensionReplacesAKnownOne) {
    struct Case {
        const char* typed;
        AudioFormat format;
        const char* name;
    };
    const Case cases[] = {
        {"Song.wav", AudioFormat::FLAC, "Song.flac"}, {"Song.wav", AudioFormat::AAC, "Song.m4a"},
        {"Old.aif", AudioFormat::WAV, "Old.wav"},     {"Take.2", AudioFormat::MP3, "Take.2.mp3"},
        {"Mix.WAV", AudioFormat::AIFF, "Mix.aiff"},   {"Plain", AudioFormat::FLAC, "Plain.flac"},
        {"Song.m4a", AudioFormat::AAC, "Song.m4a"},   {"/a.b/Song", AudioFormat::WAV, "/a.b/Song.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(exportFileName(c.typed, c.format), c.name) << c.typed;
}

TEST(ExportNames, StoredDefaultTitlesAndHints) {
    EXPECT_EQ(formatOfExtension("m4a"), AudioFormat::AAC);
    EXPECT_EQ(formatOfExtension("flac"), AudioFormat::FLAC);
    // An extension that isn't an export format falls back to WAV instead of failing.
    EXPECT_EQ(formatOfExtension("ogg"), AudioFormat::WAV);
    EXPECT_EQ(exportFormatTitles(),
              (std::vector<std::string>{"WAV · 24-bit", "AIFF · 24-bit", "FLAC · lossless, 24-bit", "MP3 · 320 kbps",
                                        "AAC · 256 kbps"}));
    EXPECT_EQ(exportDoneText(AudioFormat::MP3), "MP3 exported · 48 kHz, stereo, 320 kbps, four loops + tail");
    EXPECT_EQ(exportFailedText("disk full"), "Export failed · disk full");
}

// A short song keeps the render quick under the sanitizers.
std::unique_ptr<Project> shortSongForExport() {
    auto song = std::make_unique<Project>();
    makeProject(*song);
    // At 240 BPM a beat lasts a quarter of a second, so the loops and the render stay short.
    song->bpm = 240;
    return song;
}

TEST(AudioExportThread, WritesTheFileWholeAndReportsOnTheMainQueue) {
    test::TempFolder folder;
    const std::string path = folder.file("Song.flac");
    AudioExport exporter;
    bool reported = false, ok = false;
    std::string error;
    // The song is a temporary that dies when this statement ends, while the export is still
    // running, so start() can't rely on the caller's project afterwards.
    ASSERT_TRUE(exporter.start(
        *shortSongForExport(), path, AudioFormat::FLAC, folder.file("Samples"),
        [&](bool done, const std::string&) {
            reported = true;
            ok = done;
        },
        error))
        << error;
    // This refusal must not disturb the first export, which still reports success below.
    std::string again;
    EXPECT_FALSE(exporter.start(*shortSongForExport(), path, AudioFormat::FLAC, "", {}, again)) << "one at a time";
    // The report arrives through the main queue, which nothing else pumps here. It therefore runs
    // on this thread, and plain bools are enough for the flags it sets.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return reported; }, 120));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(exporter.running());
    const test::ProcessResult probe =
        test::runProcess({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                          "-of", "csv=p=0", path});
    EXPECT_EQ(probe.out, "flac,48000,2\n") << probe.err;
    // The Samples path given to start() lies in this folder too, so a count of one also shows that
    // it wasn't created.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left beside it";
}

TEST(AudioExportThread, GoingAwayWaitsForTheRunningExport) {
    test::TempFolder folder;
    const std::string path = folder.file("Song.wav");
    bool reported = false;
    {
        // The inner block ends the exporter's life while the export may still be rendering; its
        // destructor has to wait for the file.
        AudioExport exporter;
        std::string error;
        // The callback writes to a flag declared outside the block, so a report that came late
        // would still hit a living variable and be seen.
        ASSERT_TRUE(exporter.start(
            *shortSongForExport(), path, AudioFormat::WAV, folder.file("Samples"),
            [&](bool, const std::string&) { reported = true; }, error));
    }
    EXPECT_TRUE(std::filesystem::exists(path)) << "the quit waited for the file";
    // The condition is never true, so this pumps the queue for the full time and would deliver a
    // report that was already posted.
    dispatch::runMainUntil([] { return false; }, 0.2);
    EXPECT_FALSE(reported) << "no report reaches a controller that is gone";
}

}  // namespace audio_export_test
}  // namespace kelvo::app
