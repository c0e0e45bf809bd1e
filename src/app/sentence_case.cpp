/*
 * Splits the text at single spaces, lower-cases the words that shouted() picks out, and joins them
 * again with the spacing unchanged.
 */
#include "app/sentence_case.h"

#include <algorithm>
#include <array>

namespace kelvo::app {

namespace {

constexpr std::array<std::string_view, 12> kKeptCapitals = {"FM", "AM", "LFO", "EQ",   "ADSR", "HP",
                                                            "LP", "BP", "PWM", "MIDI", "BPM",  "DC"};

bool shouted(std::string_view word) {
    if (word.size() < 2) return false;
    // The match is for the whole word, so "LFO-SYNC" is not protected by "LFO".
    if (std::find(kKeptCapitals.begin(), kKeptCapitals.end(), word) != kKeptCapitals.end()) return false;
    int capitals = 0;
    for (const char c : word) {
        if (c >= 'A' && c <= 'Z') ++capitals;
        else if (c != '-') return false;
    }
    return capitals >= 2;
}

}  // namespace

std::string sentenceCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool firstWord = true;
    std::size_t begin = 0;
    // `<=` allows a last empty word, which keeps a trailing space.
    while (begin <= text.size()) {
        std::size_t end = text.find(' ', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(begin, end - begin);
        if (begin > 0) out += ' ';
        if (shouted(word)) {
            for (std::size_t i = 0; i < word.size(); ++i) {
                const char c = word[i];
                const bool keep = firstWord && i == 0;
                out += keep || c < 'A' || c > 'Z' ? c : char(c - 'A' + 'a');
            }
        } else {
            out += word;
        }
        // Leading spaces do not use up the first word, but a kept abbreviation does.
        if (!word.empty()) firstWord = false;
        begin = end + 1;
    }
    return out;
}

}  // namespace kelvo::app
