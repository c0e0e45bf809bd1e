// The indented printer: one-line containers, the 110-byte rule for objects, the layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cli/core/json_output.h"

namespace kelvo::cli {
namespace json_output_test {

using json::Json;

// An object {"k": "xxx…"} whose one-line text is exactly `bytes` long.
Json objectOfLength(std::size_t bytes) {
    // The empty shell `{"k": ""}` takes 9 bytes, so 110 gives 101 x's. `bytes` must be at least 9,
    // or the unsigned subtraction wraps around.
    Json o = Json::object();
    o.set("k", std::string(bytes - std::string(R"({"k": ""})").size(), 'x'));
    return o;
}

TEST(JsonOutput, ArraysOfScalarsStayOnOneLine) {
    Json a = Json::array();
    // A thousand numbers run far past 110 bytes, so this shows that the limit does not apply to an
    // array of scalars.
    for (int i = 0; i < 1000; ++i) a.append(i);
    std::string text = formatJson(a, true);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.substr(0, 10), "[0, 1, 2, ");

    Json nested = Json::array();
    nested.append(Json::array().append(1).append(2)).append(Json::array()).append(Json::object()).append("s");
    EXPECT_EQ(formatJson(nested, true), R"([[1, 2], [], {}, "s"])");

    // The outer array breaks because its element itself holds an array, even though that one is
    // empty; `[[]]` alone stays inline.
    Json deep = Json::array();
    deep.append(Json::array().append(Json::array()));
    EXPECT_EQ(formatJson(deep, true), "[\n  [[]]\n]");
}

TEST(JsonOutput, EmptyContainers) {
    EXPECT_EQ(formatJson(Json::array(), true), "[]");
    EXPECT_EQ(formatJson(Json::object(), true), "{}");
}

TEST(JsonOutput, ObjectsFitIn110BytesWithTheirIndent) {
    const Json exact = objectOfLength(110);
    EXPECT_EQ(formatJson(exact, true).find('\n'), std::string::npos);
    const Json over = objectOfLength(111);
    EXPECT_EQ(formatJson(over, true), "{\n  \"k\": \"" + over.find("k")->text + "\"\n}");

    // At depth 2 the text may hold 106 bytes.
    std::string out;
    // Two levels of indent take 4 bytes, and 4 + 106 = 110 just fits; one more byte forces the
    // break.
    writePrettyJson(out, objectOfLength(106), 2);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    out.clear();
    writePrettyJson(out, objectOfLength(107), 2);
    EXPECT_NE(out.find('\n'), std::string::npos);
}

TEST(JsonOutput, LayoutOfAnEnvelope) {
    Json item = Json::object();
    // As one line this object would be only 26 bytes, yet it is expected to be spread out because
    // it holds a non-empty array. `{"x": 1.5}` next to it has only a scalar and stays inline.
    item.set("name", "a").set("list", Json::array().append(1));
    Json data = Json::object();
    data.set("items", Json::array().append(item).append(Json::object().set("x", 1.5f)));
    data.set("empty", Json::object());
    Json envelope = Json::object();
    envelope.set("ok", true).set("command", "x").set("data", std::move(data));
    EXPECT_EQ(formatJson(envelope, true),
              "{\n"
              "  \"ok\": true,\n"
              "  \"command\": \"x\",\n"
              "  \"data\": {\n"
              "    \"items\": [\n"
              "      {\n"
              "        \"name\": \"a\",\n"
              "        \"list\": [1]\n"
              "      },\n"
              "      {\"x\": 1.5}\n"
              "    ],\n"
              "    \"empty\": {}\n"
              "  }\n"
              "}");
    EXPECT_EQ(formatJson(envelope, false),
              R"({"ok":true,"command":"x","data":{"items":[{"name":"a","list":[1]},{"x":1.5}],"empty":{}}})");
}

TEST(JsonOutput, InlineTextEscapesLikeTheCompactWriter) {
    Json o = Json::object();
    o.set("a\"b", "line\nfeed\t");
    std::string out;
    writeInlineJson(out, o);
    EXPECT_EQ(out, R"({"a\"b": "line\nfeed\u0009"})");
}

TEST(JsonOutput, MessageLineIsOneCompactLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Text already buffered in stdout must leave before descriptor 1 is redirected, or it would
    // end up in the pipe.
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fds[1], 1);
    Json o = Json::object();
    o.set("text", "two\nlines").set("n", Json::array().append(1).append(2));
    // The line has to reach descriptor 1 before the call returns, since the next statement points
    // it back at the real stdout.
    writeMessageLine(o);
    dup2(saved, 1);
    close(saved);
    // With descriptor 1 restored, this is the last write end; left open, the read loop would wait
    // forever instead of seeing end of file.
    close(fds[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    EXPECT_EQ(got, "{\"text\":\"two\\nlines\",\"n\":[1,2]}\n");
}

}  // namespace json_output_test
}  // namespace kelvo::cli
