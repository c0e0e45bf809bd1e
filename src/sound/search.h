// The forgiving text matcher behind the instrument's search fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::search {

// The class of a match, worst to best.
enum class Kind : std::uint8_t { None = 0, Close = 1, Inside = 2, Start = 3 };

struct Match {
    Kind kind = Kind::None;
    std::int32_t score = 0;  // higher is better; 0 with None

    friend bool operator==(const Match&, const Match&) = default;
};

// The lower-cased words of a text split at white space.
std::vector<std::string> words(const std::string& text);
// The literal finder: Start, Inside or None. Case matters; callers lower-case both sides.
Match exact(std::string_view word, std::string_view text);
// The word's letters picked in order at word starts or close behind the previous pick; 0 when not.
int abbreviation(std::string_view word, std::string_view text);
// Typing errors a word of this length may carry: 0, 1 or 2.
int typoLimit(std::size_t length);
// Optimal-string-alignment distance, or limit + 1 when it exceeds the limit.
int distance(std::string_view a, std::string_view b, int limit);
// The best likeness of the word to a word of the text, whole or as a prefix; 0 when none.
int typo(std::string_view word, std::string_view text);
Match closest(std::string_view word, std::string_view text);
// Both conditions holding together.
Match both(Match a, Match b);
// The whole search text against one candidate; an empty search matches everything.
Match match(const std::string& search, std::string_view candidate);
// Which candidates to show and in which order; closeOnly tells that only close matches are shown.
std::vector<std::size_t> shown(const std::vector<Match>& matches, bool& closeOnly, std::size_t limit);

}  // namespace kelvo::search
