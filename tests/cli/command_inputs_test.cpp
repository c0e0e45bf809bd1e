// The project argument, number options and the WAV measure the commands share.
#include "cli/core/command_inputs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "cli/project/sample_commands.h"
#include "files/project_file.h"
#include "sound/new_song.h"

namespace kelvo::cli {
namespace command_inputs_test {

// Runs the call and hands back a copy of the failure it threw. A call that does not throw records
// nothing by itself: it yields a blank failure with exit code 0, and the caller's comparison with
// a real code or text is what fails.
Failure failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& f) {
        return f;
    }
    return Failure("", "", "", 0);
}

// GoogleTest builds a new fixture object for each test, so each one asks for a directory of its
// own.
class CommandInputs : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path() + "/" + name;
        // Binary mode keeps the bytes as given on every platform. The stream is a temporary, so it
        // is closed, and the file complete, before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TempDir dir = makeTempDir();
};

TEST_F(CommandInputs, ProjectFilesLoad) {
    auto song = makeProject();
    song->bpm = 133;
    std::string error;
    const std::string path = dir.path() + "/song.txt";  // the signature decides, not the name
    // Asserted because the load below has no file to read if saving failed.
    ASSERT_TRUE(saveProject(*song, path, error)) << error;
    EXPECT_FALSE(isSpecSource(path));
    const std::unique_ptr<Project> loaded = loadInput(path);
    EXPECT_EQ(loaded->bpm, 133.0f);
}

TEST_F(CommandInputs, WhereEachInputGoes) {
    const std::string hint = "Projects must be format version 30";
    // One input path with the verdict and failure expected for it. An empty message means the text
    // is not compared; an empty hint is compared and must be empty.
    struct Case {
        std::string path;
        bool spec;
        std::string code, message, hint;
        int exitCode;
    };
    // The .json ending outweighs the project signature at the start, so this file is read as a
    // spec and fails as one.
    const std::string jsonWithSignature = file("sig.json", "KELVOPRJ{");
    // The reverse case: a project's ending, but JSON inside, makes it a spec. The value ends at
    // column 15, a space follows, and the stray x stands at column 17, as the message reports.
    const std::string jsonInTarvel = file("spec.tarvel", "{\"project\": {}} x");
    // Four bytes are fewer than the signature has, so the file is neither a spec nor a complete
    // project.
    const std::string shortFile = file("tiny.tarvel", "KELV");
    const std::string badProject = file("bad.txt", "KELVOPRJ\x1e\0\0\0");
    const Case cases[] = {
        {jsonWithSignature, true, "invalid_spec", "", "`tarvel schema` prints the spec format", 3},
        {jsonInTarvel, true, "invalid_spec", "Unexpected text after the JSON value at line 1, column 17",
         "`tarvel schema` prints the spec format", 3},
        {shortFile, false, "invalid_project", "Cannot load " + shortFile + ": Truncated project", hint, 3},
        {badProject, false, "invalid_project", "Cannot load " + badProject + ": Truncated project", hint, 3},
        {dir.path() + "/none.json", true, "not_found", "No such file: " + dir.path() + "/none.json", "", 4},
        {"@APP", false, "not_found", "No such file: @APP", "", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSpecSource(c.path), c.spec) << c.path;
        // The loaded project is dropped; only the way the load fails matters here.
        const Failure f = failureOf([&] { loadInput(c.path); });
        EXPECT_EQ(f.code, c.code) << c.path;
        if (!c.message.empty()) {
            EXPECT_EQ(f.what(), c.message) << c.path;
        }
        EXPECT_EQ(f.hint, c.hint) << c.path;
        EXPECT_EQ(f.exitCode, c.exitCode) << c.path;
    }
    EXPECT_FALSE(isSpecSource("@app"));
    // Reading a text file directly adds a hint to the missing-file error, while loadInput leaves
    // it empty in the rows above.
    EXPECT_EQ(failureOf([&] { readTextFile(dir.path() + "/gone"); }).hint,
              "Check the path; projects are .tarvel files, specs .json");
}

TEST(CommandOptions, IntegersAndNumbers) {
    Args args;
    EXPECT_EQ(intOption(args, "loops", 99, 1, 64), 99);  // absent: the fallback, unchecked
    // The fallback of -5 lies outside 0..12 and still comes back, since limits apply only to a
    // value that was typed.
    EXPECT_EQ(numberOption(args, "tail", -5, 0, 12), -5);
    // Both ends of the range, 1 and 64, are allowed, as are a leading plus or space. The whole
    // text must be an integer, so 3.0 and 3x are refused instead of being cut to 3, and a number
    // too long for the type is refused, not wrapped.
    const struct {
        const char* text;
        bool ok;
        long value;
    } ints[] = {{"4", true, 4},
                {"+4", true, 4},
                {" 7", true, 7},
                {"64", true, 64},
                {"1", true, 1},
                {"0", false, 0},
                {"65", false, 0},
                {"3.0", false, 0},
                {"3x", false, 0},
                {"", false, 0},
                {"99999999999999999999999", false, 0}};
    for (const auto& c : ints) {
        args.options["loops"] = c.text;
        if (c.ok) {
            EXPECT_EQ(intOption(args, "loops", 1, 1, 64), c.value) << c.text;
            continue;
        }
        const Failure f = failureOf([&] { intOption(args, "loops", 1, 1, 64); });
        EXPECT_EQ(f.code, "usage") << c.text;
        // The refused text is quoted exactly as typed, so an empty value leaves the message ending
        // in a space.
        EXPECT_EQ(f.what(), std::string("--loops must be an integer 1..64, got ") + c.text);
        EXPECT_EQ(f.exitCode, 2);
    }
    // The words nan and inf are refused although common number parsers accept them. Both limits
    // are allowed, and 12.0001 is just past the upper one.
    const struct {
        const char* text;
        bool ok;
        double value;
    } numbers[] = {{"1e-3", true, 0.001}, {"12", true, 12},  {"0", true, 0},    {" 2.5", true, 2.5},
                   {"-0.5", false, 0},    {"nan", false, 0}, {"inf", false, 0}, {"12.0001", false, 0},
                   {"2s", false, 0},      {"", false, 0}};
    for (const auto& c : numbers) {
        args.options["tail"] = c.text;
        if (c.ok) {
            EXPECT_EQ(numberOption(args, "tail", 12, 0, 12), c.value) << c.text;
            continue;
        }
        const Failure f = failureOf([&] { numberOption(args, "tail", 12, 0, 12); });
        EXPECT_EQ(f.what(), std::string("--tail must be a number 0..12, got ") + c.text);
        EXPECT_EQ(f.exitCode, 2);
    }
    args.options["gain"] = "-0.5";
    // A minus sign is no problem in itself; -0.5 failed above only because that range began at 0.
    EXPECT_EQ(numberOption(args, "gain", 0, -1, 1), -0.5);
    args.options["gain"] = "2";
    // Limits with fractions are printed in full, while whole ones appear without a decimal point,
    // as in 0..12.
    EXPECT_STREQ(failureOf([&] { numberOption(args, "gain", 0, -1.5, 1.25); }).what(),
                 "--gain must be a number -1.5..1.25, got 2");
}

TEST_F(CommandInputs, WavMeasure) {
    const std::string header(44, '\0');
    // A header of 44 bytes with no samples after it is a valid input of zero length, not an error.
    const WavMeasure empty = measureWav(file("empty.wav", header));
    EXPECT_EQ(empty.seconds, 0);
    const json::Json silent = addWavSummary("empty.wav", empty);
    // Silence has no finite level in decibels, so -200 is reported in place of minus infinity.
    EXPECT_EQ(json::write(silent), "{\"wav\":\"empty.wav\",\"seconds\":0,\"peak_dbfs\":-200,\"rms_dbfs\":-200}");

    // One second at negative full scale: 0 dB peak and RMS.
    std::string full = header;
    // Each sample is three bytes, lowest first: 00 00 80 is -8388608, the most negative 24-bit
    // value. 96000 samples on two channels make 48000 frames, one second. The explicit length is
    // needed because the bytes contain zeros.
    for (int i = 0; i < 48000 * 2; ++i) full += std::string("\x00\x00\x80", 3);
    const json::Json loud = addWavSummary("full.wav", measureWav(file("full.wav", full)));
    EXPECT_EQ(json::write(loud), "{\"wav\":\"full.wav\",\"seconds\":1,\"peak_dbfs\":0,\"rms_dbfs\":0}");

    // Half scale on the left only: peak -6.0 dB, RMS 3 dB below that; a ragged tail byte is ignored.
    std::string half = header;
    // Each frame is six bytes: 00 00 40 on the left is 0.5 of full scale, and the right is silent.
    // 4800 frames at 48000 a second last 0.1 s.
    for (int i = 0; i < 4800; ++i) half += std::string("\x00\x00\x40\x00\x00\x00", 6);
    half += "\x01";
    const WavMeasure m = measureWav(file("half.wav", half));
    EXPECT_DOUBLE_EQ(m.seconds, 0.1);
    EXPECT_DOUBLE_EQ(m.peak, 0.5);
    const json::Json summary = addWavSummary("half.wav", m);
    // 20 log10(0.5) is about -6.02, rounded to -6.0.
    EXPECT_EQ(summary.find("peak_dbfs")->number, -6.0);
    // The mean runs over both channels: 0.25 / 2 = 0.125, and 10 log10(0.125) is about -9.03,
    // rounded to -9.0.
    EXPECT_EQ(summary.find("rms_dbfs")->number, -9.0);
    EXPECT_EQ(failureOf([&] { measureWav(dir.path() + "/gone.wav"); }).code, "not_found");
}

}  // namespace command_inputs_test
}  // namespace kelvo::cli
