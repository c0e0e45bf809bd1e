/*
 * Gives the number fields their rules: which text a field accepts, what its tip says and how a
 * typed value becomes an edit. A draft can be checked with validFieldDraft without changing
 * anything; the commit methods parse the text again and do their own range checks. A commit runs
 * between beginEdit and endEdit, and its result goes to the host, which reports it. With no notes
 * targeted, the note fields set the values for the next note or move the cursor instead. The feel
 * fields share one path through setFeel, whether a value is typed, stepped or reset.
 */
#include "app/note_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/typed_values.h"
#include "model/arena.h"
#include "model/meanings.h"
#include "sound/knobs.h"

namespace kelvo::app {

namespace {

bool whole(double v) { return std::floor(v) == v; }

// Lengths a field takes, in Steps: above 0 and at most 65535 / 256.
constexpr double kLongestLength = 65535.0 / 256;

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "\n" + b;
}

// "3.2.1": three whole numbers without units; false for any other shape.
bool positionParts(std::string_view text, std::array<double, 3>& parts) {
    // Testing the count before parsing keeps a fourth part from being written past the array. Text
    // with fewer parts, such as "3.2", returns false although some parts may already be filled, so
    // use them only after true.
    int count = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = text.find('.', from);
        const std::string_view part = text.substr(from, dot == std::string_view::npos ? dot : dot - from);
        if (count == 3 || !parseFieldNumber(part, parts[std::size_t(count)], false)) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    return count == 3;
}

// The Step of bar.beat.sixteenth, or -1 when a part is out of bounds.
int positionStep(const std::array<double, 3>& p) {
    for (double v : p)
        if (!whole(v)) return -1;
    if (p[0] < 1 || p[0] > 1024 || p[1] < 1 || p[1] > 4 || p[2] < 1 || p[2] > 4) return -1;
    // Parts count from 1 and the Step from 0, with 16 Steps to a bar and 4 to a beat: 3.2.1 gives
    // 2 * 16 + 1 * 4 + 0 = 36. The result may still lie past the Pattern's end, which callers
    // check themselves.
    return int(p[0] - 1) * 16 + int(p[1] - 1) * 4 + int(p[2] - 1);
}

constexpr const char* kDragLine = "Drag sideways or click to type; double-click resets.";
constexpr const char* kFieldLines =
    "\nDrag the name sideways or type a value.\n[Return] applies, [Esc] leaves the field.";

}  // namespace

// A knob's parameter index is its tag minus 800, the form in which the host is asked about it.
// Tags 3256 to 3271 lie between the two upper ranges and are not knobs.
bool isKnobField(int tag) {
    return (tag >= 800 && tag <= 803) || (tag >= 3000 && tag <= 3255) || (tag >= 3272 && tag <= 3299);
}
bool isDraftField(int tag) { return tag >= field::kFirstDraft && tag <= field::kLastDraft; }
bool isFeelField(int tag) { return tag >= field::kNudge && tag <= field::kRatchet; }
bool isNoteField(int tag) {
    return tag == field::kVelocity || tag == field::kLength || tag == field::kPitch || tag == field::kStart ||
           isFeelField(tag);
}

// Converts Steps to 1/256 Step units. The negated test also sends NaN to 1, and the clamp lifts
// tiny lengths: 0.001 * 256 rounds to 0 and becomes 1.
int storedLength(double steps) {
    if (!(steps > 0)) return 1;
    return int(std::clamp(std::round(steps * 256), 1.0, 65535.0));
}

// Finds the fewest decimals, up to three, that still read back as the same stored length, so
// applying an unedited text does not alter the note. For 128, one decimal gives 5 tenths, which
// returns 128, so the text is "0.5". For 85, 0.3 returns 77 and 0.33 returns 84, so it takes three
// decimals: "0.332".
std::string lengthStepsText(int length) {
    const long long l = std::clamp(length, 1, 65535);
    int decimals = 3;
    long long v = 0;
    for (int d = 0; d < 3; ++d) {
        const long long scale = d == 0 ? 1 : d == 1 ? 10 : 100;
        v = (scale * l + 128) / 256;
        // These are rounded divisions back to 1/256 units. 256 * v is a multiple of 4, so it
        // leaves no remainder of exactly 5 in 10 or 50 in 100; adding 4 or 48 therefore rounds to
        // nearest without ties.
        const bool back = d == 0 ? l % 256 == 0 : d == 1 ? (256 * v + 4) / 10 == l : (256 * v + 48) / 100 == l;
        if (back) {
            decimals = d;
            break;
        }
    }
    if (decimals == 3) v = (1000 * l + 128) / 256;
    long long thousandths = v;
    for (int d = decimals; d < 3; ++d) thousandths *= 10;
    const long long steps = thousandths / 1000;
    long long fraction = thousandths % 1000;
    // Whole lengths must leave here, because the loop that strips trailing zeros would not end on
    // a fraction of 0.
    if (fraction == 0) return std::to_string(steps);
    int digits = 3;
    while (fraction % 10 == 0) fraction /= 10, --digits;
    char text[32];
    // The width keeps leading zeros of the fraction: a length of 13 is 50 thousandths, stripped to
    // 5 with two digits, and prints as "0.05" rather than "0.5".
    std::snprintf(text, sizeof text, "%lld.%0*lld", steps, digits, fraction);
    return text;
}

bool NoteFields::drums() const {
    // The track may be out of range, for example negative, so it is clamped before indexing; the
    // answer is then that of the nearest track.
    const int t = std::clamp(state_.track, 0, kMaxTracks - 1);
    return state_.project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS);
}

int NoteFields::targetCount() const { return state_.editor.targetCount(state_.project); }

// Gathers the lowest and highest value of one attribute over the targeted notes: 0 is the Step, 1
// the pitch, 2 the length and any other number the velocity. It reads the track and pattern of the
// editor's own state. A count of 0 means no note was found, and low and high then say nothing.
NoteStats NoteFields::editorStats(int attribute) const {
    NoteStats stats;
    const edit::State& e = state_.editor.state;
    const int length = std::min<int>(patternLength(state_.project, e.track, e.pattern), kMaxPatternLength);
    if (length <= 0) return stats;
    const std::vector<Step> steps = kelvo::patternSteps(state_.project, e.track, e.pattern);
    for (int id = 0; id < length * kSlotsPerStep && id < int(e.selected.size()); ++id) {
        // An id is the Step times kSlotsPerStep plus the slot. When a focus is set, it narrows the
        // targets to that one selected note; slots with velocity 0 are empty and are skipped
        // below.
        if (!e.selected.test(std::size_t(id)) || (e.focus >= 0 && e.focus != id)) continue;
        if (std::size_t(id / kSlotsPerStep) >= steps.size()) break;
        const Note& n = steps[std::size_t(id / kSlotsPerStep)].notes[std::size_t(id % kSlotsPerStep)];
        if (n.velocity == 0) continue;
        const int v = attribute == 0   ? id / kSlotsPerStep
                      : attribute == 1 ? n.pitch
                      : attribute == 2 ? n.length
                                       : n.velocity;
        stats.low = stats.count == 0 ? v : std::min(stats.low, v);
        stats.high = stats.count == 0 ? v : std::max(stats.high, v);
        ++stats.count;
    }
    return stats;
}

bool NoteFields::fieldUsesSeparator(int tag) const {
    if (isDraftField(tag)) return false;
    if (tag == field::kBpm || tag == field::kSwing || tag == field::kLength || tag == field::kStart) return true;
    if (!isKnobField(tag)) return false;
    // A registry row decides by its curve, since a choice from options is not a decimal number.
    // Without a row, codes 22 and 74 are the ones set by words.
    const int code = host_.parameterCode(tag - 800);
    if (const param::Info* row = knobs::registryInfo(code)) return row->curve != param::Curve::OPTIONS;
    return code != 22 && code != 74;
}

// Answers whether a draft could be applied, without changing state. The special fields come first,
// then the fixed tags, then the knobs; a tag that matches none of them accepts any number that
// parses.
bool NoteFields::validFieldDraft(std::string_view typed, int tag) const {
    double v = 0;
    const std::string_view text = trimmed(typed);
    if (tag == 800 && host_.thresholdKnob()) {
        float level = 0;
        return host_.parseThreshold(text, level);
    }
    // With no mode active, any text passes for a Draft field; otherwise the host judges it.
    if (isDraftField(tag)) return !host_.modeActive() || host_.modeFieldValue(tag, text);
    if (isFeelField(tag)) {
        int value = 0;
        return parseFeel(tag - field::kNudge, text, value);
    }
    switch (tag) {
        case field::kLoop: return parseFieldNumber(text, v, false) && whole(v) && v >= 1 && v <= 1024;
        case field::kStart: {
            std::array<double, 3> parts{};
            // Bar.beat.sixteenth is tried first. Other text must be a whole Step number counted
            // from 1, so "3.2" is refused as a fraction while "37" means the same place as
            // "3.2.1".
            if (positionParts(text, parts)) {
                const int step = positionStep(parts);
                return step >= 0 && step < state_.patternSteps();
            }
            return parseFieldNumber(text, v, true) && whole(v) && v >= 1 && v <= state_.patternSteps();
        }
        case field::kPitch:
            // One target or none takes a pitch name or Pad; several take a signed number of
            // semitones. commitNoteField splits at the same count, and the two must stay alike.
            if (targetCount() <= 1) return pitchOfText(state_.project, state_.track, typed) >= 0;
            return parseFieldNumber(text, v, true) && whole(v) && v >= -127 && v <= 127;
        case field::kVelocity: return parseFieldNumber(text, v, true) && v >= 1 && v <= 127;
        // The length it writes never falls below 1/256 Step (storedLength).
        case field::kLength: return parseFieldNumber(text, v, true) && v > 0 && v <= kLongestLength;
        default: break;
    }
    if (isKnobField(tag)) {
        const int code = host_.parameterCode(tag - 800);
        // The words are compared in one letter case, so "saw" and "SAW" both pass, and the digits
        // 0 to 3 are accepted as well. This check and the one for code 74 come before the registry
        // lookup and so win over a row for the same code.
        if (code == 22) {
            const std::string t = upperAscii(text);
            for (const char* word : {"SAW", "PULSE", "SINE", "TRI", "TRIANGLE", "0", "1", "2", "3"})
                if (t == word) return true;
            return false;
        }
        if (code == 74) {
            const std::string t = lowerAscii(text);
            for (const char* word :
                 {"retrigger", "legato", "mono retrigger", "mono legato", "poly legato", "poly", "0", "1", "2", "3"})
                if (t == word) return true;
            return false;
        }
        if (const param::Info* row = knobs::registryInfo(code))
            return parseRegistry(row, text, &state_.project, state_.track, v);
    }
    return parseFieldNumber(text, v, true);
}

// Knobs with a registry row take their wording from the row's curve; only codes without one reach
// the fixed list. A code missing from both falls through to the tag switch, whose default is the
// percent text.
std::string NoteFields::fieldSteps(int tag) const {
    if (isKnobField(tag) || isDraftField(tag)) {
        const int code = host_.parameterCode(tag - 800);
        if (const param::Info* row = knobs::registryInfo(code)) {
            if (row->curve == param::Curve::OPTIONS) return "[↑] [↓] picks the next or previous choice.";
            if (row->curve == param::Curve::INTEGER) return "[↑] [↓] by 1.";
            return "[↑] [↓] by 1 %, with [Shift] by 10 %.";
        }
        switch (code) {
            case 0: return "[↑] [↓] by a semitone, with [Shift] by an octave.";
            case 11: return "[↑] [↓] by 10 Hz, with [Shift] by 100 Hz.";
            case 13:
            case 14:
            case 16:
            case 70:
            case 71:
            case 73: return "[↑] [↓] by 1 ms, with [Shift] by 10 ms.";
            case 18: return "[↑] [↓] by 0.1 Hz, with [Shift] by 1 Hz.";
            case 22: return "[↑] [↓] picks the next or previous waveform.";
            case 30: return "[↑] [↓] by 1/16 beat, with [Shift] by ¼ beat.";
            case 74: return "[↑] [↓] picks the next or previous mode.";
            case 75: return "[↑] [↓] by 10 ms, with [Shift] by 100 ms.";
            default: break;
        }
    }
    switch (tag) {
        case field::kBpm:
        case field::kVelocity: return "[↑] [↓] by 1, with [Shift] by 10.";
        case field::kSwing: return "[↑] [↓] by 0.1 %, with [Shift] by 1 %.";
        case field::kLength: return "[↑] [↓] by 0.1 Step, with [Shift] by a Step.";
        case field::kPitch:
            return drums() ? "[↑] [↓] picks the next or previous Pad."
                           : "[↑] [↓] by a semitone, with [Shift] by an octave.";
        case field::kStart: return "[↑] [↓] by a Step, with [Shift] by a beat.";
        default: return "[↑] [↓] by 1 %, with [Shift] by 10 %.";
    }
}

std::string NoteFields::fieldHint(int tag) const {
    const std::string drag = kDragLine;
    if (tag == 800 && host_.thresholdKnob())
        return "THRESHOLD\nThe level that starts recording: OFF, or −60 to 0 dB.\n"
               "[↑] [↓] by 1 dB, with [Shift] by 10 dB.\n"
               "Drag the name sideways or type a value.\n[Return] applies, [Esc] leaves the field.";
    if (isDraftField(tag)) {
        const int i = tag - field::kFirstDraft;
        // Panel 2 has a text for each of four fields. Otherwise there are three, so the index is
        // capped and a fourth field would show the FEEL text.
        if (host_.draftPanel() == 2) {
            static const char* const kVoice[4] = {
                "START\nWhere in the Take the Scope's first Step reads, in Steps.\n"
                "[↑] [↓] by a twentieth, with [Shift] by a Step.\n",
                "END\nWhere reading the Take stops, in Steps from the Scope's end.\n"
                "[↑] [↓] by a twentieth, with [Shift] by a Step.\n",
                "PITCH\nMoves the Take's Notes by semitones, −24 to +24.\n[↑] [↓] by 1, with [Shift] by an octave.\n",
                "SPEED\nHow fast the Take is read, ¼× to 4×.\n2× reads a line sung at half the tempo.\n[↑] [↓] by "
                "0.01, "
                "with [Shift] by 0.1.\n"};
            return kVoice[i] + drag;
        }
        static const char* const kIdea[3] = {
            "CHANGE\nHow far from the original: 0 % as it was, 100 % a new part.\nThe ends of musical phrases change "
            "first.\n[↑] [↓] by 1, with [Shift] by 10.\n",
            "DENSITY\n0 keeps the part's own; below is sparser, above denser.\nDenser adds ghost notes, fills and "
            "chord "
            "extensions.\n[↑] [↓] by 1, with [Shift] by 10.\n",
            "FEEL\n0 keeps the analysed feel; below is straighter.\nAbove 0 is syncopated and swung.\n[↑] [↓] by 1, "
            "with "
            "[Shift] by 10.\n"};
        return kIdea[std::min(i, 2)] + drag;
    }
    switch (tag) {
        case field::kProjectName:
            return "Project name\n[Return] applies the typed name.\n[Esc] discards it and leaves the field.";
        case field::kLoop:
            if (host_.lengthClipsChosen())
                return "LENGTH\nSteps the open Clip plays.\nLonger: room for Notes, up to the next Clip.\nShorter "
                       "hides Notes; "
                       "they are kept.\n[↑] [↓] by a Step, with [Shift] by a bar." +
                       std::string(kFieldLines);
            return "LOOP\nSteps the open Clip's Pattern plays before it repeats.\nThe Clip keeps its length; Notes "
                   "past "
                   "the loop are kept.\n[↑] [↓] by a Step, with [Shift] by a bar." +
                   std::string(kFieldLines);
        case field::kNudge:
            return "NUDGE\nEarly or late against the grid, in % of a Step, for every selected Note by one amount.\n[↑] "
                   "[↓] step it, with [Shift] in larger steps.\n" +
                   drag;
        case field::kChance:
            return "CHANCE\nHow likely the Note plays on each loop, in sixteenths, for every selected Note by one "
                   "amount.\n[↑] [↓] step it, with [Shift] by a quarter.\n" +
                   drag;
        case field::kRatchet:
            return "RATCHET\nHits inside the Note's Step, for every selected Note: a hit per 6 pt of a drag.\n[↑] [↓] "
                   "by "
                   "a hit.\n" +
                   drag;
        case field::kVelocity:
            return "VEL\n1 to 127, of the selected Notes by one amount; without a selection, a new Note's.\n[↑] [↓] by "
                   "1, "
                   "with [Shift] by 10.\n" +
                   drag;
        case field::kLength:
            return "LENGTH\nIn Steps, of the selected Notes by one amount; without a selection, a new Note's.\n[↑] [↓] "
                   "by "
                   "0.1 Step, with [Shift] by a Step.\n" +
                   drag;
        case field::kPitch:
            if (drums())
                return "PAD\nThe Pad of the selected hits; without a selection, the Pad the keys play.\nA Pad per 6 pt "
                       "of a "
                       "drag; [↑] [↓] the next or previous Pad.\n" +
                       drag;
            return "PITCH\nThe selected Note's; TRANSP moves several by semitones. Without a selection, what the keys "
                   "and "
                   "drawing use.\nA semitone per 6 pt of a drag; [↑] [↓] by a semitone, with [Shift] by an octave.\n" +
                   drag;
        case field::kStart:
            return "START\nWhere the selected Notes start, bar.beat.sixteenth; without a selection, the Cursor.\nA "
                   "Step "
                   "per 6 pt of a drag; [↑] [↓] by a Step, with [Shift] by a beat.\n" +
                   drag;
        default: break;
    }
    const bool knob = isKnobField(tag);
    // Fields without a text of their own get one built from name, meaning, key steps and the
    // closing lines. A missing meaning is left out, and join drops an empty name with its line
    // break.
    const std::string name = knob ? host_.parameterName(tag - 800) : host_.captionText(tag);
    std::string meaning;
    if (knob) {
        meaning = host_.parameterMeaning(tag - 800);
    } else if (tag == field::kBpm || tag == field::kSwing) {
        if (const param::Info* row = param::find(tag == field::kBpm ? "bpm" : "swing"))
            if (const char* m = param::meaning(*row)) meaning = m;
    }
    std::string body = fieldSteps(tag) + kFieldLines;
    if (!meaning.empty()) body = meaning + "\n" + body;
    return join(name, body);
}

// Applies a typed note value. Empty text only refreshes, which leaves the value as it was. START
// may be a position and PITCH a name; everything else must be a number. The values for the next
// note change along with the targeted notes, so a note added afterwards takes what was just typed.
void NoteFields::commitNoteField(int tag, std::string_view typed) {
    const std::string_view text = trimmed(typed);
    if (text.empty()) {
        host_.refresh();
        return;
    }
    const int targets = targetCount();
    std::array<double, 3> parts{};
    const bool position = tag == field::kStart && positionParts(text, parts);
    const bool name = tag == field::kPitch && targets < 2;
    double value = 0;
    if (!position && !name) {
        auto refuse = [&](const char* why) {
            host_.fieldHint(tag, why, 1);
            host_.beep();
        };
        // Both refusals return before beginEdit, so no edit is left open. The bound also keeps the
        // later conversions to int within range.
        if (!parseFieldNumber(text, value, true)) return refuse("Enter a number");
        if (std::fabs(value) > 65535) return refuse("Out of range");
    }
    edit::Editor& editor = state_.editor;
    Project& project = state_.project;
    state_.beginEdit();
    edit::Result result = edit::Result::unchanged();
    switch (tag) {
        case field::kVelocity:
            if (value < 1 || value > 127) {
                result = edit::Result::refused("Velocity must be 1–127");
                break;
            }
            // Fractions are cut off, not rounded: 64.9 is stored as 64. The range test runs on the
            // typed value, so 0.5 and 127.5 are refused first.
            state_.velocity = int(value);
            if (targets > 0) result = editor.setVelocity(project, int(value));
            break;
        case field::kPitch:
            if (name) {
                const int pitch = pitchOfText(project, state_.track, text);
                if (pitch < 0) {
                    result = edit::Result::refused("Enter a note name, for example C4 or F#3");
                    break;
                }
                state_.currentPitch = pitch;
                if (drums()) state_.pad = pitch;
                if (targets == 1) result = editor.setPitch(project, pitch);
            } else {
                // With several targets the number is a shift in semitones, not a pitch: -12 moves
                // them all down an octave, and their intervals stay.
                result = editor.move(project, 0, int(value), false, edit::Collision::Refuse);
            }
            break;
        case field::kLength:
            if (!(value > 0) || value > kLongestLength) {
                result = edit::Result::refused("Length must be 1/256–255.99 steps");
                break;
            }
            // A typed 0.001 is no length of 0: the shortest note is 1/256 Step.
            state_.entryLength = storedLength(value) / 256.0;
            if (targets > 0) {
                result = editor.setLength(project, storedLength(value));
                // The length for drawing follows only when the edit was accepted; a refused one
                // leaves the remembered length alone.
                if (result.ok) host_.rememberDrawLength(storedLength(value));
            }
            break;
        case field::kStart: {
            int step = -1;
            if (position) step = positionStep(parts);
            else if (whole(value)) step = int(value) - 1;
            // Catches a malformed position, a fraction and a place beyond the Pattern alike, as
            // the first two leave the step at -1.
            if (step < 0 || step >= state_.patternSteps()) {
                result = edit::Result::refused("Position outside pattern");
                break;
            }
            if (targets == 0) {
                editor.state.cursor = step;
                host_.setWriteMoved();
            } else {
                // The earliest targeted note lands on the typed Step and the others keep their
                // distance. With the earliest at Step 4, typing 2.1.1 means Step 16, so all move
                // by 12.
                result = editor.move(project, step - editorStats(0).low, 0, false, edit::Collision::Refuse);
            }
            break;
        }
        default: break;
    }
    if (targets == 0 && result.ok) result = edit::Result::unchanged();
    host_.editResult(result);
    state_.endEdit();
    // Played only after the edit is closed, and only when a pitch really changed; retyping the
    // same pitch stays silent.
    if (tag == field::kPitch && result.ok && result.changed) host_.auditionSelection();
}

// Index 0 is NUDGE, 1 CHANCE and 2 RATCHET. The value is absolute, so all targeted notes get the
// same one. Text that does not parse is answered with a hint and a beep before any edit begins.
void NoteFields::commitFeelField(int index, std::string_view typed) {
    const std::string_view text = trimmed(typed);
    const int tag = field::kNudge + std::clamp(index, 0, 2);
    int value = 0;
    if (text.empty()) {
        host_.refresh();
        return;
    }
    if (!parseFeel(index, text, value)) {
        host_.fieldHint(tag, index >= 2 ? "Use 1 to 4 hits" : "Enter a percentage", 1);
        host_.beep();
        host_.refresh();
        return;
    }
    state_.beginEdit();
    host_.editResult(setFeel(index, value, false));
    state_.endEdit();
    if (index == 1) {
        std::string bare(text);
        bare.erase(std::remove(bare.begin(), bare.end(), '%'), bare.end());
        double percent = 0;
        // Tells the user when the percentage typed is not the one stored. If 40 % parses to 6
        // sixteenths, the note holds 37.5 %, and the difference brings up the hint; 50 % is
        // exactly 8 and passes quietly. It comes after editResult so that its hint is the later of
        // the two.
        if (parseFieldNumber(trimmed(bare), percent, false) && std::fabs(percent - value * 6.25) > 0.000001) {
            host_.fieldHint(tag, "CHANCE moves in sixteenths (6.25 %) · " + feelText(1, value), 0);
            host_.refresh();
        }
    }
}

edit::Editor::FeelRange NoteFields::feelStats(int index) const {
    return state_.editor.feelRange(state_.project, feelAttribute(index));
}

std::string NoteFields::feelReading(int index) const { return app::feelReading(index, feelStats(index)); }

// Each feel change goes through here. scrubEach counts only for relative changes; an absolute
// value passes false for it whatever the flag says.
edit::Result NoteFields::setFeel(int index, int value, bool relative) {
    return state_.editor.setFeel(state_.project, feelAttribute(index), value, relative, relative && scrubEach);
}

// Steps by whole units, cut toward zero, so 0.9 and -0.9 both do nothing. Large steps multiply
// NUDGE by 8 and CHANCE by 4, a quarter of its sixteen parts; RATCHET ignores them. Unlike
// resetFeel, it opens no edit of its own.
void NoteFields::adjustFeel(int index, double units, bool large) {
    const int u = int(std::trunc(units));
    if (u == 0) return;
    const int i = std::clamp(index, 0, 2);
    const int delta = i == 0 && large ? u * 8 : i == 1 && large ? u * 4 : u;
    host_.editResult(setFeel(i, delta, true));
}

// Writes the neutral value as an absolute one, so notes that differed all end up equal. The edit
// is bracketed here, which makes a reset complete in itself.
void NoteFields::resetFeel(int index) {
    const int i = std::clamp(index, 0, 2);
    state_.beginEdit();
    host_.editResult(setFeel(i, kFeelNeutral[i], false));
    state_.endEdit();
}

}  // namespace kelvo::app
