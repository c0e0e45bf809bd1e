/*
 * Takes the tag of a control or menu item down a fixed ladder of checks, then reads typed text
 * into a knob position or runs a song or transport command. action first settles the Draft mode,
 * the sound browser and work still in progress (a held step, a touch, a gesture), so a new command
 * does not land inside an unfinished edit. What is left goes to the host's handlers, then to
 * typedValue for knob fields, and last to ownCommand. Many checks return early, so their order
 * decides who gets a tag. beginEdit and endEdit on the shared state must stay paired.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <cmath>

#include "app/note_fields.h"
#include "app/typed_values.h"
#include "edit/workspace.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/example_songs.h"
#include "sound/knobs.h"

namespace kelvo::app {

namespace {

constexpr int kUndo = 10, kRedo = 11;

// The note commands a bus row has no Notes for.
bool noteCommand(int tag) {
    return tag == 13 || tag == 14 || tag == 15 || (tag >= 901 && tag <= 907) || (tag >= 914 && tag <= 919);
}

}  // namespace

// The logarithmic cases first raise the value to the bottom of their range, since the log of zero
// has no usable result. The top is left open and codes below 70 can land outside 0..1, so
// typedValue clamps before it sets the knob.
double typedPosition(int code, double v) {
    switch (code) {
        case 0: return (v + 24) / 48;
        // 20 gives 0, 20000 gives 1, and 2000 gives log(100)/log(1000), about 0.67.
        case 11: return std::log(std::max(v, 20.0) / 20) / std::log(1000.0);
        // Typed in milliseconds but worked in seconds: 1 gives 0 and 5000 gives 1. The next two
        // cases start at 10 ms and reach 1 at 5000 and 8000.
        case 13: return std::log(std::max(v / 1000, 0.001) / 0.001) / std::log(5000.0);
        case 14: return std::log(std::max(v / 1000, 0.01) / 0.01) / std::log(500.0);
        case 16: return std::log(std::max(v / 1000, 0.01) / 0.01) / std::log(800.0);
        case 18: return std::log(std::max(v, 0.01) / 0.01) / std::log(3000.0);
        case 17:
        // A signed percentage around the middle: -100 gives 0, 0 gives 0.5 and 100 gives 1.
        case 41: return (v / 100 + 1) / 2;
        case 30: return (v - 0.0625) / 1.9375;
        case 31: return v / 92;
        default: break;
    }
    if (code >= 70) {
        // The curve fields: times typed in ms, percentages as such, the rest as they stand.
        const double w = (code == 70 || code == 71 || code == 73)   ? v / 1000
                         : (code == 72 || code == 76 || code == 77) ? v / 100
                                                                    : v;
        return std::clamp(curveNormalized(code, w), 0.0, 1.0);
    }
    return v / 100;
}

int waveIndex(const std::string& text) {
    static const char* const names[] = {"SAW", "PULSE", "SINE", "TRI"};
    const std::string t = upperAscii(trimmed(text));
    for (int i = 0; i < 4; ++i)
        if (t == names[i]) return i;
    if (t == "TRIANGLE") return 3;
    double v = 0;
    if (!parseFieldNumber(t, v, false)) return -1;
    return int(std::clamp(std::lround(v), 0L, 3L));
}

void Dispatcher::action(const ActionSender& sender) {
    const int tag = sender.tag;
    if (state_.modeOpening) host_.leaveMode();
    // With the browser open, undo first closes it. If a sound was auditioned, that close uses up
    // the command, so the song's own history is not stepped as well.
    if ((tag == kUndo || tag == kRedo) && host_.browserOpen()) {
        const bool auditioned = host_.browserAuditioned();
        host_.closeBrowser(!auditioned);
        if (auditioned) return;
    }
    if (tag == 2008 || tag == 2009) {
        host_.toggleDraftPanel(tag == 2008 ? 1 : 2);
        return;
    }
    // The session gets the first look at an action. A tag it owns but did not handle falls through
    // to the ordinary path below, with the session still running.
    if (state_.modeActive && !fields_.redispatching) {
        if (sender.textField && fields_.ignoreFieldCommit) return;
        if (host_.modeAction(sender)) return;
        if (!host_.modeOwnsTag(tag)) {
            // A foreign command acts on the song, never on the Draft's copy of it.
            host_.suspendSession();
            // The nested call repeats the checks above, and this flag makes it skip the session
            // block. It is cleared before resumeSession so that the next action meets the session
            // again.
            fields_.redispatching = true;
            action(sender);
            fields_.redispatching = false;
            host_.resumeSession();
            return;
        }
    }
    if (tag == 2001) return;
    if (tag == 2002) {
        host_.rollComposer();
        return;
    }
    if (tag == 2160) {
        host_.openPhrase();
        return;
    }
    if (state_.bus >= 0 && noteCommand(tag)) {
        host_.refresh();
        host_.rollHint(host_.busTitle(state_.bus) + " has no Notes · open a Track (1–8)", 1);
        return;
    }
    // The whole range is used up here, though 2003 alone does anything, so these tags do not reach
    // the handlers further down.
    if (tag >= 2003 && tag <= 2007) {
        if (tag == 2003) host_.phraseRecord();
        return;
    }
    if (sender.textField && fields_.ignoreFieldCommit) return;
    // Nothing typed: a field that merely loses the keys (a dialog opens, the window is left) would
    // otherwise write back the text it showed, undoing whatever changed the song meanwhile.
    if (sender.textField && !sender.typed) return;
    // Guards against a commit that changes nothing: the active field still holds the text it was
    // shown with, so no edit is opened for it.
    if (sender.textField && tag == fields_.activeField && sender.text == fields_.fieldPresentedText) return;
    const bool undoOrRedo = tag == kUndo || tag == kRedo;
    // Play, Stop and the two octave commands leave a held step as it is. Undo drops the held step
    // and stops there, so one press does not also take back an earlier edit; other commands latch
    // the step first.
    if (state_.heldStep >= 0 && tag != 1 && tag != 2 && tag != 16 && tag != 17) {
        if (undoOrRedo) {
            host_.cancelOperation();
            return;
        }
        host_.latchStepForControl();
    }
    // Undo skips this block and has its touches cleared just below instead.
    if (state_.touchActive && !undoOrRedo) {
        state_.endEdit();  // finishes the touch: its last stretch is written
        state_.touchActive = false;
        fields_.fieldScrubbing = false;
        host_.cancelScrubLabels();
    }
    if (undoOrRedo) {
        host_.stopKnobRecording();
        host_.endMap();
        host_.clearTouches();
    }
    // Tag 716 is let through because the master slider's own drag is such a gesture and would
    // otherwise cancel itself. An undo during a gesture ends with the cancel and leaves the
    // history alone.
    if (state_.gesture && state_.heldStep < 0 && tag != 716) {
        host_.cancelOperation();
        if (undoOrRedo) return;
    }
    // Undo must not move the focus, because ownCommand offers it to a focused text editor first
    // through textUndo.
    if (!undoOrRedo && !sender.textField) host_.focusRoll();
    if (tag >= 1200 && tag < 1200 + exampleCount()) {
        host_.loadExample(tag - 1200);
        return;
    }
    if (host_.handle(sender)) return;
    // typedValue returns true on all its paths, bad input included, so a knob field does not go on
    // to ownCommand.
    if (isKnobField(tag) && typedValue(sender)) return;
    ownCommand(sender);
}

bool Dispatcher::typedValue(const ActionSender& sender) {
    const int knob = sender.tag - 800;
    const int c = host_.parameterCode(knob);
    std::string text = sender.text;
    // One typed value is one transaction, and the clamp here is what lets typedPosition return
    // values outside 0..1.
    auto set = [&](double position) {
        state_.beginEdit();
        host_.setParameter(knob, std::clamp(position, 0.0, 1.0));
        state_.endEdit();
        host_.refresh();
    };
    // The four waves sit at equal distances on the knob: PULSE is 1/3, SINE 2/3 and TRI 1.
    if (c == 22) {
        const int wave = waveIndex(text);
        if (wave < 0) {
            host_.hint("Use SAW, PULSE, SINE or TRI", sender.tag, 1);
            host_.refresh();
            return true;
        }
        set(wave / 3.0);
        return true;
    }
    // A field may show two values joined by an arrow. The part before it is read, so "40 → 55" is
    // taken as 40, and Macros get the shortened text too.
    if (const std::size_t arrow = text.find("→"); arrow != std::string::npos)
        text = std::string(trimmed(std::string_view(text).substr(0, arrow)));
    if (knobs::isMacroCode(c)) {
        host_.typeMacro(knob, text, sender.tag);
        return true;
    }
    // An emptied field is not an error: the refresh puts the current value back without an edit or
    // a hint.
    if (trimmed(text).empty()) {
        host_.refresh();
        return true;
    }
    if (const param::Info* row = knobs::registryInfo(c)) {
        double v = 0;
        bool read = false;
        if (row->options) {
            const std::string wanted = upperAscii(trimmed(text));
            for (int i = 0; i < row->optionCount && !read; ++i)
                if (upperAscii(param::optionLabel(*row, i, &state_.project, state_.track)) == wanted) {
                    v = i;
                    read = true;
                }
        }
        // Unit words count: "250 ms" is a quarter second, "2 kHz" two thousand.
        if (!read && !row->options) read = parseRegistry(row, text, &state_.project, state_.track, v);
        // A bare number is the fallback for both kinds of row. For a list it must lie in range;
        // for a numeric row an excess value passes and is clamped to the row's limits below.
        if (!read && parseFieldNumber(text, v, true)) read = param::inRange(*row, float(v)) || !row->options;
        if (!read) {
            host_.hint(row->options           ? "Choose one of the listed values"
                       : param::isSpeed(*row) ? "Enter a speed from 0.25× to 4×"
                                              : "Enter a number",
                       sender.tag, 1);
            host_.beep();
            host_.refresh();
            return true;
        }
        set(param::toNormalized(*row, std::clamp(float(v), row->min, row->max)));
        return true;
    }
    double v = 0;
    // A panel knob in Hz reads its value as the registry row behind it does: "2 kHz" is 2000 Hz.
    if (const param::Info* row = knobs::infoOf(c); row && std::string_view(row->unit) == "Hz" &&
                                                    parseRegistry(row, text, &state_.project, state_.track, v)) {
        set(typedPosition(c, v));
        return true;
    }
    if (!parseFieldNumber(text, v, true)) {
        host_.hint("Enter a number", sender.tag, 1);
        host_.beep();
        host_.refresh();
        return true;
    }
    set(typedPosition(c, v));
    return true;
}

// False means there is no value to use, and the user has already been answered. Callers then skip
// their edit but still report the tag as handled.
bool Dispatcher::songNumber(const ActionSender& sender, double& value) {
    if (trimmed(sender.text).empty()) {
        host_.refresh();
        return false;
    }
    if (parseFieldNumber(sender.text, value, true)) return true;
    host_.hint("Enter a number", sender.tag, 1);
    host_.beep();
    host_.refresh();
    return false;
}

bool Dispatcher::ownCommand(const ActionSender& sender) {
    ControllerState& s = state_;
    const int tag = sender.tag;
    const int shown = std::clamp(int(s.project.trackCount), 1, kMaxTracks);
    // A command that changes the song: one transaction, then a refresh.
    auto edit = [&](auto&& change) {
        s.beginEdit();
        change();
        s.changed();
        s.endEdit();
        host_.refresh();
    };
    // The flag is cleared before endEdit, and a second call finds it off, so the touch's edit is
    // closed once.
    auto endTouch = [&] {
        if (!s.touchActive) return;
        s.touchActive = false;
        s.endEdit();
    };
    switch (tag) {
        case 1:
            endTouch();
            s.playing = !s.playing;
            host_.syncLoop();
            host_.setCountIn(s.countIn);
            host_.setPlaying(s.playing);
            host_.refresh();
            return true;
        // With a start at step 32, the first Stop parks there. The second finds the playhead
        // parked on the start step, sets the start to 0 and so parks at 0. The test must run
        // before the flags below are overwritten.
        case 2: {
            endTouch();
            host_.clearTouches();
            s.playing = false;
            host_.stopPlayback();
            Telemetry& t = s.telemetry;
            // A second Stop at the start returns to the beginning.
            if (!t.playing && t.parked && t.step == t.startStep) t.startStep = 0;
            t.playing = false;
            t.paused = true;
            t.parked = true;
            t.step = t.startStep;
            t.stepPhase = 0;
            host_.playheadParked();
            keys_.releaseKeys();
            host_.refresh();
            return true;
        }
        case 3:
            host_.closeDraftPanel();
            host_.leaveStep();
            s.liveInput = !s.liveInput;
            if (s.liveInput) {
                keys_.writeChord = false;
                keys_.clearInputChord();
                if (host_.recordNotes()) host_.setRecording(true);
            } else {
                host_.setRecording(false);
            }
            host_.refresh();
            return true;
        case 4:
            s.metronome = !s.metronome;
            host_.setMetronome(s.metronome);
            host_.refresh();
            return true;
        case 5:
            s.countIn = !s.countIn;
            host_.setCountIn(s.countIn);
            host_.refresh();
            return true;
        case 6: host_.newSong(); return true;
        case 7: host_.openSong(); return true;
        case 8: host_.saveSong(); return true;
        case 9: host_.exportSong(); return true;
        case kUndo:
        case kRedo:
            // The song's history is stepped only if no text editor took the command.
            if (!host_.textUndo(tag == kRedo)) s.projectUndo(tag == kRedo);
            host_.refresh();
            return true;
        case 12: host_.showHelp(); return true;
        case 16:
            keys_.octaveDown();
            host_.refresh();
            return true;
        case 17:
            keys_.octaveUp();
            host_.refresh();
            return true;
        case 18: host_.restartAudio(); return true;
        case 2140:
            host_.chordInputOff();
            host_.refresh();
            return true;
        case 2600: host_.installAgentCli(); return true;
        case 2601: host_.setUpAgents(); return true;
        case 2714: host_.toggleOutput(); return true;
        case 2815:
            host_.wantOpenRowInView();
            host_.addMove();
            return true;
        case 701:
            // Item 0 and the unset -1 do nothing. The remainder wraps an item equal to the count
            // to example 0, and max keeps the divisor above zero.
            if (sender.item > 0) host_.loadExample(sender.item % std::max(exampleCount(), 1));
            return true;
        case 702:
            host_.leaveStep();
            edit([&] {
                const int pattern = s.openPattern();
                if (sender.item >= 0 && sender.item <= 2 && pattern >= 0) {
                    // Items 0, 1 and 2 give 16, 32 and 64 steps. Shortening to 16 then pulls the
                    // bar to 0 and the step to 15 at most, so neither points past the end.
                    const int steps = 16 << sender.item;
                    workspace::setPatternLength(s.project, s.track, pattern, steps, true);
                    s.bar = std::clamp(s.bar, 0, steps / 16 - 1);
                    s.step = std::min(s.step, steps - 1);
                }
            });
            return true;
        case 710: {
            double bpm = 0;
            if (songNumber(sender, bpm)) edit([&] { s.project.bpm = float(std::clamp(bpm, 40.0, 240.0)); });
            return true;
        }
        case 711: {
            double swing = 0;
            // Swing is typed as a percentage: 62 is stored as 0.62, and 90 is held at 0.75.
            if (songNumber(sender, swing)) edit([&] { s.project.swing = float(std::clamp(swing / 100, 0.5, 0.75)); });
            return true;
        }
        case 715: edit([&] { setProjectName(s.project, sender.text); }); return true;
        case 716: {
            // A drag keeps the one transaction it opened.
            const bool opened = !s.gesture;
            if (opened) s.beginEdit();
            s.project.master = float(std::clamp(std::isfinite(sender.value) ? sender.value : 0.0, 0.0, 1.0));
            s.changed();
            // A step without a drag (the keys, a click on the track) is its own undo step; left
            // open it would hold the transaction, and the agents' busy state, for good.
            if (opened) s.endEdit();
            return true;
        }
        default: break;
    }
    if (tag >= 200 && tag < 216) {
        host_.wantOpenRowInView();
        const int n = tag - 200;
        // A row beyond the shown tracks is used up without selecting anything.
        if (n >= shown) return true;
        host_.leaveStep();
        keys_.releaseKeys();
        if (s.bus >= 0) {
            s.bus = -1;
            host_.busClosed();
        }
        s.track = n;
        // Selecting a row drops any multiple selection: track 3 leaves just bit 3, the value 8.
        s.trackSelection = 1u << n;
        s.trackAnchor = n;
        // The entry pitch follows the kind of track: the chosen Pad on Drums, otherwise the C of
        // the octave, so octave 4 gives 60.
        s.currentPitch =
            s.project.tracks[std::size_t(n)].kind == std::uint8_t(TrackKind::DRUMS) ? s.pad : 12 * s.octave + 12;
        host_.refresh();
        return true;
    }
    if (tag >= 216 && tag <= 218) {
        host_.wantOpenRowInView();
        host_.openBus(tag - 216);
        return true;
    }
    if ((tag >= 400 && tag < 416) || (tag >= 500 && tag < 516)) {
        // The last two digits are the track in both ranges: 403 mutes track index 3 and 515 solos
        // index 15.
        Track& t = s.project.tracks[std::size_t(tag % 100)];
        edit([&] {
            if (tag < 500) t.mute = !t.mute;
            else t.solo = !t.solo;
        });
        return true;
    }
    if (tag >= 2800 && tag <= 2811) {
        host_.wantOpenRowInView();
        host_.openMove(tag - 2800);
        return true;
    }
    if (tag >= 2820 && tag <= 2831) {
        host_.setMoveType(tag - 2820);
        return true;
    }
    if (tag >= 2840 && tag <= 2851) {
        host_.removeMove(tag - 2840);
        return true;
    }
    return false;
}

}  // namespace kelvo::app
