/*
 * Turns the user's actions on Macros into edits of the project and reports the outcome through the
 * host. An edit checks its indices, opens with beginEdit, calls into the macros functions, marks
 * the state changed only on success and closes with endEdit on success and failure alike. The
 * field texts work in pairs: amountText and windowText write what parseAmount and parseWindow read
 * back, and the arrow steps go through the same pair. Names and targets needed for a hint or a
 * lookup are read before the edit that may move or delete them.
 */
#include "app/macro_editing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/macro_values.h"
#include "app/map_mode.h"
#include "model/sound_rules.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/pins.h"

namespace kelvo::app {

namespace {

// The typographic minus of the shown texts; parseAmount turns it back into a hyphen before
// reading.
constexpr const char* kMinus = "\u2212";

std::string trimmed(const std::string& text) {
    // The text kept is [a, b); a blank string ends with a equal to b and gives an empty result.
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // cannot loop. The pattern itself must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A plain decimal at the start: sign, digits, one point; `used` gets its length.
bool readNumber(const std::string& text, double& value, std::size_t& used) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers while "-" and
    // "." are not.
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    // Only the scanned part is converted, so "1e5" reads as 1 and leaves "e5" for the caller to
    // judge.
    value = std::strtod(text.substr(0, i).c_str(), nullptr);
    used = i;
    // A run of digits too long for a double becomes infinite and is refused, though value and used
    // are already written by then.
    return std::isfinite(value);
}

bool wholeNumber(const std::string& text, double& value) {
    std::size_t used = 0;
    return readNumber(text, value, used) && used == text.size();
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

}  // namespace

std::string amountText(float amount, const param::Info& info) {
    const std::string unit = macros::unitName(info);
    if (unit == "\u00d7") {
        // Factors are stored as powers of two: 1 shows as ×2, −1 gives 0.5 and shows as ÷2, and 0
        // shows as ×1.
        const double f = std::exp2(double(amount));
        return f >= 1 ? "\u00d7" + format("%.3g", f) : "\u00f7" + format("%.3g", 1 / f);
    }
    // The sign is written by hand, which is why the magnitudes below go through fabs; zero gets
    // none.
    const std::string sign = amount > 0 ? "+" : amount < 0 ? kMinus : "";
    if (!unit.empty()) return sign + format("%.3g", std::fabs(double(amount))) + " " + unit;
    // Without a unit the amount is a fraction, so 0.25 shows as "+25 %".
    return sign + format("%.0f", std::fabs(double(amount)) * 100) + " %";
}

bool parseAmount(const std::string& typed, const param::Info& info, float& amount) {
    const std::string unit = macros::unitName(info);
    // Decimal commas and the typographic minus are normalized first, so "1,5" is accepted and a
    // text made by amountText can be read again.
    std::string text = trimmed(replaced(replaced(typed, kMinus, "-"), ",", "."));
    bool divide = false;
    if (unit == "\u00d7") {
        // The factor sign is optional: a bare "2" means the same as "x2", and only a division sign
        // turns the result around.
        for (const char* multiply : {"\u00d7", "x", "X", "*"})
            if (startsWith(text, multiply)) {
                text = text.substr(std::string(multiply).size());
                break;
            }
        for (const char* divideBy : {"\u00f7", "/"})
            if (startsWith(text, divideBy)) {
                text = text.substr(std::string(divideBy).size());
                divide = true;
                break;
            }
    }
    double number = 0;
    std::size_t used = 0;
    if (!readNumber(text, number, used)) return false;
    const std::string rest = trimmed(text.substr(used));
    if (unit == "\u00d7") {
        // The logarithm needs a number above zero. "x4" is stored as 2 and "÷4" as −2.
        if (number <= 0 || !rest.empty()) return false;
        amount = float(divide ? -std::log2(number) : std::log2(number));
        return true;
    }
    if (!unit.empty()) {
        // The unit may be left out or typed in any case, as in "3" or "3 DB"; another unit is
        // refused instead of converted.
        if (!rest.empty() && !sameIgnoringCase(rest, unit)) return false;
        amount = float(number);
        return true;
    }
    // "25" and "25 %" both become 0.25.
    if (!rest.empty() && rest != "%") return false;
    amount = float(number / 100);
    return true;
}

std::string windowText(const MacroTarget& target) {
    // The window is stored as fractions of the travel: 0.5 and 1 show as "50–100 %".
    return format("%.0f", double(target.from) * 100) + "\u2013" + format("%.0f", double(target.to) * 100) + " %";
}

bool parseWindow(const std::string& typed, float& from, float& to) {
    // Percent signs go wherever they stand, so "50%-100%" works as well as "50-100 %".
    const std::string text = trimmed(replaced(typed, "%", ""));
    for (const char* separator : {"..", "\u2013", "\u2014", " to ", "-"}) {
        // The search starts at the second character, so a leading minus is not taken for the
        // separator: "-5-10" splits into -5 and 10 and then fails the range test.
        const std::size_t at = text.find(separator, 1);
        if (at == std::string::npos) continue;
        double a = 0, b = 0;
        // The first separator found decides; when a half beside it is not a number, no other
        // separator is tried.
        if (!wholeNumber(trimmed(text.substr(0, at)), a) ||
            !wholeNumber(trimmed(text.substr(at + std::string(separator).size())), b))
            return false;
        // The start must lie strictly below the end, so "50-50" is refused. from and to are
        // written only after this test, which leaves the caller's values alone on failure.
        if (!(a >= 0 && a < b && b <= 100)) return false;
        from = float(a / 100);
        to = float(b / 100);
        return true;
    }
    return false;
}

// Only references are kept, so all five objects must outlive this one.
MacroEditing::MacroEditing(ControllerState& state, MacroEditHost& host, ParameterList& list, MapMode& map,
                           const MacroValues& macros)
    : state_(state), host_(host), list_(list), map_(map), macros_(macros) {}

Track& MacroEditing::track() { return state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))]; }

std::string MacroEditing::freeName() const {
    const Track& t = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
    // Takes the lowest free number, so gaps are filled: with MACRO1 and MACRO3 present the result
    // is MACRO2.
    for (int n = 1;; ++n) {
        const std::string name = "MACRO" + std::to_string(n);
        if (macros::find(t, name) < 0 && !macros::cleanName(name).empty()) return name;
    }
}

// The common opening of the polarity, remove and unmap edits. On true an edit is open and the
// caller must close it with endEdit; on false nothing was opened or ended.
bool MacroEditing::prepare(int macro) {
    if (macro < 0 || state_.bus >= 0 || macro >= track().macroCount) return false;
    // Map mode and a running roll gesture end before beginEdit, so that this edit starts after
    // them and not in their middle.
    map_.endMap();
    if (state_.gesture) host_.cancelRollGesture();
    state_.beginEdit();
    return true;
}

void MacroEditing::addMacro() {
    if (state_.bus >= 0) {
        host_.panelHint("Send effects and the Master have no Macros", 1);
        return;
    }
    map_.endMap();
    if (track().macroCount >= kMaxMacros) {
        host_.panelHint("A sound holds at most " + std::to_string(kMaxMacros) + " Macros", 1);
        return;
    }
    const std::string name = freeName();
    if (state_.gesture) host_.cancelRollGesture();
    state_.beginEdit();
    std::string message;
    const int index = macros::add(state_.project, state_.track, name, false, 0, message);
    // The refusal still has to close the edit, but skips changed() because nothing was added.
    if (index < 0) {
        state_.endEdit();
        host_.panelHint(message, 1);
        return;
    }
    // Pinned before renameMacro runs at the end, which needs a list row or a pin cell to put its
    // field on.
    pins::pin(track(), name);
    // The set of unfolded Macros is keyed by track and name, so finishRename has to carry this
    // entry over to the new name.
    list_.macroOpen.insert({state_.track, name});
    state_.changed();
    state_.endEdit();
    host_.setCurrentKnob(knobs::kFirstMacroCode + index);
    host_.refresh();
    renameMacro(index);
}

void MacroEditing::renameMacro(int m) {
    if (m < 0 || state_.bus >= 0 || m >= track().macroCount) return;
    map_.endMap();
    // A rename still in progress ends before the name is read, so the new field starts from the
    // name as it stands afterwards.
    host_.endRename();
    const std::string name = macros::name(track(), m);
    // The second pass serves a closed list without a matching pin: the first pass finds no place
    // and opens the list, the second looks through its rows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (list_.open) {
            // Brings the rows up to date before they are searched by index.
            list_.refreshList();
            for (int row : list_.knobRows) {
                const ListRow& r = list_.rows[std::size_t(row)];
                // A pinned row can carry the same code; the field belongs on the other one.
                if (r.code != knobs::kFirstMacroCode + m || r.pinnedRow) continue;
                // The row is scrolled to and shown before the field opens over it.
                list_.scrollTo(row);
                list_.showRows(false);
                host_.startRename(m, row, -1, name);
                host_.macroHint("One word of up to " + std::to_string(macros::kMaxNameLength) +
                                    " letters or digits \u00b7 Return keeps it \u00b7 Esc leaves it",
                                m, 0);
                return;
            }
        }
        if (const int pin = host_.pinShowing(m); pin >= 0) {
            host_.startRename(m, -1, pin, name);
            host_.macroHint("One word of up to " + std::to_string(macros::kMaxNameLength) +
                                " letters or digits \u00b7 Return keeps it \u00b7 Esc leaves it",
                            m, 0);
            return;
        }
        // The open list has already been searched, so a second pass would find nothing new.
        if (list_.open) break;
        list_.openList();
    }
    // The open list's search hides the Macro and no pin shows it: there is nowhere to type.
    host_.searchHint("The search hides " + name + " \u00b7 clear it to rename the Macro", 1);
    host_.beep();
}

void MacroEditing::finishRename(int m, const std::string& text) {
    if (m < 0 || m >= track().macroCount) return;
    // Read before the rename, because the old name is the key of the unfolded entry below.
    const std::string old = macros::name(track(), m);
    state_.beginEdit();
    std::string message;
    if (macros::rename(state_.project, state_.track, m, text, message)) {
        const std::string now = macros::name(track(), m);
        // erase tells whether the Macro was unfolded, so a folded one stays folded under its new
        // name.
        if (list_.macroOpen.erase({state_.track, old})) list_.macroOpen.insert({state_.track, now});
        state_.changed();
    } else {
        host_.macroHint(message, m, 1);
        host_.beep();
    }
    state_.endEdit();
}

void MacroEditing::setBipolar(int m, bool bipolar) {
    if (!prepare(m)) return;
    // The state is marked changed only when the call reports success; the hint below appears
    // either way.
    if (macros::setBipolar(state_.project, state_.track, m, bipolar)) state_.changed();
    state_.endEdit();
    const std::string name = macros::name(track(), m);
    host_.macroHint(bipolar ? name + " is bipolar: \u2212100 \u2026 +100 %, each target its own way down"
                            : name + " is unipolar: 0 \u2026 100 %",
                    m, 2);
}

void MacroEditing::removeMacro(int m) {
    if (m < 0 || state_.bus >= 0 || m >= track().macroCount) return;
    // Read while index m still means this Macro. The bounds test above repeats the one in prepare
    // because this read comes first.
    const std::string name = macros::name(track(), m);
    if (!prepare(m)) return;
    macros::remove(state_.project, state_.track, m);
    const int current = host_.currentKnob();
    // Codes follow the Macro's index, so from m on they no longer name the same Macro. Removing
    // Macro 1 drops a current knob on Macro 3, while a knob on Macro 0 stays.
    if (knobs::isMacroCode(current) && current - knobs::kFirstMacroCode >= m) host_.setCurrentKnob(-1);
    state_.changed();
    state_.endEdit();
    const std::string text = "Removed " + name + " with its Lanes and Locks";
    if (list_.open) host_.searchHint(text, 2);
    else host_.panelHint(text, 2);
}

void MacroEditing::unmapTarget(int m, int t) {
    if (m < 0 || t < 0 || state_.bus >= 0 || m >= track().macroCount) return;
    const Macro& macro = track().macros[std::size_t(m)];
    if (t >= macro.targetCount) return;
    // A copy, since unmapping changes the array this target lives in and its pad is still needed
    // for the call.
    const MacroTarget target = macro.targets[std::size_t(t)];
    const param::Info* info = param::find(target.param);
    if (!info) return;
    const std::string targetName = macros_.macroTargetName(target);
    const std::string name = macros::name(track(), m);
    if (!prepare(m)) return;
    // The pad is part of the target's identity: the same parameter may be mapped on several pads.
    if (macros::unmap(state_.project, state_.track, m, *info, target.pad)) state_.changed();
    state_.endEdit();
    host_.searchHint(name + " no longer moves " + targetName, 2);
}

// Resolves a list row to its stored target, or null when any link of the chain is stale. The
// pointer leads into the project, so an edit can invalidate it.
const MacroTarget* MacroEditing::targetOf(int row, int* macro, int* target) const {
    if (row < 0 || row >= int(list_.rows.size()) || state_.bus >= 0) return nullptr;
    const ListRow& r = list_.rows[std::size_t(row)];
    const Track& t = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
    if (r.kind != kMacroTargetRow || r.macro < 0 || r.macro >= t.macroCount) return nullptr;
    const Macro& m = t.macros[std::size_t(r.macro)];
    if (r.target < 0 || r.target >= m.targetCount) return nullptr;
    // Targets without a known parameter are refused here, which lets callers dereference
    // param::find without a test.
    if (!param::find(m.targets[std::size_t(r.target)].param)) return nullptr;
    if (macro) *macro = r.macro;
    if (target) *target = r.target;
    return &m.targets[std::size_t(r.target)];
}

std::string MacroEditing::fieldText(int row, int field) const {
    const MacroTarget* target = targetOf(row);
    if (!target) return "";
    const param::Info& info = *param::find(target->param);
    if (field == 0) return amountText(target->amount, info);
    if (field == 1) return amountText(target->amountDown, info);
    return windowText(*target);
}

bool MacroEditing::commitField(int row, int field, const std::string& text) {
    int m = -1;
    const MacroTarget* found = targetOf(row, &m);
    if (!found) return false;
    // Copied because macros::map below writes to the project the pointer leads into.
    const MacroTarget target = *found;
    const param::Info& info = *param::find(target.param);
    // Four tags are reserved per row: row 2, field 1 gives 9000 + 8 + 1 = 9009.
    const int tag = kMacroFieldFirst + row * 4 + field;
    // Starts from the stored values, so the one typed field changes and the others are passed back
    // as they were.
    float amount = target.amount, down = target.amountDown, from = target.from, to = target.to;
    if (field == 2) {
        if (!parseWindow(text, from, to)) {
            host_.fieldHint("Enter the window as FROM\u2013TO in %, e.g. 50\u2013100", tag, 1);
            host_.beep();
            host_.refresh();
            return false;
        }
    } else {
        float typed = 0;
        if (!parseAmount(text, info, typed)) {
            const std::string unit = macros::unitName(info);
            host_.fieldHint("Enter an amount in " + (unit.empty() ? std::string("%") : unit) + " \u00b7 e.g. " +
                                amountText(target.amount, info),
                            tag, 1);
            host_.beep();
            host_.refresh();
            return false;
        }
        (field == 0 ? amount : down) = typed;
    }
    const bool bipolar = track().macros[std::size_t(m)].bipolar != 0;
    state_.beginEdit();
    std::string message;
    const bool ok =
        macros::map(state_.project, state_.track, m, info, target.pad, amount, bipolar ? down : 0, from, to, message);
    if (ok) state_.changed();
    else host_.fieldHint(message, tag, 1);
    state_.endEdit();
    return ok;
}

bool MacroEditing::stepField(int row, int field, bool up, bool shift) {
    if (field == 2) return false;
    const MacroTarget* target = targetOf(row);
    // An existing row without a target still answers true, so the key counts as handled although
    // nothing changes.
    if (!target) return row >= 0 && row < int(list_.rows.size());
    const param::Info& info = *param::find(target->param);
    const std::string unit = macros::unitName(info);
    // Steps are in stored amounts. For a factor, 1 doubles it and 0.1 multiplies it by about 1.07;
    // without a unit 0.01 is one percent; other units take a hundredth of the parameter's range,
    // or a tenth with shift.
    double step = 0;
    if (unit == "dB") step = shift ? 3 : 0.5;
    else if (unit == "oct" || unit == "\u00d7") step = shift ? 1 : 0.1;
    else if (unit.empty()) step = shift ? 0.1 : 0.01;
    else step = double(info.max - info.min) / (shift ? 10 : 100);
    const float stored = field == 0 ? target->amount : target->amountDown;
    const float next = float(stored + (up ? step : -step));
    // Stepping goes through the text, so it meets the same checks and rounding as typing: 1.234 dB
    // plus 0.5 is written as "+1.73 dB" and stored as 1.73.
    commitField(row, field, amountText(next, info));
    return true;
}

void MacroEditing::tableButton(int row, int button) {
    if (row < 0 || row >= int(list_.rows.size())) return;
    const int m = list_.rows[std::size_t(row)].macro;
    if (m < 0) return;
    // Uni and Bi each set a polarity instead of flipping it, so pressing the same one twice
    // changes nothing more.
    switch (button) {
        case 0: setBipolar(m, false); break;
        case 1: setBipolar(m, true); break;
        case 2: map_.toggleMap(m); break;
        case 3: renameMacro(m); break;
        case 4: removeMacro(m); break;
        default: break;
    }
}

}  // namespace kelvo::app
