// Name tables and the rules of the fixed-width name fields.
#include "model/names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace kelvo {
namespace {

// Ties the display texts of one engine together. The four params labels stand in the order of
// Track::engineParams, because engineParamName picks one by that index.
struct EngineText {
    const char* name;
    const char* conceptLine;
    const char* params[4];
    const char* description;
};

// Rows are looked up by the numeric value of SynthKind, so they must stand in enum order. The
// assert below checks just the number of rows: two swapped rows would still compile and show the
// wrong texts.
constexpr EngineText kEngines[] = {
    {.name = "ANALOG",
     .conceptLine = "COUPLED OSCILLATORS",
     .params = {"SHAPE", "RATIO", "DETUNE", "STEREO"},
     .description = "Two oscillators morph from sine through triangle and saw to pulse. Ratio sets the second "
                    "oscillator's interval, or the sync ratio in SYNC mode; detune thickens them; stereo splits "
                    "them left and right."},
    {.name = "FM",
     .conceptLine = "PHASE COUPLING",
     .params = {"TONE", "RATIO", "SHAPE", "FEEDBACK"},
     .description = "A carrier and modulator exchange phase. Tone sets the modulation index, ratio their coupling, "
                    "shape adds a saw edge and feedback lets the modulator bend itself toward a bowed buzz."},
    {.name = "TINE",
     .conceptLine = "STRUCK METAL",
     .params = {"TONE", "TEXTURE", "PUNCH", "TINE"},
     .description = "A strike excites a fundamental and inharmonic metal modes. Tone controls ring, texture the "
                    "ratios, punch the impact."},
    {.name = "ORGAN",
     .conceptLine = "PIPES AND ROTOR",
     .params = {"TYPE", "BASS", "ROTOR", "CLICK"},
     .description = "Eight drawbar partials through a rotary speaker. Type sets the registration, bass the low "
                    "octave, rotor spins horn and drum from still to fast, click adds the key contact."},
    {.name = "WAVETABLE",
     .conceptLine = "CONTOUR ATLAS",
     .params = {"TABLE", "POSITION", "WARP", "DRIFT"},
     .description = "Scan an atlas of harmonic contours. Table and position choose the surface, warp bends the "
                    "phase and drift detunes the warp oscillator away from the note for inharmonic bells."},
    {.name = "SWARM",
     .conceptLine = "NOISE COLONY",
     .params = {"SWARM", "AM", "FM", "DETUNE"},
     .description = "Three oscillators move through correlated noise. Swarm adds roughness; AM and FM agitate "
                    "amplitude and pitch."},
    {.name = "VOICE",
     .conceptLine = "MOUTH AND BODY",
     .params = {"BREATH", "VOWEL", "BITE", "BODY"},
     .description = "A formant mouth over a clean sine body. Vowel moves three formants from u to i, breath mixes "
                    "air into them, bite drives the mouth into a growl and body sets the clean low layer."},
    {.name = "MACHINE",
     .conceptLine = "STRUCK AND SCRAPED",
     .params = {"METAL", "SCRAPE", "STRIKE", "STEREO"},
     .description = "Struck and scraped industrial material. Metal sets the ring, from dull thud to long metal; "
                    "scrape adds friction grains; strike sets the hit from soft mallet to hard steel; stereo "
                    "splits left and right material."},
    {.name = "RIFT",
     .conceptLine = "FRACTURED MATTER",
     .params = {"MATTER", "TEAR", "SHARDS", "STRETCH"},
     .description = "Matter dissolves pitch into noise. Tear breaks its tuning; shards slices and reverses its own "
                    "sound; stretch sets how far the slices speed up, slow down and reverse."},
    {.name = "PERC",
     .conceptLine = "STRUCK SKIN",
     .params = {"TONE", "SWEEP", "SNAP", "DRIVE"},
     .description = "A synthesized drum voice played from notes. Perc model picks kick, tom, conga or metal; sweep "
                    "bends the pitch down, snap adds the beater, tone colours it and drive saturates. Notes tune "
                    "the drum, so a kick becomes an 808 bass."},
    {.name = "SAMPLER",
     .conceptLine = "RECORDED SOUND",
     .params = {"START", "LOOP", "FADE", "END"},
     .description = "A recorded Sample played from notes. Start and end set the part that plays, loop the part a "
                    "held note repeats, fade softens the loop seam and the end. A one-shot plays through; keys "
                    "follows the note and loops."},
};
static_assert(std::size(kEngines) == kSynthKindCount);

// The index is the byte stored in Track::drumModel and Track::percModel, so inserting a name in
// the middle would rename the sounds of existing Tracks. The default Pad bytes 0, 1, 3, 4 read
// KICK, SNARE, CLOSED HAT, OPEN HAT.
constexpr const char* kDrumModels[] = {"KICK",    "SNARE",  "CLAP",   "CLOSED HAT", "OPEN HAT", "TOM",  "RIM",
                                       "COWBELL", "SHAKER", "CYMBAL", "ZAP",        "CONGA",    "NOISE"};
static_assert(std::size(kDrumModels) == kDrumModelCount);

constexpr const char* kSendNames[] = {"DELAY SEND", "TAPE SEND",    "HALL SEND",
                                      "PLATE SEND", "SHIMMER SEND", "CHORUS SEND"};

constexpr const char* kStarterNames[] = {"DRUMS",   "BASS",    "SYNTH A", "SYNTH B", "SYNTH C", "SYNTH D",
                                         "SYNTH E", "SYNTH F", "SYNTH G", "SYNTH H", "SYNTH I", "SYNTH J",
                                         "SYNTH K", "SYNTH L", "SYNTH M", "SYNTH N"};
static_assert(std::size(kStarterNames) == kMaxTracks);

// Raw values that applyLfoQuick copies into the Track's LFO fields; shape, sync and target use the
// numbering of those option bytes.
struct QuickRow {
    const char* name;
    std::uint8_t shape, sync;
    float rate, depth;
    std::uint8_t target;  // WOBBLE's ENGINE 1 becomes ENGINE 2 on VOICE
    std::uint8_t retrigger;
    float phase, fade;
};
// In LfoQuick order. WOBBLE is the one synced row: sync 7 picks 0.5 in kSyncCycles, one cycle per
// two Steps.
constexpr QuickRow kQuick[] = {
    {.name = "TREMOLO",
     .shape = 0,
     .sync = 0,
     .rate = 5,
     .depth = 0.5f,
     .target = 2,
     .retrigger = 1,
     .phase = 0,
     .fade = 0},
    {.name = "VIBRATO",
     .shape = 0,
     .sync = 0,
     .rate = 5.1f,
     .depth = 0.12f,
     .target = 1,
     .retrigger = 1,
     .phase = 0,
     .fade = 0.45f},
    {.name = "WOBBLE",
     .shape = 0,
     .sync = 7,
     .rate = 1,
     .depth = 0.8f,
     .target = 4,
     .retrigger = 1,
     .phase = 0.75f,
     .fade = 0},
    {.name = "DRIFT",
     .shape = 6,
     .sync = 0,
     .rate = 0.4f,
     .depth = 0.06f,
     .target = 1,
     .retrigger = 0,
     .phase = 0,
     .fade = 0},
};

// Each entry is 1 divided by the cycle's length in Steps: 64 Steps give 1/64, two Steps give 0.5.
// The last four are the dotted lengths of 12, 6, 3 and 1.5 Steps, so the table does not rise
// throughout and can't be searched as a sorted one.
constexpr float kSyncCycles[16] = {0,     1.0f / 64, 1.0f / 32, 1.0f / 16, 1.0f / 8,  0.25f,    0.375f,   0.5f,
                                   0.75f, 1,         1.5f,      2,         1.0f / 12, 1.0f / 6, 1.0f / 3, 2.0f / 3};

// An upper bound is enough because SynthKind is unsigned underneath. A stored byte of 200 becomes
// 10, the last row, instead of reading past the table.
int engineIndex(SynthKind kind) { return std::min<int>(static_cast<int>(kind), kSynthKindCount - 1); }

// Compares plain characters, so the result does not depend on the locale and a negative char is
// fine, which std::isspace does not accept.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Shared body of both setName overloads. limit must not exceed N, since writes are bounded by
// limit alone; keeping it below N leaves a terminating NUL.
template <std::size_t N>
void storeName(std::array<char, N>& field, const std::string& text, std::size_t limit) {
    // Clears the tail as well as the text: Projects are compared byte for byte, so remains of a
    // longer old name would make equal names look different.
    field.fill(0);
    // Trimming the ends before copying keeps leading blanks from using up the limit.
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    // Counts stored characters, so dropped bytes cost nothing. The cut can end on a blank, hence
    // the second trim: "SYNTHESIZER PAD" at limit 12 stops after "SYNTHESIZER " and is stored as
    // "SYNTHESIZER".
    std::size_t n = 0;
    for (std::size_t i = begin; i < end && n < limit; ++i) {
        // As unsigned, the bytes of a UTF-8 character read as 128..255 and fail the test below;
        // std::toupper also needs a non-negative value.
        auto c = static_cast<unsigned char>(text[i]);
        // Dropped bytes leave no blank behind, so a tab between A and B gives "AB".
        if (c < 32 || c > 126) continue;
        field[n++] = static_cast<char>(std::toupper(c));
    }
    while (n > 0 && field[n - 1] == ' ') field[--n] = 0;
}

// Tests the limit before reading a byte, so a field without a NUL still ends there; limit must not
// exceed N.
template <std::size_t N>
std::string readName(const std::array<char, N>& field, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && field[n] != 0) ++n;
    return std::string(field.data(), n);
}

}  // namespace

// The returned pointers refer to string literals: they stay valid for the whole run and must not
// be freed.
const char* synthKindName(SynthKind kind) { return kEngines[engineIndex(kind)].name; }
const char* synthKindConcept(SynthKind kind) { return kEngines[engineIndex(kind)].conceptLine; }
const char* synthKindDescription(SynthKind kind) { return kEngines[engineIndex(kind)].description; }

const char* engineParamName(SynthKind kind, int i) { return kEngines[engineIndex(kind)].params[std::clamp(i, 0, 3)]; }

const char* drumModelName(int model) { return kDrumModels[std::clamp(model, 0, kDrumModelCount - 1)]; }

// Any stored kind other than DRUMS reads as MELODIC.
const char* trackKindName(TrackKind kind) { return kind == TrackKind::DRUMS ? "DRUMS" : "MELODIC"; }

// Any bus number maps to index 0 or 1, so sends is not read out of range. The type is unsigned and
// needs just the upper check.
const char* sendName(const Project& project, int bus) {
    int b = bus < 1 ? 0 : 1;
    int type = project.sends[b].type;
    if (type <= 5) return kSendNames[type];
    return b == 0 ? "SEND I" : "SEND II";
}

// Clamps twice: the pad here before it indexes drumModel, the stored model inside drumModelName.
const char* padName(const Track& track, int pad) { return drumModelName(track.drumModel[std::clamp(pad, 0, 7)]); }

const char* lfoQuickName(LfoQuick q) { return kQuick[std::min<int>(static_cast<int>(q), 3)].name; }

// Overwrites the chosen LFO's settings and leaves the other LFO alone. LFO 1 has no fade field, so
// VIBRATO's 0.45 fade reaches LFO 2 alone.
void applyLfoQuick(Track& track, int which, LfoQuick q) {
    const QuickRow& row = kQuick[std::min<int>(static_cast<int>(q), 3)];
    std::uint8_t target = row.target;
    // Target 5 is ENGINE2, which on VOICE is VOWEL, where ENGINE1 would be BREATH. The choice uses
    // the engine at the time of the call; a later engine change does not revise it.
    if (q == LfoQuick::WOBBLE && track.engine == static_cast<std::uint8_t>(SynthKind::VOICE)) target = 5;
    if (which == 0) {
        track.lfoShape = row.shape;
        track.lfoSync = row.sync;
        track.lfoRate = row.rate;
        track.lfoDepth = row.depth;
        track.lfoTarget = target;
        track.lfoRetrigger = row.retrigger;
        track.lfoPhase = row.phase;
    } else {
        track.lfo2Shape = row.shape;
        track.lfo2Sync = row.sync;
        track.lfo2Rate = row.rate;
        track.lfo2Depth = row.depth;
        track.lfo2Target = target;
        track.lfo2Retrigger = row.retrigger;
        track.lfo2Phase = row.phase;
        track.lfo2Fade = row.fade;
    }
}

float syncCyclesPerStep(int index) { return index >= 1 && index <= 15 ? kSyncCycles[index] : 0.0f; }

const char* starterTrackName(int slot) { return kStarterNames[std::clamp(slot, 0, kMaxTracks - 1)]; }

// Unlike setName it keeps case, blanks and non-ASCII bytes. The fill zeroes the tail after a
// shorter name and leaves byte 63 as the NUL.
void setProjectName(Project& project, const std::string& text) {
    project.name.fill(0);
    std::memcpy(project.name.data(), text.data(), std::min<std::size_t>(text.size(), 63));
}

// The limits of 12 and 20 leave at least four zero bytes in the 16 and 24 byte fields.
void setName(Name16& field, const std::string& text) { storeName(field, text, 12); }
void setName(Name24& field, const std::string& text) { storeName(field, text, 20); }
std::string nameText(const Name16& field) { return readName(field, 12); }
std::string nameText(const Name24& field) { return readName(field, 20); }
std::string projectNameText(const Project& project) { return readName(project.name, 63); }

// A source is refused when its Track is the ducked one itself or is not active, and a Pad source
// also needs a Drums Track. Source 13 is Track 1 with remainder 4, its fourth Pad, so it is
// refused while Track 1 is melodic.
bool duckSourceValid(const Project& project, int track, int source) {
    // Must come first: it keeps owner within 0..15 for the tracks lookup below.
    if (source < 0 || source >= kDuckSourceCount) return false;
    int owner = source / 9;
    if (owner == track || owner >= activeTrackCount(project)) return false;
    if (source % 9 != 0) return project.tracks[owner].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    return true;
}

// Walks to the next valid source without wrapping; with none left, the old source stays. With four
// active Tracks and Track 1 melodic, a step up from 9 on behalf of Track 2 skips Track 1's Pads
// and Track 2 itself and lands on 27, the whole of Track 3.
int stepDuckSource(const Project& project, int track, int source, int direction) {
    if (direction == 0) return source;
    // Only the sign of direction counts: 5 moves to the next valid source, as 1 does.
    int d = direction > 0 ? 1 : -1;
    for (int s = source + d; s >= 0 && s < kDuckSourceCount; s += d)
        if (duckSourceValid(project, track, s)) return s;
    return source;
}

// Names a source without asking duckSourceValid, so inactive Tracks get a name too. Source 3 on a
// Track named DRUMS whose third Pad holds model 3 reads "CLOSED HAT · DRUMS".
std::string duckSourceName(const Project& project, int source) {
    int s = std::clamp(source, 0, kDuckSourceCount - 1);
    const Track& t = project.tracks[s / 9];
    std::string trackName = nameText(t.name);
    if (s % 9 == 0) return trackName;
    // The remainder counts Pads from 1, padName from 0.
    return std::string(padName(t, s % 9 - 1)) + " \u00b7 " + trackName;
}

}  // namespace kelvo
