// agents init writes AGENTS.md and CLAUDE.md; agents doctor reports, it never fails on a finding.
#include "cli/agent/agents_setup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"
#include "cli/agent/agents_install.h"
#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "files/spec_error.h"

namespace kelvo::cli {

namespace {

constexpr int kDoctorAppTimeoutMs = 3000;

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

void skillCheck(bool& verdict, json::Json& checks, const std::string& folder) {
    const std::string line = firstLine(joinPath(folder, ".tarvel-kit"));
    const std::string expected = skillMarker().substr(0, skillMarker().size() - 1);
    const std::string detail = line.empty() ? folder + " missing" : folder + " (" + line + ")";
    const std::filesystem::path skill(folder);
    const bool claude = skill.parent_path().parent_path().filename() == ".claude";
    addCheck(verdict, checks, claude ? "skill_claude" : "skill_agents", line == expected, detail,
             "tarvel agents install --skills", true);
}

}  // namespace

void addCheck(bool& verdict, json::Json& checks, const std::string& name, bool passed, const std::string& detail,
              const std::string& fix, bool counts) {
    json::Json row = json::Json::object();
    row.set("name", name).set("ok", passed).set("detail", detail);
    if (!passed && !fix.empty()) row.set("fix", fix);
    if (!passed && counts) verdict = false;
    checks.append(std::move(row));
}

json::Json runAgentsInit(const Args& args) {
    const std::string folder = args.positionals.at(0);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const bool force = args.flags.count("force") > 0;

    json::Json wrote = json::Json::array();
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"AGENTS.md", rulesGuide()},
                                     std::pair<const char*, std::string>{"CLAUDE.md", "@AGENTS.md\n"}}) {
        const std::string path = joinPath(folder, name);
        refuseOverwrite(path, force);
        requireRegularOutput(path);
        if (!writeText(path, text)) throw fileError("write_failed", "Cannot write " + path, "");
        wrote.append(path);
    }
    json::Json out = json::Json::object();
    out.set("wrote", std::move(wrote));
    return out;
}

json::Json runAgentsDoctor(const Args& args) {
    const std::string home = homeFolder(args);
    const std::string self = selfPath();
    bool verdict = true;
    json::Json checks = json::Json::array();

    const std::string found = findOnPath("tarvel");
    std::string selfReal;
    if (!self.empty()) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(self, error);
        if (!error) selfReal = real.string();
    }
    if (found.empty())
        addCheck(verdict, checks, "cli_on_path", false, "no tarvel on PATH", "tarvel agents install --cli", true);
    else if (found == selfReal)
        addCheck(verdict, checks, "cli_on_path", true, found, "tarvel agents install --cli", true);
    else
        addCheck(verdict, checks, "cli_on_path", true, found + " (this binary is " + self + ")",
                 "tarvel agents install --cli", true);

    skillCheck(verdict, checks, joinPath(home, ".claude/skills/tarvel"));
    skillCheck(verdict, checks, joinPath(home, ".agents/skills/tarvel"));

    try {
        const json::Json hello = live::request("hello", json::Json::object(), kDoctorAppTimeoutMs, agentSocketPath());
        const std::string path = live::replyString(hello, "path");
        addCheck(verdict, checks, "app", true,
                 "Tarvel " + live::replyString(hello, "version") + ", project " + (path.empty() ? "(unsaved)" : path),
                 "Open Tarvel (needed only for @app)", false);
    } catch (const live::Error& e) {
        addCheck(verdict, checks, "app", false, e.what(), "Open Tarvel (needed only for @app)", false);
    }

    for (const char* agent : {"claude", "codex"}) {
        const std::string where = searchPath(agent);
        addCheck(verdict, checks, agent, !where.empty(), where.empty() ? "not installed" : where, "", false);
    }

    json::Json out = json::Json::object();
    out.set("ok", verdict).set("checks", std::move(checks));
    return out;
}

}  // namespace kelvo::cli
