// The generated params, targets and engines references: their layout and the cells that need care.
#include <gtest/gtest.h>

#include <string>

#include "cli/reference/reference_markdown.h"
#include "model/registry.h"

namespace kelvo {
namespace reference_markdown_test {

// Counts matches of `part`. The search resumes one character after the start of the last match, so
// overlapping ones count too: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ParamsMarkdown, OneTableRowPerParameterWithItsCells) {
    const std::string md = cli::paramsMarkdown();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(md.rfind("# Parameters\n\nEvery registry parameter, by scope and group.", 0), 0u);
    EXPECT_EQ(md.back(), '\n');
    // Parameter rows open with a backtick in the first cell; header and separator rows do not, so
    // they stay out of the count. The expected number comes from the registry and follows it as it
    // grows.
    EXPECT_EQ(occurrences(md, "\n| `"), static_cast<std::size_t>(param::count()));
    EXPECT_NE(md.find("\n## Project\n\n### "), std::string::npos);
    EXPECT_NE(md.find("\n## Track (\"tracks\": [{\"index\": n, \"params\": {...}}])\n"), std::string::npos);
    EXPECT_NE(md.find("\n| key | label | unit | range or options | default | target | applies | preset |\n"
                      "|---|---|---|---|---|---|---|---|\n"),
              std::string::npos);
    EXPECT_NE(md.find("\n| `cutoff` | CUTOFF | Hz | 20 .. 20000 (log) | 3000 | CUTOFF | melodic | yes |\n"),
              std::string::npos);
    EXPECT_NE(
        md.find(
            "\n| `fx1_type` | TYPE |  | DELAY, TAPE ECHO, HALL, PLATE, SHIMMER, CHORUS, OFF | DELAY |  | any | no |\n"),
        std::string::npos);
    // The range itself is left open here. Two separate searches check that the row exists and that
    // some row has an integer range with default -1.
    EXPECT_NE(md.find("\n| `pad_note` | "), std::string::npos);
    EXPECT_NE(md.find(" (integer) | -1 |"), std::string::npos);
    // Thirteen pad models join to more than 80 characters.
    EXPECT_NE(md.find("| KICK ... NOISE (13) | KICK |"), std::string::npos);
}

TEST(TargetsMarkdown, TablesOfTrackAndBusTargetsThenTheEffects) {
    const std::string md = cli::targetsMarkdown();
    EXPECT_EQ(md.rfind("# Lock and Lane targets\n\nTrack targets are what Locks", 0), 0u);
    EXPECT_NE(md.find("\n\n## Track targets\n\n| name | parameter | unit | range | note |\n|---|---|---|---|---|\n"
                      "| ENGINE1 | `engine1` | % | 0 .. 1 |  |\n"),
              std::string::npos);
    // PITCH has no parameter, so its cell stays blank but the column is kept.
    EXPECT_NE(md.find("\n| PITCH |  | st | -24 .. 24 | pitch bend; value01 0.5 is no bend |\n"), std::string::npos);
    EXPECT_NE(md.find("\n| FX1_DELAY_TIME | `fx1_delay_time` | beat | 0.0625 .. 2 | I |\n"), std::string::npos);
    EXPECT_NE(md.find("\n| EQ_1K | `master_eq_1k` | dB | -12 .. 12 | MASTER |\n"), std::string::npos);
    const std::string tail = "\n## Master lane targets (Performance effects)\n\n- LOWPASS\n- HIGHPASS\n";
    EXPECT_NE(md.find(tail), std::string::npos);
    // The last eight characters, newline included, show that the effects list closes the document.
    EXPECT_EQ(md.substr(md.size() - 8), "- CRUSH\n");
    // The closing quote belongs to the searched text: what must not appear is the phrase as a
    // quoted JSON string.
    EXPECT_EQ(md.find("MACRO_1 .. MACRO_16\""), std::string::npos);
}

TEST(EnginesMarkdown, EnginesPresetsAndPadModels) {
    const std::string md = cli::enginesMarkdown();
    EXPECT_EQ(md.rfind("# Engines, presets and pad models\n\nMelodic tracks play one engine", 0), 0u);
    // One line for each of the 11 engines that the engines command lists.
    EXPECT_EQ(occurrences(md, "\nEngine parameters: `engine1` "), 11u);
    EXPECT_NE(md.find("\n## ANALOG (COUPLED OSCILLATORS)\n\nTwo oscillators"), std::string::npos);
    EXPECT_NE(md.find("\nEngine parameters: `engine1` SHAPE, `engine2` RATIO, `engine3` DETUNE, `engine4` STEREO\n"),
              std::string::npos);
    EXPECT_NE(md.find("\n| name | role | family | tags | style | engine |\n|---|---|---|---|---|---|\n"),
              std::string::npos);
    // Several tags share one cell, parted by spaces, and an empty style leaves its cell blank.
    EXPECT_NE(md.find("\n| AFTERGLOW | PAD | WARM | WARM SOFT WIDE |  | ANALOG |\n"), std::string::npos);
    // Comparing everything from the heading to the end proves that this section is last. Here all
    // thirteen names are spelled out, unlike the shortened cell in the parameter table. If the
    // heading were missing, substr would throw.
    EXPECT_EQ(md.substr(md.find("\n## Pad models (`pad_model`)\n\n")),
              "\n## Pad models (`pad_model`)\n\nKICK, SNARE, CLAP, CLOSED HAT, OPEN HAT, TOM, RIM, COWBELL, SHAKER, "
              "CYMBAL, ZAP, CONGA, NOISE\n");
}

}  // namespace reference_markdown_test
}  // namespace kelvo
