// "Did you mean" suggestions and the edit distance behind them.
#include "files/spec_error.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace kelvo {
namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Names are far shorter than this; comparing a longer word (a pasted text, hostile input) whole
// would cost its length times every candidate's, on a path that is only about to fail.
constexpr std::size_t kComparedBytes = 128;

template <typename List>
std::string suggest(std::string_view word, const List& candidates) {
    const std::string w = upper(word.substr(0, kComparedBytes));
    const std::size_t threshold = std::max<std::size_t>(2, w.size() / 3);
    std::vector<std::pair<std::size_t, std::string_view>> kept;
    for (const auto& candidate : candidates) {
        const std::string_view name(candidate);
        const std::string c = upper(name.substr(0, kComparedBytes));
        // The distance is at least the difference in length: past the threshold it need not be computed.
        const std::size_t gap = w.size() > c.size() ? w.size() - c.size() : c.size() - w.size();
        std::size_t d = gap <= threshold ? static_cast<std::size_t>(editDistance(w, c)) : threshold + 1;
        if (w.size() >= 3 && (c.find(w) != std::string::npos || w.find(c) != std::string::npos))
            d = std::min<std::size_t>(d, 1);
        if (d <= threshold) kept.emplace_back(d, name);
    }
    if (kept.empty()) return "";
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "Did you mean: ";
    for (std::size_t i = 0; i < kept.size() && i < 3; ++i) {
        if (i > 0) out += ", ";
        out += kept[i].second;
    }
    return out + "?";
}

}  // namespace

std::string didYouMean(std::string_view word, std::span<const std::string> candidates) {
    return suggest(word, candidates);
}

std::string didYouMean(std::string_view word, std::span<const std::string_view> candidates) {
    return suggest(word, candidates);
}

std::string didYouMean(std::string_view word, std::initializer_list<std::string_view> candidates) {
    return suggest(word, candidates);
}

int editDistance(std::string_view a, std::string_view b) {
    std::vector<int> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i + 1);
        for (std::size_t j = 0; j < b.size(); ++j) {
            const int upperCell = row[j + 1];
            row[j + 1] = std::min({upperCell + 1, row[j] + 1, diagonal + (a[i] == b[j] ? 0 : 1)});
            diagonal = upperCell;
        }
    }
    return row[b.size()];
}

}  // namespace kelvo
