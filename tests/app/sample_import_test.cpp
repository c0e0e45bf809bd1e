// Reading an audio file for the Library: a long stereo file keeps its first minute in mono and
// says so; a file that is no audio is refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "app/sample_import.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace sample_import_test {

// A stereo tone made by sox: left and right in opposite phase, so a true mono mix is silent.
std::string stereoTone(const test::TempFolder& folder, const std::string& name, int seconds) {
    const std::string path = folder / name;
    const test::ProcessResult made = test::runProcess(
        {"/usr/bin/sox",          "-q",   "-D",  "-n",   "-r",  "8000",  "-b", "16",  "-c", "2", path, "synth",
         std::to_string(seconds), "sine", "440", "sine", "440", "remix", "1",  "2v-1"});
    return made.exitCode == 0 ? path : std::string();
}

}  // namespace sample_import_test

using namespace sample_import_test;

TEST(SampleImport, ANinetySecondStereoFileGivesAMinuteOfMonoWithTheHint) {
    test::TempFolder folder;
    const std::string path = stereoTone(folder, "kick_01.wav", 90);
    ASSERT_FALSE(path.empty()) << "sox failed";
    ImportedAudio audio;
    std::string message;
    ASSERT_TRUE(readImport(path, audio, message)) << message;
    EXPECT_EQ(audio.rate, 8000);
    EXPECT_EQ(audio.samples.size(), 60u * 8000u);
    EXPECT_TRUE(audio.cut);
    EXPECT_EQ(audio.name, "KICK_01");
    EXPECT_TRUE(audio.named);
    float peak = 0;
    for (float v : audio.samples) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 1e-3f);
    EXPECT_EQ(importingHint(audio), "Importing KICK_01\u2026 \u00b7 only its first 60 seconds");
}

TEST(SampleImport, AShortFileIsKeptWholeAndItsHintSaysNothingMore) {
    test::TempFolder folder;
    const std::string path = stereoTone(folder, "a very long file name.wav", 2);
    ASSERT_FALSE(path.empty()) << "sox failed";
    ImportedAudio audio;
    std::string message;
    ASSERT_TRUE(readImport(path, audio, message)) << message;
    EXPECT_EQ(audio.samples.size(), 2u * 8000u);
    EXPECT_FALSE(audio.cut);
    EXPECT_EQ(audio.name, "A VERY LONG FIL");
    EXPECT_EQ(importingHint(audio), "Importing A VERY LONG FIL\u2026");
}

TEST(SampleImport, ATextFileCannotBeRead) {
    test::TempFolder folder;
    const std::string path = folder / "notes.txt";
    std::ofstream(path) << "not audio at all\n";
    ImportedAudio audio;
    std::string message;
    EXPECT_FALSE(readImport(path, audio, message));
    EXPECT_EQ(message, "Cannot read notes.txt");
    EXPECT_TRUE(audio.samples.empty());
}

}  // namespace kelvo::app
