// The Song export in every format, read back by ffprobe, flac and metaflac.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "audio/run_tool.h"
#include "files/export.h"
#include "model/arena.h"
#include "model/project.h"
#include "support/unique_folder.h"

namespace kelvo {
namespace export_audio_test {

// Track 0 plays one empty 16-Step Pattern: 2 s at 120 BPM.
std::unique_ptr<Project> oneClipSong() {
    auto p = std::make_unique<Project>();
    const int id = addPattern(*p, 0, 16);
    Clip clip{};
    clip.track = 0;
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    clip.length = 16;
    EXPECT_TRUE(addClip(*p, clip));
    return p;
}

std::map<std::string, std::string> probe(const std::string& path) {
    // The options make ffprobe print bare key=value lines, with the stream's fields and the
    // container's in one list.
    const test::ToolResult r = test::runTool({"ffprobe", "-v", "error", "-show_entries",
                                              "stream=codec_name,sample_rate,channels,bits_per_raw_sample,"
                                              "bits_per_sample,bit_rate:format=format_name,duration",
                                              "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(r.status, 0) << path;
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // A line is cut at its first '=', and lines without one are dropped. A field ffprobe
        // doesn't print is simply absent, and fields[...] in the test then yields an empty string
        // that fails the comparison.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

struct FormatCase {
    AudioFormat format;
    const char* codec;
    const char* container;  // ffprobe's format_name holds this
};

class ExportAudio : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExportAudio, WholeSongReadBack) {
    test::TempFolder folder;
    const FormatCase c = GetParam();
    const std::string path = folder / (std::string("song.") + audioFormatInfo(c.format).extension);
    auto song = oneClipSong();
    // The message starts out filled, so a success that left it untouched would be caught.
    std::string message = "stale";
    ASSERT_TRUE(exportAudio(*song, path, c.format, 1, message, 0.5, nullptr)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(names(folder.path()).size(), 1u) << "no temporary file stays";

    auto fields = probe(path);
    EXPECT_EQ(fields["codec_name"], c.codec);
    EXPECT_NE(fields["format_name"].find(c.container), std::string::npos) << fields["format_name"];
    EXPECT_EQ(fields["sample_rate"], "48000");
    EXPECT_EQ(fields["channels"], "2");
    // 2 s of Song and 0.5 s of tail; the lossy coders may pad by a frame or so.
    const double seconds = std::stod(fields["duration"]);
    // WAV, AIFF and FLAC hold an exact sample count, so a microsecond of slack is enough, less
    // than one frame at 48 kHz; MP3 and AAC get 0.1 s.
    EXPECT_NEAR(
        seconds, 2.5,
        c.format == AudioFormat::WAV || c.format == AudioFormat::AIFF || c.format == AudioFormat::FLAC ? 1e-6 : 0.1);

    switch (c.format) {
        case AudioFormat::WAV:
        case AudioFormat::AIFF: EXPECT_EQ(fields["bits_per_sample"], "24"); break;
        case AudioFormat::FLAC: {
            EXPECT_EQ(fields["bits_per_raw_sample"], "24");
            // flac -t decodes the file and checks it against the MD5 sum in its header, so a
            // damaged stream shows in the exit status. The sample count expected below is 2.5 s at
            // 48000 per second, or 120000.
            EXPECT_EQ(test::runTool({"flac", "-t", "-s", path}, true).status, 0);
            EXPECT_EQ(trimmed(test::runTool({"metaflac", "--show-bps", path}).out), "24");
            EXPECT_EQ(trimmed(test::runTool({"metaflac", "--show-total-samples", path}).out), "120000");
            EXPECT_EQ(trimmed(test::runTool({"metaflac", "--show-sample-rate", path}).out), "48000");
            break;
        }
        case AudioFormat::MP3: {
            EXPECT_EQ(fields["bit_rate"], "320000");
            std::ifstream in(path, std::ios::binary);
            // 400 bytes cover the start of the first frame, where the encoder's tag sits. The
            // first byte must be the 0xFF of an MPEG sync word, so the file may not begin with an
            // ID3 header.
            std::string head(400, '\0');
            in.read(head.data(), std::streamsize(head.size()));
            EXPECT_EQ(std::uint8_t(head[0]), 0xFF) << "the tag frame is a frame";
            EXPECT_NE(head.find("LAME"), std::string::npos);
            break;
        }
        default: break;
    }
}

// The format's own name becomes the last part of the test name, where GoogleTest accepts just
// letters, digits and underscores. The suite also runs the TEST_P defined further down, since the
// cases are expanded when the tests are registered at start-up.
INSTANTIATE_TEST_SUITE_P(EveryFormat, ExportAudio,
                         ::testing::Values(FormatCase{AudioFormat::WAV, "pcm_s24le", "wav"},
                                           FormatCase{AudioFormat::AIFF, "pcm_s24be", "aiff"},
                                           FormatCase{AudioFormat::FLAC, "flac", "flac"},
                                           FormatCase{AudioFormat::MP3, "mp3", "mp3"},
                                           FormatCase{AudioFormat::AAC, "aac", "mp4"}),
                         [](const auto& info) { return std::string(audioFormatInfo(info.param.format).name); });

TEST_P(ExportAudio, FailuresLeaveNothing) {
    test::TempFolder folder;
    const FormatCase c = GetParam();
    auto song = oneClipSong();
    const std::string path = folder / "out.bin";
    std::string message;

    EXPECT_FALSE(exportAudio(*song, folder / "missing/out.bin", c.format, 1, message, 0, nullptr));
    EXPECT_EQ(message, "Cannot create temporary output: No such file or directory");
    EXPECT_FALSE(exportAudio(*song, "", c.format, 1, message, 0, nullptr));
    EXPECT_EQ(message, "Invalid destination path");

    { std::ofstream(path) << "earlier"; }
    // An earlier file now stands at the destination. Each call from here has one thing wrong: 65
    // loops is one over the limit, a 13 s tail is over 12, and then the Song is empty. A refusal
    // has to come before the destination is touched, as the content check at the end shows.
    EXPECT_FALSE(exportAudio(*song, path, c.format, 65, message, 0, nullptr));
    EXPECT_EQ(message, "Export loops must be 1..64");
    EXPECT_FALSE(exportAudio(*song, path, c.format, 1, message, 13, nullptr));
    EXPECT_EQ(message, "Tail must be 0..12 seconds");
    clearArrangement(*song);
    EXPECT_FALSE(exportAudio(*song, path, c.format, 1, message, 0, nullptr));
    EXPECT_EQ(message, "Nothing to export: the Song has no Clips");
    // The single name rules out both a lost destination and a leftover temporary file.
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"out.bin"});
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
}

TEST(ExportAudioFormat, UnknownFormatTouchesNothing) {
    test::TempFolder folder;
    auto song = oneClipSong();
    std::string message;
    // The five formats count from 0 to 4, so 5 is the first value past them. The folder stays
    // empty because the format is refused without leaving an output file.
    EXPECT_FALSE(exportAudio(*song, folder / "x.bin", AudioFormat(5), 1, message, 0, nullptr));
    EXPECT_EQ(message, "Unknown format");
    EXPECT_TRUE(names(folder.path()).empty());
}

}  // namespace export_audio_test
}  // namespace kelvo
