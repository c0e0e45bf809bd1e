// Input as error messages repeat it.
#include "model/shown_input.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo {
namespace shown_input_test {

TEST(ShownInput, KeepsEightyCharacters) {
    const std::string ellipsis = "\u2026";
    EXPECT_EQ(shownInput(""), "");
    EXPECT_EQ(shownInput(std::string(80, 'k')), std::string(80, 'k'));
    EXPECT_EQ(shownInput(std::string(81, 'k')), std::string(80, 'k') + ellipsis);
    EXPECT_EQ(shownInput(std::string(16 << 20, 'k')), std::string(80, 'k') + ellipsis);
    // Characters, not bytes: a two-byte letter is never split.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\u00e9";
    EXPECT_EQ(shownInput(accents), accents.substr(0, 160) + ellipsis);
    EXPECT_EQ(shownInput(accents.substr(0, 160)), accents.substr(0, 160));
    // Bytes that are not UTF-8 count one each and are kept as given.
    EXPECT_EQ(shownInput(std::string(90, '\xff')), std::string(80, '\xff') + ellipsis);
}

}  // namespace shown_input_test
}  // namespace kelvo
