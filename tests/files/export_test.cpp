// Export sinks against the real tools: ffprobe reads what they write, ffmpeg decodes it.
#include "files/export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "audio/run_tool.h"
#include "platform/audio_encoder.h"
#include "support/unique_folder.h"

namespace kelvo {
namespace export_test {

// Drives the AIFF, FLAC, MP3 and AAC export sinks through their life cycle and checks the files
// with outside tools. A sink is made for a path and format, opened with the rate and total frame
// count, written in blocks and then finished; until finish, the data sits in a temporary file
// beside the destination. Lossless output is compared sample by sample, lossy output by its
// headers and rates. Other tests provoke failures through bad paths, a file-size limit,
// abandonment and excessive length, and check that an earlier file survives and no temporary
// stays.
constexpr uint32_t kRate = 48000;

// A stereo test signal: two tones with a little noise, full-scale peaks and clamped overs.
struct Signal {
    std::vector<float> left, right;
    explicit Signal(uint32_t frames) : left(frames), right(frames) {
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < frames; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // The top 24 bits fit a float exactly and give a value from -0.5 up to just under 0.5.
            // At 0.3 of that, tone and noise together stay within 0.75, so only the samples
            // planted below reach full scale or beyond.
            const float noise = float(seed >> 8) / 16777216.0f - 0.5f;
            const double t = double(i) / kRate;
            left[i] = float(0.6 * std::sin(2 * M_PI * 440 * t)) + 0.3f * noise;
            right[i] = float(0.6 * std::sin(2 * M_PI * 1234.5 * t)) - 0.3f * noise;
        }
        if (frames > 10) {
            left[3] = 1.0f;
            right[3] = -1.0f;
            left[4] = 1.5f;
            right[4] = -1.5f;
        }
    }
};

// Feeds the signal in blocks of at most 256 frames, as the offline render does.
void feed(AudioSink& sink, const Signal& signal) {
    // Finishing is left to the caller, so the same helper serves the abandoned export. The last
    // block may be short: 48077 frames make 187 blocks of 256 and one of 205.
    const uint32_t frames = uint32_t(signal.left.size());
    sink.open(kRate, frames);
    for (uint32_t at = 0; at < frames; at += 256) {
        const uint32_t n = std::min(256u, frames - at);
        sink.write(signal.left.data() + at, signal.right.data() + at, n);
    }
}

void exportSignal(const std::string& path, AudioFormat format, const Signal& signal) {
    auto sink = makeExportSink(path, format);
    ASSERT_NE(sink, nullptr);
    feed(*sink, signal);
    sink->finish();
}

// What ffprobe says of the file's one audio stream, plus the container's name.
std::map<std::string, std::string> probe(const std::string& path) {
    const test::ToolResult r = test::runTool(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_name,sample_rate,channels,bit_rate,bits_per_raw_sample,bits_per_sample,start_time:format="
         "format_name",
         "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(r.status, 0) << path;
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int temporaryFiles(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos) ++count;
    return count;
}

TEST(AudioFormats, TableAndLookup) {
    const auto& formats = audioFormats();
    ASSERT_EQ(formats.size(), 5u);
    const char* names[] = {"WAV", "AIFF", "FLAC", "MP3", "AAC"};
    const char* extensions[] = {"wav", "aiff", "flac", "mp3", "m4a"};
    const char* details[] = {"24-bit", "24-bit", "lossless, 24-bit", "320 kbps", "256 kbps"};
    for (int i = 0; i < 5; ++i) {
        // The table's order has to match the enum's values, so a format's number is also its index
        // here.
        EXPECT_EQ(int(formats[i].format), i);
        EXPECT_STREQ(formats[i].name, names[i]);
        EXPECT_STREQ(formats[i].extension, extensions[i]);
        EXPECT_STREQ(formats[i].detail, details[i]);
    }
    EXPECT_STREQ(audioFormatInfo(AudioFormat(4)).extension, "m4a");
    // An unknown number falls back to the WAV entry in the lookup, whereas makeExportSink returns
    // null for one, and for WAV as well.
    EXPECT_STREQ(audioFormatInfo(AudioFormat(9)).name, "WAV");
    EXPECT_EQ(makeExportSink("x.wav", AudioFormat::WAV), nullptr);
    EXPECT_EQ(makeExportSink("x.bin", AudioFormat(5)), nullptr);
    EXPECT_EQ(platform::statusText("Encoding failed", -22), "Encoding failed (error -22)");
}

TEST(Pcm24, SharedConversion) {
    // Input is scaled by 2^23 and clamped: 0.5 gives 4194304, while 1.0 would give 8388608 and is
    // held at 8388607. The negative side reaches the full -8388608. NaN becomes 0 and the
    // infinities go to the limits.
    struct Case {
        float in;
        int32_t out;
    } cases[] = {{0.0f, 0},           {1.0f, 8388607},       {-1.0f, -8388608}, {1.5f, 8388607},
                 {-1.5f, -8388608},   {0.5f, 4194304},       {-0.5f, -4194304}, {NAN, 0},
                 {INFINITY, 8388607}, {-INFINITY, -8388608}, {1e-9f, 0}};
    for (const Case& c : cases) EXPECT_EQ(pcm24(c.in), c.out) << c.in;
}

// FLAC and AIFF carry exactly the samples of the shared conversion.
class LosslessExport : public ::testing::TestWithParam<AudioFormat> {};

TEST_P(LosslessExport, DecodesToTheSharedTwentyFourBitSamples) {
    test::TempFolder folder;
    const AudioFormat format = GetParam();
    const std::string path = folder / (std::string("song.") + audioFormatInfo(format).extension);
    const Signal signal(48000 + 77);
    exportSignal(path, format, signal);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);

    auto fields = probe(path);
    EXPECT_EQ(fields["sample_rate"], "48000");
    EXPECT_EQ(fields["channels"], "2");
    if (format == AudioFormat::FLAC) {
        EXPECT_EQ(fields["codec_name"], "flac");
        EXPECT_EQ(fields["bits_per_raw_sample"], "24");
    } else {
        EXPECT_EQ(fields["codec_name"], "pcm_s24be");
        EXPECT_EQ(fields["bits_per_sample"], "24");
        EXPECT_EQ(fields["format_name"], "aiff");
    }

    // ffmpeg widens each 24-bit sample to 32 bits by placing it in the upper three bytes. A stereo
    // frame is then 8 bytes, 0.5 reads back as 0x40000000, and shifting right by 8 gives 4194304
    // again; the low byte has to be zero.
    const test::ToolResult raw =
        test::runTool({"ffmpeg", "-v", "error", "-i", path, "-f", "s32le", "-acodec", "pcm_s32le", "-"});
    ASSERT_EQ(raw.status, 0);
    ASSERT_EQ(raw.out.size(), signal.left.size() * 8);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < signal.left.size(); ++i) {
        int32_t l, r;
        std::memcpy(&l, raw.out.data() + 8 * i, 4);
        std::memcpy(&r, raw.out.data() + 8 * i + 4, 4);
        if ((l >> 8) != pcm24(signal.left[i]) || (r >> 8) != pcm24(signal.right[i]) || (l & 0xFF) || (r & 0xFF))
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessExport, ::testing::Values(AudioFormat::AIFF, AudioFormat::FLAC));

TEST(Mp3Export, ConstantThreeTwentyWithLameTag) {
    test::TempFolder folder;
    const std::string path = folder / "song.mp3";
    const Signal signal(3 * 48000);
    exportSignal(path, AudioFormat::MP3, signal);
    auto fields = probe(path);
    EXPECT_EQ(fields["codec_name"], "mp3");
    EXPECT_EQ(fields["sample_rate"], "48000");
    EXPECT_EQ(fields["channels"], "2");
    EXPECT_EQ(fields["bit_rate"], "320000");
    // ffprobe takes the encoder delay and padding from the LAME tag and starts after the delay.
    EXPECT_GT(std::stod(fields["start_time"]), 0.0);
    const test::ToolResult log = test::runTool({"ffprobe", "-v", "debug", "-i", path}, true);
    // The padding is printed in ffprobe's debug log, so that text is searched. The marker is six
    // characters long, which makes pad + 6 the first character of the number; the cast is needed
    // because isdigit is undefined for negative char values.
    const std::size_t pad = log.out.find("] pad ");
    ASSERT_NE(pad, std::string::npos) << log.out;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log.out[pad + 6])));

    // The first frame is the tag frame finish wrote over the placeholder: the CBR "Info" tag with
    // LAME's extension. Every frame is MPEG-1 Layer III at 320 kbps and 48 kHz: 960 bytes.
    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 960u);
    const std::string first = bytes.substr(0, 960);
    EXPECT_NE(first.find("Info"), std::string::npos);
    EXPECT_NE(first.find("LAME3."), std::string::npos);
    // A frame holds 1152 samples, 24 ms at 48 kHz, and 320 kbps fills that with exactly 960 bytes.
    // No frame needs a padding byte, so the file length is a multiple of 960 and each header is
    // found by stepping that far.
    ASSERT_EQ(bytes.size() % 960, 0u);
    for (std::size_t at = 0; at < bytes.size(); at += 960) {
        ASSERT_EQ(uint8_t(bytes[at]), 0xFF) << at;
        // The mask drops the CRC bit, and the one on the next line drops the padding and private
        // bits, so these may take either value.
        ASSERT_EQ(uint8_t(bytes[at + 1]) & 0xFE, 0xFA) << at;  // MPEG-1 Layer III
        ASSERT_EQ(uint8_t(bytes[at + 2]) & 0xFC, 0xE4) << at;  // 320 kbps, 48 kHz
    }
}

TEST(AacExport, MpegFourAudioAtTwoFiftySix) {
    test::TempFolder folder;
    const std::string path = folder / "song.m4a";
    const Signal signal(4 * 48000);
    exportSignal(path, AudioFormat::AAC, signal);
    auto fields = probe(path);
    EXPECT_EQ(fields["codec_name"], "aac");
    EXPECT_NE(fields["format_name"].find("m4a"), std::string::npos);
    EXPECT_EQ(fields["sample_rate"], "48000");
    EXPECT_EQ(fields["channels"], "2");
    const double kbps = std::stod(fields["bit_rate"]) / 1000;
    EXPECT_GT(kbps, 200);
    EXPECT_LT(kbps, 300);
    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(4, 8), "ftypM4A ");
}

class EveryExport : public ::testing::TestWithParam<AudioFormat> {
protected:
    std::string name() const { return std::string("song.") + audioFormatInfo(GetParam()).extension; }
};

TEST_P(EveryExport, TemporaryBesideTheDestinationUntilFinish) {
    test::TempFolder folder;
    const std::string path = folder / name();
    // A new export gets the mode any tool's new file gets.
    const mode_t umask = ::umask(027);
    // 0666 & ~027 is 0640. The umask belongs to the whole process, so it is changed just around
    // open, where the temporary file is created; the finished file must keep the same mode.
    const auto expected = static_cast<std::filesystem::perms>(0666 & ~027);
    auto sink = makeExportSink(path, GetParam());
    sink->open(kRate, 1000);
    ::umask(umask);
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string file = entry.path().filename().string();
        ASSERT_EQ(file.rfind(name() + ".tmp.", 0), 0u) << file;
        // Five characters for ".tmp." and six after it: song.flac gives 9 + 5 + 6 = 20.
        EXPECT_EQ(file.size(), name().size() + 5 + 6);
        EXPECT_EQ(std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::all, expected);
        ++found;
    }
    EXPECT_EQ(found, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    const Signal signal(1000);
    sink->write(signal.left.data(), signal.right.data(), 1000);
    sink->finish();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, expected);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);
}

TEST_P(EveryExport, AbandonedExportKeepsTheOldFile) {
    test::TempFolder folder;
    const std::string path = folder / name();
    const std::string old = "the earlier export\n";
    std::ofstream(path, std::ios::binary) << old;
    {
        // The sink goes out of scope without finish, after the whole signal was written, and its
        // destruction has to discard the temporary file.
        auto sink = makeExportSink(path, GetParam());
        const Signal signal(48000);
        feed(*sink, signal);
    }
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);
}

TEST_P(EveryExport, WriteFailureMidwayKeepsTheOldFile) {
    test::TempFolder folder;
    const std::string path = folder / name();
    const std::string old = "the earlier export\n";
    std::ofstream(path, std::ios::binary) << old;

    // A file-size limit makes the writes fail part way, as a full disk would.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which would end the process by default. Ignored, it
    // lets the write fail with an error that the sink can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. 32 KiB is far
    // below 20 s of output: AIFF needs about 5.8 MB and AAC at 256 kbps about 640 KB.
    small.rlim_cur = 32 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        // The sink lives inside the try block, so unwinding destroys it before the folder is
        // examined. The error may surface in write or as late as finish, and both are covered.
        auto sink = makeExportSink(path, GetParam());
        const Signal signal(20 * 48000);
        feed(*sink, signal);
        sink->finish();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(message.empty());
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(temporaryFiles(folder.path()), 0);
}

TEST_P(EveryExport, OpeningFailures) {
    test::TempFolder folder;
    auto expectFailure = [](const std::string& path, const std::string& text) {
        auto sink = makeExportSink(path, GetParam());
        try {
            sink->open(kRate, 1000);
            ADD_FAILURE() << "opened " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    expectFailure("", "Invalid destination path");
    expectFailure(folder / "missing/song.out", "Cannot create temporary output: No such file or directory");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// WAV is absent because makeExportSink returns null for it.
INSTANTIATE_TEST_SUITE_P(Formats, EveryExport,
                         ::testing::Values(AudioFormat::AIFF, AudioFormat::FLAC, AudioFormat::MP3, AudioFormat::AAC));

// A render longer than the container can describe is refused before any file exists.
TEST(ExportLimits, OversizedRendersRefusedBeforeWriting) {
    test::TempFolder folder;
    struct Case {
        AudioFormat format;
        uint64_t frames;
        const char* message;
    } cases[] = {
        {AudioFormat::AIFF, kAiffMaxFrames + 1, "AIFF exceeds its 4 GiB size limit"},
        {AudioFormat::MP3, mp3MaxFrames(kRate) + 1, "MP3 exceeds its 4 GiB size limit"},
    };
    for (const Case& c : cases) {
        const std::string path = folder / "big.out";
        std::ofstream(path) << "old";
        auto sink = makeExportSink(path, c.format);
        try {
            sink->open(kRate, c.frames);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(readFile(path), "old");
        EXPECT_EQ(temporaryFiles(folder.path()), 0);
        // The largest admitted length still opens.
        auto fits = makeExportSink(path, c.format);
        // Opening is enough to test the limit, so no frames are written. The sink is dropped
        // unfinished at the end of the pass and takes its temporary file along, which the count
        // for the next format relies on.
        fits->open(kRate, c.frames - 1);
    }
    // About 4 hours 8 minutes of 24-bit stereo at 48 kHz, like the WAV writer's limit.
    EXPECT_GT(kAiffMaxFrames, 715000000u);
    // A stereo frame takes 6 bytes and the headers 54, and the total has to stay below 2^32. 715
    // million frames at 48 kHz are about 14896 s, just over 4 hours 8 minutes.
    EXPECT_LT(kAiffMaxFrames * 6 + 54, 0x100000000ull);
    // 320 kbps at 48 kHz: 960-byte frames, so nearly 30 hours.
    EXPECT_GT(mp3MaxFrames(kRate), uint64_t(29) * 3600 * kRate);
}

}  // namespace export_test
}  // namespace kelvo
