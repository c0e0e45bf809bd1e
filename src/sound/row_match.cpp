// Row matching: weighted literal rules, then approximate matches, with the sound-word synonyms.
#include "sound/row_match.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace kelvo::paramlist {
namespace {

using search::Kind;
using search::Match;

// Scores how well a row fits a typed query. match splits the query into words and tries each one
// against the row's caption, key, section, synonyms and macros in a fixed order, turning to
// approximate matching only when every literal rule has failed. The results are folded together
// through search::both, and a single word that fits nowhere rejects the row. The synonyms come
// from one shared read-only table, which soundWords narrows to the row once per call.
struct Synonyms {
    std::vector<std::string> words;
    std::vector<std::string> keys;
};

// Built once on first use (thread-safe static initialisation), read-only afterwards.
const std::vector<Synonyms>& synonyms() {
    // Keys are searched for inside a lower-cased caption, so a key containing capitals could never
    // be found there. A key may stand in several entries, as "attack" does, and a row then
    // collects the words of each.
    static const std::vector<Synonyms> table = {
        {{"muffled", "muffle", "dark", "darker", "warm", "warmer", "dull", "bright", "brighter", "brightness", "mellow",
          "harsh", "airy", "air", "crisp"},
         {"cutoff", "eq_high", "lowpass", "filter_env"}},
        {{"space", "room", "hall", "ambience", "ambient", "verb", "reverb", "wet", "distance", "far", "reflections"},
         {"reverb", "hall", "room_mix", "room_size", "room_decay"}},
        {{"echo", "repeat", "repeats"}, {"delay"}},
        {{"tail", "fade", "long", "longer", "short", "shorter", "ring", "pluck", "staccato"},
         {"release", "decay", "pad_decay", "pad_tail_time"}},
        {{"attack", "punch", "punchy", "snap", "transient", "hard", "harder", "sharp", "soft", "softer", "gentle"},
         {"attack", "pad_snap", "click", "pitch_env", "filter_attack"}},
        {{"wide", "wider", "width", "stereo", "spread", "narrow", "mono"},
         {"width", "unison_spread", "pan", "pad_pan", "mono_below"}},
        {{"vibrato", "wobble", "tremolo", "modulation", "movement", "moving", "motion", "animated", "alive", "still",
          "static"},
         {"lfo_depth", "lfo_rate", "lfo2_depth", "lfo2_rate", "mod_depth"}},
        {{"dirt", "dirty", "clean", "distortion", "distort", "saturation", "saturate", "crunch", "grit", "gritty",
          "fuzz", "drive"},
         {"insert_drive", "filter_drive", "crush_bits", "pad_drive"}},
        {{"volume", "loud", "loudness", "gain"}, {"level", "trim", "pad_level"}},
        {{"tune", "tuning", "detune", "pitch"}, {"transpose", "fine", "unison_detune", "pad_pitch"}},
        {{"portamento", "slide"}, {"glide"}},
        {{"sidechain", "pump", "pumping"}, {"duck_amount", "duck_source", "duck_release"}},
        {{"chorus", "flanger", "phaser", "ensemble", "vinyl"}, {"mod_type"}},
        {{"thin", "thinner", "thick", "full", "fuller", "fat", "body", "weight", "heavy"},
         {"sub_level", "eq_low", "unison", "highpass"}},
        {{"lofi", "bitcrush", "crush", "bits"}, {"crush_bits", "crush_rate", "sample_lofi"}},
        {{"speed", "stretch", "faster", "slower", "halftime", "tempo"}, {"sample_speed"}},
        {{"envelope", "env", "adsr"}, {"attack", "decay", "sustain", "release"}},
    };
    return table;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An entry applies when one of its keys equals the row's key or occurs anywhere in the caption.
// The caption "filter attack" therefore picks up both the punch words and the envelope words.
// Repeated words would do no harm, since match only asks whether one fits or which scores highest.
std::vector<std::string> soundWords(const std::string& key, const std::string& caption) {
    std::vector<std::string> out;
    for (const Synonyms& entry : synonyms()) {
        const bool applies = std::any_of(entry.keys.begin(), entry.keys.end(), [&](const std::string& k) {
            return k == key || caption.find(k) != std::string::npos;
        });
        if (applies) out.insert(out.end(), entry.words.begin(), entry.words.end());
    }
    return out;
}

// Only the kind is taken from search::exact; its score is dropped because match assigns its own
// weights.
bool isStart(const Match& m) { return m.kind == Kind::Start; }
bool isInside(const Match& m) { return m.kind == Kind::Inside; }

}  // namespace

Match match(const Row& row, const std::string& text) {
    const std::string caption = lowered(row.label);
    const std::string& key = row.key;
    const std::string section = lowered(row.section);
    // The approximate search gets "filter drive" for the key "filter_drive", while the literal
    // rules keep the underscore form.
    std::string keyWords = key;
    std::replace(keyWords.begin(), keyWords.end(), '_', ' ');
    const std::string macros = lowered(row.macros);
    const std::vector<std::string> sounds = soundWords(key, caption);

    // When the text yields no words the loop is skipped and this seed is returned, so the row
    // still matches, with score 0.
    Match result{Kind::Start, 0};
    for (const std::string& w : search::words(text)) {
        Match m;
        // A prefix needs three letters, so "bri" reaches "bright" but "br" does not.
        const bool soundWord = std::any_of(sounds.begin(), sounds.end(), [&](const std::string& s) {
            return s == w || (w.size() >= 3 && s.starts_with(w));
        });
        // The first rule that hits decides, even if a later one carries a larger number: a sound
        // word that also lies inside the caption gets Start 2, not Inside 3. Reordering these
        // branches changes the ranking.
        if (caption.starts_with(w)) m = {Kind::Start, 8};
        else if (isStart(search::exact(w, caption))) m = {Kind::Start, 6};
        else if (isStart(search::exact(w, key))) m = {Kind::Start, 4};
        else if (isStart(search::exact(w, section))) m = {Kind::Start, 3};
        else if (soundWord) m = {Kind::Start, 2};
        else if (!macros.empty() && isStart(search::exact(w, macros))) m = {Kind::Start, 2};
        else if (isInside(search::exact(w, caption))) m = {Kind::Inside, 3};
        else if (isInside(search::exact(w, key))) m = {Kind::Inside, 2};
        else if (isInside(search::exact(w, section))) m = {Kind::Inside, 1};
        else {
            // Here the sources compete and the highest total wins. A closest score of 3 on the
            // caption becomes 5 and beats a 4 on the section, which gets no bonus.
            int best = 0;
            if (const Match c = search::closest(w, caption); c.kind != Kind::None) best = std::max(best, c.score + 2);
            if (const Match c = search::closest(w, keyWords); c.kind != Kind::None) best = std::max(best, c.score + 1);
            if (const Match c = search::closest(w, section); c.kind != Kind::None) best = std::max(best, c.score);
            // A typo limit of zero for this word length skips the scan over the synonyms.
            if (search::typoLimit(w.size()) != 0 && !sounds.empty()) {
                int typo = 0;
                for (const std::string& s : sounds) typo = std::max(typo, search::typo(w, s));
                // Synonym typos lose a point, so a typo score of 1 ends at 0 and does not match by
                // itself, while 2 gives 1.
                if (typo > 0) best = std::max(best, typo - 1);
            }
            m = best > 0 ? Match{Kind::Close, best} : Match{};
        }
        result = search::both(result, m);
        // Every word has to match, so the remaining ones are not examined after a failure.
        if (result.kind == Kind::None) return {};
    }
    return result;
}

}  // namespace kelvo::paramlist
