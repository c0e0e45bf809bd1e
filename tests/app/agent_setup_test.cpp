// Agent setup from the app: the command line run as a child with stdin empty, stdout alone parsed
// and a time limit, and the texts its envelope becomes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/agent_setup.h"
#include "platform/dispatch.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace agent_setup_test {

// A shell script standing in for the command.
CliCommand scriptCommand(const test::TempFolder& folder, const std::string& body) {
    const std::string path = folder.file("fake-tarvel");
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before it is made executable and run. Opening it truncates, so a second call with the
    // same folder replaces the earlier script.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return {path, "tarvel"};
}

// Falls back to "(none)" when the error or its message is missing, which keeps a missing message
// distinct from an empty one.
std::string message(const json::Json& envelope) {
    const json::Json* error = envelope.find("error");
    const json::Json* text = error ? error->find("message") : nullptr;
    return text ? text->text : "(none)";
}

TEST(AgentSetup, TheRealCommandAnswersWithItsEnvelope) {
    const json::Json envelope = runCli({TARVEL_EXE, "tarvel"}, {"version"});
    // ASSERT rather than EXPECT: the next line dereferences the same lookup, which is null when
    // the key is missing.
    ASSERT_TRUE(envelope.find("ok")) << message(envelope);
    EXPECT_TRUE(envelope.find("ok")->boolean);
}

TEST(AgentSetup, OnlyStandardOutputIsParsedAndStandardInputIsEmpty) {
    test::TempFolder folder;
    // Reads stdin first: an inherited terminal or pipe would hang it.
    const CliCommand command = scriptCommand(
        folder,
        "read line; echo 'warning: something' >&2; case \"$*\" in *--compact*) ;; *) exit 1;; esac; "
        "echo '{\"ok\":true,\"data\":{\"actions\":[{\"action\":\"cli\",\"detail\":\"linked tarvel\"}]}}'");
    // The script prints its JSON only if its arguments contain --compact and otherwise exits 1, so
    // a true "ok" also shows that the flag was passed.
    const json::Json envelope = runCli(command, installCliArgs(), 20);
    ASSERT_TRUE(envelope.find("ok")) << message(envelope);
    EXPECT_TRUE(envelope.find("ok")->boolean) << message(envelope);
    EXPECT_EQ(describeInstall(envelope), "• linked tarvel");
}

TEST(AgentSetup, FailuresBecomeAnEnvelopeWithAMessage) {
    test::TempFolder folder;
    struct Case {
        const char* body;
        const char* message;
    };
    // Each script exits with 0, so the failure has to come from the output. Plain text is kept as
    // the message with its newline, bytes that are not UTF-8 give an empty one, and valid JSON
    // that is an array still counts as a failure.
    const Case cases[] = {{"echo 'Segmentation fault'", "Segmentation fault\n"},
                          {"printf '\\377\\376'", ""},
                          {"echo '[1, 2]'", "[1, 2]\n"}};
    for (const Case& c : cases) {
        const json::Json envelope = runCli(scriptCommand(folder, c.body), {"agents"}, 20);
        EXPECT_FALSE(envelope.find("ok")->boolean) << c.body;
        EXPECT_EQ(message(envelope), c.message) << c.body;
        EXPECT_EQ(envelope.find("error")->find("hint"), nullptr);
    }
    const json::Json missing = runCli({folder.file("absent"), "tarvel"}, {"agents"}, 20);
    EXPECT_FALSE(missing.find("ok")->boolean);
    EXPECT_FALSE(message(missing).empty());
}

TEST(AgentSetup, AHangingCommandIsStoppedAtItsTimeLimit) {
    test::TempFolder folder;
    const auto start = std::chrono::steady_clock::now();
    // With exec the sleep replaces the shell, so the process being stopped is the sleeper itself
    // and no grandchild is left holding stdout open.
    const json::Json envelope = runCli(scriptCommand(folder, "exec sleep 30"), {"agents"}, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Loose on purpose: well over the 1 s limit for slow machines, well under the 30 s sleep.
    EXPECT_LT(seconds, 10);
    EXPECT_FALSE(envelope.find("ok")->boolean);
    EXPECT_EQ(message(envelope), "The tarvel command did not finish within 1 s");
}

TEST(AgentSetup, DescribeInstallTexts) {
    auto parse = [](const char* text) { return json::parse(text); };
    EXPECT_EQ(describeInstall(parse(R"({"ok":true,"data":{"actions":[{"detail":"a"},{"detail":"b"}]}})")), "• a\n• b");
    EXPECT_EQ(describeInstall(parse(R"({"ok":true,"data":{"actions":[]}})")), "");
    EXPECT_EQ(describeInstall(parse(R"({"ok":false,"error":{"message":"No","hint":"Try"}})")), "No\n\nTry");
    EXPECT_EQ(describeInstall(parse(R"({"ok":false,"error":{"message":"No"}})")), "No");
    EXPECT_EQ(describeInstall(parse(R"({"ok":false})")), "");
    EXPECT_EQ(setUpArgs(true), (std::vector<std::string>{"agents", "install", "--cli", "--skills", "--mcp", "claude"}));
}

TEST(AgentSetup, TheRunnerAnswersOnTheMainQueueAndRunsOneAtATime) {
    test::TempFolder folder;
    CliRunner runner;
    bool answered = false;
    // The 0.3 s sleep keeps this run busy while the second start is tried.
    ASSERT_TRUE(runner.start(
        scriptCommand(folder, "sleep 0.3; echo '{\"ok\":true}'"), {"agents"},
        [&](json::Json envelope) { answered = envelope.find("ok")->boolean; }, 20));
    EXPECT_FALSE(runner.start({"/bin/true", "tarvel"}, {}, {}, 20));
    // The answer waits for the main queue, which this thread has not run yet, so the flag is still
    // false even if the script has finished.
    EXPECT_FALSE(answered) << "the caller's thread goes on at once";
    ASSERT_TRUE(dispatch::runMainUntil([&] { return answered; }, 30));
}

}  // namespace agent_setup_test
}  // namespace kelvo::app
