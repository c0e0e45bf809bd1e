/*
 * Answers an agent's requests against the controller's state. agentMethod() notes the time of
 * contact and picks the handler by name; a handler refuses by throwing live::Error, otherwise
 * reads or changes the state and returns a JSON report. What lies outside the state, such as
 * button presses, notes and the Draft session, goes through AgentHost. refreshAgentMark() later
 * turns the time of contact into the ring on the project name.
 */
#include "app/agent_methods.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_diff.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/validate.h"

namespace kelvo::app {

namespace {

// At least one row, so a trackCount of 0 counts as 1 and rowCount() - 1 is a valid index.
int rowCount(const Project& p) { return std::clamp(int(p.trackCount), 1, kMaxTracks); }

// The song an agent reads and saves: during a Draft session the song without the Draft.
const Project& documentProject(const ControllerState& state, const AgentHost& host) {
    const Project* baseline = host.draftBaseline();
    return baseline ? *baseline : state.project;
}

std::string numberText(const json::Json& number) { return json::write(number); }

// Resumes a Draft session suspended for an apply, whichever way the apply ends.
class ResumeAfterApply {
public:
    // Created before the suspend and does nothing until suspend() is called, so one guard covers
    // an apply with or without a session.
    explicit ResumeAfterApply(AgentHost& host) : host_(host) {}
    ~ResumeAfterApply() {
        if (suspended_) host_.resumeSession();
    }
    ResumeAfterApply(const ResumeAfterApply&) = delete;
    ResumeAfterApply& operator=(const ResumeAfterApply&) = delete;
    void suspend() {
        host_.suspendSession();
        suspended_ = true;
    }

private:
    AgentHost& host_;
    bool suspended_ = false;
};

// The song and the undo stack stay as they are until the spec has been built, validated and found
// to differ, so a refusal at any earlier point adds no undo step and keeps the redo stack.
json::Json apply(ControllerState& state, AgentHost& host, const json::Json& params) {
    const json::Json* spec = params.isObject() ? params.find("spec") : nullptr;
    if (!spec || !spec->isObject()) throw live::Error("bad_request", "project.apply needs a \"spec\" object", "");
    if (agentBusy(state, host))
        throw live::Error(
            "busy", "Tarvel is in the middle of an edit (a drag, a held step, or a Draft playing in Idea or Voice)",
            "Retry when the user has let go or closed the Draft panel (closing puts the Draft in)");
    // Optional guard against overwriting an edit the agent has not seen: if it read revision 12
    // and the state is now at 14, the apply is refused as a conflict. Without if_revision the spec
    // replaces whatever is there.
    if (const json::Json* given = params.find("if_revision"); given && given->isNumber()) {
        const auto whole = json::truncatedNumber(given->number, 0, std::numeric_limits<std::int64_t>::max());
        if (!whole || std::uint64_t(*whole) != state.editRevision) {
            const std::string shown = whole ? std::to_string(std::uint64_t(*whole)) : numberText(*given);
            throw live::Error("conflict",
                              "The project changed in Tarvel since it was read (revision " + shown + ", now " +
                                  std::to_string(state.editRevision) + ")",
                              "Read it again (tarvel project export @app) and redo the change");
        }
    }
    std::unique_ptr<Project> built = spec::build(*spec);

    ResumeAfterApply guard(host);
    // agentBusy() has already refused a Draft that differs from the song, so a session suspended
    // here has one that changes nothing. The guard resumes it on the validation throw and on both
    // returns below.
    if (host.draftBaseline()) guard.suspend();
    std::string message;
    if (!validateProject(*built, message))
        throw live::Error("invalid_project", "The spec builds an invalid project: " + message, "");
    json::Json changes = spec::diff(state.project, *built);
    const json::Json* dry = params.find("dry_run");
    json::Json result = json::Json::object();
    // A dry run and a spec that changes nothing end alike: the diff is reported with the current
    // revision and applied false. Returning before the undo entry keeps an empty apply from adding
    // a step or clearing redo.
    if ((dry && dry->isBool() && dry->boolean) || changes.items.empty()) {
        result.set("revision", state.editRevision);
        result.set("changes", std::move(changes));
        result.set("applied", false);
        return result;
    }

    const int rowsBefore = rowCount(state.project);
    host.leaveStep();
    // One undo step, trimmed here whatever pass is running: an agent's song is a step of its own.
    HistoryEntry& entry = state.undoStack.emplace_back();
    entry.project = state.project;
    entry.editor = state.editor.state;
    state.redoStack.clear();
    while (state.undoStack.size() > kUndoLimit) state.undoStack.pop_front();

    state.project = *built;
    // Keeps the cursor inside the new pattern: step 40 with 32 steps becomes 31, in bar 1. The max
    // below covers a count of 0, which would give -1.
    state.step = std::min(state.step, state.patternSteps() - 1);
    state.step = std::max(state.step, 0);
    state.bar = state.step / 16;
    const int rowsAfter = rowCount(state.project);
    // Going from 8 rows to 4 moves a selected track 6 to 3. More rows leave the selection alone,
    // but the layout still has to follow.
    if (rowsAfter != rowsBefore) {
        state.track = std::min(state.track, rowsAfter - 1);
        host.layout();
    }
    state.changed();
    const std::string label = stringParam(params, "label");
    host.note(label.empty() ? std::string("AGENT EDIT") : "AGENT: " + label, 2);
    result.set("revision", state.editRevision);
    result.set("changes", std::move(changes));
    result.set("applied", true);
    return result;
}

json::Json undo(ControllerState& state, AgentHost& host, AgentMark& mark) {
    // An open gesture's own snapshot is not an undo step yet: with nothing else, there is nothing
    // to undo, which is said before the busy refusal.
    const std::size_t steps = state.undoStack.size() - (state.gesture && !state.undoStack.empty() ? 1 : 0);
    // One entry with a gesture open counts as 0 steps and gives nothing_to_undo; three entries
    // count as 2 and reach the busy refusal.
    if (steps == 0) throw live::Error("nothing_to_undo", "Nothing to undo in Tarvel", "");
    if (agentBusy(state, host))
        throw live::Error("busy", "Tarvel is in the middle of an edit", "Retry when the user has let go");
    // With a session open the undo runs directly on the state, between suspend and resume;
    // otherwise it goes through the control, as a click would.
    if (host.draftBaseline()) {
        host.suspendSession();
        state.projectUndo(false);
        host.resumeSession();
    } else {
        host.press(10);
    }
    host.note("AGENT: UNDO", 0);
    return agentState(state, host, mark);
}

json::Json transport(ControllerState& state, AgentHost& host, AgentMark& mark, const json::Json& params) {
    const std::string action = stringParam(params, "action");
    if (action == "play") {
        // A repeated play presses nothing and just reports the state.
        if (!state.playing) host.press(1);
    } else if (action == "stop") {
        host.press(2);
    } else {
        throw live::Error("bad_request", "transport action is play or stop", "");
    }
    return agentState(state, host, mark);
}

json::Json save(ControllerState& state, AgentHost& host, AgentMark& mark, const json::Json& params) {
    std::string path = stringParam(params, "path");
    if (path.empty()) path = state.currentPath;
    if (path.empty())
        throw live::Error("no_path", "The project has no file yet", "Pass a path: tarvel app save --path song.tarvel");
    std::string error;
    if (!saveProject(documentProject(state, host), path, error))
        throw live::Error("write_failed", "Save failed: " + error, "");
    // Path and dirty flag change only after the write succeeded, so a failed save leaves the
    // project dirty under its old path. A path given by the agent becomes the project's own from
    // here on.
    state.currentPath = path;
    state.dirty = false;
    host.refresh();
    host.note("AGENT: SAVED", 0);
    return agentState(state, host, mark);
}

}  // namespace

std::string stringParam(const json::Json& params, const std::string& name) {
    const json::Json* value = params.isObject() ? params.find(name) : nullptr;
    return value && value->isString() ? value->text : std::string();
}

// The same test fills "busy" in the state report and refuses apply and undo, so an agent can poll
// the report before it retries.
bool agentBusy(const ControllerState& state, const AgentHost& host) {
    // Every open gesture: a transaction, a view drag that holds none, a held step, a Draft opening.
    if (state.gesture || state.viewDrag || state.heldStep >= 0 || state.modeOpening) return true;
    if (host.draftDiffers(state.project)) return true;
    if (host.phraseBusy()) return true;
    return host.busyElsewhere();
}

json::Json agentState(ControllerState& state, AgentHost& host, AgentMark& mark) {
    mark.seen = host.now();
    json::Json report = json::Json::object();
    report.set("app", "Tarvel");
    report.set("version", host.version());
    report.set("protocol", 1);
    report.set("format_version", projectFormatVersion());
    report.set("revision", state.editRevision);
    report.set("path", state.currentPath);
    report.set("dirty", state.dirty);
    // The name is a fixed-size array; bounding the length by its size keeps the read inside it
    // even when no terminator fits.
    report.set("name",
               std::string(state.project.name.data(), strnlen(state.project.name.data(), state.project.name.size())));
    report.set("playing", state.playing);
    report.set("busy", agentBusy(state, host));
    return report;
}

json::Json agentMethod(ControllerState& state, AgentHost& host, AgentMark& mark, const std::string& method,
                       const json::Json& params) {
    // Set before the method is chosen, so a refused or unknown request also counts as contact and
    // keeps the ring lit.
    mark.seen = host.now();
    if (method == "hello") return agentState(state, host, mark);
    if (method == "project.get") {
        json::Json report = agentState(state, host, mark);
        report.set("spec", spec::write(documentProject(state, host), false));
        return report;
    }
    if (method == "project.apply") return apply(state, host, params);
    if (method == "undo") return undo(state, host, mark);
    if (method == "transport") return transport(state, host, mark, params);
    if (method == "save") return save(state, host, mark, params);
    throw live::Error("unknown_method", "Unknown method " + method,
                      "Methods: hello, project.get, project.apply, undo, transport, save");
}

void refreshAgentMark(AgentMark& mark, double now, const ControlRegistry& controls) {
    // Contact at 100 shows the ring until just before 130; the test on seen keeps it dark before
    // the first request, however small now is. The ring goes out only when this runs again after
    // that time.
    const bool wanted = mark.seen > 0 && now - mark.seen < kAgentRingSeconds;
    if (wanted == mark.shown) return;
    const auto field = controls.find(715);
    if (field == controls.end() || !field->second) return;
    // Recorded only once the field is found, so a call made while it is missing is made good by a
    // later one.
    mark.shown = wanted;
    field->second->setMarked(wanted);
    field->second->setTip(wanted ? kAgentRingTip : "");
}

}  // namespace kelvo::app
