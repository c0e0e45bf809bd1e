// Sentence case for captions and readings.
#include <gtest/gtest.h>

#include "app/sentence_case.h"

namespace kelvo::app {
namespace sentence_case_test {

// Checks sentenceCase on a table of pairs, comparing the whole result so that spaces and
// punctuation must survive too.
TEST(SentenceCase, CapitalWordsLowerAndTheUsualAbbreviationsStay) {
    // Single letters keep their capital, as in "A B", mixed-case units such as kHz pass unchanged,
    // and so does a word with a non-ASCII letter.
    const std::pair<const char*, const char*> cases[] = {
        {"LOW PASS", "Low pass"},
        {"LFO SYNC", "LFO sync"},
        {"POLY LEGATO", "Poly legato"},
        {"8.00 kHz", "8.00 kHz"},
        {"300 Hz", "300 Hz"},
        {"A B", "A B"},
        {"X-MOD AMOUNT", "X-mod amount"},
        {"FILTER EQ", "Filter EQ"},
        {"ADSR MIDI BPM", "ADSR MIDI BPM"},
        {" LOW", " Low"},
        {"LOW  PASS", "Low  pass"},
        {"", ""},
        {"Poly legato", "Poly legato"},
        {"CUT-", "Cut-"},
        {"ÉCHO", "ÉCHO"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sentenceCase(in), out) << '"' << in << '"';
}

}  // namespace sentence_case_test
}  // namespace kelvo::app
