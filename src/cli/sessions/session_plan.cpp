// The recreation session's stage table and its plan file: building, writing and reading plan.json.
#include "cli/sessions/session_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "cli/core/failure.h"
#include "cli/core/json_output.h"
#include "platform/atomic_file.h"

namespace kelvo::cli {

namespace {

constexpr SessionTarget kDraftTargets[] = {{.score = "rhythm", .minimum = 85}, {.score = "pitch", .minimum = 80}};
constexpr SessionTarget kPartsTargets[] = {{.score = "timbre", .minimum = 70},
                                           {.score = "envelope", .minimum = 70},
                                           {.score = "spectral_balance", .minimum = 75}};
constexpr SessionTarget kDetailsTargets[] = {{.score = "overall", .minimum = 82}};

constexpr SessionStage kStages[] = {
    {.id = SessionStageId::Analysis, .name = "analysis", .targets = {}},
    {.id = SessionStageId::Draft, .name = "draft", .targets = kDraftTargets},
    {.id = SessionStageId::Parts, .name = "parts", .targets = kPartsTargets},
    {.id = SessionStageId::Details, .name = "details", .targets = kDetailsTargets},
};
static_assert(std::size(kStages) == kSessionStageCount, "one row per session stage");
static_assert(kStages[0].id == SessionStageId::Analysis && kStages[3].id == SessionStageId::Details,
              "rows in working order");

constexpr const char* kRulesText =
    "Do not edit targets or stages by hand: tarvel session record measures and updates them.";

}  // namespace

std::span<const SessionStage> sessionStages() { return kStages; }

const SessionStage* findSessionStage(const std::string& name) {
    for (const SessionStage& stage : kStages)
        if (name == stage.name) return &stage;
    return nullptr;
}

std::string planPath(const std::string& folder) { return (std::filesystem::path(folder) / "plan.json").string(); }

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "0000-00-00 00:00:00";
    return text;
}

json::Json buildPlan(const std::string& reference, const std::string& project, const std::string& created,
                     int budgetRenders, const json::Json& grid) {
    json::Json targets = json::Json::object();
    json::Json stages = json::Json::object();
    for (const SessionStage& stage : kStages) {
        json::Json own = json::Json::object();
        for (const SessionTarget& target : stage.targets) own.set(target.score, target.minimum);
        targets.set(stage.name, std::move(own));
        json::Json entry = json::Json::object();
        entry.set("status", "todo");
        entry.set("attempts", 0);
        stages.set(stage.name, std::move(entry));
    }
    json::Json plan = json::Json::object();
    plan.set("reference", reference);
    plan.set("project", project);
    plan.set("created", created);
    plan.set("budget_renders", budgetRenders);
    plan.set("renders", 0);
    plan.set("grid", grid);
    plan.set("targets", std::move(targets));
    plan.set("stages", std::move(stages));
    plan.set("history", json::Json::array());
    plan.set("rules", kRulesText);
    return plan;
}

void writeSessionText(const std::string& path, const std::string& text) {
    try {
        AtomicFile file(path);
        const bool written = std::fwrite(text.data(), 1, text.size(), file.file()) == text.size() &&
                             std::fputc('\n', file.file()) != EOF;
        if (!written) throw std::runtime_error("short write");
        file.commit();
    } catch (const std::runtime_error&) {
        throw fileError("write_failed", "Cannot write " + path, "");
    }
}

bool appendSessionLine(const std::string& path, const std::string& line) {
    std::string content;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        try {
            content = readBoundedText(path, kMaxSessionFileBytes);
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    content += line;
    try {
        AtomicFile file(path);
        if (std::fwrite(content.data(), 1, content.size(), file.file()) != content.size()) return false;
        file.commit();
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

std::string readBoundedText(const std::string& path, std::size_t limit) {
    const auto cannot = [&](const std::string& why) {
        return std::runtime_error("Cannot read " + path + (why.empty() ? "" : ": " + why));
    };
    // Non-blocking so that a FIFO standing in for the file cannot hang the command.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw cannot("");
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw cannot("");
    }
    const std::string tooLarge = "larger than " + std::to_string(limit >> 20) + " MiB";
    if (std::uint64_t(status.st_size) > limit) {
        ::close(fd);
        throw cannot(tooLarge);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw cannot("");
        }
        if (n == 0) break;
        // The file may grow after the size check.
        if (text.size() + std::size_t(n) > limit) {
            ::close(fd);
            throw cannot(tooLarge);
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

void writePlan(const std::string& folder, const json::Json& plan) {
    std::string text;
    writePrettyJson(text, plan, 0);
    writeSessionText(planPath(folder), text);
}

json::Json readPlan(const std::string& folder) {
    const std::string path = planPath(folder);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::status(path, error)))
        throw fileError("not_found", "No session in " + folder, "Start one: tarvel session init REFERENCE");
    try {
        return json::parse(readBoundedText(path, kMaxSessionFileBytes));
    } catch (const std::runtime_error& e) {
        throw Failure("invalid_session", std::string("plan.json is unreadable: ") + e.what(), "", kExitInvalid);
    }
}

void refusePlan(const std::string& what) {
    throw Failure("invalid_session", "plan.json lacks " + what,
                  "session init and session record write every member; start over with tarvel session init "
                  "REFERENCE --force",
                  kExitInvalid);
}

const json::Json& planMember(const json::Json& object, const char* key, const std::string& where) {
    const json::Json* value = object.isObject() ? object.find(key) : nullptr;
    if (!value) refusePlan(where.empty() ? std::string(key) : where + "." + key);
    return *value;
}

}  // namespace kelvo::cli
