// The phrase fixtures: a small seeded synthesizer, the fixture table and the command that writes them.
#include "cli/sessions/phrase_fixtures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>

#include "audio/sample_file.h"
#include "cli/core/failure.h"
#include "cli/core/json_output.h"
#include "cli/core/output_folder.h"
#include "cli/project/export_build.h"
#include "cli/project/preset_commands.h"

namespace kelvo::cli {

namespace {

// Builds test takes whose Notes are known in advance and writes them as WAV files beside a
// truth.json. Small functions describe each phrase as a list of tones, synthesizePhrase turns such
// a list into samples, and writeFixtures stores the samples and records the same tones as truth.
// The command walks a fixed table of phrases, then adds noise and silence with no Notes at all.
// Random numbers come from a seeded generator consumed in strict sample order, so an added or
// removed draw changes the samples that follow it.
constexpr int kFixtureRate = 48000;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Gaussian deviates by the polar method in single precision over MT19937; u is returned before v,
// so the same seed always gives the same samples on every build of this source.
class Gaussian {
public:
    explicit Gaussian(std::uint32_t seed) : engine_(seed) {}

    // Each accepted pair (u, v) gives two deviates: one is returned now, the other is kept in
    // spare_ for the next call. The engine therefore advances on every second call only, by two
    // outputs per attempt.
    float next() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        float u = 0, v = 0, s = 0;
        // Draws points in the square from -1 to 1 until one falls inside the unit circle. Zero is
        // rejected too, since the logarithm and the division below need s above 0. The u draw must
        // stay before the v draw, or the sequence changes.
        do {
            u = 2.0f * unit() - 1.0f;
            v = 2.0f * unit() - 1.0f;
            s = u * u + v * v;
        } while (s > 1.0f || s == 0.0f);
        const float m = std::sqrt(-2.0f * std::log(s) / s);
        spare_ = v * m;
        hasSpare_ = true;
        return u * m;
    }

private:
    // One output times 2^-32, rounded once to float (it may reach 1).
    float unit() { return float(double(engine_()) * 0x1p-32); }

    std::mt19937 engine_;
    float spare_ = 0;
    bool hasSpare_ = false;
};

// Length of the linear fade-in of a tone that is not tied to the one before; the hummed voice is
// the slowest.
double attackSeconds(int voice) {
    if (voice == 1) return 0.06;
    if (voice == 2) return 0.03;
    return 0.04;
}

// Share of filtered noise mixed into a tone: none for the hum, most for the flute-like voice,
// which is also the fallback for other numbers.
float breathWeight(int voice) {
    if (voice == 1) return 0.0f;
    if (voice == 2) return 0.4f;
    return 0.9f;
}

// One sample of the voice at `phase`, the fundamental's angle in radians. Overtones use whole
// multiples of it, so they stay locked to the fundamental and taking 2 pi off the phase does not
// change the result.
float waveform(int voice, double phase, double hz) {
    if (voice == 2) return float(std::sin(phase) + std::sin(2 * phase) * 0.02);
    if (voice == 1) {
        float s = 0;
        // Adds up to 24 harmonics, stopping above 20 kHz, which keeps them under half the 48 kHz
        // rate. The first factor of the weight darkens the tone (one half at 1000 Hz), and the
        // second adds a resonance that peaks at 250 Hz.
        for (int k = 1; k <= 24; ++k) {
            const double g = hz * k;
            if (g > 20000) break;
            const double w =
                (1 / (std::pow(g / 1000, 4) + 1)) * (0.4 / k + (1 / (std::pow((g - 250) / 180, 2) + 1)) * 0.6);
            s = s + float(std::sin(k * phase) * w);
        }
        return s;
    }
    const float s1 = float(std::sin(phase));
    const float s2 = float(std::sin(2 * phase));
    const float s3 = float(std::sin(3 * phase));
    const float s4 = float(std::sin(4 * phase));
    return s1 + s2 * 0.35f + s3 * 0.12f + s4 * 0.05f;
}

// A tone of `seconds` at each start, all of one amplitude; none legato.
std::vector<FixtureTone> tonesAt(std::initializer_list<double> starts, double seconds,
                                 std::initializer_list<double> pitches, float amplitude) {
    std::vector<FixtureTone> tones;
    // Pitches are taken in step with the starts and not counted, so there must be at least one for
    // each start.
    auto pitch = pitches.begin();
    for (const double start : starts) {
        tones.push_back({.start = start, .end = start + seconds, .pitch = *pitch++, .amplitude = amplitude});
    }
    return tones;
}

// Tones that each start at the previous one's end; all but the last legato when `legato` is set.
std::vector<FixtureTone> chainedTones(double first, double seconds, std::initializer_list<double> pitches,
                                      float amplitude, std::size_t legatoCount) {
    std::vector<FixtureTone> tones;
    double start = first;
    for (const double pitch : pitches) {
        // The next start is this very value, not a new sum, so neighbouring tones meet exactly and
        // synthesizePhrase recognises them as tied.
        const double end = start + seconds;
        tones.push_back(
            {.start = start, .end = end, .pitch = pitch, .amplitude = amplitude, .legato = tones.size() < legatoCount});
        start = end;
    }
    return tones;
}

FixturePhrase flutePhrase() {
    return {.tones = tonesAt({0.2, 0.7, 1.2, 1.7}, 0.4, {72, 74, 76, 79}, 0.3f), .voice = 0, .seconds = 2.6};
}

FixturePhrase humPhrase() {
    return {.tones = chainedTones(0.15, 0.4, {48, 50, 52, 53, 55}, 0.3f, 4), .voice = 1, .seconds = 2.5};
}

FixturePhrase whistlePhrase() {
    return {.tones = tonesAt({0.1, 0.5, 0.9, 1.3}, 0.3, {84, 86, 88, 91}, 0.25f), .voice = 2, .seconds = 2.2};
}

// Four tied tones of one pitch have neither a new attack nor a pitch change between them. Setting
// `articulate` to 0 turns on the short dip at each start, the one cue that separates them.
FixturePhrase repeatedPhrase() {
    return {.tones = chainedTones(0.1, 0.35, {64, 64, 64, 64}, 0.3f, 3), .voice = 0, .seconds = 1.8, .articulate = 0};
}

FixturePhrase vibratoPhrase() {
    FixtureTone tone{
        .start = 0.2, .end = 0.2 + 1.5, .pitch = 69, .amplitude = 0.3f, .vibratoRate = 6, .vibratoCents = 60};
    return {.tones = {tone}, .voice = 0, .seconds = 2.0};
}

// Every tone lies 35 cents low, for example 71.65 instead of 72, which still rounds to the same
// Note name.
FixturePhrase flatPhrase() {
    FixturePhrase phrase = flutePhrase();
    for (FixtureTone& tone : phrase.tones) tone.pitch -= 0.35;
    return phrase;
}

FixturePhrase noisyPhrase() {
    FixturePhrase phrase = flutePhrase();
    phrase.noiseDb = -32;
    phrase.seed = 7;
    return phrase;
}

// The middle tone sits exactly between two semitones; the truth names it by rounding 64.5 up to 65
// but keeps 64.5 as its `midi` value.
FixturePhrase ambiguousPhrase() {
    FixturePhrase phrase = restsPhrase();
    phrase.tones[1].pitch = 64.5;
    return phrase;
}

// Twenty-four tones, one each half second, with 0.15 s of rest between them. Steps of 5 modulo 12
// give 60, 65, 70, 63 and so on, visiting all twelve semitones before repeating.
FixturePhrase longPhrase() {
    FixturePhrase phrase{.tones = {}, .voice = 0, .seconds = 12.5};
    for (int i = 0; i < 24; ++i) {
        const double start = i / 2.0 + 0.1;
        phrase.tones.push_back(
            {.start = start, .end = start + 0.35, .pitch = double(60 + (5 * i) % 12), .amplitude = 0.3f});
    }
    return phrase;
}

// One table row: `name` is both the file's stem and the key in truth.json, and `phrase` builds the
// tones when the row's turn comes.
struct Fixture {
    const char* name;
    FixturePhrase (*phrase)();
};

// The ten phrases in the order they are written; noise and silence follow them.
constexpr Fixture kPhraseFixtures[] = {
    {.name = "flute", .phrase = flutePhrase},         {.name = "hum", .phrase = humPhrase},
    {.name = "whistle", .phrase = whistlePhrase},     {.name = "repeated", .phrase = repeatedPhrase},
    {.name = "vibrato", .phrase = vibratoPhrase},     {.name = "rests", .phrase = restsPhrase},
    {.name = "flat", .phrase = flatPhrase},           {.name = "noisy", .phrase = noisyPhrase},
    {.name = "ambiguous", .phrase = ambiguousPhrase}, {.name = "long", .phrase = longPhrase},
};

// An empty folder gives the bare name; putting "/" before it would point to the root directory.
std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The nearest semitone's name, halves away from zero.
std::string nearestName(double pitch) { return pitchName(int(std::lround(pitch))); }

}  // namespace

FixturePhrase restsPhrase() {
    return {.tones = tonesAt({0.1, 0.9, 2.2}, 0.35, {67, 69, 71}, 0.3f), .voice = 0, .seconds = 3.2};
}

// Works sample by sample: find the sounding tone, bend its pitch, advance the oscillator, shape
// the loudness, then add noise. The phase and the filter states b1 and b2 carry over between
// tones, so a glide has no jump in the waveform.
std::vector<float> synthesizePhrase(const FixturePhrase& phrase, int rate) {
    const double r = double(rate);
    const std::size_t frames = std::size_t(std::max(0.0, std::floor(phrase.seconds * r)));
    std::vector<float> out(frames, 0.0f);
    Gaussian random(phrase.seed);
    double phase = 0;
    float b1 = 0, b2 = 0;
    const double attack = attackSeconds(phrase.voice);
    const float weight = breathWeight(phrase.voice);
    const bool noiseFloor = phrase.noiseDb > -100;
    const float noiseGain = float(std::pow(10.0, phrase.noiseDb / 20));
    const auto& tones = phrase.tones;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / r;
        std::size_t sounding = tones.size();
        // Searched from the last tone back, because a tone stays eligible for 0.05 s after its
        // end. In the hum at 0.57 s, both the first tone (ending at 0.55) and the second (starting
        // there) match, and the later one must win.
        for (std::size_t n = tones.size(); n-- > 0;) {
            if (tones[n].start <= t && t < tones[n].end + 0.05) {
                sounding = n;
                break;
            }
        }
        float x = 0;
        if (sounding < tones.size()) {
            const FixtureTone& tone = tones[sounding];
            const FixtureTone* previous = sounding > 0 ? &tones[sounding - 1] : nullptr;
            const double since = t - tone.start;
            double p = tone.pitch;
            // Moves in a straight line from the previous pitch: from 48 to 50 with a glide of
            // 0.025 s, the pitch is 49 after 12.5 ms. A glide of 0 skips this branch and with it
            // the division.
            if (previous != nullptr && previous->legato && since < phrase.glide)
                p = previous->pitch + since * (tone.pitch - previous->pitch) / phrase.glide;
            if (tone.scoop > 0 && since < 0.12) p = p - tone.scoop * (since / -0.12 + 1);
            // Reaches the full fall at the tone's end and keeps falling through the release, to
            // one and a half times `fall`.
            if (tone.fall > 0 && t > tone.end - 0.1) p = p + tone.fall * (t - (tone.end - 0.1)) / -0.1;
            if (tone.blip != 0 && tone.blipAt <= since && since < tone.blipAt + 0.06) p = p + tone.blip;
            if (tone.vibratoRate > 0) p = p + (tone.vibratoCents / 100) * std::sin(tone.vibratoRate * kTwoPi * since);

            const double hz = std::pow(2.0, (p - 69) / 12) * 440;
            // The phase is summed from each sample's frequency instead of computed from the time,
            // which keeps the wave continuous while the pitch changes.
            phase = phase + (hz * kTwoPi) / r;
            // Keeps the accumulator's precision over long phrases.
            if (phase > kTwoPi * 1'000'000) phase = std::fmod(phase, kTwoPi);

            const bool tied =
                previous != nullptr && previous->legato && std::fabs(previous->end - tone.start) < 0.000001;
            // A tied tone starts at full level; another rises linearly over the attack, so a flute
            // tone is at one half after 0.02 s. The release then falls to zero over 0.05 s, half
            // way down after 0.025 s.
            double envelope = tied ? 1.0 : std::min(since / attack, 1.0);
            if (t > tone.end) envelope *= tone.legato ? 0.0 : std::max((t - tone.end) / -0.05 + 1, 0.0);

            const float s = waveform(phrase.voice, phase, hz);
            // Drawn for each sounding sample even when the voice has no breath. The two smoothing
            // steps below and their difference keep a middle band of the noise.
            const float z = random.next();
            b1 = b1 + (z - b1) * 0.18f;
            b2 = b2 + (b1 - b2) * 0.18f;
            const float breath = b1 - b2;
            x = (tone.amplitude * float(envelope)) * (s * 0.7f + breath * weight);
            // Rises from 10% to full level over 30 ms; at 15 ms the factor is 0.55. Just the sign
            // of `articulate` counts.
            if (phrase.articulate >= 0 && since < 0.03) x = x * float(since * 0.9 / 0.03 + 0.1);
        }
        // Outside the tone branch, so the noise floor also fills the rests.
        if (noiseFloor) {
            const float z2 = random.next();
            x = x + z2 * noiseGain * 0.5f;
        }
        out[i] = x;
    }
    return out;
}

void writeFixtures(FixtureOutput& output, const std::string& name, const std::vector<float>& samples,
                   const FixturePhrase& phrase) {
    const std::string path = joined(output.dir, name + ".wav");
    std::string reason;
    // The WAV is written first, so a failed write throws before truth or files gain an entry.
    if (!sample::writeWav(path, samples.data(), samples.size(), reason))
        throw fileError("write_failed", "Cannot write " + path + ": " + reason, "");
    json::Json notes = json::Json::array();
    for (const FixtureTone& tone : phrase.tones) {
        json::Json note = json::Json::object();
        note.set("start_s", tone.start);
        note.set("end_s", tone.end);
        note.set("midi", tone.pitch);
        note.set("note", nearestName(tone.pitch));
        notes.append(std::move(note));
    }
    output.truth.set(name, std::move(notes));
    json::Json file = json::Json::object();
    file.set("file", path);
    file.set("notes", json::Json(phrase.tones.size()));
    output.files.append(std::move(file));
}

json::Json runPhraseFixtures(const Args& args) {
    const std::string& dir = args.positionals.at(0);
    const std::string truthPath = joined(dir, "truth.json");
    std::error_code error;
    const bool force = args.flags.count("force") != 0;
    // Only truth.json is looked at, and it is written last, so it stands for a finished set. The
    // link itself is examined rather than its target, so a dangling symbolic link also counts as
    // present.
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(truthPath, error)))
        throw fileError("exists", dir + " already holds the fixtures", "--force to write them again");
    // A failure part way takes back the folder, or the files added to one that was there.
    OutputFolder folder(dir);
    for (const Fixture& fixture : kPhraseFixtures) folder.entry(std::string(fixture.name) + ".wav");
    for (const char* name : {"noise.wav", "silence.wav", "truth.json"}) folder.entry(name);

    FixtureOutput output{.dir = dir};
    for (const Fixture& fixture : kPhraseFixtures) {
        const FixturePhrase phrase = fixture.phrase();
        writeFixtures(output, fixture.name, synthesizePhrase(phrase, kFixtureRate), phrase);
    }
    constexpr std::size_t kTwoSeconds = 2 * kFixtureRate;
    std::vector<float> noise(kTwoSeconds);
    Gaussian random(3);
    // Adding 0.0f turns a negative zero into a plain one.
    for (float& sample : noise) sample = random.next() * 0.1f + 0.0f;
    // An empty phrase records an empty Note list under the name: the truth for noise and for
    // silence is that there is nothing to find.
    writeFixtures(output, "noise", noise, FixturePhrase{});
    writeFixtures(output, "silence", std::vector<float>(kTwoSeconds, 0.0f), FixturePhrase{});

    std::string text;
    writePrettyJson(text, output.truth, 0);
    writeTextFile(truthPath, text);
    // Must follow the last write; until this call a failure still takes the new files back.
    folder.keep();

    json::Json result = json::Json::object();
    result.set("dir", dir);
    result.set("files", std::move(output.files));
    return result;
}

}  // namespace kelvo::cli
