/*
 * Brings the controls and the window in line with the controller state. Each control is looked up
 * by its tag number, and a tag that is not registered is skipped, so a partial set of controls
 * works. The text helpers build what the fields, buttons and menus show, and refreshControls only
 * reads the state and pushes values out. guardMacroMapping stands apart: it checks that a macro
 * mapping still fits the selection and ends it through the hooks if not.
 */
#include "app/refresh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "model/names.h"
#include "model/targets.h"
#include "sound/example_songs.h"

namespace kelvo::app {

namespace {

TaggedControl* find(const ControlRegistry& controls, int tag) {
    const auto it = controls.find(tag);
    return it == controls.end() ? nullptr : it->second;
}

void light(const ControlRegistry& controls, int tag, bool on) {
    if (TaggedControl* c = find(controls, tag)) c->setLit(on);
}

void show(const ControlRegistry& controls, const RefreshSchedule& schedule, int tag, const std::string& text) {
    TaggedControl* c = find(controls, tag);
    // A field the user is typing in is left alone unless the schedule says that fields are being
    // refreshed.
    if (!c || (c->editing() && !schedule.fieldRefreshing)) return;
    if (c->text() != text) c->setText(text);
}

}  // namespace

std::string fixed1(double value) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is always a point. A number too long for
    // the buffer gives "?".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

std::string projectName(const Project& project) { return utf8OrQuestion(project.name.data(), project.name.size()); }

std::string windowTitle(const Project& project) { return "Tarvel / " + projectName(project); }

std::string trackButtonTitle(int track) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", std::clamp(track, 0, 15) + 1);
    return std::string(number) + "  " + starterTrackName(track);
}

// The length is in 256ths: 384 gives "1.5000" and then "1.5", 256 gives "1.0000" and then "1". The
// point goes only after the zeros, so "10.0000" keeps its 10.
std::string noteLengthText(int length256) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", double(length256) / 256.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::vector<std::string> exampleItems() {
    std::vector<std::string> items{"Load example…"};
    const int n = exampleCount();
    for (int i = 1; i <= n; ++i) {
        // The first example comes last: with three, the items after the prompt are examples 1, 2
        // and 0. Code that turns an item's index back into an example must use the same remainder.
        const ExampleInfo* info = exampleInfo(i % n);
        const std::string name = utf8OrQuestion(info->name, std::strlen(info->name));
        const std::string style = utf8OrQuestion(info->style, std::strlen(info->style));
        char bpm[32];
        std::snprintf(bpm, sizeof bpm, "%.0f", double(info->bpm));
        items.push_back(name + " · " + style + " · " + bpm + " BPM");
    }
    return items;
}

std::vector<std::string> patternLengthItems(int steps, int& selected) {
    std::vector<std::string> items{"16 steps", "32 steps", "64 steps"};
    if (steps == 16 || steps == 32 || steps == 64) {
        selected = steps == 16 ? 0 : steps == 32 ? 1 : 2;
    } else {
        // Any other length gets a fourth item of its own: 48 adds "48 steps" and selects index 3.
        items.push_back(std::to_string(steps) + " steps");
        selected = 3;
    }
    return items;
}

// True means that the mapping no longer fitted, whether or not there were hooks to end it. With no
// mapping, or one already ending, nothing is done.
bool guardMacroMapping(ControllerState& state) {
    if (state.mapMacro < 0 || state.mapEnding) return false;
    const int t = state.track;
    // The range of `t` is tested before it indexes the tracks.
    if (state.bus >= 0 || t != state.mapTrack || t < 0 || t >= kMaxTracks ||
        state.mapMacro >= state.project.tracks[t].macroCount) {
        if (state.hooks) state.hooks->endMap();
        return true;
    }
    const int target = automation::kFirstMacroTarget + state.mapMacro;
    // The macro's own target is touched again if its mark was lost; one already marked is not sent
    // twice.
    if (!state.touched[t].test(target) && state.hooks) state.hooks->setTouch(t, target, 1.0f, false);
    return false;
}

// `window` may be null, and then only the controls are refreshed.
void refreshControls(ControllerState& state, const RefreshSchedule& schedule, const ControlRegistry& controls,
                     WindowMarks* window) {
    const Project& p = state.project;
    light(controls, 216, state.bus == 0);
    light(controls, 217, state.bus == 1);
    // A chosen move lights its own button in the row below instead of this one.
    light(controls, 218, state.bus == 2 && state.move < 0);
    for (int n = 0; n < 12; ++n) light(controls, 2800 + n, state.move == n);
    for (int n = 0; n < kMaxTracks; ++n) {
        light(controls, 200 + n, state.bus < 0 && n == state.track);
        light(controls, 400 + n, p.tracks[n].mute);
        light(controls, 500 + n, p.tracks[n].solo);
    }

    light(controls, 1, state.playing);
    if (TaggedControl* play = find(controls, 1)) {
        // "Resume" needs a pause that is not parked; a parked one shows "Play".
        const char* title = state.playing                                         ? "Pause"
                            : (state.telemetry.paused && !state.telemetry.parked) ? "Resume"
                                                                                  : "Play";
        play->setTitle(title);
    }
    light(controls, 3, state.liveInput);
    light(controls, 4, state.metronome);
    light(controls, 5, state.countIn);
    if (TaggedControl* undo = find(controls, 10)) undo->setEnabled(!state.undoStack.empty());
    if (TaggedControl* redo = find(controls, 11)) redo->setEnabled(!state.redoStack.empty());

    const Note note = state.selectedNote();
    // Velocity 0 stands for no selected note, and the fields below then show the values for the
    // next entry.
    const bool present = note.velocity != 0;
    // The track is clamped because it indexes the array here.
    const bool drums = p.tracks[std::clamp(state.track, 0, kMaxTracks - 1)].kind == std::uint8_t(TrackKind::DRUMS);
    show(controls, schedule, 715, projectName(p));
    show(controls, schedule, 710, fixed1(p.bpm));
    show(controls, schedule, 711, fixed1(double(p.swing) * 100.0));
    // On a drum track the pad is shown even when a note is selected.
    show(controls, schedule, 714, std::to_string(drums ? state.pad : present ? note.pitch : state.currentPitch));
    show(controls, schedule, 712, std::to_string(present ? note.velocity : state.velocity));
    // The entry length is in steps, so 0.5 becomes 128. The clamp keeps it from 1 to 65535.
    const int length = present ? note.length : std::clamp(int(std::lround(state.entryLength * 256)), 1, 65535);
    show(controls, schedule, 713, noteLengthText(length));

    if (TaggedControl* master = find(controls, 716)) master->setValue(p.master);
    if (TaggedControl* lengths = find(controls, 702)) {
        int selected = 0;
        const std::vector<std::string> items = patternLengthItems(state.patternSteps(), selected);
        // The list is rebuilt only when it differs, but the selection is set each time.
        if (lengths->items() != items) lengths->setItems(items);
        lengths->select(selected);
    }
    // Back to the prompt each time, since this menu starts an action and shows no state.
    if (TaggedControl* examples = find(controls, 701)) examples->select(0);

    if (window) {
        const std::string title = windowTitle(p);
        // Each window mark is compared first, so an unchanged one is not set again.
        if (window->title() != title) window->setTitle(title);
        if (window->representedFile() != state.currentPath) window->setRepresentedFile(state.currentPath);
        if (window->edited() != state.dirty) window->setEdited(state.dirty);
    }
}

}  // namespace kelvo::app
