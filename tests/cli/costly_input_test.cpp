// Input that would cost far more than its size: long unknown names and oversized spec arrays,
// through the real `tarvel`. Each is refused with a short envelope; the work behind the answer is
// bounded by construction (the suggestion compares 128 bytes, the reader stops at the spec's limits).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/json.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace costly_input_test {

namespace fs = std::filesystem;

class CostlyInput : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::uniqueFolder("tarvel-costly-"); }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path folder_;
};

struct Refused {
    int exitCode;
    std::string code;
    std::string message;
    std::string out;
};

Refused refusal(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    words.push_back("--compact");
    const test::ProcessResult r = test::runTarvel(words);
    Refused refused{r.exitCode, "", "", r.out};
    const json::Json envelope = json::parse(r.out);
    if (const json::Json* error = envelope.find("error")) {
        refused.code = error->find("code")->text;
        refused.message = error->find("message")->text;
    }
    return refused;
}

// A spec whose one track holds an unknown member with a `size`-byte name, through project inspect.
Refused longKey(const std::string& spec, std::size_t size) {
    std::ofstream(spec, std::ios::binary) << R"({"tracks": [{"index": 1, ")" + std::string(size, 'k') + R"(": 1}]})";
    return refusal({"project", "inspect", spec});
}

TEST_F(CostlyInput, LongUnknownKeysInASpec) {
    const std::string cut = std::string(80, 'k') + "\u2026";
    for (const std::size_t size : {std::size_t(1) << 20, std::size_t(24) << 20}) {
        const Refused r = longKey((folder_ / "key.json").string(), size);
        EXPECT_EQ(r.exitCode, 3) << size;
        EXPECT_EQ(r.code, "unknown_key");
        EXPECT_EQ(r.message, "Unknown key '" + cut + "' in a track");
        EXPECT_LT(r.out.size(), 1000u);
    }
}

TEST_F(CostlyInput, AKeyThatNearlyNamesOneIsStillToldWhich) {
    const Refused near =
        refusal({"project", "inspect", write("near.json", R"({"tracks": [{"index": 1, "kindd": 1}]})")});
    EXPECT_EQ(near.code, "unknown_key");
    EXPECT_NE(near.out.find("Did you mean: kind"), std::string::npos) << near.out;
}

TEST_F(CostlyInput, OversizedSpecArrays) {
    // 20 MB of zeros would hold ten million values; the reader stops at the spec's limit.
    std::string zeros = R"({"patterns": [{"track": 0, "notes": [0)";
    for (int i = 1; i < 10'000'000; ++i) zeros += ",0";
    zeros += "]}]}";
    const std::string spec = write("zeros.json", zeros);
    const Refused r = refusal({"project", "inspect", spec});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.code, "invalid_spec");
    EXPECT_EQ(r.message.rfind("JSON array longer than 131072 items at line 1, column ", 0), 0u) << r.message;
    EXPECT_LT(r.out.size(), 1000u);
}

// An argument may be 128 KiB; none is echoed whole.
const std::string kWord(120 * 1024, 'q');
const std::string kCut = std::string(80, 'q') + "\u2026";

struct WordCase {
    std::vector<std::string> args;
    std::string message;
};

void expectShortMessages(const std::vector<WordCase>& cases) {
    for (const WordCase& c : cases) {
        const Refused r = refusal(c.args);
        EXPECT_EQ(r.message, c.message) << r.out.substr(0, 300);
        EXPECT_LT(r.out.size(), 1000u) << r.out.substr(0, 300);
    }
}

TEST_F(CostlyInput, LongWordsOnTheCommandLine) {
    expectShortMessages({
        {{kWord}, "Unknown command " + kCut},
        {{"params", "--key", kWord}, "Unknown parameter " + kCut},
        {{"guide", kWord}, "No guide " + kCut},
    });
}

TEST_F(CostlyInput, LongWordsAgainstAProject) {
    const std::string song = (folder_ / "song.tarvel").string();
    ASSERT_EQ(test::runTarvel({"project", "new", song}).exitCode, 0);
    expectShortMessages({
        {{"project", "set", song, kWord + "=1", "--dry-run"}, "Unknown parameter " + kCut},
        {{"project", "inspect", song, "--" + kWord}, "Unknown option --" + kCut + " for project inspect"},
    });
}

}  // namespace costly_input_test
}  // namespace kelvo::cli
