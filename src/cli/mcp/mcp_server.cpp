// The MCP line loop: every tool call becomes a command line that the runner runs in this process.
#include "cli/mcp/mcp_server.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>

#include "cli/core/failure.h"
#include "cli/core/json_output.h"
#include "cli/core/runner.h"
#include "cli/core/shared_routines.h"
#include "cli/mcp/mcp_tools.h"
#include "files/spec_build.h"
#include "model/shown_input.h"

namespace kelvo::cli {

namespace {

// Turns each input line into at most one JSON-RPC reply on standard output. serveMcpFrom cuts the
// byte stream into lines, answerMcpLine parses and dispatches one, and a tools/call goes through
// toolResult to runTool, which builds a word list for the command runner. A command that fails
// still yields a normal result, with isError set; rpcError is kept for messages that cannot be
// parsed or dispatched. The only state kept here between messages is the partial line and its skip
// flag, both local to serveMcpFrom.
constexpr const char* kProtocolVersion = "2025-06-18";

// Ends in an empty line because initializeResult appends the rules guide directly behind it.
constexpr const char* kIntroduction =
    "Tools for Tarvel groovebox projects. A project is up to sixteen Tracks whose Patterns play as Clips on the "
    "Song's timeline, Markers naming its Sections, Lanes on the Song's time; a sound may have Macros (turn a fitting "
    "one by name for \"warmer\" and the like; add Macros only when asked). Read tarvel_guide topics \"start\" (the "
    "tool map: listening, building, measuring) and \"rules\" before anything else; use the tarvel tool for any "
    "command, e.g. listen, spectrogram, character, partials, pitch, chords, macro list. \"@app\" is the project "
    "open in the running app.\n\n";

// The id is the caller's copy of the request's id, or null when none could be read. The codes used
// here are JSON-RPC's own: -32700 for text that does not parse, -32600 for an invalid request,
// -32601 for an unknown method.
json::Json rpcError(json::Json id, int code, const std::string& message) {
    json::Json error = json::Json::object();
    error.set("code", code).set("message", message);
    json::Json reply = json::Json::object();
    reply.set("jsonrpc", "2.0").set("id", std::move(id)).set("error", std::move(error));
    return reply;
}

// '\r' counts as blank because lines are cut at '\n' only: an empty CRLF line arrives as a lone
// "\r" and must not be answered with a parse error.
bool blank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

// Has the shape of a command's own result, so the client gets the refusal as tool text with
// isError set, not as a protocol error.
RunResult refused(const std::string& text) { return {text, kExitUsage}; }

// Writes the spec where the build command reads it; a failure shows up as an unreadable spec.
void writeSpecFile(const std::string& path, const json::Json& spec) {
    const std::string text = formatJson(spec, false);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

// Maps a tool's arguments to the words of a command line. A missing required string stays in place
// as an empty word, so the words after it do not shift: tarvel_compare with only render "mix.wav"
// runs as compare "" mix.wav, and the command judges the empty name.
RunResult runTool(const std::string& name, const json::Json& arguments) {
    std::vector<std::string> words;
    // Holds words by reference, so a branch must have filled the list before it calls this;
    // --compact then always comes last.
    auto finish = [&words]() {
        words.push_back("--compact");
        return run(words);
    };
    if (name == "tarvel_guide") {
        words = {"guide"};
        // An empty topic is left out altogether, so the command runs as a bare guide and not with
        // an empty positional.
        if (const std::string topic = toolString(arguments, "topic"); !topic.empty()) words.push_back(topic);
        return finish();
    }
    if (name == "tarvel_inspect") {
        words = {"project", "inspect", toolString(arguments, "input")};
        return finish();
    }
    if (name == "tarvel_export") {
        words = {"project", "export", toolString(arguments, "input")};
        return finish();
    }
    if (name == "tarvel_set") {
        words = {"project", "set", toolString(arguments, "input")};
        for (std::string& assignment : toolStrings(arguments, "assignments")) words.push_back(std::move(assignment));
        // Both are optional and are dropped when empty. A pad or track sent as a JSON number also
        // works, since toolString turns numbers into text.
        for (const char* option : {"track", "pad"}) {
            if (std::string value = toolString(arguments, option); !value.empty()) {
                words.push_back(std::string("--") + option);
                words.push_back(std::move(value));
            }
        }
        // Anything but a JSON true for dry_run selects the writing option.
        words.push_back(toolFlag(arguments) ? "--dry-run" : "--in-place");
        return finish();
    }
    if (name == "tarvel_build") {
        // Only presence is tested here; a spec of any JSON type is written out and left to the
        // build command to judge.
        const json::Json* spec = arguments.isObject() ? arguments.find("spec") : nullptr;
        if (!spec) return refused("tarvel_build needs a spec");
        try {
            // The folder stays in scope until finish() has returned, because the build command
            // reads spec.json while it runs.
            const TempDir folder = makeTempDir();
            const std::string specPath = folder.path() + "/spec.json";
            writeSpecFile(specPath, *spec);
            // project build refuses an existing output unless forced, and this tool is meant to
            // replace one. A dry run returns before that check, so it needs no --force.
            words = {"project", "build", specPath, toolString(arguments, "out"),
                     toolFlag(arguments) ? "--dry-run" : "--force"};
            return finish();
        } catch (const Failure& failure) {
            // Gives a Failure raised in this branch the same shape as a command's result, keeping
            // its own exit code.
            return {std::string(failure.what()) + "\n", failure.exitCode};
        }
    }
    if (name == "tarvel_render") {
        words = {"render", toolString(arguments, "input"), toolString(arguments, "out"), "--force"};
        appendToolOptions(arguments, words, {"range", "section", "stems"});
        return finish();
    }
    if (name == "tarvel_analyze") {
        words = {"analyze", toolString(arguments, "input")};
        appendToolOptions(arguments, words, {"track", "range", "section"});
        return finish();
    }
    if (name == "tarvel_compare") {
        words = {"compare", toolString(arguments, "reference"), toolString(arguments, "render")};
        // The option is repeated for each item: two stems become --stem A --stem B.
        for (std::string& stem : toolStrings(arguments, "stems")) {
            words.push_back("--stem");
            words.push_back(std::move(stem));
        }
        return finish();
    }
    if (name == "tarvel_app") {
        words = {"app", toolString(arguments, "action")};
        return finish();
    }
    if (name == "tarvel") {
        words = toolStrings(arguments, "args");
        // A nested server would read the same standard input and write to the same standard output
        // as this loop.
        if (!words.empty() && words.front() == "mcp") return refused("tarvel mcp is not available from inside MCP");
        return finish();
    }
    return refused("Unknown tool " + shownInput(name));
}

// Params that are no object, or a name that is missing or not a string, lead to an empty name.
// runTool answers that as an unknown tool, so the client sees isError rather than a JSON-RPC
// error.
json::Json toolResult(const json::Json& params) {
    const json::Json* nameValue = params.isObject() ? params.find("name") : nullptr;
    const std::string name = nameValue && nameValue->isString() ? nameValue->text : "";
    const json::Json* argumentsValue = params.isObject() ? params.find("arguments") : nullptr;
    const json::Json arguments = argumentsValue ? *argumentsValue : json::Json::object();

    const RunResult result = runTool(name, arguments);
    json::Json item = json::Json::object();
    item.set("type", "text").set("text", result.text);
    json::Json content = json::Json::array();
    content.append(std::move(item));
    json::Json out = json::Json::object();
    out.set("content", std::move(content)).set("isError", result.exitCode != 0);
    return out;
}

json::Json initializeResult(const json::Json& params) {
    const json::Json* version = params.isObject() ? params.find("protocolVersion") : nullptr;
    json::Json serverInfo = json::Json::object();
    serverInfo.set("name", "tarvel").set("version", "0.1.0");
    json::Json capabilities = json::Json::object();
    capabilities.set("tools", json::Json::object());
    json::Json out = json::Json::object();
    // A version string sent by the client is returned unchanged; kProtocolVersion is used only
    // when there is none.
    out.set("protocolVersion", version && version->isString() ? version->text : std::string(kProtocolVersion));
    out.set("capabilities", std::move(capabilities));
    out.set("serverInfo", std::move(serverInfo));
    out.set("instructions", kIntroduction + rulesGuide());
    return out;
}

}  // namespace

// Absent, null, boolean, array and object values all read as "", which callers treat as not given.
std::string toolString(const json::Json& arguments, const std::string& name) {
    const json::Json* value = arguments.isObject() ? arguments.find(name) : nullptr;
    if (!value) return "";
    if (value->isString()) return value->text;
    if (value->isNumber()) return json::numberText(false, value->number);
    return "";
}

// Items that are not strings are skipped, not converted as toolString does with numbers: ["a", 3,
// "b"] gives a and b.
std::vector<std::string> toolStrings(const json::Json& arguments, const std::string& name) {
    std::vector<std::string> out;
    const json::Json* value = arguments.isObject() ? arguments.find(name) : nullptr;
    if (!value || !value->isArray()) return out;
    for (const json::Json& item : value->items)
        if (item.isString()) out.push_back(item.text);
    return out;
}

// Reads the fixed key dry_run. The string "true" and the number 1 both count as false.
bool toolFlag(const json::Json& arguments) {
    const json::Json* value = arguments.isObject() ? arguments.find("dry_run") : nullptr;
    return value && value->isBool() && value->boolean;
}

// The argument's key doubles as the option's name: "range": "0:64" becomes --range 0:64. An empty
// value is left out, so the command falls back to its own default. The order follows names, not
// the client's object.
void appendToolOptions(const json::Json& arguments, std::vector<std::string>& words,
                       std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string value = toolString(arguments, name);
        if (value.empty()) continue;
        words.push_back(std::string("--") + name);
        words.push_back(std::move(value));
    }
}

std::optional<json::Json> answerMcpLine(std::string_view line) {
    if (blank(line)) return std::nullopt;
    json::Json message;
    try {
        // The largest message is a tool call carrying a spec, so a spec's bounds hold for every line.
        message = json::parse(line, spec::kTextLimits);
    } catch (const std::exception& e) {
        // The id is null because text that does not parse has no id to give back.
        return rpcError(nullptr, -32700, e.what());
    }
    // An invalid request is answered (-32600, id null when it has none), so a client never waits
    // for a reply that will not come; only a notification (a method without id) goes unanswered.
    if (message.isArray()) return rpcError(nullptr, -32600, "Batches are not supported: send one request per line");
    if (!message.isObject()) return rpcError(nullptr, -32600, "A request must be a JSON object");
    const json::Json* id = message.find("id");
    const json::Json* method = message.find("method");
    if (!method) return rpcError(id ? *id : json::Json(nullptr), -32600, "A request needs a \"method\"");
    // Leaves before the dispatch, so a tools/call sent without an id runs nothing at all.
    if (!id) return std::nullopt;
    // A method that is not a string becomes "" and ends as method not found, not as an invalid
    // request.
    const std::string name = method->isString() ? method->text : "";
    const json::Json* paramsValue = message.find("params");
    const json::Json params = paramsValue ? *paramsValue : json::Json::object();

    json::Json reply = json::Json::object();
    reply.set("jsonrpc", "2.0").set("id", *id);
    if (name == "initialize") reply.set("result", initializeResult(params));
    else if (name == "ping") reply.set("result", json::Json::object());
    else if (name == "tools/list") reply.set("result", json::Json::object().set("tools", mcpTools()));
    else if (name == "tools/call") reply.set("result", toolResult(params));
    else return rpcError(*id, -32601, "Method not found: " + shownInput(name));
    return reply;
}

// Chunks from read() need not match lines: one may hold several lines or only part of one, so line
// carries the unfinished rest into the next read. Returns at the end of input, on a read error, or
// once standard output has failed.
void serveMcpFrom(int inputFd) {
    std::string line;
    bool overlong = false;  // skipping the rest of a line past the cap
    char buffer[65536];
    // False once a reply cannot be written: the client has gone, and nothing more can reach it.
    auto finishLine = [&]() {
        if (overlong) writeMessageLine(rpcError(nullptr, -32700, "Message longer than 64 MiB"));
        else if (auto reply = answerMcpLine(line)) writeMessageLine(*reply);
        line.clear();
        overlong = false;
        // The error flag of stdout stays set once raised, so a failed write is also noticed on a
        // later line that has no reply.
        return std::ferror(stdout) == 0;
    };
    for (;;) {
        const ssize_t n = ::read(inputFd, buffer, sizeof buffer);
        // A signal that interrupts the wait is not the end of input, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::size_t start = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            if (buffer[i] != '\n') continue;
            if (!overlong) line.append(buffer + start, i - start);
            // Tested again here because the last piece before the newline can take the line past
            // the cap. A line of exactly 67108864 bytes is served; one byte more is not.
            if (line.size() > kMaxMcpLineBytes) overlong = true;
            if (!finishLine()) return;
            start = i + 1;
        }
        // Keeps what follows the last newline as the start of the next line; when the chunk ends
        // in a newline, start equals n and nothing is added.
        if (!overlong) line.append(buffer + start, static_cast<std::size_t>(n) - start);
        // Testing after each chunk bounds the memory: line never grows by more than one buffer
        // past the cap. The text is then dropped and its storage released, while overlong stays
        // set until the newline, so the whole line gets a single error.
        if (line.size() > kMaxMcpLineBytes) {
            overlong = true;
            line.clear();
            line.shrink_to_fit();
        }
    }
    // A last line without a newline is still answered. overlong is tested on its own because a
    // skipped line has already been emptied.
    if (overlong || !line.empty()) finishLine();
}

void serveMcp() {
    // A client that closes its end of the pipe makes the next reply fail with EPIPE, which ends
    // the loop; the signal would kill the server with nothing said.
    std::signal(SIGPIPE, SIG_IGN);
    serveMcpFrom(STDIN_FILENO);
}

}  // namespace kelvo::cli
