// Long audio files against the measurements that hold a whole recording: compare, partials,
// character, pitch and sample import refuse a file past their length limit by its header, before
// the samples are read, and read one within it exactly as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/core/failure.h"
#include "cli/listening/audio_length.h"
#include "cli/project/sample_commands.h"
#include "files/json.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace long_audio_test {

namespace fs = std::filesystem;

std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
    return out;
}

// A 16-bit mono WAV of `seconds` at `rate`: a tone in its first second, and the rest left as a
// hole in the file, so an hour takes no time to make and no disk to hold.
std::string writeWav(const fs::path& path, int rate, double seconds) {
    const auto frames = std::uint32_t(std::llround(seconds * rate));
    const std::uint32_t dataBytes = frames * 2;
    const std::string header = "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                               le(std::uint32_t(rate), 4) + le(std::uint32_t(rate) * 2, 4) + le(2, 2) + le(16, 2) +
                               "data" + le(dataBytes, 4);
    std::string tone;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(frames, std::uint32_t(rate)); ++i)
        tone += le(std::uint32_t(std::int16_t(12000 * std::sin(2 * M_PI * 220.0 * i / rate))) & 0xFFFF, 2);
    {
        std::ofstream out(path, std::ios::binary);
        out << header << tone;
    }
    fs::resize_file(path, header.size() + dataBytes);
    return path.string();
}

class LongAudio : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::uniqueFolder("tarvel-long-audio-"); }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

struct LongCase {
    std::vector<std::string> args;  // "@HOUR" and "@SHORT" stand for the files
    std::string command;            // as the message names it
    std::string refused;            // the argument the message names
};

// An hour of 8 kHz mono (57 MB) is refused with the limit, in a short envelope, by every command
// that would hold it whole.
TEST_F(LongAudio, AnHourIsRefusedWithTheLimit) {
    const std::string hour = writeWav(folder_ / "hour.wav", 8000, 3600);
    const std::string shortFile = writeWav(folder_ / "short.wav", 8000, 2);
    const LongCase cases[] = {
        {{"compare", "@HOUR", "@SHORT"}, "compare", "@HOUR"},
        {{"compare", "@SHORT", "@HOUR"}, "compare", "@HOUR"},
        {{"partials", "@HOUR"}, "partials", "@HOUR"},
        {{"character", "@HOUR"}, "character", "@HOUR"},
        {{"pitch", "@HOUR"}, "pitch", "@HOUR"},
        {{"sample", "import", "@HOUR", "--library", (folder_ / "lib").string()}, "sample import", "@HOUR"},
    };
    for (const LongCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(a == "@HOUR" ? hour : a == "@SHORT" ? shortFile : a);
        args.push_back("--compact");
        const test::ProcessResult r = test::runTarvel(args);
        EXPECT_EQ(r.exitCode, 3) << c.command << ": " << r.out;
        const json::Json envelope = json::parse(r.out);
        const json::Json* error = envelope.find("error");
        ASSERT_TRUE(error) << r.out;
        EXPECT_EQ(error->find("code")->text, "invalid_audio");
        EXPECT_EQ(error->find("message")->text, hour + ": 60:00 of audio; " + c.command + " reads at most 10 minutes");
        EXPECT_NE(error->find("hint")->text.find(c.command == "sample import" ? "to keep" : "tarvel analyze"),
                  std::string::npos)
            << r.out;
        EXPECT_LT(r.out.size(), 1000u);
    }
    EXPECT_TRUE(!fs::exists(folder_ / "lib") || fs::is_empty(folder_ / "lib")) << "nothing reached the Library";
}

// The limit is the last frame it allows: one second past it is refused, and what it allows reads
// the same samples as the whole-file reader, as a stereo pair or as their mix.
TEST_F(LongAudio, TheLimitAndWhatItReads) {
    const std::string within = writeWav(folder_ / "within.wav", 8000, 60);
    const std::string past = writeWav(folder_ / "past.wav", 8000, 61);

    const analysis::Audio whole = readAudioFile(within);
    const analysis::Audio held = readAudioWithin(within, "x", 1);
    EXPECT_EQ(held.left, whole.left);
    EXPECT_EQ(held.right, whole.right);
    const std::vector<float> mono = readMonoWithin(within, "x", 1);
    ASSERT_EQ(mono.size(), whole.left.size());
    for (std::size_t i = 0; i < mono.size(); i += 997) EXPECT_EQ(mono[i], (whole.left[i] + whole.right[i]) * 0.5f) << i;

    for (const bool asMono : {false, true}) {
        try {
            if (asMono) readMonoWithin(past, "pitch", 1);
            else readAudioWithin(past, "pitch", 1);
            ADD_FAILURE() << "61 s read under a 1-minute limit";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code, "invalid_audio");
            EXPECT_STREQ(f.what(), (past + ": 1:01 of audio; pitch reads at most 1 minute").c_str());
            EXPECT_EQ(f.exitCode, kExitInvalid);
        }
    }
    // A missing file is still not found, before any limit.
    try {
        readAudioWithin((folder_ / "none.wav").string(), "x", 1);
        ADD_FAILURE() << "a missing file was read";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code, "not_found");
    }
}

// A short file still goes through each command as before.
TEST_F(LongAudio, ShortFilesStillMeasure) {
    const std::string tone = writeWav(folder_ / "tone.wav", 8000, 2);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compare", tone, tone}, {"partials", tone}, {"character", tone}, {"pitch", tone},
          {"sample", "import", tone, "--library", (folder_ / "lib").string(), "--keep-silence"}}) {
        std::vector<std::string> words = args;
        words.push_back("--compact");
        const test::ProcessResult r = test::runTarvel(words);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.out;
        EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
    }
}

}  // namespace long_audio_test
}  // namespace kelvo::cli
