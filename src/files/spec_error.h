// Errors meant for agents and terminals (a code, a message and a hint) and the "Did you mean"
// suggestions their hints start with.
#pragma once

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo {

namespace spec {

// Thrown by the spec builder and readers. Codes: invalid_spec, unknown_key, unknown_option,
// unknown_parameter, unknown_preset, unknown_target, out_of_range.
class Error : public std::runtime_error {
public:
    Error(std::string code, const std::string& message, std::string hint)
        : std::runtime_error(message), code(std::move(code)), hint(std::move(hint)) {}

    std::string code;  // snake_case
    std::string hint;  // possibly empty
};

}  // namespace spec

namespace live {

// Thrown by the application's agent methods and by the command line's agent client; kept apart
// from spec::Error so catchers can tell them apart.
class Error : public std::runtime_error {
public:
    Error(std::string code, const std::string& message, std::string hint)
        : std::runtime_error(message), code(std::move(code)), hint(std::move(hint)) {}

    std::string code;
    std::string hint;
};

}  // namespace live

// "Did you mean: A, B, C?" with up to three candidates close to the word (case-insensitive edit
// distance, containment counting as 1), nearest first, ties in list order; "" when none is close.
// A word longer than 128 bytes is compared by its first 128 only.
std::string didYouMean(std::string_view word, std::span<const std::string> candidates);
std::string didYouMean(std::string_view word, std::span<const std::string_view> candidates);
std::string didYouMean(std::string_view word, std::initializer_list<std::string_view> candidates);

// Levenshtein distance over bytes.
int editDistance(std::string_view a, std::string_view b);

}  // namespace kelvo
