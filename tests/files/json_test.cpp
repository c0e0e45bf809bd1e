// The JSON value: number text, string escapes, comments, reader errors with their positions.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "files/json.h"
#include "support/unique_folder.h"

namespace kelvo::json {
namespace json_test {

// Checks the JSON value, its reader and its writer by feeding in short texts and comparing the
// resulting value, the written text or the exact error message. errorOf turns a parse into one
// string, the thrown message or "(no error)", so a single comparison covers both outcomes; an
// exception that is not a runtime_error passes through it and fails the calling test. Round trips
// join the two halves, sending written text back through parse. The tests share no objects, but
// one switches the process locale and must put it back before it asserts.
std::string errorOf(std::string_view text) {
    try {
        parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(JsonNumberText, ShortestAsFloatOrDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    // fromFloat selects the precision the digits must survive: 0.35f needs only "0.35" to be found
    // again as a float, but "0.3499999940395355" as a double.
    struct Case {
        bool fromFloat;
        double value;
        const char* text;
    };
    // The shorter of the plain and exponent forms is expected: 1e15 becomes "1e+15", while the
    // fifteen digits of 999999999999999 stay plain. Negative zero keeps its sign, and NaN and the
    // infinities become null because JSON has no number for them.
    const Case cases[] = {
        {false, 3, "3"},
        {false, -2.0, "-2"},
        {false, -0.0, "-0"},
        {true, -0.0, "-0"},
        {false, 0, "0"},
        {false, 1e15, "1e+15"},
        {false, 999999999999999, "999999999999999"},
        {false, -999999999999999, "-999999999999999"},
        {false, 1e21, "1e+21"},
        {false, 0.1, "0.1"},
        {false, 0.5, "0.5"},
        {false, 1e-5, "1e-05"},
        {false, 123456.789, "123456.789"},
        {false, 1.0 / 3, "0.3333333333333333"},
        {true, static_cast<double>(1.0f / 3), "0.33333334"},
        {false, static_cast<double>(0.35f), "0.3499999940395355"},
        {true, static_cast<double>(0.35f), "0.35"},
        {true, static_cast<double>(1e-7f), "1e-07"},
        {true, static_cast<double>(0.1f), "0.1"},
        {false, static_cast<double>(0.1f), "0.10000000149011612"},
        {true, static_cast<double>(std::numeric_limits<float>::max()), "3.4028235e+38"},
        {true, static_cast<double>(std::numeric_limits<float>::denorm_min()), "1e-45"},
        {true, 1e300, "1e+300"},  // marked but beyond a float: compared as infinities
        {false, std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {false, std::numeric_limits<double>::denorm_min(), "5e-324"},
        {false, 2.5, "2.5"},
        {false, inf, "null"},
        {false, -inf, "null"},
        {true, std::nan(""), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberText(c.fromFloat, c.value), c.text) << c.value << (c.fromFloat ? " (float)" : "");
}

TEST(JsonNumberText, FloatValuesWrittenShortest) {
    EXPECT_EQ(write(Json(0.35f)), "0.35");
    // Widening to double before construction loses the mark, so the digits of the widened value
    // appear.
    EXPECT_EQ(write(Json(static_cast<double>(0.35f))), "0.3499999940395355");
    Json copy = Json(0.35f);
    Json moved = copy;  // the mark travels with a copy
    EXPECT_TRUE(moved.fromFloat);
    EXPECT_EQ(write(moved), "0.35");
    // Every float survives its own text.
    for (float f : {0.35f, 1e-7f, 440.0f, 0.001f, 123.456f, -7.25e-12f, 3.0e38f}) {
        const std::string text = numberText(true, f);
        // The text is read as a double, and narrowing that double must give exactly f again, hence
        // EXPECT_EQ without a tolerance.
        EXPECT_EQ(static_cast<float>(parse(text).number), f) << text;
    }
}

// An environment whose locale writes a decimal comma must not change how numbers read or print.
TEST(JsonNumberText, IndependentOfTheProcessLocale) {
    const auto dir = test::uniqueFolder("kelvo-locale-");
    std::filesystem::create_directories(dir);
    // The locale is compiled into the test's own folder, so none has to be installed. The exit
    // status alone tells whether it worked, since the output is discarded.
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    const bool made = std::system(make.c_str()) == 0;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH has to be set before this call, because setlocale looks there for the compiled
    // locale. When localedef failed, the short circuit leaves the locale untouched.
    const bool set = made && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Results are collected here and checked only after the cleanup. A failing ASSERT or a skip
    // returns at once and would otherwise leave the comma locale in force for later tests.
    std::string printed, formatted;
    double read = 0;
    if (set) {
        char buffer[16];
        // snprintf follows the process locale, which makes it the control: "0,5" shows that the
        // comma is active while the JSON functions run.
        std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
        formatted = buffer;
        printed = numberText(false, 0.25) + " " + numberText(true, 0.35f);
        // A reader that followed the locale would stop at the point in 1.5 and see only 1.
        read = parse("[1.5]").items.at(0).number;
    }
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    // Stands after the restoring steps, so a skipped run also leaves no folder, variable or locale
    // behind.
    if (!set) GTEST_SKIP() << "no de_DE locale could be made here";
    ASSERT_EQ(formatted, "0,5");  // the locale really is in force
    EXPECT_EQ(printed, "0.25 0.35");
    EXPECT_EQ(read, 1.5);
}

// The reader takes more than the JSON grammar allows: a leading plus, hexadecimal, a bare point on
// either side, and leading zeros. 007 is decimal seven.
TEST(JsonReader, NumbersAsStrtodReadsThem) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"+5", 5}, {"0x10", 16}, {".5", 0.5}, {"5.", 5}, {"007", 7}, {"-1.25e2", -125}, {"1E-2", 0.01},
    };
    for (const Case& c : cases) {
        const Json v = parse(c.text);
        EXPECT_EQ(v.kind, Json::Number) << c.text;
        EXPECT_EQ(v.number, c.value) << c.text;
        // Text carries no float mark, so a number that was read is later written with double
        // precision.
        EXPECT_FALSE(v.fromFloat);
    }
    EXPECT_TRUE(std::isinf(parse("inf").number));
    EXPECT_TRUE(std::isnan(parse("nan").number));
    // 1e999 overflows to infinity on reading, which the writer can only express as null. Such a
    // number therefore does not survive a round trip.
    EXPECT_EQ(write(parse("1e999")), "null");
    EXPECT_EQ(write(parse("[-1e999, 2]")), "[null,2]");
}

TEST(JsonReader, SafeIntegers) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(parse("42").asInteger(), 42);
    // A boolean counts as 0 or 1 here, and both range bounds are inclusive, as -3 within -3..3
    // also shows.
    EXPECT_EQ(parse("true").asInteger(0, 1), 1);
    EXPECT_EQ(parse("-3").asInteger(-3, 3), -3);
    // 9223372036854775808 is 2^63, one more than the largest int64. As a double it is exact, so it
    // has to be refused by range and not by a fractional part.
    for (const char* text : {"nan", "inf", "-inf", "1e999", "2.5", "9223372036854775808", "1e300"}) {
        EXPECT_THROW(parse(text).asInteger(), std::runtime_error) << text;
    }
    EXPECT_THROW(parse("16").asInteger(0, 15), std::runtime_error);
    // The two messages separate the causes: a string is the wrong kind even when it holds digits,
    // while nan is a number that has no integer value.
    try {
        parse("\"7\"").asInteger();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected number");
    }
    try {
        parse("nan").asInteger();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected integer");
    }
    // -2^63 is both the smallest int64 and an exact double, so the lower limit itself must be
    // accepted.
    EXPECT_EQ(wholeNumber(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(wholeNumber(std::nan("")), std::nullopt);
    EXPECT_EQ(wholeNumber(inf), std::nullopt);
    EXPECT_EQ(wholeNumber(0.5), std::nullopt);
    EXPECT_EQ(truncatedNumber(-2.9), -2);
    // The fraction is dropped before the range is checked: 255.9 becomes 255 and fits 0..255.
    // Truncation goes toward zero, so -2.9 gives -2.
    EXPECT_EQ(truncatedNumber(255.9, 0, 255), 255);
    EXPECT_EQ(truncatedNumber(-inf), std::nullopt);
    // 1e19 lies above 2^63, about 9.22e18, so there is no int64 to return.
    EXPECT_EQ(truncatedNumber(1e19), std::nullopt);
    EXPECT_EQ(truncatedNumber(std::nan("")), std::nullopt);
}

TEST(JsonReader, StringsAndEscapes) {
    EXPECT_EQ(parse(R"("\u00e9")").text, "\xC3\xA9");
    EXPECT_EQ(parse(R"("\u00E9\u20ac")").text, "\xC3\xA9\xE2\x82\xAC");
    // 0xD83C gives 0x3C and 0xDFB9 gives 0x3B9, so the code point is 0x10000 + (0x3C << 10) +
    // 0x3B9 = 0x1F3B9, four bytes in UTF-8.
    EXPECT_EQ(parse(R"("\ud83c\udfb9")").text, "\xF0\x9F\x8E\xB9");  // a surrogate pair is one code point
    // An escape with no meaning of its own yields the character after the backslash, so \x is read
    // as x and not as an error.
    EXPECT_EQ(parse(R"("\x\/\"\\")").text, "x/\"\\");
    EXPECT_EQ(parse(R"("\b\f\n\r\t")").text, "\b\f\n\r\t");
    EXPECT_EQ(parse("\"a\tb\nc\xff\"").text, "a\tb\nc\xff");  // raw bytes as they are
    EXPECT_EQ(parse(R"("\u0001")").text, std::string(1, '\x01'));
}

TEST(JsonReader, ObjectsKeepOrderAndRepeatedKeys) {
    Json v = parse(R"({"b": 1, "a": 1, "a": 2})");
    ASSERT_EQ(v.members.size(), 3u);
    // With a repeated key, find returns the first member. Keys are compared with regard to case,
    // and a missing one gives a null pointer.
    EXPECT_EQ(v.find("a")->number, 1);
    EXPECT_EQ(v.find("A"), nullptr);
    EXPECT_EQ(write(v), R"({"b":1,"a":1,"a":2})");
    // set replaces the first "a" in place and leaves the second alone; an absent key such as "c"
    // is added at the end.
    v.set("a", Json("x")).set("c", Json::array().append(true).append(nullptr));
    EXPECT_EQ(write(v), R"({"b":1,"a":"x","a":2,"c":[true,null]})");
    // Looking up a key in a value that is no object gives null instead of throwing.
    EXPECT_EQ(Json(3).find("a"), nullptr);
    EXPECT_EQ(write(Json::object()), "{}");
    EXPECT_EQ(write(Json::array()), "[]");
}

TEST(JsonReader, CommentsWhereverSpaceMayStand) {
    // The last comment has no newline after it, so the end of the text must end a comment too.
    const Json v = parse(
        "// a spec\n"
        "{ // the name\n"
        "  \"a\": [1 // one\n"
        "  , 2], \"e\": [ // nothing\n"
        "  ], \"o\": { // none\n"
        "  }\n"
        "} // done");
    EXPECT_EQ(write(v), R"({"a":[1,2],"e":[],"o":{}})");
    EXPECT_EQ(parse("[\"//not a comment\"]").items.at(0).text, "//not a comment");
}

TEST(JsonReader, LiteralsMatchAsPrefixes) {
    // Parser::value reads one value and stops right behind it, here at offset 4. parse goes
    // further and refuses whatever remains, which it reports at column 5.
    Parser p("truex");
    EXPECT_EQ(p.value(), Json(true));
    EXPECT_EQ(p.pos, 4u);
    EXPECT_EQ(errorOf("truex"), "Unexpected text after the JSON value at line 1, column 5");
    EXPECT_EQ(parse("  false ").boolean, false);
    EXPECT_EQ(parse("null").kind, Json::Null);
}

TEST(JsonReader, ErrorsWithLineAndColumn) {
    struct Case {
        // A std::string, because one case contains a NUL byte; a plain C string would end there.
        // That case passes its length of 5 explicitly.
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"", "Unexpected end of JSON at line 1, column 1"},
        {"  // only a comment\n  ", "Unexpected end of JSON at line 2, column 3"},
        {"[1,]", "Bad JSON value at line 1, column 4"},
        {"{\"a\":1,}", "Expected a quoted key at line 1, column 8"},
        {"[1 2]", "Expected , or ] at line 1, column 4"},
        {"[1", "Expected , or ] at line 1, column 3"},
        {"{\"a\" 1}", "Expected : at line 1, column 6"},
        {"{\"a\":1 \"b\":2}", "Expected , or } at line 1, column 8"},
        {"{\"a\":1", "Expected , or } at line 1, column 7"},
        {"{a:1}", "Expected a quoted key at line 1, column 2"},
        {"\"abc", "Unterminated string at line 1, column 5"},
        {"\"abc\\", "Unterminated string at line 1, column 6"},
        {"\"\\u12", "Bad \\u escape at line 1, column 4"},
        {"\"\\u00zz\"", "Bad \\u escape at line 1, column 4"},
        {"\"\\u+123\"", "Bad \\u escape at line 1, column 4"},
        {"\"\\u0000\"", "Null character in a string at line 1, column 4"},
        {std::string("\"a\0b\"", 5), "Null character in a string at line 1, column 3"},
        {"\"\\ud83c\"", "Unpaired surrogate in \\u escape at line 1, column 8"},
        {"\"\\ud83cx\"", "Unpaired surrogate in \\u escape at line 1, column 8"},
        {"\"\\ud83c\\u0041\"", "Unpaired surrogate in \\u escape at line 1, column 10"},
        {"\"\\udfb9\"", "Unpaired surrogate in \\u escape at line 1, column 4"},
        {"-", "Bad JSON value at line 1, column 1"},
        {"/ 1", "Bad JSON value at line 1, column 1"},
        {"[1] /", "Unexpected text after the JSON value at line 1, column 5"},
        {"{}\n\n    x", "Unexpected text after the JSON value at line 3, column 5"},
        {"[\n1,\n2,  ]", "Bad JSON value at line 3, column 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.text), c.error) << c.text;
}

TEST(JsonReader, ParserFailReportsItsPosition) {
    Parser p("{\n\n  ab");
    // Offset 6 is the b. Its line begins at offset 3, after the two newlines, so the column is 6 -
    // 3 + 1 = 4.
    p.pos = 6;
    try {
        p.fail("Custom");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Custom at line 3, column 4");
    }
}

TEST(JsonReader, NestingDepthIsLimited) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(parse(nested(kMaxDepth)));
    // The error points at the first bracket beyond the limit, before any closing bracket is looked
    // at.
    EXPECT_EQ(errorOf(nested(kMaxDepth + 1)),
              "JSON nested deeper than 256 levels at line 1, column " + std::to_string(kMaxDepth + 1));
    // Far deeper than any stack would hold if the reader simply recursed.
    EXPECT_NE(errorOf(std::string(4 << 20, '[')).find("JSON nested deeper than 256 levels"), std::string::npos);
    std::string objects;
    // The bound is inclusive, so this opens kMaxDepth + 1 objects; objects use up the same depth
    // as arrays.
    for (int i = 0; i <= kMaxDepth; ++i) objects += "{\"a\":";
    EXPECT_NE(errorOf(objects).find("JSON nested deeper"), std::string::npos);
}

TEST(JsonReader, LimitsRefuseOversizedDocumentsAsTheyAreRead) {
    const Limits limits{.arrayItems = 4, .values = 12};
    const auto failure = [&](const std::string& text) {
        try {
            parse(text, limits);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_NO_THROW(parse("[0,0,0,0]", limits));
    // The fifth item starts at column 10, and the error is raised there rather than after the
    // whole array was read.
    EXPECT_EQ(failure("[0,0,0,0,0]"), "JSON array longer than 4 items at line 1, column 10");
    // Eleven values: the outer array, two inner ones and eight numbers; a twelfth fits, a thirteenth does not.
    EXPECT_NO_THROW(parse("[[0,0,0,0],[0,0,0,0]]", limits));
    EXPECT_NO_THROW(parse("[[0,0,0,0],[0,0,0,0],7]", limits));
    // The object is the twelfth value and still fits; its number at column 27 is the thirteenth.
    // The key is not counted, or the error would come earlier.
    EXPECT_EQ(failure("[[0,0,0,0],[0,0,0,0],{\"a\":1}]"), "JSON holds more than 12 values at line 1, column 27");
    // Members count as values too.
    EXPECT_NE(failure(R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12})")
                  .find("more than 12 values"),
              std::string::npos);
    // Without limits the same texts read.
    EXPECT_EQ(parse("[0,0,0,0,0]").items.size(), 5u);
}

TEST(JsonWriter, StringEscapes) {
    std::string out;
    writeString(out, "\t\r\n");
    EXPECT_EQ(out, "\"\\u0009\\u000d\\n\"");
    // The slash, 0x7f and well-formed UTF-8 pass unescaped, while bytes below 0x20 are escaped.
    EXPECT_EQ(write(Json(std::string("a\"b\\c/d\x7f\xc3\xa9\x01\x1f", 12))),
              "\"a\\\"b\\\\c/d\x7f\xc3\xa9\\u0001\\u001f\"");
    // What the writer writes, the reader reads back.
    const Json doc = parse(R"({"k\"ey":["\t x", 0.5, -0, true, false, null, {"n": []}]})");
    EXPECT_EQ(parse(write(doc)), doc);
    EXPECT_EQ(write(doc), R"({"k\"ey":["\u0009 x",0.5,-0,true,false,null,{"n":[]}]})");
}

TEST(JsonWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // U+FFFD encoded as UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string text, written;
    };
    // Each byte that fits no valid sequence gets its own replacement, so an overlong pair gives
    // two and an encoded surrogate three. A valid byte after a broken lead, such as the
    // parenthesis, is kept.
    const Case cases[] = {
        {"\xff\xfe", "\"" + replacement + replacement + "\""},
        {"a\xc3", "\"a" + replacement + "\""},                                    // cut short at the end
        {"\xc3(", "\"" + replacement + "(\""},                                    // a lead byte without its follower
        {"\xc0\xaf", "\"" + replacement + replacement + "\""},                    // overlong "/"
        {"\xed\xa0\x80", "\"" + replacement + replacement + replacement + "\""},  // a surrogate
        {"\xf4\x90\x80\x80", "\"" + replacement + replacement + replacement + replacement + "\""},  // past U+10FFFF
        {"\xe2\x82\xac \xf0\x9f\x8e\xb5", "\"\xe2\x82\xac \xf0\x9f\x8e\xb5\""},                     // well formed: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write(Json(c.text)), c.written);
        // The replacement character is itself valid UTF-8, so a second trip changes nothing.
        EXPECT_EQ(write(parse(write(Json(c.text)))), c.written);
    }
}

TEST(JsonValue, MakingValues) {
    EXPECT_EQ(Json().kind, Json::Null);
    EXPECT_EQ(Json(nullptr).kind, Json::Null);
    // A string literal must become a String; the built-in conversion from pointer to bool would
    // make it true.
    EXPECT_EQ(Json("s").kind, Json::String);
    const Json made(std::string("s"));
    EXPECT_EQ(made.text, "s");
    EXPECT_EQ(Json(true).kind, Json::Bool);
    EXPECT_EQ(Json(7u).number, 7);
    // 2^40 does not fit in 32 bits, so this fails if the constructor narrows the integer on its
    // way to double.
    EXPECT_EQ(Json(std::uint64_t{1} << 40).number, 1099511627776.0);
    EXPECT_FALSE(Json(2.0).fromFloat);
    EXPECT_TRUE(Json(2.0f).fromFloat);
    EXPECT_EQ(Json(3).asNumber(), 3);
    EXPECT_EQ(Json(false).asNumber(), 0);
    EXPECT_THROW(Json::array().asNumber(), std::runtime_error);
    Json a = Json::array().append(1).append("two");
    // Only b is examined afterwards, since a has been moved from.
    Json b = std::move(a);
    EXPECT_EQ(write(b), "[1,\"two\"]");
}

}  // namespace json_test
}  // namespace kelvo::json
