// Edit distance and the "Did you mean" hint.
#include "cli/did_you_mean.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kelvo {

namespace {

// Picks the few candidates nearest to a word that was not accepted. didYouMean upper-cases both
// sides, scores each pair with editDistance, keeps those within a limit that grows with the word's
// length, and names the three best in their original spelling.
std::string upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// One row of the table is enough: `row[j]` is the cost of turning the first i bytes of `a` into
// the first j of `b`, and `diagonal` saves the upper-left cell before it is overwritten. `set` to
// `seat` gives 1.
int editDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int upperCell = row[j];
            const int replace = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({replace, upperCell + 1, row[j - 1] + 1});
            diagonal = upperCell;
        }
    }
    return row[b.size()];
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string w = upper(word);
    // Words under nine bytes allow two edits, nine to eleven bytes three.
    const int threshold = std::max(2, static_cast<int>(w.size() / 3));
    std::vector<std::pair<int, const std::string*>> kept;
    for (const std::string& candidate : candidates) {
        const std::string c = upper(candidate);
        int d = editDistance(w, c);
        // A word of three bytes or more that is part of a candidate (or holds one) is close.
        if (w.size() >= 3 && (c.find(w) != std::string::npos || w.find(c) != std::string::npos))
            d = std::min(d, 1);
        if (d <= threshold) kept.emplace_back(d, &candidate);
    }
    if (kept.empty()) return {};
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string names;
    for (std::size_t i = 0; i < kept.size() && i < 3; ++i) {
        if (i > 0) names += ", ";
        names += *kept[i].second;
    }
    return "Did you mean: " + names + "?";
}

}  // namespace kelvo
