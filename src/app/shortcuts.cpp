/*
 * Matches key events against a small table of chords and builds the tips and help text from the
 * same rows. A key-down that matches is remembered as consumed, its control is performed through
 * the ShortcutHost, and the key's later events are swallowed until its key-up. Key-ups therefore
 * have to reach handle() as well, or forget() has to be called when they are lost. The help joins
 * a fixed guide, the chord lines and fixed key notes.
 */
#include "app/shortcuts.h"

#include <vector>

namespace kelvo::app {

namespace {

// Key position codes of a US layout (see keyboard_notes.cpp).
constexpr std::uint16_t kG = 5, k0 = 29, kF = 3, kV = 9, kC = 8, kE = 14, kM = 46, kSpace = 49, kSlash = 44;

// Row order is also the order of the chords in the help. A key with its flags should appear once,
// since the first match wins. The count is repeated in the header and must follow the rows: with
// too few rows the spare ones are zeroed, which would match key 0 without modifiers and leave null
// texts.
constexpr std::array<ShortcutBinding, 10> kBindings{{
    {kG, kCommandFlag, 2008, false, "Ctrl+G", "Ctrl+G"},
    {k0, kCommandFlag, 909, false, "Ctrl+0", "Ctrl+0"},
    {kF, kShiftFlag | kCommandFlag, 908, false, "Ctrl+Shift+F", "Ctrl+Shift+F"},
    {kV, kShiftFlag | kCommandFlag, 910, false, "Ctrl+Shift+V", "Ctrl+Shift+V"},
    {kC, kShiftFlag | kCommandFlag, 913, false, "Ctrl+Shift+C", "Ctrl+Shift+C"},
    {kE, kCommandFlag, 900, false, "Ctrl+E", "Ctrl+E"},
    {kM, 0, 400, true, "M", "M (current track)"},
    {kM, kShiftFlag, 500, true, "Shift+M", "Shift+M (current track)"},
    {kSpace, kShiftFlag, 2, false, "Shift+Space", "Shift+Space"},
    {kSlash, kShiftFlag, 12, false, "?", "?"},
}};

// Each entry becomes one paragraph of the help. Neighbouring literals join into one, so the comma
// is what ends an entry; without it two notes would run together.
const char* const kKeyNotes[] = {
    "/ or Ctrl+F — find a parameter, Preset, Sample or Engine: ↑ ↓ choose · ← → adjust the chosen one at once "
    "(Shift finer) · Return loads a Preset · Esc back to the notes",
    "Alt+Q / W / E / R — Pin 1–4 (by default the Engine parameters; on the Drums the Pad's PITCH, DECAY, TONE, "
    "LEVEL), then ← → · Esc back to the notes",
    "R — record (●): while the Song plays, the keys as Notes and knob moves into Lanes, a loop per Undo step · "
    "right-click ●: notes or knobs only",
    "9, 0, − — open Send effect I, Send effect II, the Master (the bus rows after the tracks): their values in the "
    "column, their Lanes under the roll",
    "Alt + a knob turn (drag, arrows, Alt+Return in its value) — lock the selected notes instead of the track · "
    "Alt double-click removes the lock",
    "V — record a Sample (SAMPLER): again stops · Esc cancels · knob 1 sets the threshold",
    "C (hold) — Map the current Macro: turn the knobs it should move to where they belong at 100 %, let go to "
    "finish (one Undo step) · ⛓ on its cell latches Map, Esc ends it",
    "",
    "WRITING NOTES · click empty grid (or Shift+R) to place the Cursor: a caret; the keys then enter notes there "
    "and move it on, ← / → move it by the selected note's length rounded up to whole Steps (the note length with "
    "nothing selected; → leaves a rest, ← goes back), Ctrl+← / → move the selected notes · Esc, selecting notes "
    "or leaving the roll removes the caret and the keys only sound · ● (R) with the Song playing records the keys "
    "in time (the caret waits)",
    "NOTE PANEL · Alt+Tab (or Ctrl+E) from the roll: the keys to the Note panel's first control (Alt+Shift+Tab its "
    "last) · Tab / Shift+Tab walk it · ↑ ↓ step · Return types · Esc back to the roll · Tab in the roll walks the "
    "notes",
    "IDEA and VOICE · the tabs ✦ Idea and Voice over the piano roll open their Draft panel for the open Clip "
    "(always the whole Clip; a selection is only a selection; no Clip, no Idea or Voice) · everything else works "
    "as usual while one is open · the sound panel stays the Track's sound",
    "Idea: Ctrl+G opens and closes it, N rolls (opening it first), ⚄ Roll · CHANGE, DENSITY, FEEL · the Key menu "
    "(the project's Key, also named on Chord under the roll) and Into key · Voice: hold B (or ● Sing) to sing "
    "while held, a short press latches · Import…, Click, 1/16 | 1/8 · START, END (also the markers on the take in "
    "the roll), PITCH, SPEED · a field: drag sideways, click to type, ↑ ↓, double-click resets",
    "The Draft plays and draws as notes, the original as thin outlines · hold ` to hear the original · edits in "
    "the piano roll go into the Draft · Ctrl+Z walks the Draft back to its first state, the original "
    "(Shift+Ctrl+Z forward) · there is no Apply: its tab again, Ctrl+G, Esc (once nothing else takes it), the "
    "other tab, another Clip, Track or bus row, or ● close the panel and put the Draft in as one Undo step · "
    "Ctrl+Z then brings the original back",
};

// One single string, so its line breaks are written out; the last line has none because
// instrumentHelpText adds the gap that follows.
const char* const kGuide =
    "A W S E D F T G Y H U J K O L P ; ' — play notes (C up to the next F)\n"
    "Z / X — octave down / up · 1–8 — select a track · 9, 0, − — the buses · Space — play or pause · "
    "R — record · Esc — stop every sound · the ✦ Idea and Voice tabs open a Draft\n"
    "Shift + a step key — hold it to enter notes on that step\n"
    "TRACKS · the track list: click to select, M mutes, S solos\n"
    "ARRANGE · the board holds each track's Clips: drag to move, drag an edge to resize\n"
    "MARKERS and SECTIONS · name the parts of the Song; the digit keys jump between Markers while it plays\n"
    "WRITING · step keys and the piano roll place notes; New starts a song, the examples load one\n"
    "SOUND · the sound panel shapes the selected track; MIX and MASTER set levels and the master chain\n"
    "NOTE · the Note panel edits the selected notes · KNOBS · drag, arrows, double-click resets\n"
    "ROLL · click to place, drag to move, Copy, Paste and Undo as usual\n"
    "MACROS move several knobs at once · LOCKS hold a knob's value on single notes · "
    "the band under the roll shows Lanes · record knob moves with ● while the Song plays";

}  // namespace

std::uint32_t modifierFlags(const KeyEvent& event) {
    return (event.shift ? kShiftFlag : 0) | (event.control ? kControlFlag : 0) | (event.option ? kOptionFlag : 0) |
           (event.command ? kCommandFlag : 0);
}

const std::array<ShortcutBinding, 10>& instrumentShortcutBindings() { return kBindings; }

// The order of the checks matters: key-ups first, then text fields, then keys already consumed,
// and only then the table.
bool InstrumentShortcuts::handle(const KeyEvent& event, bool down, ShortcutHost& host) {
    const std::uint16_t key = event.code;
    if (!down) {
        // Looks at the key alone, not the modifiers, so letting go of Ctrl before G still swallows
        // the key-up of G. It also comes before the text field check, so a chord that opened a
        // field does not leave its key-up to that field.
        if (!consumed_ || !consumed_->count(key)) return false;
        consumed_->erase(key);
        return true;
    }
    if (host.textEditing()) return false;
    // A key still held from a chord stays swallowed whatever the modifiers are now, so it can
    // neither sound a note nor start a second chord.
    if (consumed_ && consumed_->count(key)) return true;
    const std::uint32_t flags = modifierFlags(event) & kModifierMask;
    const ShortcutBinding* match = nullptr;
    for (const ShortcutBinding& b : kBindings)
        if (b.key == key && b.flags == flags) {
            match = &b;
            break;
        }
    if (!match) return false;
    // Reached when a key was already down before its modifiers, such as G held and then Ctrl
    // added. The repeat is swallowed but performs nothing, and the key is not marked as consumed,
    // so its key-up passes on.
    if (event.repeat) return true;
    if (!consumed_) consumed_.emplace();
    // Marked before anything is performed, so a forget() called while performing is not undone
    // afterwards.
    consumed_->insert(key);
    // The key may have begun as a note before the chord was complete. Its key-up will be swallowed
    // here, so the note has to be released now or it would go on sounding.
    if (host.heldNoteKey(key)) host.releaseNoteKey(event);
    // With Track 3 open, M gives 400 + 3 = 403 and Shift+M gives 503.
    const int tag = match->tag + (match->currentTrack ? host.openTrack() : 0);
    if (tag == 900) {
        // Moves the keyboard focus instead of clicking a control, so controlEnabled is not asked.
        host.focusNotePanel(false);
    } else if (host.controlEnabled(tag)) {
        host.perform(tag);
    }
    // The chord counts as consumed even when its control is disabled, so the key does not fall
    // through to another use.
    return true;
}

// The mark goes at the end of the first line: "Export\nWrites a file" with Ctrl+E becomes "Export
// [Ctrl+E]\nWrites a file". A first line that already has the mark is returned as it was, so
// marking twice adds nothing. Chords for the open Track get a line of their own instead.
std::string shortcutTip(const std::string& old, const ShortcutBinding& binding) {
    if (binding.currentTrack) return old + "\n[" + binding.keys + "] does it on the open Track.";
    const std::string mark = std::string("[") + binding.keys + "]";
    if (old.empty()) return mark;
    const std::size_t newline = old.find('\n');
    const std::string first = old.substr(0, newline);
    if (first.find(mark) != std::string::npos) return old;
    return first + " " + mark + (newline == std::string::npos ? std::string() : old.substr(newline));
}

std::string instrumentShortcutHelp(const std::function<std::string(int)>& title) {
    std::vector<std::string> lines;
    for (const ShortcutBinding& b : kBindings) {
        // These three tags have fixed wording; 400 and 500 are only the base to which the Track is
        // added, so a title looked up there would name one Track's control.
        std::string description = b.tag == 400   ? "Mute current track"
                                  : b.tag == 500 ? "Solo current track"
                                  : b.tag == 900 ? "the Note panel's first control (as Alt+Tab from the roll)"
                                                 : (title ? title(b.tag) : std::string());
        // A chord without a title is left out, so a null `title` lists just the three fixed ones.
        if (description.empty()) continue;
        lines.push_back(std::string(b.label) + " — " + description);
    }
    for (const char* line : kKeyNotes) lines.emplace_back(line);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string instrumentHelpText(const std::function<std::string(int)>& title) {
    return std::string(kGuide) + "\n\n" + instrumentShortcutHelp(title) +
           "\nCtrl+Shift+E — export audio (WAV, AIFF, FLAC, MP3 or AAC)";
}

}  // namespace kelvo::app
