// Every command the README shows, run as it is written and in its order, in one folder, with the app
// open beside them for the @app lines: the README cannot drift from the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/unique_folder.h"

namespace kelvo::app {
namespace readme_commands_test {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the README's ```sh blocks, without blank lines and comments.
std::vector<std::string> readmeCommands() {
    std::istringstream in(fileText(std::string(TARVEL_SOURCE_DIR) + "/README.md"));
    std::vector<std::string> out;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock && line == "```sh";
            continue;
        }
        if (!inBlock) continue;
        line.erase(0, line.find_first_not_of(' '));
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(ReadmeCommands, ShowEveryWayIn) {
    const std::vector<std::string> lines = readmeCommands();
    for (const char* shown : {"tarvel project new ", "tarvel project set ", "tarvel render ", "tarvel analyze ",
                              "tarvel guide start", "tarvel agents install", "tarvel mcp serve", "@app",
                              "tarvel session init "}) {
        bool found = false;
        for (const std::string& line : lines) found = found || line.find(shown) != std::string::npos;
        EXPECT_TRUE(found) << "the README shows no " << shown;
    }
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("tarvel ", 0), 0u) << line;
}

TEST(ReadmeCommands, EachRunsAsWrittenWithTheAppOpen) {
    const test::TempFolder home("tarvel-readme-");
    const std::string bin = std::string(TARVEL_EXE).substr(0, std::string(TARVEL_EXE).rfind('/'));
    const std::string h = home.path().string();
    // `tarvel` on PATH is this build's, and every folder the programs write is in the new home.
    const std::string env = "HOME=" + quoted(h) + " XDG_DATA_HOME=" + quoted(h + "/data") +
                            " XDG_CONFIG_HOME=" + quoted(h + "/config") + " XDG_RUNTIME_DIR=" + quoted(h) +
                            " PATH=" + quoted(h + "/bin") + ":\"$PATH\" QT_QPA_PLATFORM=offscreen";
    const std::vector<std::string> lines = readmeCommands();
    ASSERT_FALSE(lines.empty());
    std::string script = "mkdir -p " + quoted(h + "/bin") + " " + quoted(h + "/work") + " && ln -s " +
                         quoted(bin + "/tarvel") + " " + quoted(h + "/bin/tarvel") + " && cd " + quoted(h + "/work") +
                         " && export " + env + " && { " + quoted(bin + "/Tarvel") +
                         " > ../app.txt 2>&1 & app=$!; for i in $(seq 1 200); do tarvel app status > /dev/null 2>&1 "
                         "&& break; sleep 0.3; done; ";
    for (std::size_t i = 0; i < lines.size(); ++i)
        script += "( " + lines[i] + " ) > ../out" + std::to_string(i) + ".txt 2>&1; echo $? > ../code" +
                  std::to_string(i) + ".txt; ";
    script += "kill -TERM $app; wait $app; }";
    std::system(script.c_str());

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string out = fileText(h + "/out" + std::to_string(i) + ".txt");
        EXPECT_EQ(fileText(h + "/code" + std::to_string(i) + ".txt"), "0\n") << line << "\n" << out;
        // The guide is text and the MCP server speaks JSON-RPC; everything else is one envelope.
        if (line.find("tarvel guide") == 0 || line.find("tarvel mcp") == 0) continue;
        EXPECT_EQ(out.rfind("{\n  \"ok\": true,", 0), 0u) << line << "\n" << out << fileText(h + "/app.txt");
    }
}

}  // namespace readme_commands_test
}  // namespace kelvo::app
