// `tarvel mcp serve` as the child process a coding agent starts: its arguments, a client that
// goes away, and costly lines that must still be answered at once and briefly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/json.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

extern char** environ;

namespace kelvo::cli {
namespace mcp_process_test {

namespace fs = std::filesystem;

struct Served {
    std::string out;
    std::string err;
    int exitCode = -1;  // or 128 + the signal that ended it
};

// Starts `tarvel mcp serve` in `folder`, feeds it `input` and collects what it prints until it
// ends. With `closeOutput` the client has closed its read end before sending anything.
Served serve(const std::string& input, bool closeOutput, const fs::path& folder) {
    // O_CLOEXEC closes these descriptors in the child, which keeps only the copies that dup2 makes
    // on 0, 1 and 2. If the child inherited in[1], it would hold its own input open and never see
    // the end of it.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const std::string dir = folder.string();
    // env -C changes to the folder before it starts the program, so relative names such as
    // x.tarvel in a request resolve there and the test process keeps its own working directory.
    std::vector<std::string> words = {"/usr/bin/env", "-C", dir, TARVEL_EXE, "mcp", "serve"};
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must stay unchanged until the spawn has
    // returned.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent now closes its copies of the child's ends. While a write end stayed open here,
    // reading from that pipe would never report the end, and the loop below would not finish.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) throw std::runtime_error("cannot start tarvel");
    // The server answers only what it has been sent, so closing the read end before the first
    // write makes sure that its first reply already finds no reader.
    if (closeOutput) {
        ::close(out[0]);
        // -1 marks an end as closed. poll skips negative descriptors, and the loop stops once all
        // three are negative.
        out[0] = -1;
    }

    // Writes and reads together: a long input and its replies both outgrow a pipe.
    Served served;
    std::size_t written = 0;
    int writeEnd = in[1];
    // With nothing to send, the write end closes at once, and the child sees the end of its input.
    if (input.empty()) {
        ::close(writeEnd);
        writeEnd = -1;
    }
    char buffer[65536];
    for (;;) {
        pollfd fds[3] = {{writeEnd, POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (writeEnd < 0 && out[0] < 0 && err[0] < 0) break;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (writeEnd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(writeEnd, input.data() + written, input.size() - written);
            if (n > 0) written += std::size_t(n);
            // Closing the write end after the last byte is how the server learns that no more
            // requests come; without it the server would wait and so would this loop.
            if (n < 0 || written == input.size()) {
                ::close(writeEnd);
                writeEnd = -1;
            }
        }
        std::string* sinks[2] = {&served.out, &served.err};
        int* ends[2] = {&out[0], &err[0]};
        for (int i = 0; i < 2; ++i) {
            // fds[0] is the write end, so sink i belongs to fds[i + 1]. POLLHUP counts as readable
            // because buffered output may remain after the child has closed its end; reading goes
            // on until read returns 0.
            if (*ends[i] < 0 || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(*ends[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(*ends[i]);
                *ends[i] = -1;
            }
        }
    }
    int status = 0;
    // A signal may interrupt the wait, which is then repeated so that the child is reaped and its
    // status is valid.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by SIGPIPE (13) would give 141, which no test can confuse with an ordinary
    // exit code of 0 or 2.
    served.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return served;
}

std::vector<json::Json> replies(const std::string& out) {
    std::vector<json::Json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(json::parse(std::string_view(out).substr(start, end - start)));
    // Text after the last line end is not parsed. For "a\nb" start stops at 2 while the size is 3,
    // so an unfinished reply is reported.
    EXPECT_EQ(start, out.size()) << "a reply without its line end";
    return lines;
}

class McpProcess : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::uniqueFolder("tarvel-mcp-"); }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(McpProcess, WordsAfterServeAreAUsageError) {
    // The last set puts --compact in front of the command, to show that a global option there does
    // not hide the extra word.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"mcp", "serve", "extra"}, {"mcp", "serve", "--bogus"}, {"--compact", "mcp", "serve", "extra"}}) {
        const test::ProcessResult r = test::runTarvel(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        const json::Json envelope = json::parse(r.out);
        EXPECT_FALSE(envelope.find("ok")->boolean);
        EXPECT_EQ(envelope.find("error")->find("code")->text, "usage") << r.out;
    }
}

TEST_F(McpProcess, ServesWithNoOtherWords) {
    // --compact is the runner's own word: the server starts and ends with its (empty) input.
    const test::ProcessResult compact = test::runTarvel({"mcp", "serve", "--compact"});
    EXPECT_EQ(compact.exitCode, 0);
    EXPECT_EQ(compact.out, "");
    const Served plain = serve(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                               "\n",
                               false, folder_);
    EXPECT_EQ(plain.exitCode, 0);
    // The exact bytes matter: one compact reply, one line end, and nothing else on standard
    // output, which carries the protocol.
    EXPECT_EQ(plain.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST_F(McpProcess, AClientThatClosesItsReadEndEndsTheServerCleanly) {
    // The first reply finds no reader; the tool call after it must not run for nobody.
    const std::string out = (folder_ / "built.tarvel").string();
    // The second request would create a project file, so whether that file exists tells if the
    // server went on working after the failed reply.
    const std::string input = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                              "\n"
                              R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"tarvel","arguments":)"
                              R"({"args":["project","new",")" +
                              out + R"("]}}})" + "\n";
    const Served served = serve(input, true, folder_);
    // Exit code 0 also rules out death by SIGPIPE, which serve() would report as 141.
    EXPECT_EQ(served.exitCode, 0) << served.err;
    EXPECT_EQ(served.err, "");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(McpProcess, CostlyLinesAreAnsweredBriefly) {
    // 2 << 20 is 2,097,152 characters, many times the size of a pipe's buffer.
    const std::string longKey(2 << 20, 'k');
    const std::string spec = R"({"tracks":[{"index":1,")" + longKey + R"(":1}]})";
    // The array gets 10,000,001 items, far above the limit of 131072 that the third reply names.
    std::string zeros = "[0";
    for (int i = 0; i < 10'000'000; ++i) zeros += ",0";
    zeros += "]";
    // Four requests, one per line: an unknown key inside a spec, an unknown method, an oversized
    // array and an unknown command. Each carries its bulk in a place that an error message could
    // repeat.
    const std::string input =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tarvel_build","arguments":{"spec":)" + spec +
        R"(,"out":"x.tarvel","dry_run":true}}})" + "\n" + R"({"jsonrpc":"2.0","id":2,"method":")" + longKey + R"("})" +
        "\n" + R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tarvel_build","arguments":{"spec":)" +
        R"({"tracks":)" + zeros + R"(}}}})" + "\n" +
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tarvel","arguments":{"args":[")" + longKey +
        R"("]}}})" + "\n";
    const Served served = serve(input, false, folder_);
    EXPECT_EQ(served.exitCode, 0) << served.err;
    const std::vector<json::Json> lines = replies(served.out);
    ASSERT_EQ(lines.size(), 4u) << served.out.substr(0, 2000);
    // The input exceeds 26 million bytes, so this bound holds only if no reply echoes a long text
    // in full.
    EXPECT_LT(served.out.size(), 4000u) << served.out.substr(0, 4000);

    const json::Json& build = *lines[0].find("result");
    EXPECT_TRUE(build.find("isError")->boolean);
    // A tool result carries the command's envelope as text, so it needs a second parse.
    const json::Json envelope = json::parse(build.find("content")->items.at(0).find("text")->text);
    EXPECT_EQ(envelope.find("error")->find("code")->text, "unknown_key");
    // A quoted name is cut to 80 characters and an ellipsis. The sentence around it stays whole.
    EXPECT_EQ(envelope.find("error")->find("message")->text,
              "Unknown key '" + std::string(80, 'k') + "\u2026' in a track");

    EXPECT_EQ(lines[1].find("error")->find("code")->number, -32601);
    EXPECT_EQ(lines[1].find("error")->find("message")->text, "Method not found: " + std::string(80, 'k') + "\u2026");

    // The array limit is enforced while the line is parsed. The reply is therefore the JSON-RPC
    // parse error -32700 and not a failed tool result like the first one.
    EXPECT_EQ(lines[2].find("error")->find("code")->number, -32700);
    EXPECT_NE(lines[2].find("error")->find("message")->text.find("JSON array longer than 131072 items"),
              std::string::npos);

    const json::Json command = json::parse(lines[3].find("result")->find("content")->items.at(0).find("text")->text);
    EXPECT_EQ(command.find("command")->text, std::string(80, 'k') + "\u2026");
    EXPECT_EQ(command.find("error")->find("message")->text, "Unknown command " + std::string(80, 'k') + "\u2026");
}

}  // namespace mcp_process_test
}  // namespace kelvo::cli
