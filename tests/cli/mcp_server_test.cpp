// The MCP server: its replies to single lines, the tool catalogue, and a real MCP client over stdio.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/core/shared_routines.h"
#include "cli/mcp/mcp_server.h"
#include "cli/mcp/mcp_tools.h"
#include "cli/registered.h"
#include "files/json.h"
#include "support/node_packages.h"
#include "support/run_process.h"

namespace kelvo {
namespace mcp_server_test {

// Commands must be registered before a line is answered, because tool calls run them in this
// process. With no reply the test is marked as failed and an empty Json is returned; a caller that
// then follows find() has nothing to read.
json::Json answer(const std::string& line) {
    test::ensureRegistered();
    const auto reply = cli::answerMcpLine(line);
    EXPECT_TRUE(reply) << line;
    return reply ? *reply : json::Json();
}

// A tool puts its whole answer into the first content item. at(0) throws when the list is empty,
// so the test fails instead of reading past the end.
std::string toolText(const json::Json& result) { return result.find("content")->items.at(0).find("text")->text; }
bool toolError(const json::Json& result) { return result.find("isError")->boolean; }

TEST(McpServer, LinesWithoutAReply) {
    test::ensureRegistered();
    // Blank lines and notifications (a method without id) only.
    for (const char* line : {"", "  \t\r", "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}",
                             "{\"method\":\"tools/call\",\"params\":{\"name\":\"tarvel\",\"arguments\":{}}}"})
        EXPECT_FALSE(cli::answerMcpLine(line)) << line;
}

// Valid JSON that is no request is answered with -32600, with its id when it has one, else null.
TEST(McpServer, InvalidRequestsAreAnswered) {
    // Replies are compared as complete text, so the order of members, the escaping and the kind of
    // the id all count: 2 stays a number and "x" a string.
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"{}", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request needs a \"method\""}})"},
        {R"({"id":2})", R"({"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"A request needs a \"method\""}})"},
        {R"({"id":"x","params":{}})",
         R"({"jsonrpc":"2.0","id":"x","error":{"code":-32600,"message":"A request needs a \"method\""}})"},
        {"[1,2,3]",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Batches are not supported: send one request per line"}})"},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Batches are not supported: send one request per line"}})"},
        {"42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request must be a JSON object"}})"},
        {"null", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request must be a JSON object"}})"},
        {R"("ping")",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A request must be a JSON object"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::write(answer(c.line)), c.reply) << c.line;
}

TEST(McpServer, ParseErrorsAndUnknownMethods) {
    // A line that does not parse as one value has no usable id, so the reply carries null.
    const json::Json twoObjects = answer("{} {}");
    EXPECT_TRUE(twoObjects.find("id")->isNull());
    EXPECT_EQ(twoObjects.find("error")->find("code")->number, -32700);
    EXPECT_EQ(twoObjects.find("error")->find("message")->text.rfind("Unexpected text after the JSON value", 0), 0u);

    // Method names are compared with case, so Tools/List is unknown. The id may be any JSON value,
    // here an object, and comes back unchanged.
    const json::Json upper = answer(R"({"jsonrpc":"2.0","id":{"a":[1]},"method":"Tools/List"})");
    EXPECT_EQ(json::write(upper),
              R"({"jsonrpc":"2.0","id":{"a":[1]},"error":{"code":-32601,"message":"Method not found: Tools/List"}})");
    // An id that is present but null still counts as an id, so this ping is answered, unlike the
    // notifications above.
    EXPECT_EQ(json::write(answer(R"({"jsonrpc":"2.0","id":null,"method":"ping"})")),
              R"({"jsonrpc":"2.0","id":null,"result":{}})");
    EXPECT_EQ(json::write(answer(R"({"jsonrpc":"2.0","id":"s","method":"ping"})")),
              R"({"jsonrpc":"2.0","id":"s","result":{}})");
}

TEST(McpServer, InitializeNamesTheProtocolVersion) {
    // A version sent as text is returned as it came, even one that lies far in the future.
    const json::Json own =
        answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})");
    EXPECT_EQ(own.find("result")->find("protocolVersion")->text, "2099-01-01");
    // A version that is not text, or no params at all, gets the server's own version instead.
    for (const char* line : {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":3}})",
                             R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"}) {
        // The result is copied because find() points into the temporary that answer() returns,
        // which is gone after this statement.
        const json::Json result = *answer(line).find("result");
        EXPECT_EQ(result.find("protocolVersion")->text, "2025-06-18");
        EXPECT_EQ(json::write(*result.find("serverInfo")), R"({"name":"tarvel","version":"0.1.0"})");
        EXPECT_EQ(json::write(*result.find("capabilities")), R"({"tools":{}})");
        const std::string& instructions = result.find("instructions")->text;
        EXPECT_EQ(instructions.rfind("Tools for Tarvel groovebox projects.", 0), 0u);
        // The instructions contain the complete rules guide after a blank line, the same text that
        // tarvel_guide returns for the topic "rules".
        EXPECT_NE(instructions.find("the project open in the running app.\n\n" + cli::rulesGuide()), std::string::npos);
    }
}

TEST(McpServer, ToolCallsBecomeCommandLines) {
    json::Json result =
        *answer(
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel","arguments":{"args":["mcp","serve"]}}})")
             .find("result");
    // A refused call is still a successful RPC: the reply has a result, and isError inside it
    // tells the client that the tool failed.
    EXPECT_TRUE(toolError(result));
    EXPECT_EQ(toolText(result), "tarvel mcp is not available from inside MCP");

    result =
        *answer(
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel","arguments":{"args":["--compact","mcp","serve"]}}})")
             .find("result");
    // With --compact in front, the same two words give a text that opens with the command's name,
    // and the call does not count as failed.
    EXPECT_FALSE(toolError(result));
    EXPECT_EQ(toolText(result).rfind("tarvel mcp serve\n", 0), 0u);

    // This request leaves out "arguments" altogether, which works like an empty list of words and
    // returns the start guide.
    result = *answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel"}})").find("result");
    EXPECT_FALSE(toolError(result));
    EXPECT_EQ(toolText(result).rfind("#", 0), 0u) << "the start guide";

    result =
        *answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel_guide","arguments":{}}})")
             .find("result");
    EXPECT_FALSE(toolError(result));
    // Without a topic the tool lists the guides; the call below names one and gets just that
    // guide.
    EXPECT_EQ(toolText(result).rfind("Guides for agents", 0), 0u);

    result =
        *answer(
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel_guide","arguments":{"topic":"rules"}}})")
             .find("result");
    EXPECT_EQ(toolText(result), cli::rulesGuide());

    result =
        *answer(
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel_build","arguments":{"out":"x.tarvel"}}})")
             .find("result");
    // The out file alone is not enough: the tool checks for its spec and names what it needs.
    EXPECT_TRUE(toolError(result));
    EXPECT_EQ(toolText(result), "tarvel_build needs a spec");

    result =
        *answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel_bogus"}})").find("result");
    // An unknown tool is a failed tool result, whereas an unknown method is the RPC error -32601.
    EXPECT_TRUE(toolError(result));
    EXPECT_EQ(toolText(result), "Unknown tool tarvel_bogus");

    // The app is not running here: the envelope travels as a failed tool result, not an RPC error.
    result =
        *answer(
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel_app","arguments":{"action":"status"}}})")
             .find("result");
    EXPECT_TRUE(toolError(result));
    const json::Json envelope = json::parse(toolText(result));
    // The command name shows how the arguments became words: the action "status" follows "app".
    EXPECT_EQ(envelope.find("command")->text, "app status");
}

TEST(McpServer, ToolArgumentReaders) {
    // One object mixes the right and the wrong JSON types, so the readers below show how each
    // treats a value of another type.
    const json::Json arguments =
        json::parse(R"({"track":2,"pad":"3","dry_run":"true","list":["a",1,"b",null],"flag":true,"empty":""})");
    // A number is accepted where text is expected and becomes "2". A boolean, like a key that is
    // absent, gives an empty string, so a caller cannot tell the two apart.
    EXPECT_EQ(cli::toolString(arguments, "track"), "2");
    EXPECT_EQ(cli::toolString(arguments, "pad"), "3");
    EXPECT_EQ(cli::toolString(arguments, "flag"), "");
    EXPECT_EQ(cli::toolString(arguments, "missing"), "");
    // Items that are not strings are dropped and the rest keep their order: 1 and null vanish, "a"
    // and "b" remain.
    EXPECT_EQ(cli::toolStrings(arguments, "list"), (std::vector<std::string>{"a", "b"}));
    // A single string is not taken as a list with one item.
    EXPECT_TRUE(cli::toolStrings(arguments, "pad").empty());
    // The flag needs the JSON boolean true; the text "true" does not switch a dry run on.
    EXPECT_FALSE(cli::toolFlag(arguments));
    EXPECT_TRUE(cli::toolFlag(json::parse(R"({"dry_run":true})")));
    EXPECT_FALSE(cli::toolFlag(json::parse(R"({"dry_run":false})")));
    std::vector<std::string> words{"analyze", "in.wav"};
    // Options follow the order of the names given here, not that of the object. The empty and the
    // absent value add no words, so no option is left without its value.
    cli::appendToolOptions(arguments, words, {"empty", "track", "missing", "pad"});
    EXPECT_EQ(words, (std::vector<std::string>{"analyze", "in.wav", "--track", "2", "--pad", "3"}));
}

TEST(McpTools, CatalogueShape) {
    const json::Json tools = cli::mcpTools();
    // Fatal, because the loop below indexes ten items.
    ASSERT_EQ(tools.items.size(), 10u);
    const char* names[] = {"tarvel_guide",  "tarvel_inspect", "tarvel_export",  "tarvel_set", "tarvel_build",
                           "tarvel_render", "tarvel_analyze", "tarvel_compare", "tarvel_app", "tarvel"};
    for (std::size_t i = 0; i < 10; ++i) {
        const json::Json& tool = tools.items[i];
        ASSERT_EQ(tool.members.size(), 3u);
        EXPECT_EQ(tool.members[0].first, "name");
        EXPECT_EQ(tool.members[1].first, "description");
        EXPECT_EQ(tool.members[2].first, "inputSchema");
        EXPECT_EQ(tool.find("name")->text, names[i]);
        const json::Json& schema = *tool.find("inputSchema");
        ASSERT_EQ(schema.members.size(), 3u);
        EXPECT_EQ(schema.members[0].first, "type");
        EXPECT_EQ(schema.members[1].first, "properties");
        EXPECT_EQ(schema.members[2].first, "required");
        // Each property has to fit one of four shapes: the spec object, the dry_run boolean, three
        // lists of strings, or plain text. A new property of another type therefore fails until it
        // is named here.
        for (const auto& [property, shape] : schema.find("properties")->members) {
            const std::string& type = shape.find("type")->text;
            const std::string where = std::string(names[i]) + "." + property;
            if (where == "tarvel_build.spec") EXPECT_EQ(type, "object");
            else if (property == "dry_run") EXPECT_EQ(type, "boolean");
            else if (where == "tarvel_set.assignments" || where == "tarvel_compare.stems" || where == "tarvel.args")
                EXPECT_EQ(json::write(*shape.find("items")), R"({"type":"string"})") << where;
            else EXPECT_EQ(type, "string") << where;
        }
    }
    // Items 0 and 4 are tarvel_guide and tarvel_build in the order above: the guide needs no
    // argument, a build needs both of its own.
    EXPECT_EQ(json::write(*tools.items[0].find("inputSchema")->find("required")), "[]");
    EXPECT_EQ(json::write(*tools.items[4].find("inputSchema")->find("required")), R"(["spec","out"])");
}

// The official TypeScript SDK as the client, and ajv for the schemas; both come from npm at test time.
TEST(McpConformance, OfficialClientOverStdio) {
    const std::filesystem::path folder = test::nodeFolder();
    // Without the npm packages the test is skipped with the reason, so a machine that cannot
    // install them does not report a failure.
    if (const std::string error = test::ensureNodePackages({"@modelcontextprotocol/sdk", "ajv"}); !error.empty())
        GTEST_SKIP() << error;
    // Node looks for imported packages from the script's own folder upwards, so the script runs
    // from a copy in the node folder. An older copy there is overwritten so that the current
    // script is the one that runs.
    std::filesystem::copy_file(std::string(TARVEL_SOURCE_DIR) + "/tests/cli/mcp_client/conformance.mjs",
                               folder / "conformance.mjs", std::filesystem::copy_options::overwrite_existing);
    const test::ProcessResult node =
        test::runProcess({"/usr/bin/env", "node", (folder / "conformance.mjs").string(), TARVEL_EXE});
    EXPECT_EQ(node.exitCode, 0) << node.out << node.err;
    // The exact output guards against a script that ends with code 0 without reaching its last
    // line.
    EXPECT_EQ(node.out, "conformance ok\n") << node.err;
}

}  // namespace mcp_server_test
}  // namespace kelvo
