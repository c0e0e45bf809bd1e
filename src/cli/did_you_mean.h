// Suggestions for a word that was not accepted: the close words among those that would have been.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

// Levenshtein distance over bytes.
int editDistance(const std::string& a, const std::string& b);

// "Did you mean: " + up to three close candidates joined with ", " + "?", or empty when none is
// close. Matching ignores ASCII case; ties keep the candidates' order.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace kelvo
