// The ".preset" text format: writer and reader.
#include "sound/preset_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "model/names.h"
#include "model/perceptual.h"
#include "sound/macros.h"
#include "sound/pins.h"

namespace kelvo::preset {

namespace {

// Turns a Preset into "key = value" lines and back. The writer works on a normalised copy and
// picks the shortest decimals that read back as the same float. The reader first collects the
// lines, then checks tags, Macros, Pins and values once the engine and role are known, so an
// engine line may stand below the lines that depend on it. A bad line usually costs a warning and
// is dropped or repaired; a missing name, a missing or unknown engine or a malformed sample hash
// refuses the whole text.
constexpr std::string_view kHeader = "# Tarvel Preset";
constexpr std::string_view kTimes = "\u00d7";  // the ratio sign of time amounts
// Applied after a ratio has become its base-2 logarithm, so on time rows it bounds the exponent,
// not the ratio.
constexpr double kMaxAmount = 1000;

// A fixed set, independent of the locale, and free of the trouble that isspace has with negative
// char values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Changes ASCII letters only; bytes of multi-byte characters pass through.
std::string lowerCased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const std::size_t begin = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        // After trailing blanks the second inner loop finds nothing, and this test keeps an empty
        // word out of the list.
        if (i > begin) words.emplace_back(text.substr(begin, i - begin));
    }
    return words;
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += separator;
        text += words[i];
    }
    return text;
}

std::string joined(Words words, std::string_view separator) {
    return joined(std::vector<std::string>(words.begin(), words.end()), separator);
}

// printf's "%.<precision>g" in the C locale.
std::string general(double value, int precision) {
    // Room enough for a sign, 17 digits, a point and an exponent, the longest form asked for here.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// A number as a stream extraction of a double in the C locale reads it: leading white space,
// one optional sign, and the whole rest of the word; only finite values count.
std::optional<double> readNumber(std::string_view word) {
    while (!word.empty() && isSpace(word.front())) word.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand. A second sign is
    // refused, or "+-3" would read as -3.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && (word.front() == '+' || word.front() == '-')) return std::nullopt;
    }
    if (word.empty()) return std::nullopt;
    double value = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value, std::chars_format::general);
    // Comparing ptr with the end refuses trailing text such as "12ms". from_chars also accepts
    // "inf" and "nan", which the finite test turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A double narrowed to float without leaving the float range.
float narrow(double value) { return static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX))); }

// True for infinity too, so callers test for a finite value first or pass a number from
// readNumber.
bool isWhole(double value) { return value == std::trunc(value); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHexDigits[] = "0123456789abcdef";

// The Pad index of a key written "key[N]": -1 for none, -2 for a bad one; `base` gets the key.
int padIndexOf(const std::string& key, std::string& base) {
    // "cutoff[3]" gives the base "cutoff" and 3. Text after the bracket, a fraction such as [1.5]
    // or an index above the last Pad gives -2, and base is then left as it was.
    const std::size_t open = key.find('[');
    if (open == std::string::npos) {
        base = key;
        return -1;
    }
    const std::size_t close = key.find(']', open);
    if (close == std::string::npos || close + 1 != key.size()) return -2;
    const auto n = readNumber(std::string_view(key).substr(open + 1, close - open - 1));
    if (!n || !isWhole(*n) || *n < 0 || *n > kPadCount - 1) return -2;
    base = trimmed(std::string_view(key).substr(0, open));
    return static_cast<int>(*n);
}

std::string lineText(int line, const std::string& message) { return "line " + std::to_string(line) + ": " + message; }

// ---- writer ----

void writeTarget(std::string& out, const Macro& macro, const MacroTarget& target) {
    // A target whose parameter id is not in the registry is left out of the text.
    const param::Info* row = param::find(target.param);
    if (row == nullptr) return;
    // The indent carries meaning: the reader takes a line without "=" as a Macro target only when
    // it starts with white space.
    out += "  ";
    out += row->key;
    if (row->scope == param::Scope::PAD) out += std::string("[") + std::to_string(target.pad) + "]";
    out += ' ';
    out += amountText(*row, target.amount);
    // The reader fills in -amount when the second amount is absent, so only a different one is
    // written. Comparing bits instead of values tells 0 from -0: with amount 0 the default is -0,
    // and an amountDown of +0 is written out.
    if (macro.bipolar != 0 &&
        std::bit_cast<std::uint32_t>(target.amountDown) != std::bit_cast<std::uint32_t>(-target.amount)) {
        out += ' ';
        out += amountText(*row, target.amountDown);
    }
    // The full window 0..1 is what the reader's fresh target is expected to have, so it is left
    // out.
    if (!(target.from == 0 && target.to == 1)) out += ' ' + valueText(target.from) + ".." + valueText(target.to);
    out += '\n';
}

std::string valueLineText(const param::Info& row, float value) {
    // The finite and whole tests come before the cast and the range test, so the index is valid
    // when used. A value that is no valid option index is written as a number instead.
    if (row.curve == param::Curve::OPTIONS && row.options != nullptr && std::isfinite(value) && isWhole(value) &&
        value >= 0 && value < row.optionCount) {
        return row.options[static_cast<int>(value)];
    }
    return valueText(value);
}

// ---- reader ----

struct TargetLine {
    // Only split while the lines are read; the words are judged in addTarget, because the engine
    // line may still follow.
    std::vector<std::string> words;
    int line = 0;
};

// Filled in two steps: readMacro sets name, polarity and value, and addTarget adds the targets
// after the last line is read. The name is kept as a string too, for messages and the test for
// duplicates.
struct MacroBlock {
    Macro macro{};
    std::string name;
    std::vector<TargetLine> targets;
};

// Kept as text with its line number until the engine is known, since that decides which parameters
// are allowed.
struct ParamLine {
    std::string key;
    int pad = -1;
    std::string value;
    int line = 0;
};

// Made for a single read: the members collect state and are not reset. Warnings and error are
// references to the caller's objects, which must outlive the Reader.
class Reader {
public:
    Reader(std::vector<std::string>& warnings, std::string& error) : warnings_(warnings), error_(error) {}

    // The order of the steps matters. The family check needs role and kind, Macro targets and
    // values need the engine, and Pins need the finished Macros because a Pin may name one. The
    // result is assigned only at the end, so a refused text leaves the caller's Preset untouched.
    bool read(const std::string& text, Preset& result) {
        if (!readLines(text)) return false;
        if (preset_.name.empty()) return refuse("A Preset needs a name");
        if (!engineSeen_) return refuse("A Preset needs an engine (ANALOG \u2026 SAMPLER, or DRUMS)");
        if (!roleSeen_) warnings_.push_back("no role, LEAD instead");
        checkFamily();
        checkWords(tags_, characterTags(), kMaxTags, "tag", "tags", preset_.tags);
        checkWords(styles_, styles(), kMaxStyles, "style", "style", preset_.styles);
        for (MacroBlock& block : blocks_) {
            // All targets go in before the Macro is copied into the Preset; one added to the block
            // later would be lost.
            for (const TargetLine& t : block.targets) addTarget(block, t);
            preset_.macros.push_back(block.macro);
        }
        // An empty "pins =" line still counts and gives a Preset with own Pins but none in the
        // list; without the line the engine's default Pins apply.
        if (pinsSeen_) checkPins();
        if (!sample_.empty() && !readSample()) return false;
        for (const ParamLine& p : params_) addValue(p);
        normalize(preset_);
        result = std::move(preset_);
        error_.clear();
        return true;
    }

private:
    struct WordLine {
        std::vector<std::string> words;
        int line = 0;
    };

    bool refuse(std::string message) {
        error_ = std::move(message);
        return false;
    }

    void warn(int line, const std::string& message) { warnings_.push_back(lineText(line, message)); }

    bool kit() const { return preset_.kind == TrackKind::DRUMS; }

    bool readLines(const std::string& text) {
        MacroBlock* open = nullptr;
        int number = 0;
        std::size_t pos = 0;
        // With <= a last line without a newline is handled like the others. A text that ends in a
        // newline yields one more empty line, which is skipped, and then pos passes the size and
        // the loop ends.
        while (pos <= text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string_view raw(text.data() + pos, end - pos);
            pos = end + 1;
            ++number;
            // Accepts files with CRLF line ends.
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            const std::string line = trimmed(raw);
            // Stands before the reset of open, so blank lines and comments may lie between the
            // targets of a Macro.
            if (line.empty() || line.front() == '#') continue;
            // Asked of the raw line, since trimming has removed the indent from the other.
            const bool indented = !raw.empty() && isSpace(raw.front());
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) {
                if (indented && open != nullptr) {
                    open->targets.push_back({splitWords(line), number});
                } else {
                    warn(number, indented ? "a Macro target outside a macro, skipped" : "not \"key = value\", skipped");
                }
                continue;
            }
            // Each "key = value" line, indented or not, ends the current Macro. This also drops
            // the pointer into blocks_ before readMacro can grow that vector and move its
            // elements. After a skipped Macro it stays null, so the targets below are reported and
            // not added to the Macro before.
            open = nullptr;
            const std::string key = lowerCased(trimmed(std::string_view(line).substr(0, eq)));
            // Split at the first "=", so a value may itself contain one.
            const std::string value = trimmed(std::string_view(line).substr(eq + 1));
            if (key == "name") {
                if (value.size() > static_cast<std::size_t>(kMaxNameLength)) {
                    warn(number, "name longer than " + std::to_string(kMaxNameLength) + " characters, cut");
                }
                preset_.name = presetNameOf(value);
            } else if (key == "role") {
                roleSeen_ = true;
                if (!parseRole(value, preset_.role)) {
                    preset_.role = Role::LEAD;
                    warn(number, "unknown role " + value + ", LEAD instead");
                }
            } else if (key == "family") {
                preset_.family = upperCased(value);
                familyLine_ = number;
            } else if (key == "tags") {
                // A later line with the same key replaces the earlier one as a whole; the lists
                // are not merged.
                tags_ = {splitWords(upperCased(value)), number};
            } else if (key == "style") {
                styles_ = {splitWords(upperCased(value)), number};
            } else if (key == "pins") {
                pins_ = {splitWords(lowerCased(value)), number};
                pinsSeen_ = true;
            } else if (key == "engine") {
                if (!readEngine(value, number)) return false;
            } else if (key == "macro") {
                open = readMacro(value, number);
            } else if (key == "sample") {
                sample_ = value;
            } else if (key == "sample_name") {
                preset_.sampleName = shortName(value);
            } else {
                // A key that is none of the above is taken for a parameter here. Whether the
                // registry knows it is settled in addValue.
                ParamLine p{.key = {}, .pad = -1, .value = value, .line = number};
                p.pad = padIndexOf(key, p.key);
                if (p.pad == -2) {
                    warn(number, "bad Pad index in " + key + ", skipped");
                } else {
                    params_.push_back(std::move(p));
                }
            }
        }
        return true;
    }

    // For a kit the engine field is set to ANALOG, the value that the Preset record gives it
    // there. An unknown word ends the reading at once, as values and Macros could not be judged
    // without an engine.
    bool readEngine(const std::string& value, int line) {
        const std::string word = upperCased(value);
        if (word == "DRUMS") {
            preset_.kind = TrackKind::DRUMS;
            preset_.engine = SynthKind::ANALOG;
            engineSeen_ = true;
            return true;
        }
        for (int i = 0; i < kSynthKindCount; ++i) {
            const auto engine = static_cast<SynthKind>(i);
            if (word == synthKindName(engine)) {
                preset_.kind = TrackKind::MELODIC;
                preset_.engine = engine;
                engineSeen_ = true;
                return true;
            }
        }
        return refuse("Unknown engine " + value + " (line " + std::to_string(line) + ")");
    }

    // Polarity and value may be left out: "macro = WOW" is unipolar with value 0. The returned
    // pointer refers into blocks_ and is valid until the next Macro is added.
    MacroBlock* readMacro(const std::string& value, int line) {
        const std::vector<std::string> words = splitWords(value);
        if (words.empty() || words.size() > 3) {
            warn(line, "a macro is \"macro = NAME uni|bi VALUE\", skipped");
            return nullptr;
        }
        const std::string name = macros::cleanName(words[0]);
        if (name.empty()) {
            warn(line, "Macro name " + words[0] +
                           " is not one word of letters, digits, _ or - (or is a parameter's key), skipped");
            return nullptr;
        }
        // The first Macro of a name wins. The comparison uses the cleaned name, the form that the
        // Preset stores.
        if (std::any_of(blocks_.begin(), blocks_.end(), [&](const MacroBlock& b) { return b.name == name; })) {
            warn(line, "a second Macro " + name + ", skipped");
            return nullptr;
        }
        if (static_cast<int>(blocks_.size()) >= kMaxPresetMacros) {
            warn(line, "a sound holds at most " + std::to_string(kMaxPresetMacros) + " Macros, " + name + " skipped");
            return nullptr;
        }
        MacroBlock block;
        block.name = name;
        setName(block.macro.name, name);
        if (words.size() >= 2) {
            const std::string polarity = upperCased(words[1]);
            if (polarity == "BI" || polarity == "BIPOLAR") {
                block.macro.bipolar = 1;
            } else if (polarity != "UNI" && polarity != "UNIPOLAR") {
                warn(line, "polarity is uni or bi, " + words[1] + " read as uni");
            }
        }
        if (words.size() == 3) {
            const auto n = readNumber(words[2]);
            if (!n) {
                warn(line, "cannot read the value of Macro " + name + ", 0 instead");
            } else {
                const float v = narrow(*n);
                // The range depends on the polarity, so the polarity word has to be read before
                // this.
                block.macro.value = macros::clampValue(block.macro.bipolar != 0, v);
                if (block.macro.value != v)
                    warn(line, "Macro " + name + " = " + words[2] + " is outside its range, clamped");
            }
        }
        blocks_.push_back(std::move(block));
        return &blocks_.back();
    }

    void checkFamily() {
        if (preset_.family.empty() || familyValid(preset_)) return;
        const std::string& f = preset_.family;
        // familyValid fails for two reasons, told apart here: a family that the Role does have can
        // only be wrong about KIT against the track kind, anything else is unknown to the Role.
        if (familyIndex(preset_.role, f) >= 0) {
            warn(familyLine_,
                 kit() ? "a Drums kit's family is KIT, " + f + " dropped" : "family KIT is for Drums kits, dropped");
        } else {
            warn(familyLine_, "family " + f + " is not one of " + roleName(preset_.role) + "'s (" +
                                  joined(families(preset_.role), ", ") + "), dropped");
        }
        // Must come after the messages, because f refers to this same string.
        preset_.family.clear();
    }

    // Keeps words in the order given and cuts the list after repeats and unknown words are gone,
    // so these take up no place. With a limit of 2, "A A B C" over a vocabulary of A, B and C
    // keeps A and B.
    void checkWords(const WordLine& given, Words vocabulary, int limit, const std::string& single,
                    const std::string& plural, std::vector<std::string>& out) {
        out.clear();
        for (const std::string& w : given.words) {
            if (std::find(vocabulary.begin(), vocabulary.end(), w) == vocabulary.end()) {
                warn(given.line, "unknown " + single + " " + w + " (" + joined(vocabulary, ", ") + "), dropped");
            } else if (std::find(out.begin(), out.end(), w) != out.end()) {
                warn(given.line, single + " " + w + " repeats, dropped");
            } else {
                out.push_back(w);
            }
        }
        if (static_cast<int>(out.size()) > limit) {
            out.resize(static_cast<std::size_t>(limit));
            warn(given.line, plural + " holds at most " + std::to_string(limit) + ", kept " + joined(out, " "));
        }
    }

    // A Macro amount in the row's perceptual unit; a ratio ("×0.5") only on time rows.
    static std::optional<float> readAmount(std::string_view word, const param::Info& row) {
        bool ratio = false;
        if (word.starts_with(kTimes)) {
            ratio = true;
            // The sign is more than one byte in UTF-8, so its whole length is removed, not one
            // character.
            word.remove_prefix(kTimes.size());
        } else if (!word.empty() && (word.front() == 'x' || word.front() == 'X')) {
            ratio = true;
            word.remove_prefix(1);
        }
        if (!word.empty() && word.front() == '+') word.remove_prefix(1);
        auto n = readNumber(word);
        if (!n) return std::nullopt;
        if (ratio) {
            // Zero and negative ratios have no logarithm. On a time row "×0.5" becomes -1 and "x2"
            // becomes 1; a plain 1 is taken as the exponent itself and so means the same as "x2".
            if (perceptual::unitOf(row) != perceptual::Unit::TIME || !(*n > 0)) return std::nullopt;
            n = std::log2(*n);
        }
        if (!(std::fabs(*n) <= kMaxAmount)) return std::nullopt;
        return static_cast<float>(*n);
    }

    // The target is built in a local record and added as the last step, so a line that is skipped
    // at any check leaves the Macro as it was.
    void addTarget(MacroBlock& block, const TargetLine& t) {
        const int line = t.line;
        const std::string& m = block.name;
        if (t.words.size() < 2 || t.words.size() > 4) {
            warn(line, "a Macro target is \"KEY AMOUNT [AMOUNT AT -100 %] [FROM..TO]\", skipped");
            return;
        }
        const std::string whole = lowerCased(t.words[0]);
        std::string key;
        const int pad = padIndexOf(whole, key);
        if (pad == -2) {
            warn(line, "bad Pad index in " + whole + ", skipped");
            return;
        }
        const param::Info* row = param::find(key.c_str());
        if (row == nullptr) {
            warn(line, "unknown parameter " + key + " in Macro " + m + ", skipped");
            return;
        }
        if (!macros::targetable(*row, preset_.kind, preset_.engine)) {
            warn(line, "Macro " + m + " cannot move " + key + " on " + engineName(preset_) + ", skipped");
            return;
        }
        const bool padRow = row->scope == param::Scope::PAD;
        // A Pad index must be present exactly when the row belongs to a Pad; both mismatches are
        // refused instead of guessing a Pad.
        if (padRow != (pad >= 0)) {
            warn(line, key + (padRow ? " needs a Pad index, skipped" : " takes no Pad index, skipped"));
            return;
        }
        const bool bipolar = block.macro.bipolar != 0;
        const auto amount = readAmount(t.words[1], *row);
        if (!amount) {
            warn(line, "cannot read the amount " + t.words[1] + " of " + key + ", skipped");
            return;
        }
        MacroTarget target{};
        target.param = row->id;
        target.pad = static_cast<std::uint8_t>(padRow ? pad : 0);
        target.amount = *amount;
        // A bipolar Macro swings the same distance the other way unless the line says otherwise:
        // "+12" gives -12 at the low end. A unipolar Macro has no low side and holds 0.
        target.amountDown = bipolar ? -*amount : 0.0f;
        for (std::size_t i = 2; i < t.words.size(); ++i) {
            const std::string& w = t.words[i];
            const std::size_t dots = w.find("..");
            // Tested before the amount, since the window may come third when no second amount is
            // given, as in "+12 0.2..0.8".
            if (dots != std::string::npos) {
                const auto from = readNumber(std::string_view(w).substr(0, dots));
                const auto to = readNumber(std::string_view(w).substr(dots + 2));
                const float f = from ? narrow(*from) : 0, e = to ? narrow(*to) : 0;
                // The window must be complete and not empty, so "0.5..0.5" fails. A bad window is
                // ignored and the target keeps its default one, while an unreadable second amount
                // further down drops the whole target.
                if (from && to && 0 <= f && f < e && e <= 1) {
                    target.from = f;
                    target.to = e;
                } else {
                    warn(line, "a window is FROM..TO within 0..1, " + w + " ignored");
                }
            } else if (bipolar && i == 2) {
                const auto down = readAmount(w, *row);
                if (!down) {
                    warn(line, "cannot read the amount " + w + " of " + key + ", skipped");
                    return;
                }
                target.amountDown = *down;
            } else {
                warn(line, bipolar ? "one amount at -100 %; " + w + " ignored"
                                   : "a unipolar Macro has no amount at -100 %; " + w + " ignored");
            }
        }
        Macro& macro = block.macro;
        // Only the first targetCount slots are in use; the rest of the array must not take part in
        // the search.
        const auto end = macro.targets.begin() + macro.targetCount;
        // The Pad is part of the identity: the same parameter on two Pads makes two targets.
        if (std::any_of(macro.targets.begin(), end,
                        [&](const MacroTarget& o) { return o.param == target.param && o.pad == target.pad; })) {
            warn(line, "Macro " + m + " moves " + key + " twice, the second skipped");
            return;
        }
        // Guards the fixed-size array against a write past its end. It comes after the test for
        // repeats, so a repeated target in a full Macro is reported as a repeat.
        if (macro.targetCount >= kMaxMacroTargets) {
            warn(line,
                 "a Macro moves at most " + std::to_string(kMaxMacroTargets) + " parameters, " + key + " skipped");
            return;
        }
        macro.targets[macro.targetCount++] = target;
    }

    void checkPins() {
        preset_.ownPins = true;
        preset_.pins.clear();
        for (const std::string& word : pins_.words) {
            // Macro names are tried first and come back in upper case, while the words were
            // lower-cased on reading. Repeats are compared in that final form, so "wow" and "WOW"
            // are one Pin when a Macro has that name.
            std::string pin = macroPinName(preset_, word);
            const bool macro = !pin.empty();
            if (!macro) pin = word;
            if (std::find(preset_.pins.begin(), preset_.pins.end(), pin) != preset_.pins.end()) {
                warn(pins_.line, "Pin " + pin + " repeats, dropped");
            } else if (!macro && !pins::valid(preset_.kind, preset_.engine, pin)) {
                warn(pins_.line, "Pin " + pin + " is not a parameter of " + engineName(preset_) +
                                     " or a Macro of the Preset, dropped");
            } else if (static_cast<int>(preset_.pins.size()) >= kMaxPresetPins) {
                warn(pins_.line, "pins holds at most " + std::to_string(kMaxPresetPins) + ", " + pin + " dropped");
            } else {
                preset_.pins.push_back(std::move(pin));
            }
        }
    }

    // A sample line on another engine is only a warning and returns true; false is kept for a hash
    // that cannot be read, which refuses the Preset.
    bool readSample() {
        if (kit() || preset_.engine != SynthKind::SAMPLER) {
            warnings_.push_back("sample is for SAMPLER Presets, skipped");
            return true;
        }
        std::array<std::uint8_t, 32> hash{};
        bool any = false;
        // The length is settled first, so both digit positions in the loop lie inside the string.
        // The first bad digit clears ok and ends the loop.
        bool ok = sample_.size() == 64;
        for (std::size_t i = 0; ok && i < 32; ++i) {
            const int hi = hexDigit(sample_[2 * i]), lo = hexDigit(sample_[2 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            // Two digits make one byte, the high half first: "a3" is 10 * 16 + 3 = 163.
            hash[i] = static_cast<std::uint8_t>(ok ? hi * 16 + lo : 0);
            any = any || hash[i] != 0;
        }
        if (!ok || !any) return refuse("A sample is 64 hex characters");
        preset_.sampleHash = hash;
        return true;
    }

    // The checks go from the specific to the general. The later call of holds would also refuse
    // project, mix and wrong-kind rows, but could not say why, so those are sorted out before it
    // with messages of their own.
    void addValue(const ParamLine& p) {
        const std::string& k = p.key;
        const int line = p.line;
        const param::Info* row = param::find(k.c_str());
        if (row == nullptr) return warn(line, "unknown parameter " + k + ", skipped");
        if (k == "engine" || k == "track_kind") return warn(line, k + " comes from the engine line, skipped");
        if (row->scope == param::Scope::PROJECT)
            return warn(line, k + " belongs to the project, not a Preset; skipped");
        if (row->mix) return warn(line, k + " belongs to the mix, not a Preset; skipped");
        const bool padRow = row->scope == param::Scope::PAD;
        const bool applies = kit() ? (padRow || row->applies != param::Applies::MELODIC)
                                   : (!padRow && row->applies != param::Applies::PADS);
        if (!applies) {
            return warn(line, k + (kit() ? " is not used by a Drums kit, skipped"
                                         : " is not used by a melodic Track, skipped"));
        }
        // What is left for this test are rows bound to one engine, such as a "drawbar_" key when
        // the engine is not ORGAN.
        if (!holds(*row, preset_.kind, preset_.engine)) {
            return warn(line, k + " is not used by " + engineName(preset_) + ", skipped");
        }
        if (!padRow && p.pad >= 0) return warn(line, k + " takes no Pad index, skipped");
        if (padRow && p.pad < 0) {
            return warn(line, k + " needs a Pad index (" + k + "[0] .. " + k + "[7]), skipped");
        }
        std::optional<double> number;
        if (row->curve == param::Curve::OPTIONS && row->options != nullptr) {
            // The word is upper-cased before it is compared with the table as it stands. An option
            // may also be given by its index, which the number reading below picks up.
            const std::string word = upperCased(p.value);
            for (int i = 0; i < row->optionCount; ++i) {
                if (word == row->options[i]) {
                    number = i;
                    break;
                }
            }
        }
        if (!number) number = readNumber(p.value);
        if (!number) return warn(line, "cannot read " + k + " = " + p.value + ", skipped");
        double v = *number;
        if (row->curve == param::Curve::INTEGER || row->curve == param::Curve::OPTIONS) {
            if (!isWhole(v)) {
                // Halves are rounded away from zero: 2.5 becomes 3 and -2.5 becomes -3.
                v = std::round(v);
                warn(line, k + " is a whole number; " + p.value + " rounded");
            }
            // -0 ("-0", or -.3 rounded) is the whole number 0: kept as -0 it would differ from the
            // default 0 by its bits, be written as option 0 and read back as the default.
            v += 0.0;
        }
        // Compare as the float the Track will hold: the writer's text of a float limit such as
        // 0.001 reads back as a double just below it. Beyond the float range is plainly outside.
        const float stored = std::abs(v) > double(std::numeric_limits<float>::max())
                                 ? (v > 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity()
                                 : static_cast<float>(v);
        // A number such as 1e300 arrives here as infinity, fails the comparison with a finite
        // limit and is clamped to it. A value within the limits is left alone, so the cast below
        // gives the same float that was tested.
        if (stored < row->min || stored > row->max) {
            v = std::clamp(v, double(row->min), double(row->max));
            warn(line, k + " = " + p.value + " is outside " + valueText(row->min) + " .. " + valueText(row->max) +
                           ", clamped to " + valueText(static_cast<float>(v)));
        }
        preset_.values.push_back({k, p.pad, static_cast<float>(v)});
    }

    std::vector<std::string>& warnings_;
    std::string& error_;
    // Built up step by step and moved out only when the whole text was accepted.
    Preset preset_;
    bool engineSeen_ = false;
    bool roleSeen_ = false;
    bool pinsSeen_ = false;
    // Remembered because the family is checked after all lines are read, and its warning should
    // still name the right one.
    int familyLine_ = 0;
    WordLine tags_, styles_, pins_;
    std::string sample_;
    std::vector<MacroBlock> blocks_;
    std::vector<ParamLine> params_;
};

}  // namespace

std::string valueText(float value) {
    // -0 equals 0 but has other bits; writing the sign lets it survive a round trip.
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // Without this, a value like 1000000 would come out as "1e+06". Below ten million the cast to
    // long is exact.
    if (std::isfinite(value) && isWhole(value) && std::fabs(value) < 10000000.0f) {
        return std::to_string(static_cast<long>(value));
    }
    // Takes the fewest digits that read back as the same float: 0.25 fails with one digit as "0.2"
    // and passes with two. Nine significant digits are enough for any finite float.
    for (int precision = 1; precision <= 9; ++precision) {
        std::string text = general(value, precision);
        const auto back = readNumber(text);
        if (back && static_cast<float>(*back) == value) return text;
    }
    // Reached by infinity and NaN, which readNumber refuses, so no precision in the loop can
    // match.
    return general(value, 9);
}

std::string amountText(const param::Info& row, float amount) {
    if (perceptual::unitOf(row) == perceptual::Unit::TIME) {
        // Time amounts are stored as powers of two: 1 is written as "×2" and -1 as "×0.5". The
        // test in the loop repeats the reader's way back through log2, so the text chosen gives
        // the same amount. Up to 17 digits are tried, as many as a double needs.
        const double ratio = std::exp2(static_cast<double>(amount));
        for (int precision = 1; precision <= 17; ++precision) {
            std::string text = general(ratio, precision);
            const auto back = readNumber(text);
            if (back && *back > 0 && static_cast<float>(std::log2(*back)) == amount) return std::string(kTimes) + text;
        }
        return std::string(kTimes) + general(ratio, 17);
    }
    const std::string text = valueText(amount);
    // The plus only makes the direction plain; valueText supplies the minus, and the reader drops
    // the plus.
    return amount > 0 ? "+" + text : text;
}

std::string write(const Preset& original) {
    // Works on a copy, so the caller's Preset stays as it is and the text always shows the
    // canonical form.
    Preset p = original;
    normalize(p);
    std::string out;
    out += kHeader;
    out += '\n';
    out += "name = " + p.name + "\n";
    out += std::string("role = ") + roleName(p.role) + "\n";
    if (!p.family.empty()) out += "family = " + p.family + "\n";
    if (!p.tags.empty()) out += "tags = " + joined(p.tags, " ") + "\n";
    if (!p.styles.empty()) out += "style = " + joined(p.styles, " ") + "\n";
    out += std::string("engine = ") + engineName(p) + "\n";
    if (std::any_of(p.sampleHash.begin(), p.sampleHash.end(), [](std::uint8_t b) { return b != 0; })) {
        out += "sample = ";
        for (std::uint8_t b : p.sampleHash) {
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 15];
        }
        out += '\n';
        // Written only together with a sample, since the name is empty without one.
        if (!p.sampleName.empty()) out += "sample_name = " + p.sampleName + "\n";
    }
    if (p.ownPins) {
        // Written even when the list is empty, because the bare line is what tells own Pins from
        // the engine's defaults.
        out += "pins =";
        for (const std::string& pin : p.pins) out += " " + pin;
        out += '\n';
    }
    for (const Macro& m : p.macros) {
        out += "macro = " + nameText(m.name) + (m.bipolar != 0 ? " bi " : " uni ") + valueText(m.value) + "\n";
        // Keeps the loop inside the fixed array should the stored count be larger.
        const int targets = std::min<int>(m.targetCount, kMaxMacroTargets);
        for (int i = 0; i < targets; ++i) writeTarget(out, m, m.targets[i]);
    }
    if (!p.values.empty()) out += '\n';
    int previousPad = -1;
    for (const Value& v : p.values) {
        const param::Info* row = param::find(v.key.c_str());
        if (row == nullptr) continue;
        std::string key = v.key;
        if (v.pad >= 0 && v.pad < kPadCount) {
            // Normalised values are ordered by track and then by Pad, so a change of Pad happens
            // once per Pad and each gets one heading. The heading starts with "#", so the reader
            // passes over it.
            if (v.pad != previousPad) out += "\n# Pad " + std::to_string(v.pad) + "\n";
            key += std::string("[") + std::to_string(v.pad) + "]";
        }
        previousPad = v.pad;
        out += key + " = " + valueLineText(*row, v.value) + "\n";
    }
    return out;
}

// Warnings are added to what the caller's list already holds, and on failure too those found so
// far stay there. The fresh Reader keeps one text's state from reaching the next.
bool parse(const std::string& text, Preset& preset, std::vector<std::string>& warnings, std::string& error) {
    Reader reader(warnings, error);
    return reader.read(text, preset);
}

}  // namespace kelvo::preset
