// session init: a recreation session started from a reference: the battery, the project and the
// session's plan, brief and log.
#include "cli/sessions/session_init.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "analysis/chords.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/output_folder.h"
#include "cli/core/project_writes.h"
#include "cli/listening/listen_command.h"
#include "cli/listening/listening_options.h"
#include "cli/project/sample_commands.h"
#include "cli/sessions/session_brief.h"
#include "cli/sessions/session_plan.h"
#include "model/names.h"
#include "model/shown_input.h"
#include "sound/example_songs.h"
#include "sound/new_song.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// The project's tempo range; a grid fitted outside it is held to the nearest end.
constexpr double kLowestBpm = 40;
constexpr double kHighestBpm = 240;
constexpr std::size_t kProjectNameBytes = 63;
constexpr int kDefaultBudget = 60;
// The chord reading of the brief never covers more bars than the listening battery could count.
constexpr long kMostBars = 100000;

bool anythingAt(const std::string& path, bool followLinks) {
    std::error_code error;
    return fs::exists(followLinks ? fs::status(path, error) : fs::symlink_status(path, error));
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

long barCount(const json::Json& listen) {
    const json::Json* bars = listen.find("bars");
    if (!bars || !bars->isNumber()) return 0;
    return long(json::truncatedNumber(std::clamp(bars->number, -1.0, double(kMostBars))).value_or(0));
}

void makeProjectFile(int example, const std::string& project, const std::string& name, double bpm) {
    std::unique_ptr<Project> song;
    if (example >= 0) song = makeExample(example);
    else song = makeProject();
    song->bpm = projectTempo(bpm);
    setProjectName(*song, name.substr(0, kProjectNameBytes));
    writeProject(*song, project);
}

json::Json readFirst(const std::string& listen, const json::Json& battery) {
    json::Json list = json::Json::array();
    list.append("tarvel guide recreate");
    list.append("tarvel guide techniques");
    list.append(listen + "/listen.md");
    if (const json::Json* files = battery.find("files")) {
        for (const json::Json& file : files->items) {
            const std::string& path = file.text;
            if (file.isString() && path.size() >= 5 && path.compare(path.size() - 4, 4, ".png") == 0) list.append(path);
        }
    }
    return list;
}

}  // namespace

float projectTempo(double fittedBpm) {
    return float(std::isfinite(fittedBpm) ? std::clamp(fittedBpm, kLowestBpm, kHighestBpm) : 120.0);
}

std::string sessionName(const Args& args, const std::string& reference) {
    const auto given = args.options.find("name");
    std::string name = given != args.options.end() ? given->second : fs::path(reference).stem().string();
    for (char& c : name)
        if (c == '/' || isWhiteSpace(c)) c = '-';
    // The name becomes a folder and a file beside the session: it must stay one path component.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        throw usageError("The session name \"" + shownInput(name) + "\" cannot name a folder",
                         "Give another with --name (letters, digits, '-' and '_' are safe)");
    return name;
}

json::Json sessionInit(const Args& args) {
    const std::string& given = args.positionals.at(0);
    // An empty text has no absolute form; the reader then reports that nothing is there.
    const std::string reference = given.empty() ? given : fs::absolute(given).string();
    const analysis::Audio audio = readAudioFile(reference);

    const std::string name = sessionName(args, reference);
    const auto dirOption = args.options.find("dir");
    if (dirOption != args.options.end() && dirOption->second.empty())
        throw usageError("--dir needs a folder, got an empty text", "");
    const std::string dir =
        dirOption != args.options.end() ? dirOption->second : (fs::path(".tarvel-agent") / name).string();
    const std::string listen = (fs::path(dir) / "listen").string();
    const std::string brief = (fs::path(dir) / "brief.md").string();
    const std::string progress = (fs::path(dir) / "progress.md").string();
    const auto projectOption = args.options.find("project");
    if (projectOption != args.options.end() && projectOption->second.empty())
        throw usageError("--project needs a path, got an empty text", "");
    const std::string project =
        fs::absolute(projectOption != args.options.end() ? projectOption->second : name + ".tarvel").string();

    if (anythingAt(planPath(dir), true) && !args.flags.contains("force"))
        throw fileError("exists", "A session already exists in " + dir,
                        "tarvel session status " + dir + ", or --force to start over");

    // Every option is read before the analysis, so a bad one is refused with nothing written.
    const double bpm = numberOption(args, "bpm", 0, 30, 300);
    const int budget = int(intOption(args, "budget", kDefaultBudget, 5, 1000));
    const int example =
        args.options.contains("example") ? int(intOption(args, "example", 0, 0, exampleCount() - 1)) : -1;
    const analysis::Features features = measuredFeatures(audio, bpm);
    const analysis::Grid grid = fitBeatGrid(features, args, bpm);

    // A failure below takes back the session folder and the project file this run made.
    OutputFolder folder(dir);
    folder.entry("listen");
    folder.entry("plan.json");
    folder.entry("brief.md");
    folder.entry("progress.md");
    NewFile projectFile(project);

    json::Json battery = json::Json::object();
    std::string listenText;
    writeListenFolder(battery, audio, reference, listen, args, !args.flags.contains("no-separate"), listenText, bpm);

    // An existing project is the user's work: its tempo and name stay, also with --force.
    if (!anythingAt(project, false)) makeProjectFile(example, project, name, grid.bpm);

    const json::Json gridObject = analysis::gridJson(grid);
    writePlan(dir, buildPlan(reference, project, timestamp(), budget, gridObject));

    BriefFacts facts;
    facts.referenceName = fs::path(reference).filename().string();
    facts.dir = dir;
    facts.listen = listen;
    facts.grid = grid;
    facts.bars = barCount(battery);
    const json::Json chords = analysis::chords(audio, features, grid, 1, int(std::max(facts.bars, 1L)), 1);
    if (const json::Json* rows = chords.find("rows")) facts.chordRows = *rows;
    writeSessionText(brief, briefText(facts));
    writeSessionText(progress, progressHeader(facts.referenceName, project, listen, brief));
    folder.keep();
    projectFile.keep();

    json::Json result = json::Json::object();
    result.set("dir", dir);
    result.set("project", project);
    result.set("grid", gridObject);
    result.set("listen", battery);
    result.set("brief", brief);
    result.set("read_first", readFirst(listen, battery));
    result.set("next",
               "Read everything in read_first (open the PNGs with your image reader), measure the parts, fill " +
                   brief + ", then tarvel session record " + dir + " --stage analysis.");
    return result;
}

json::Json runSessionInit(const Args& args) { return sessionInit(args); }

}  // namespace kelvo::cli
