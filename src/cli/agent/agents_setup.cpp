// agents init writes AGENTS.md and CLAUDE.md; agents doctor reports, it never fails on a finding.
#include "cli/agent/agents_setup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"
#include "cli/agent/agents_install.h"
#include "cli/core/failure.h"
#include "cli/core/output_folder.h"
#include "cli/core/shared_routines.h"
#include "files/spec_error.h"
#include "platform/folders.h"

namespace kelvo::cli {

namespace {

// Writes the agent rules into a folder and checks how well this machine is set up. The doctor
// sends its findings through addCheck, which appends a row and clears one shared verdict when a
// failed check counts. PATH and the skill folders count; the running application and the agent
// programs are only reported. Its expectations come from the same helpers the installer uses, so
// marker text and path lookup agree between the two.
constexpr int kDoctorAppTimeoutMs = 3000;

using platform::joinPath;

// A file that cannot be opened gives "", just like an empty first line; skillCheck reports both as
// missing.
std::string firstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

void skillCheck(bool& verdict, json::Json& checks, const std::string& folder) {
    const std::string line = firstLine(joinPath(folder, ".tarvel-kit"));
    // getline drops the line feed, so it is cut from the expected marker too. A marker left by
    // another version differs and fails the check.
    const std::string expected = skillMarker().substr(0, skillMarker().size() - 1);
    const std::string detail = line.empty() ? folder + " missing" : folder + " (" + line + ")";
    const std::filesystem::path skill(folder);
    // Two levels up from /home/u/.claude/skills/tarvel is /home/u/.claude, whose last part picks
    // the row's name.
    const bool claude = skill.parent_path().parent_path().filename() == ".claude";
    addCheck(verdict, checks, claude ? "skill_claude" : "skill_agents", line == expected, detail,
             "tarvel agents install --skills", true);
}

}  // namespace

void addCheck(bool& verdict, json::Json& checks, const std::string& name, bool passed, const std::string& detail,
              const std::string& fix, bool counts) {
    json::Json row = json::Json::object();
    row.set("name", name).set("ok", passed).set("detail", detail);
    // Callers can pass the fix every time; it is shown only when the check failed.
    if (!passed && !fix.empty()) row.set("fix", fix);
    if (!passed && counts) verdict = false;
    checks.append(std::move(row));
}

json::Json runAgentsInit(const Args& args) {
    const std::string folder = args.positionals.at(0);
    const bool force = args.flags.count("force") > 0;
    // CLAUDE.md only refers to AGENTS.md, so the rules text is kept in one place.
    const std::pair<const char*, std::string> files[] = {{"AGENTS.md", rulesGuide()}, {"CLAUDE.md", "@AGENTS.md\n"}};
    // Both are checked before either is written: a refusal leaves the folder as it was.
    for (const auto& [name, text] : files) refuseOverwrite(joinPath(folder, name), force);
    OutputFolder out(folder);

    json::Json wrote = json::Json::array();
    for (const auto& [name, text] : files) {
        const std::string path = joinPath(folder, name);
        // The name is given to the OutputFolder before the write, and keep() is reached only after
        // both files are written; a write that throws skips it.
        out.entry(name);
        writeWholeFile(path, text);
        wrote.append(path);
    }
    out.keep();
    json::Json result = json::Json::object();
    result.set("wrote", std::move(wrote));
    return result;
}

json::Json runAgentsDoctor(const Args& args) {
    const std::string home = homeFolder(args);
    const std::string self = selfPath();
    bool verdict = true;
    json::Json checks = json::Json::array();

    const std::string found = findOnPath("tarvel");
    std::string selfReal;
    // The error_code overload does not throw. On failure selfReal stays empty and cannot equal
    // found, which is not empty where they are compared.
    if (!self.empty()) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(self, error);
        if (!error) selfReal = real.string();
    }
    // Only a missing program fails. Another binary first on PATH passes, with both paths in the
    // detail.
    if (found.empty())
        addCheck(verdict, checks, "cli_on_path", false, "no tarvel on PATH", "tarvel agents install --cli", true);
    else if (found == selfReal)
        addCheck(verdict, checks, "cli_on_path", true, found, "tarvel agents install --cli", true);
    else
        addCheck(verdict, checks, "cli_on_path", true, found + " (this binary is " + self + ")",
                 "tarvel agents install --cli", true);

    skillCheck(verdict, checks, joinPath(home, ".claude/skills/tarvel"));
    skillCheck(verdict, checks, joinPath(home, ".agents/skills/tarvel"));

    // A live::Error becomes a failed row that does not count, so a closed application leaves the
    // verdict alone.
    try {
        const json::Json hello = live::request("hello", json::Json::object(), kDoctorAppTimeoutMs, agentSocketPath());
        const std::string path = live::replyString(hello, "path");
        addCheck(verdict, checks, "app", true,
                 "Tarvel " + live::replyString(hello, "version") + ", project " + (path.empty() ? "(unsaved)" : path),
                 "Open Tarvel (needed only for @app)", false);
    } catch (const live::Error& e) {
        addCheck(verdict, checks, "app", false, e.what(), "Open Tarvel (needed only for @app)", false);
    }

    // Informational rows: no fix is offered and absence does not count.
    for (const char* agent : {"claude", "codex"}) {
        const std::string where = searchPath(agent);
        addCheck(verdict, checks, agent, !where.empty(), where.empty() ? "not installed" : where, "", false);
    }

    json::Json out = json::Json::object();
    out.set("ok", verdict).set("checks", std::move(checks));
    return out;
}

}  // namespace kelvo::cli
