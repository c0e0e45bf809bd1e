// Exact, abbreviation and typing-error matching on fixed stack tables.
#include "sound/search.h"

#include <algorithm>
#include <array>

namespace kelvo::search {
namespace {

// Matches a search text against candidate strings in three grades and picks which candidates to
// list. match() splits the search into lower-cased words, and each word tries exact() first and
// falls back to closest(), which takes the better of abbreviation() and typo(). both() folds the
// word results together, so one unmatched word rejects the candidate. shown() then keeps the
// candidates of the best grade present. The helpers do not fold case themselves, so callers must
// pass lower-cased text, as match() does.
constexpr int kMaxWord = 32;
constexpr int kAbbreviationWindow = 128;
// Marks an unreachable cell. It must stay below real scores, which start at 3, because std::max is
// used to combine the two.
constexpr int kNoScore = -1;

// Tests ASCII only, so any other byte, including those of a multi-byte UTF-8 character, separates
// words.
bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool isWordStart(std::string_view text, std::size_t j) {
    return isWordChar(text[j]) && (j == 0 || !isWordChar(text[j - 1]));
}

}  // namespace

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (isWhite(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            current.clear();
        } else {
            current.push_back(lower(c));
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

Match exact(std::string_view word, std::string_view text) {
    if (word.empty()) return {Kind::Start, 0};
    Match result;
    // Continues one byte after the last hit, so overlapping occurrences are seen and a later word
    // start can replace an earlier hit inside a word.
    for (std::size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
        if (p > 0 && isWordChar(text[p - 1])) {
            if (result.kind == Kind::None) result = {Kind::Inside, 1};
            continue;
        }
        const std::size_t end = p + word.size();
        // Text start earns 5, a later word start 3, and ending on a word boundary adds 1: "bass"
        // scores 4 in "sub bass", "bas" scores 5 in "bass".
        const int score = (p == 0 ? 5 : 3) + (end == text.size() || !isWordChar(text[end]) ? 1 : 0);
        result =
            result.kind == Kind::Start ? Match{Kind::Start, std::max(result.score, score)} : Match{Kind::Start, score};
    }
    return result;
}

// Dynamic programming with one row per search letter, where a cell holds the best score with that
// letter picked at that text position. "co" in "cut off" gives 3 + 3 = 6, and "cf" in "cutoff"
// gives 3 + 1 = 4.
int abbreviation(std::string_view word, std::string_view text) {
    const int m = static_cast<int>(word.size());
    const int k = static_cast<int>(std::min<std::size_t>(text.size(), kAbbreviationWindow));
    // A single letter would match far too much, and the upper bounds keep the indexes inside the
    // fixed tables.
    if (m < 2 || m > kMaxWord || k < m) return 0;

    std::array<int, kAbbreviationWindow> wordStartOf{};
    for (int j = 0; j < k; ++j)
        wordStartOf[j] = (j > 0 && isWordChar(text[j]) && isWordChar(text[j - 1])) ? wordStartOf[j - 1] : j;

    std::array<int, kAbbreviationWindow> previous{}, current{};
    for (int j = 0; j < k; ++j) previous[j] = (isWordStart(text, j) && text[j] == word[0]) ? 3 : kNoScore;
    if (std::all_of(previous.begin(), previous.begin() + k, [](int s) { return s == kNoScore; })) return 0;

    for (int i = 1; i < m; ++i) {
        bool any = false;
        int bestBefore = kNoScore;  // best of the previous character at positions < j
        for (int j = 0; j < k; ++j) {
            current[j] = kNoScore;
            if (text[j] == word[i] && isWordChar(text[j])) {
                if (isWordStart(text, j)) {
                    // A word start may follow the previous pick at any distance.
                    if (bestBefore != kNoScore) current[j] = bestBefore + 3;
                } else {
                    // Within a word the previous pick must lie in the same word, at most four
                    // positions back; adjacent letters earn 3, a gap 1.
                    for (int jp = std::max(j - 4, wordStartOf[j]); jp < j; ++jp)
                        if (previous[jp] != kNoScore)
                            current[j] = std::max(current[j], previous[jp] + (jp == j - 1 ? 3 : 1));
                }
            }
            any = any || current[j] != kNoScore;
            // Updated after the cell is computed, so the previous letter comes from a strictly
            // earlier position.
            bestBefore = std::max(bestBefore, previous[j]);
        }
        if (!any) return 0;
        previous = current;
    }
    return std::max(0, *std::max_element(previous.begin(), previous.begin() + k));
}

int typoLimit(std::size_t length) { return length < 4 ? 0 : (length < 8 ? 1 : 2); }

int distance(std::string_view a, std::string_view b, int limit) {
    const int n = static_cast<int>(a.size()), w = static_cast<int>(b.size());
    // The length difference is a lower bound on the distance, so hopeless pairs stop here.
    if (n > kMaxWord || w > kMaxWord || std::abs(n - w) > limit) return limit + 1;
    std::array<int, kMaxWord + 1> twoBack{}, back{}, row{};
    for (int j = 0; j <= w; ++j) back[j] = j;
    for (int i = 1; i <= n; ++i) {
        row[0] = i;
        int smallest = row[0];
        for (int j = 1; j <= w; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + cost});
            // Two swapped neighbours cost one error, so "ab" and "ba" are 1 apart, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, twoBack[j - 2] + 1);
            row[j] = v;
            smallest = std::min(smallest, v);
        }
        // A later swap reaching over this row cannot help, as a deletion from the same cell costs
        // as much and lies in this row.
        if (smallest > limit) return limit + 1;
        twoBack = back;
        back = row;
    }
    return std::min(back[w], limit + 1);
}

int typo(std::string_view word, std::string_view text) {
    const int m = static_cast<int>(word.size());
    const int limit = typoLimit(word.size());
    if (m < 4 || m > kMaxWord || text.empty()) return 0;
    int best = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isWordChar(text[end])) ++end;
        const std::string_view textWord = text.substr(i, end - i);
        const int w = static_cast<int>(textWord.size());
        if (w >= 3) {
            const int d = distance(word, textWord, limit);
            // The extra point ranks a whole word above an equally close prefix: "reverv" against
            // "reverb" gives 3 * 5 + 1 = 16.
            if (d <= limit) best = std::max(best, 3 * (m - d) + 1);
        }
        // Tries prefixes for half-typed words: "cutpf" is one error from "cutof" in "cutoff" and
        // scores 12. The full length was handled above.
        for (int len = m - limit; len <= m + limit; ++len) {
            if (len < 3 || len >= w) continue;
            const int d = distance(word, textWord.substr(0, len), limit);
            if (d <= limit) best = std::max(best, 3 * (m - d));
        }
        i = end;
    }
    return best;
}

Match closest(std::string_view word, std::string_view text) {
    const int s = std::max(abbreviation(word, text), typo(word, text));
    return s > 0 ? Match{Kind::Close, s} : Match{};
}

Match both(Match a, Match b) {
    if (a.kind == Kind::None || b.kind == Kind::None) return {};
    // The weakest grade wins, which relies on Kind being ordered worst to best.
    return {std::min(a.kind, b.kind), a.score + b.score};
}

Match match(const std::string& search, std::string_view candidate) {
    const std::string text = lowered(candidate);
    // The neutral element of both(), and the result when the search has no words.
    Match result{Kind::Start, 0};
    for (const std::string& word : words(search)) {
        Match m = exact(word, text);
        if (m.kind == Kind::None) m = closest(word, text);
        if (m.kind == Kind::None) return {};
        result = both(result, m);
    }
    return result;
}

std::vector<std::size_t> shown(const std::vector<Match>& matches, bool& closeOnly, std::size_t limit) {
    closeOnly = false;
    if (matches.empty()) return {};
    Kind best = Kind::None;
    for (const Match& m : matches) best = std::max(best, m.kind);
    closeOnly = best == Kind::Close;
    if (best == Kind::None) return {};
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < matches.size(); ++i)
        if (matches[i].kind == best) out.push_back(i);
    // Literal matches keep candidate order and ignore the limit; close ones are ranked, with ties
    // left in candidate order.
    if (best == Kind::Close) {
        std::stable_sort(out.begin(), out.end(),
                         [&](std::size_t a, std::size_t b) { return matches[a].score > matches[b].score; });
        if (out.size() > limit) out.resize(limit);
    }
    return out;
}

}  // namespace kelvo::search
