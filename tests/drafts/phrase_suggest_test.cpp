// Reference notes, the BASIC sound ranking, the candidate list, a Preset's Track and the
// timbre measures behind the ranking.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "drafts/phrase.h"
#include "phrase_signals.h"
#include "sound/factory_presets.h"

namespace kelvo::phrase {
namespace phrase_suggest_test {

Analysis analysisOf(const std::vector<PhraseNote>& notes) {
    Analysis a;
    a.ok = true;
    a.notes = notes;
    return a;
}

PhraseNote noteOf(double start, double end, int pitch, float confidence = 0.9f) {
    PhraseNote n;
    n.start = start;
    n.end = end;
    n.pitch = pitch;
    n.hz = static_cast<float>(test::hzOf(pitch));
    n.confidence = confidence;
    n.velocity = 90;
    return n;
}

TEST(PhraseReferenceNotes, PassesAndLimits) {
    const Analysis a = analysisOf({noteOf(0, 0.5, 60), noteOf(0.5, 0.56, 62), noteOf(0.6, 1.0, 64, 0.2f),
                                   noteOf(1.0, 1.4, 126), noteOf(31, 31.5, 60)});
    const std::vector<NoteTime> notes = referenceNotes(a, 30, 64, 3);
    ASSERT_EQ(notes.size(), 2u);  // too short, too unsure and too late are left out
    EXPECT_EQ(notes[0].pitch, 63);
    EXPECT_EQ(notes[1].pitch, 127);  // clamped
    EXPECT_EQ(notes[0].velocity, 90);
    EXPECT_EQ(referenceNotes(a, 30, 1, 0).size(), 1u);

    // When the first pass keeps nothing, only the length limit of 0.05 s is left.
    const Analysis unsure =
        analysisOf({noteOf(0, 0.06, 60, 0.1f), noteOf(0.1, 0.14, 62, 0.1f), noteOf(0.2, 0.5, 64, 0.0f)});
    const std::vector<NoteTime> loose = referenceNotes(unsure, 30, 64, 0);
    ASSERT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose[0].pitch, 60);
    EXPECT_EQ(loose[1].pitch, 64);
    EXPECT_TRUE(referenceNotes(Analysis{}, 30, 64, 0).empty());
}

TEST(PhraseSuggest, RanksTheTwelveBasicSounds) {
    // Long joined notes around C5, sung as a sine: held and soft.
    std::vector<test::Tone> tones;
    std::vector<PhraseNote> notes;
    for (int i = 0; i < 6; ++i) {
        tones.push_back({.start = 0.1 + i * 0.5, .end = 0.1 + (i + 1) * 0.5, .midi = 72.0 + (i % 3)});
        notes.push_back(noteOf(0.1 + i * 0.5, 0.1 + (i + 1) * 0.5, 72 + (i % 3)));
    }
    const std::vector<float> samples = test::tones(tones, 3.4);
    const std::vector<Suggestion> list = suggest(samples, analysisOf(notes), 0);
    ASSERT_EQ(list.size(), 12u);
    std::set<std::string> names;
    for (const Suggestion& s : list) names.insert(s.preset.name);
    for (const BasicSound& row : basicSounds()) EXPECT_EQ(names.count(std::string(row.name)), 1u) << row.name;
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].score, list[i].score);
    for (const Suggestion& s : list) {
        EXPECT_NEAR(s.score, 100 * std::exp(-s.cost), 1e-3);
        EXPECT_GE(s.cost, 0);
    }
    EXPECT_EQ(list.front().preset.name, "BASIC FLUTE");
    EXPECT_EQ(list.front().reasons, "held, soft");
    auto reasonsOf = [&](const std::string& name) {
        for (const Suggestion& s : list)
            if (s.preset.name == name) return s.reasons;
        return std::string();
    };
    EXPECT_EQ(reasonsOf("BASIC LEAD"), "held, bright");
    EXPECT_EQ(reasonsOf("BASIC ORGAN"), "held, warm");
    EXPECT_EQ(reasonsOf("BASIC PIANO"), "short, warm");
    EXPECT_EQ(reasonsOf("BASIC PLUCK"), "short, bright");
    EXPECT_EQ(reasonsOf("BASIC SHORT BASS"), "short, soft");

    // Two octaves down, a bass ranks first.
    const std::vector<Suggestion> low = suggest(samples, analysisOf(notes), -36);
    ASSERT_EQ(low.size(), 12u);
    EXPECT_EQ(low.front().preset.name, "BASIC BASS");
    EXPECT_TRUE(suggest(samples, Analysis{}, 0).empty());
}

TEST(PhraseSuggest, ShortNotesFavourShortSounds) {
    std::vector<PhraseNote> notes;
    for (int i = 0; i < 8; ++i) notes.push_back(noteOf(i * 0.4, i * 0.4 + 0.1, 64));
    const std::vector<Suggestion> list = suggest({}, analysisOf(notes), 0);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front().reasons.substr(0, 5), "short");
}

TEST(PhraseSuggest, SlowSoundsPayForNotesUnderThreeTenths) {
    // Between 0.29 s and 0.31 s notes the hold changes alike for STRINGS and LEAD (both held
    // 1.0); only the slow row gains 0.6.
    auto costs = [](double length) {
        std::vector<PhraseNote> notes;
        for (int i = 0; i < 5; ++i) notes.push_back(noteOf(i * 0.6, i * 0.6 + length, 64));
        float strings = 0, lead = 0;
        for (const Suggestion& s : suggest({}, analysisOf(notes), 0)) {
            if (s.preset.name == "BASIC STRINGS") strings = s.cost;
            if (s.preset.name == "BASIC LEAD") lead = s.cost;
        }
        return std::pair{strings, lead};
    };
    const auto [strings29, lead29] = costs(0.29);
    const auto [strings30, lead30] = costs(0.31);
    EXPECT_NEAR((strings29 - strings30) - (lead29 - lead30), 0.6, 1e-4);
}

TEST(PhraseSuggest, PitchOffsetMovesTheRangeTerm) {
    // One note of 0.5 s at MIDI 100: 10 above LEAD's 90, so the range term is capped at 1.5.
    const Analysis a = analysisOf({noteOf(0, 0.5, 100)});
    auto leadCost = [&](int offset) {
        for (const Suggestion& s : suggest({}, a, offset))
            if (s.preset.name == "BASIC LEAD") return s.cost;
        return -1.0f;
    };
    // Moving 24 semitones up adds the centre term only (the range term is already at its cap).
    EXPECT_NEAR(leadCost(24) - leadCost(0), 24 * 0.035, 1e-4);
    // Down an octave, into LEAD's range: the 1.5 of the range term goes.
    EXPECT_NEAR(leadCost(0) - leadCost(-12), 1.5 + (31 - 19) * 0.035, 1e-4);
}

TEST(PhraseCandidates, MelodicSynthSoundsThenInits) {
    const std::vector<Candidate> inits = candidates({}, {});
    ASSERT_EQ(inits.size(), 10u);
    EXPECT_EQ(inits.front().preset.name, "INIT ANALOG");
    EXPECT_EQ(inits.back().preset.name, "INIT PERC");
    for (const Candidate& c : inits) {
        EXPECT_FALSE(c.factory);
        EXPECT_EQ(c.preset.role, preset::Role::LEAD);
        EXPECT_NE(c.preset.engine, SynthKind::SAMPLER);
    }

    preset::Preset lead, perc, kit, sampler, pad;
    lead.name = "MY LEAD";
    perc.name = "MY PERC";
    perc.role = preset::Role::PERC;
    kit.name = "MY KIT";
    kit.kind = TrackKind::DRUMS;
    sampler.name = "MY SAMPLER";
    sampler.engine = SynthKind::SAMPLER;
    pad.name = "MY PAD";
    pad.role = preset::Role::PAD;
    const std::vector<Candidate> list = candidates({lead, kit}, {perc, sampler, pad});
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0].preset.name, "MY LEAD");
    EXPECT_TRUE(list[0].factory);
    EXPECT_EQ(list[1].preset.name, "MY PAD");
    EXPECT_FALSE(list[1].factory);
    EXPECT_EQ(list[2].preset.name, "INIT ANALOG");
}

TEST(PhraseSoundOf, DefaultMelodicTrackWithThePreset) {
    const preset::Preset* bell = preset::findFactory("BASIC BELL");
    ASSERT_NE(bell, nullptr);
    const Track track = soundOf(*bell);
    EXPECT_EQ(track.kind, static_cast<std::uint8_t>(TrackKind::MELODIC));
    EXPECT_EQ(track.engine, static_cast<std::uint8_t>(bell->engine));
    EXPECT_TRUE(preset::capture(
                    [&] {
                        auto p = std::make_unique<Project>();
                        p->tracks[0] = track;
                        return *p;
                    }(),
                    0)
                        .values.size() > 0 ||
                bell->values.empty());
}

TEST(PhraseMeasure, SineAndSawtooth) {
    // Fundamentals on the centres of the 4096-point bins (40 and 50 x 11.71875 Hz).
    const double first = 468.75, second = 585.9375;
    const std::vector<test::Tone> tones = {{.start = 0.1, .end = 0.6, .midi = 69 + 12 * std::log2(first / 440)},
                                           {.start = 1.0, .end = 1.5, .midi = 69 + 12 * std::log2(second / 440)}};
    std::vector<NoteTime> notes;
    for (const test::Tone& t : tones)
        notes.push_back(NoteTime{.start = t.start,
                                 .end = t.end,
                                 .hz = static_cast<float>(test::hzOf(t.midi)),
                                 .pitch = static_cast<int>(std::lround(t.midi)),
                                 .velocity = 100});
    const Measures sine = measure(test::tones(tones, 2.0), notes);
    EXPECT_EQ(sine.notes, 2);
    EXPECT_NEAR(sine.brightness, 0, 0.15);
    EXPECT_LT(sine.noise, -40);
    EXPECT_GT(sine.harmonics[0], -0.5);
    EXPECT_TRUE(sine.hasTail);
    EXPECT_LT(sine.tail, -50);
    EXPECT_NEAR(sine.level, -9, 1.5);

    const Measures saw = measure(test::tones(tones, 2.0, test::Wave::SAW), notes);
    EXPECT_GT(saw.brightness, sine.brightness + 1);
    // A sawtooth's harmonics fall as 1/k: the first holds 1/1.5498 of the ten's power.
    EXPECT_NEAR(saw.harmonics[0], -1.90, 0.3);
    EXPECT_NEAR(saw.harmonics[1] - saw.harmonics[0], -6.02, 0.5);

    // Too short or without a pitch: skipped; notes 0.1 s apart leave no tail.
    const Measures skipped = measure(test::tones(tones, 2.0), {NoteTime{.start = 0.1, .end = 0.14, .hz = 440},
                                                               NoteTime{.start = 0.2, .end = 0.5, .hz = 0}});
    EXPECT_EQ(skipped.notes, 0);
    EXPECT_FLOAT_EQ(skipped.noise, -60);
    EXPECT_FLOAT_EQ(skipped.level, -120);
    const Measures close = measure(test::tones(tones, 0.7), {NoteTime{.start = 0.1, .end = 0.3, .hz = 440},
                                                             NoteTime{.start = 0.4, .end = 0.6, .hz = 440}});
    EXPECT_FALSE(close.hasTail);
    EXPECT_FLOAT_EQ(close.tail, -60);
    EXPECT_EQ(measure({}, notes).notes, 0);
    // Silence under a note gives no spectrum.
    EXPECT_EQ(measure(std::vector<float>(96000, 0.0f), notes).notes, 0);
}

}  // namespace phrase_suggest_test
}  // namespace kelvo::phrase
