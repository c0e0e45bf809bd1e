// The agent socket: the app commands' request lines, the client's errors, and the server loop's
// peer check, limits and lifecycle against an injected executor.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"
#include "files/json.h"
#include "files/spec_error.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace kelvo {
namespace agent_socket_test {

// A private folder under /tmp, short enough for socket paths.
class TempFolder {
public:
    // mkdtemp replaces the X's in place, so the name has to be a writable array and not a string
    // literal.
    TempFolder() {
        char name[] = "/tmp/tarvel-sock.XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Returns a connected descriptor that the caller must close, or -1 when the path doesn't fit a
// socket address or nothing accepts there. Tests use the -1 to show that a server is gone.
int connectTo(const std::string& path) {
    sockaddr_un address{};
    if (!live::socketAddress(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends raw bytes and returns everything the server wrote before closing.
std::string talk(const std::string& path, const std::string& bytes) {
    // The write side stays open after sending, so the read loop ends only when the server closes.
    // A failed connection is recorded by EXPECT_GE, which doesn't stop the function, hence the
    // separate return.
    const int fd = connectTo(path);
    EXPECT_GE(fd, 0);
    if (fd < 0) return "";
    live::writeAll(fd, bytes);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// A server that answers every method with a canned report and keeps what it was asked.
struct FakeApp {
    // Declaration order matters. path is built from folder, and server comes last so that it is
    // destroyed first, while the folder and the fields its executor writes still exist.
    TempFolder folder;
    std::string path = folder.path() + "/agent.sock";
    std::string lastMethod;
    json::Json lastParams;
    live::AgentServer server;

    explicit FakeApp(live::AgentExecutor executor = {}) {
        if (!executor) {
            // The default executor captures this, so a FakeApp has to stay at its address while
            // the server runs. A test that passes its own executor gets no record in lastMethod
            // and lastParams.
            executor = [this](const std::string& method, const json::Json& params) {
                lastMethod = method;
                lastParams = params;
                json::Json report = json::Json::object();
                report.set("app", "Tarvel").set("version", "0.1.0").set("revision", 7).set("path", "");
                return report;
            };
        }
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor doesn't allow.
        EXPECT_TRUE(server.start(path, std::move(executor), error)) << error;
    }
};

// A server that answers one connection per reply, in order, and records the first request line.
class RawServer {
public:
    explicit RawServer(std::string reply) : RawServer(std::vector<std::string>{std::move(reply)}) {}
    explicit RawServer(std::vector<std::string> replies) {
        std::string error;
        // The socket is already listening before the thread starts, so a client may connect as
        // soon as the constructor returns, even if accept hasn't been reached yet.
        listener_ = live::listenOn(path_, error);
        EXPECT_GE(listener_, 0) << error;
        thread_ = std::thread([this, replies = std::move(replies)] {
            for (const std::string& reply : replies) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                // accept fails once the destructor shuts the listener down. This lets the thread
                // finish when the client makes fewer connections than there are replies.
                if (fd < 0) return;
                std::string line;
                live::readLine(fd, line, 5000, live::kMaxLineBytes);
                // Only the first request line is kept: for a command that connects twice, line()
                // still gives the first request. It is stored before the reply goes out, which is
                // what lets the test read it after the client has finished.
                if (line_.empty()) line_ = line;
                live::writeAll(fd, reply);
                ::close(fd);
            }
        });
    }
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown above wakes a thread still blocked in accept; without it this join could
        // wait forever. The descriptor is closed only after the join, so the thread never uses a
        // closed or reused number.
        thread_.join();
        ::close(listener_);
    }
    const std::string& path() const { return path_; }
    // The request line; valid once the client has its reply.
    const std::string& line() const { return line_; }

private:
    // path_ depends on folder_ and therefore follows it. Both are initialized before the
    // constructor body opens the listener.
    TempFolder folder_;
    std::string path_ = folder_.path() + "/a.sock";
    int listener_ = -1;
    std::string line_;
    std::thread thread_;
};

struct RequestCase {
    std::vector<std::string> args;
    std::string line;  // "@CWD" stands for the working folder
};

TEST(AppCommands, SendExactRequestLines) {
    const std::string cwd = std::filesystem::current_path().string();
    const RequestCase cases[] = {
        {{"app", "status"}, R"({"method":"hello","params":{}})"},
        {{"app", "undo"}, R"({"method":"undo","params":{}})"},
        {{"app", "play"}, R"({"method":"transport","params":{"action":"play"}})"},
        {{"app", "stop"}, R"({"method":"transport","params":{"action":"stop"}})"},
        {{"app", "save"}, R"({"method":"save","params":{}})"},
        {{"app", "save", "--path", "song.tarvel"}, R"({"method":"save","params":{"path":"@CWD/song.tarvel"}})"},
        {{"app", "save", "--path", "/x/y.tarvel"}, R"({"method":"save","params":{"path":"/x/y.tarvel"}})"},
    };
    for (const RequestCase& c : cases) {
        // The same reply serves every command, since the test is about what is sent. Its result
        // object should come back unchanged as the envelope's data.
        RawServer server("{\"result\":{\"revision\":3,\"playing\":true}}\n");
        const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", server.path());
        std::vector<std::string> args = c.args;
        args.push_back("--compact");
        const test::ProcessResult r = test::runTarvel(args);
        std::string expected = c.line;
        // The client sends absolute paths: with a working folder of /w, the argument song.tarvel
        // must arrive as /w/song.tarvel. A path that is already absolute goes out as given.
        if (const auto at = expected.find("@CWD"); at != std::string::npos) expected.replace(at, 4, cwd);
        EXPECT_EQ(server.line(), expected) << c.args[1];
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::string data = R"({"revision":3,"playing":true})";
        // status is the one command here that adds to the app's result: it appends the socket path
        // it used.
        if (c.args[1] == "status") data = R"({"revision":3,"playing":true,"socket":")" + server.path() + "\"}";
        EXPECT_EQ(r.out, "{\"ok\":true,\"command\":\"app " + c.args[1] + "\",\"data\":" + data + "}\n");
    }
}

struct ErrorCase {
    std::string reply;  // the server's bytes
    int exitCode;
    std::string error;  // the envelope's error object
};

TEST(AppCommands, ApplicationAndReplyErrors) {
    // An error object's own code and message pass through to the envelope, and the exit code
    // depends on the code: 5 for conflict, 3 for busy. An error that isn't an object becomes
    // app_error, even with a result beside it. When the server closes without a byte, the client
    // reports a timeout and exits with 4.
    const ErrorCase cases[] = {
        {"{\"error\":{\"code\":\"conflict\",\"message\":\"changed\",\"hint\":\"read again\"}}\n", 5,
         R"({"code":"conflict","message":"changed","hint":"read again"})"},
        {"{\"error\":{\"code\":\"busy\",\"message\":\"in an edit\"}}\n", 3,
         R"({"code":"busy","message":"in an edit"})"},
        {"{\"error\":5,\"result\":{}}\n", 3, R"({"code":"app_error","message":""})"},
        {"{\"other\":1}\n", 3, R"({"code":"bad_reply","message":"Reply without a result"})"},
        {"", 4,
         R"({"code":"timeout","message":"Tarvel did not answer hello","hint":"The app may be showing a dialog; check its window"})"},
    };
    for (const ErrorCase& c : cases) {
        RawServer server(c.reply);
        const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", server.path());
        const test::ProcessResult r = test::runTarvel({"app", "status", "--compact"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.reply;
        EXPECT_EQ(r.out, "{\"ok\":false,\"command\":\"app status\",\"error\":" + c.error + "}\n");
    }
    // This part calls the client function in-process, because the exception itself is checked.
    // Only the start of the message is compared, leaving the parser's detail after it free to
    // change.
    RawServer garbled("not json\n");
    try {
        live::request("hello", json::Json::object(), 2000, garbled.path());
        ADD_FAILURE() << "no error";
    } catch (const live::Error& e) {
        EXPECT_EQ(e.code, "bad_reply");
        EXPECT_EQ(std::string(e.what()).rfind("Unreadable reply from Tarvel: ", 0), 0u) << e.what();
    }
}

// Replies the client cannot use are the app's fault, said as such: bad_reply, never an internal
// error, and nothing is reported as done on a guessed revision.
TEST(AppCommands, MalformedProjectReplies) {
    const std::string spec = json::write(json::Json::object());
    const std::string get = "{\"result\":{\"revision\":7,\"spec\":" + spec + "}}\n";
    // inspect connects once and needs one reply; set first reads the project and then applies the
    // change, so it needs two. Whole replies with an unusable revision exit with 1, and replies
    // cut short inside the JSON exit with 3. An empty code means that no error is expected.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> replies;
        int exitCode;
        std::string code;
    } cases[] = {
        {{"project", "inspect", "@app"}, {"{\"result\":{\"revision\":\"7\",\"spec\":" + spec + "}}\n"}, 1, "bad_reply"},
        {{"project", "inspect", "@app"}, {"{\"result\":{\"revision\":NaN,\"spec\":" + spec + "}}\n"}, 1, "bad_reply"},
        {{"project", "inspect", "@app"}, {"{\"result\":{\"revision\":-inf,\"spec\":" + spec + "}}\n"}, 1, "bad_reply"},
        {{"project", "inspect", "@app"}, {"{\"result\":{\"spec\":" + spec + "}}\n"}, 1, "bad_reply"},
        {{"project", "inspect", "@app"}, {"{\"result\":{\"revision\":7,\"spec\":"}, 3, "bad_reply"},  // cut short
        {{"project", "inspect", "@app"}, {get.substr(0, get.size() - 1)}, 0, ""},  // no line end, but whole
        {{"project", "set", "@app", "bpm=100", "--in-place"},
         {get, "{\"result\":{\"revision\":\"8\"}}\n"},
         1,
         "bad_reply"},
        {{"project", "set", "@app", "bpm=100", "--in-place"},
         {get, "{\"result\":{\"revision\":nan}}\n"},
         1,
         "bad_reply"},
        {{"project", "set", "@app", "bpm=100", "--in-place"},
         {get, "{\"result\":{\"revision\":-1}}\n"},
         1,
         "bad_reply"},
        {{"project", "set", "@app", "bpm=100", "--in-place"}, {get, "{\"result\":{}}\n"}, 1, "bad_reply"},
        {{"project", "set", "@app", "bpm=100", "--in-place"}, {get, "{\"result\":{\"revision\":8}"}, 3, "bad_reply"},
        {{"project", "set", "@app", "bpm=100", "--in-place"}, {get, "{\"result\":{\"revision\":8}}"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + ": " + c.replies.back());
        RawServer server(c.replies);
        const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", server.path());
        std::vector<std::string> args = c.args;
        args.push_back("--compact");
        const test::ProcessResult r = test::runTarvel(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const json::Json envelope = json::parse(r.out);
        const json::Json* error = envelope.find("error");
        // A successful envelope has no error member, so a missing one is compared as an empty
        // code.
        EXPECT_EQ(error ? error->find("code")->text : "", c.code) << r.out;
    }
}

TEST(AppCommands, NothingListening) {
    TempFolder folder;
    // The folder exists but no socket was ever made in it, so the connection itself fails and the
    // command exits with 4, the code for an app that can't be reached.
    const std::string path = folder.path() + "/agent.sock";
    const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", path);
    const test::ProcessResult r = test::runTarvel({"app", "play", "--compact"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out,
              "{\"ok\":false,\"command\":\"app play\",\"error\":{\"code\":\"app_not_running\",\"message\":"
              "\"Tarvel is not running (no app at " +
                  path + ")\",\"hint\":\"Open Tarvel, then retry; or work on .tarvel files directly\"}}\n");

    // "/tmp/" is 5 bytes, and 5 + 103 = 108. The path is refused for its length, yet it is
    // reported under the same app_not_running code and exit code as a missing app.
    const std::string tooLong = "/tmp/" + std::string(103, 'x');  // 108 bytes: no room for the NUL
    const test::ScopedEnv longSocket("TARVEL_AGENT_SOCKET", tooLong);
    const test::ProcessResult l = test::runTarvel({"app", "status", "--compact"});
    EXPECT_EQ(l.exitCode, 4);
    EXPECT_EQ(l.out,
              "{\"ok\":false,\"command\":\"app status\",\"error\":{\"code\":\"app_not_running\",\"message\":"
              "\"Socket path too long: " +
                  tooLong + "\"}}\n");
}

TEST(AgentSocketPath, FromTheEnvironment) {
    const test::ScopedEnv home("HOME", std::string("/home/u"));
    // The order of preference shows in the three checks: an explicit socket path wins, then the
    // XDG data folder, and last .local/share under HOME. Without clearing XDG_DATA_HOME here, the
    // developer's own setting would decide the first result.
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    {
        const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", std::string(""));
        EXPECT_EQ(agentSocketPath(), "/home/u/.local/share/Tarvel/agent.sock");
        const test::ScopedEnv xdg("XDG_DATA_HOME", std::string("/d"));
        EXPECT_EQ(agentSocketPath(), "/d/Tarvel/agent.sock");
    }
    const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", std::string("/s/x.sock"));
    EXPECT_EQ(agentSocketPath(), "/s/x.sock");
}

TEST(AgentServer, ServesRequestsAndRefusesBadLines) {
    FakeApp app;
    // Two requests go out on one connection but only the first is answered: the server takes one
    // line per connection and then closes. lastMethod staying at hello shows that undo never ran.
    // Missing params reach the executor as an empty object.
    EXPECT_EQ(talk(app.path, "{\"method\":\"hello\"}\n{\"method\":\"undo\"}\n"),
              "{\"result\":{\"app\":\"Tarvel\",\"version\":\"0.1.0\",\"revision\":7,\"path\":\"\"}}\n");
    EXPECT_EQ(app.lastMethod, "hello");
    EXPECT_EQ(json::write(app.lastParams), "{}");

    // The line ends at its feed: the rest of the object never reaches the reader.
    EXPECT_NE(talk(app.path, "{\"method\":\"save\", // why\n\"params\":[1]}").find("bad_request"), std::string::npos);
    // Here the comment follows the complete value on the same line, and the reader accepts it. The
    // array also shows that the server hands params on without requiring an object.
    EXPECT_NE(talk(app.path, "{\"method\":\"save\",\"params\":[1]} // why\n").find("\"result\""), std::string::npos);
    EXPECT_EQ(json::write(app.lastParams), "[1]");

    const std::string needsMethod =
        "{\"error\":{\"code\":\"bad_request\",\"message\":\"A request needs a \\\"method\\\"\"}}\n";
    // An array, a method that isn't a string and an empty object are all valid JSON, so they pass
    // the parser and get the same answer from the method check.
    for (const char* line : {"[1]\n", "{\"method\":3}\n", "{}\n"}) EXPECT_EQ(talk(app.path, line), needsMethod);
    const json::Json stray = json::parse(talk(app.path, "{\"method\":\"hello\"} stray\n"));
    EXPECT_EQ(stray.find("error")->find("code")->text, "bad_request");
    // rfind with position 0 can match only at the very start, so this is a prefix test that
    // ignores whatever detail follows.
    EXPECT_EQ(stray.find("error")->find("message")->text.rfind("Unexpected text after the JSON value", 0), 0u);
    EXPECT_FALSE(stray.find("error")->find("hint"));
}

TEST(AgentServer, ExecutorErrorsBecomeReplies) {
    // One executor covers three kinds of exception. spec::Error and live::Error keep their own
    // code, while a plain standard exception has none and is reported as app_error with its text.
    // The conflict reply carries no hint member.
    FakeApp app([](const std::string& method, const json::Json&) -> json::Json {
        if (method == "project.apply") throw spec::Error("unknown_key", "Unknown key x", "Keys: a, b");
        if (method == "save") throw std::runtime_error("disk on fire");
        throw live::Error("conflict", "The project changed", "");
    });
    EXPECT_EQ(talk(app.path, "{\"method\":\"project.apply\"}\n"),
              "{\"error\":{\"code\":\"unknown_key\",\"message\":\"Unknown key x\",\"hint\":\"Keys: a, b\"}}\n");
    EXPECT_EQ(talk(app.path, "{\"method\":\"save\"}\n"),
              "{\"error\":{\"code\":\"app_error\",\"message\":\"disk on fire\"}}\n");
    EXPECT_EQ(talk(app.path, "{\"method\":\"undo\"}\n"),
              "{\"error\":{\"code\":\"conflict\",\"message\":\"The project changed\"}}\n");

    // The same conflict again, now through the real command: the server's error reply has to turn
    // into exit code 5.
    const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", app.path);
    const test::ProcessResult r = test::runTarvel({"app", "undo", "--compact"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
}

// The request must come from a process with another user id, since the server judges the
// connecting peer. A forked child changes its ids, connects and passes the reply back through a
// pipe. The server keeps running in the parent, as fork copies only the calling thread.
TEST(AgentServer, RefusesAnotherUser) {
    FakeApp app;
    // Loosen the folder and socket so the other user reaches the peer check itself.
    ::chmod(app.folder.path().c_str(), 0711);
    ::chmod(app.path.c_str(), 0666);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 2 tells the parent that switching failed, which skips the test, and 3
        // means that the connection failed. _exit keeps the child from running the parent's exit
        // handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        sockaddr_un address{};
        live::socketAddress(app.path, address);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        const char request[] = "{\"method\":\"hello\"}\n";
        (void)!::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        // The send above uses MSG_NOSIGNAL because the server may refuse and close before the
        // request arrives; a SIGPIPE would then kill the child before it could pass on the reply.
        char buffer[512];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            (void)!::write(pipeFds[1], buffer, static_cast<std::size_t>(n));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    // Ends when the child exits and its write end closes. The parent had to close its own copy
    // first, or this read would never see the end of the pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to another user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out, "{\"error\":{\"code\":\"forbidden\",\"message\":\"Only the user running Tarvel may connect\"}}\n");
    EXPECT_EQ(app.lastMethod, "") << "the request was never read";
}

TEST(AgentServer, ClosesOversizedAndSilentRequestsWithoutReply) {
    FakeApp app;
    {
        const int fd = connectTo(app.path);
        ASSERT_GE(fd, 0);
        const std::string chunk(1 << 20, 'a');
        bool sent = true;
        // Up to 65 pieces of 1 MiB without a line feed. The loop stops early when a write fails,
        // which is expected once the server gives up and closes in the middle of the stream.
        for (int i = 0; i < 65 && sent; ++i) sent = live::writeAll(fd, chunk);
        std::string line;
        EXPECT_FALSE(live::readLine(fd, line, 10000, 1024));
        EXPECT_EQ(line, "");
        ::close(fd);
    }
    {
        // This peer connects and says nothing. The lower bound of 4500 ms shows that the server
        // gave it time to speak and didn't drop it at once.
        const auto start = std::chrono::steady_clock::now();
        const int fd = connectTo(app.path);
        ASSERT_GE(fd, 0);
        std::string line;
        EXPECT_FALSE(live::readLine(fd, line, 10000, 1024));
        ::close(fd);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    }
    // After both bad peers the server must still answer an ordinary request.
    EXPECT_NE(talk(app.path, "{\"method\":\"hello\"}\n").find("\"result\""), std::string::npos);
    EXPECT_EQ(app.lastMethod, "hello");
}

TEST(AgentServer, Lifecycle) {
    auto app = std::make_unique<FakeApp>();
    struct stat status {};
    ASSERT_EQ(::lstat(app->path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Mode 0600 keeps other users from connecting at all, ahead of the peer check.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    live::AgentServer second;
    std::string error;
    // A live socket is not taken over: the second start fails with a message, and the request
    // after it shows that the first server still answers.
    EXPECT_FALSE(second.start(
        app->path, [](const std::string&, const json::Json&) { return json::Json(); }, error));
    EXPECT_EQ(error, "Another Tarvel is listening on " + app->path);
    EXPECT_NE(talk(app->path, "{\"method\":\"hello\"}\n").find("\"result\""), std::string::npos);

    const std::string path = app->path;
    const std::string folder = app->folder.path();
    app->server.stop();
    // stop removes the socket file as well as ending the service, so a later client finds nothing
    // at the path.
    EXPECT_NE(::lstat(path.c_str(), &status), 0);
    EXPECT_LT(connectTo(path), 0);

    // A socket left by a crash is taken over; a plain file at the path is never removed.
    TempFolder other;
    const std::string stale = other.path() + "/agent.sock";
    std::string reason;
    // A bare listener closed without further cleanup leaves its socket file behind with nobody
    // accepting, just as a crashed app would.
    const int crashed = live::listenOn(stale, reason);
    ASSERT_GE(crashed, 0) << reason;
    ::close(crashed);
    live::AgentServer revived;
    EXPECT_TRUE(revived.start(
        stale, [](const std::string&, const json::Json&) { return json::Json(1); }, reason))
        << reason;
    EXPECT_EQ(talk(stale, "{\"method\":\"hello\"}\n"), "{\"result\":1}\n");
    revived.stop();

    const std::string plain = other.path() + "/plain";
    std::ofstream(plain) << "keep";
    // listenOn must tell a leftover socket from an ordinary file and fail here without deleting
    // the user's data.
    EXPECT_EQ(live::listenOn(plain, reason), -1);
    EXPECT_TRUE(std::filesystem::exists(plain));
}

TEST(AgentServer, PathLimits) {
    TempFolder folder;
    // sun_path holds 107 bytes and the NUL.
    std::string dir = folder.path();
    // Each round adds 11 bytes and stops at 90 or more, so dir ends at 100 at most and leaves room
    // for a slash and a name. From a 23-byte folder, seven rounds give 100, and six s's then bring
    // the path to exactly 107.
    while (dir.size() < 90) {
        dir += "/dddddddddd";
        ::mkdir(dir.c_str(), 0700);
    }
    const std::string fits = dir + "/" + std::string(107 - dir.size() - 1, 's');
    ASSERT_EQ(fits.size(), 107u);
    std::string error;
    const int fd = live::listenOn(fits, error);
    EXPECT_GE(fd, 0) << error;
    if (fd >= 0) ::close(fd);
    // One byte more makes 108 and must be refused with the full path in the message, not cut to
    // fit.
    EXPECT_EQ(live::listenOn(fits + "s", error), -1);
    EXPECT_EQ(error, "Socket path too long: " + fits + "s");
}

TEST(AgentServer, RefusesAFolderOthersMayWrite) {
    TempFolder folder;
    const std::string shared = folder.path() + "/shared";
    ::mkdir(shared.c_str(), 0700);
    ::chmod(shared.c_str(), 01777);
    std::string error;
    // The folder belongs to this user, but mode 01777 lets everyone write in it, and the sticky
    // bit doesn't make that acceptable. The mode was set by chmod because mkdir's argument is
    // reduced by the umask.
    EXPECT_EQ(live::listenOn(shared + "/agent.sock", error), -1);
    EXPECT_EQ(error, "The socket's folder must belong to this user and be writable by no one else: " + shared);
    struct stat status {};
    ::stat(shared.c_str(), &status);
    // The mask 07777 keeps the sticky bit in the comparison; 0777 would drop it.
    EXPECT_EQ(status.st_mode & 07777, 01777u) << "an existing folder is never changed";
    EXPECT_FALSE(std::filesystem::exists(shared + "/agent.sock"));

    // A folder the server makes itself is owner-only.
    live::AgentServer server;
    // Neither a nor b exists yet, so start has to create the whole chain before it can bind.
    const std::string made = folder.path() + "/a/b";
    ASSERT_TRUE(server.start(
        made + "/agent.sock", [](const std::string&, const json::Json&) { return json::Json(); }, error))
        << error;
    ::stat(made.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace agent_socket_test
}  // namespace kelvo

namespace kelvo {
namespace agent_socket_test {

// A peer that trickles bytes, each well inside the per-read wait, is still cut off at the deadline.
TEST(AgentReadLine, TricklingPeerMeetsTheDeadline) {
    // A socket pair tests readLine alone, without a server. The peer sends a byte every 50 ms, so
    // the 1000 ms wait for each read never runs out and only the 400 ms deadline can end the call.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            (void)!::send(pair[1], "a", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto start = live::Clock::now();
    std::string line;
    EXPECT_FALSE(live::readLine(pair[0], line, 1000, live::kMaxLineBytes, start + std::chrono::milliseconds(400)));
    const auto took = live::Clock::now() - start;
    done = true;
    trickle.join();
    EXPECT_GE(took, std::chrono::milliseconds(350));
    // The upper bound lies below the 1000 ms wait, so a return caused by that wait would fail
    // here.
    EXPECT_LT(took, std::chrono::milliseconds(900));
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace agent_socket_test
}  // namespace kelvo

namespace kelvo {
namespace agent_socket_test {

// Peers that send nothing, or a byte now and then, hold up no other client; each still meets its
// own wait and deadline.
TEST(AgentServer, SilentAndTricklingPeersHoldUpNoOne) {
    FakeApp app;
    std::vector<int> silent;
    // Twelve silent peers and one trickler are connected before the real request, so a server that
    // handled them one after another would keep it waiting for their timeouts.
    for (int i = 0; i < 12; ++i) {
        const int fd = connectTo(app.path);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
    }
    const int trickler = connectTo(app.path);
    ASSERT_GE(trickler, 0);
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            (void)!::send(trickler, " ", 1, MSG_NOSIGNAL);
            // A space goes out about once a second. The pause is split into 50 ms steps so that
            // the thread notices done quickly and the join below doesn't drag.
            for (int i = 0; i < 20 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    // A request made now is answered while every other peer is still connected.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(talk(app.path, "{\"method\":\"hello\"}\n").find("\"result\""), std::string::npos);
    // Three seconds is shorter than the wait a silent peer is given, so the answer can't have come
    // after those peers were dropped.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    {
        const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", app.path);
        const test::ProcessResult r = test::runTarvel({"app", "status", "--compact"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("Tarvel"), std::string::npos) << r.out;
    }

    // The silent peers are cut off without a reply after their wait; the trickler is not.
    for (const int fd : silent) {
        std::string line;
        // The peers connected almost together and their waits run side by side, so after the first
        // is cut off the others should follow closely and not add up.
        EXPECT_FALSE(live::readLine(fd, line, 10000, 1024));
        EXPECT_EQ(line, "");
        ::close(fd);
    }
    // Looser than the 4500 ms used for a single silent peer, because start was taken only after
    // these had connected.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    pollfd watch{trickler, POLLIN, 0};
    // A zero timeout only asks about the present. A reply or a close by the server would make the
    // descriptor readable and poll would return 1.
    EXPECT_EQ(::poll(&watch, 1, 0), 0) << "the trickling peer is still being read";

    // A peer that half-sends its line and finishes later gets its reply.
    const int slow = connectTo(app.path);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(live::writeAll(slow, "{\"method\":"));
    // Sent while the slow peer's line is still incomplete. Undo must be answered first, which
    // shows that partial input is kept per connection; the rest of the line then completes
    // {"method":"save"}.
    EXPECT_NE(talk(app.path, "{\"method\":\"undo\"}\n").find("\"result\""), std::string::npos);
    EXPECT_EQ(app.lastMethod, "undo");
    ASSERT_TRUE(live::writeAll(slow, "\"save\"}\n"));
    std::string reply;
    EXPECT_TRUE(live::readLine(slow, reply, 5000, 1 << 20));
    EXPECT_NE(reply.find("\"result\""), std::string::npos);
    EXPECT_EQ(app.lastMethod, "save");
    ::close(slow);

    done = true;
    // The join comes before the trickler's descriptor is closed, so the thread can't send on a
    // number that has been closed or reused.
    trickle.join();
    ::close(trickler);
    // Stopping with peers still open ends the loop.
    app.server.stop();
    EXPECT_FALSE(app.server.running());
}

}  // namespace agent_socket_test
}  // namespace kelvo

namespace kelvo {
namespace agent_socket_test {

// A peer that keeps every wait short is still cut off at the connection's deadline.
TEST(AgentServer, TricklingPeerMeetsTheServersDeadline) {
    FakeApp app;
    const int trickler = connectTo(app.path);
    ASSERT_GE(trickler, 0);
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    // The 40-second cap only keeps the test from running forever if the server never closes; the
    // checks after the loop then fail.
    while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
        (void)!::send(trickler, " ", 1, MSG_NOSIGNAL);
        pollfd watch{trickler, POLLIN, 0};
        // The server normally stays quiet, so this wait spaces the bytes about 2 seconds apart,
        // well inside the silent peer's wait. It also returns as soon as the server closes.
        if (::poll(&watch, 1, 2000) > 0) {
            char byte;
            // Zero bytes read means that the server closed. A byte of a reply would not count, and
            // the loop would go on.
            closed = ::read(trickler, &byte, 1) == 0;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed);
    // Half a second is allowed below the deadline because the server may start counting before the
    // client takes its own start time.
    EXPECT_GE(took, std::chrono::milliseconds(live::kServerConnectionDeadlineMs - 500));
    EXPECT_LT(took, std::chrono::milliseconds(live::kServerConnectionDeadlineMs + 5000));
    ::close(trickler);
    EXPECT_NE(talk(app.path, "{\"method\":\"hello\"}\n").find("\"result\""), std::string::npos);
}

}  // namespace agent_socket_test
}  // namespace kelvo
