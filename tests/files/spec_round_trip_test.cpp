// Writer and builder agree: a written spec builds back to the same project-file bytes and writes
// the same document again, in the differences-only form and in full.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/json.h"
#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_diff.h"
#include "files/spec_write.h"
#include "model/canonical.h"
#include "model/validate.h"
#include "spec_fixture.h"

namespace kelvo {
namespace spec_round_trip_test {

// Writes the song to text, builds a project from that text and compares the two in three ways. The
// label tells which song failed.
void expectRoundTrip(const Project& song, const char* label) {
    // The first pass writes only the differences from the baseline, the second writes everything.
    for (bool all : {false, true}) {
        const std::string text = json::write(spec::write(song, all));
        std::unique_ptr<Project> built;
        try {
            // A parse or build that throws becomes a test failure with the document printed, and
            // the other form is still tried.
            built = spec::build(json::parse(text));
        } catch (const std::exception& e) {
            ADD_FAILURE() << label << (all ? " full" : "") << ": " << e.what() << "\n" << text;
            continue;
        }
        // The diff comes first because it names the path that went wrong. The byte comparison also
        // catches what the diff does not list.
        EXPECT_EQ(json::write(spec::diff(song, *built)), "[]") << label << (all ? " full" : "");
        // Comparing inside EXPECT_TRUE keeps the bytes themselves out of the failure message.
        EXPECT_TRUE(projectBytes(song) == projectBytes(*built)) << label << (all ? " full" : "");
        EXPECT_EQ(json::write(spec::write(*built, all)), text) << label << (all ? " full" : "");
    }
}

TEST(SpecRoundTrip, NewSong) { expectRoundTrip(*makeProject(), "new song"); }

TEST(SpecRoundTrip, TheBaseline) { expectRoundTrip(*test::baselineSong(), "baseline"); }

TEST(SpecRoundTrip, RichSong) {
    auto song = test::richSong();
    // The round trip compares bytes, so the hand-edited song is brought to its canonical form
    // first.
    canonical(*song);
    std::string message;
    ASSERT_TRUE(validateProject(*song, message)) << message;
    expectRoundTrip(*song, "rich song");
}

// The long loops run in parts, each a short test of its own: part k takes every kParts-th item.
constexpr int kParts = 8;

// The test parameter is the part number, from 0 to 7.
class SpecRoundTripPart : public ::testing::TestWithParam<int> {};

TEST_P(SpecRoundTripPart, EveryFactoryPresetOnEveryMelodicSlot) {
    const auto presets = preset::factory();
    // Part 3, for example, takes presets 3, 11, 19 and so on, so the parts share no preset and
    // leave none out.
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < presets.size(); i += kParts) {
        const preset::Preset& p = presets[i];
        auto song = makeProject();
        for (int t = 1; t < kMaxTracks; ++t) {
            if (p.kind == TrackKind::DRUMS) {
                Track kit = defaultTrack(TrackKind::DRUMS);
                // Assigning the kit replaces the whole Track, so the slot's own name is carried
                // over first.
                kit.name = song->tracks[t].name;
                song->tracks[t] = kit;
            }
            preset::applyTo(song->tracks[t], p);
        }
        // Adds a value set by hand on top of the preset, one with no exact float form, so its text
        // must read back to the same bits.
        test::setParam(*song, "level", 5, 0, 0.123f);
        expectRoundTrip(*song, p.name.c_str());
    }
}

// Seeded random songs: values anywhere in their rows' ranges (ends and -0 included), engines,
// factory sounds, Macros, Pins, notes with Locks, lanes. Songs the model refuses are skipped.
// Every part draws all the songs (the draws follow each other) and round-trips its share of them.
TEST_P(SpecRoundTripPart, RandomSongs) {
    std::mt19937 rng(20261215);
    // Gives 0 to n - 1. n must be above 0, as the remainder by zero is undefined.
    auto uniform = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        auto song = makeProject();
        Project& s = *song;
        s.trackCount = static_cast<std::uint8_t>(1 + uniform(16));
        for (int t = 1; t < kMaxTracks; ++t) {
            // Draws 3 and 4 fall to the default case, so about two Tracks in five stay as they
            // were.
            switch (uniform(5)) {
                case 0: setSynthKind(s.tracks[t], static_cast<SynthKind>(uniform(kSynthKindCount))); break;
                case 1:
                    preset::applyTo(s.tracks[t],
                                    preset::factory()[uniform(static_cast<int>(preset::factory().size()))]);
                    break;
                case 2: {
                    Track kit = defaultTrack(TrackKind::DRUMS);
                    kit.name = s.tracks[t].name;
                    s.tracks[t] = kit;
                    break;
                }
                default: break;
            }
        }
        for (int n = 0; n < 40; ++n) {
            const param::Info& row = param::info(uniform(param::count()));
            // Both were settled by the loop above. A skipped row still uses up one of the 40
            // turns.
            if (std::string(row.key) == "track_kind" || std::string(row.key) == "engine") continue;
            const int track = uniform(kMaxTracks);
            const int pad = uniform(kPadCount);
            const int pick = uniform(8);
            // The remainder runs from 0 to 100000, so the normalized value can reach both 0 and 1.
            // Picks 0 to 2 may replace it below, and 3 to 7 keep it.
            float v = param::fromNormalized(row, static_cast<float>(rng() % 100001) / 100000.0f);
            if (pick == 0) v = row.min;
            if (pick == 1) v = row.max;
            if (pick == 2 && row.min <= 0 && row.max >= 0 && row.curve == param::Curve::LINEAR) v = -0.0f;
            row.set(s, track, pad, v);
        }
        std::string message;
        for (int t = 0; t < kMaxTracks; ++t) {
            if (uniform(3) != 0) continue;
            const int m = macros::add(s, t, std::string("M").append(std::to_string(round)), uniform(2) == 1, 0.5f, message);
            // A negative index means the Macro was not added, so there is nothing to map.
            if (m >= 0)
                macros::map(s, t, m, *param::find("send_1"), 0, 0.25f, std::numeric_limits<float>::quiet_NaN(), 0, 1,
                            message);
            if (uniform(2) == 0) pins::setKeys(s.tracks[t], {"send_2", "level"});
        }
        for (int t = 0; t < 4; ++t) {
            const bool drums = s.tracks[t].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
            // Moves on by 1 to 4 Steps, which leaves random gaps.
            for (int step = 0; step < 16; step += 1 + uniform(4)) {
                Step notes;
                // The limit is drawn again on each pass: one note is certain and three are the
                // most. A slot drawn twice keeps only the later note, as the assignment below
                // replaces the earlier one with its Locks.
                for (int k = 0; k < 1 + uniform(3); ++k) {
                    const int slot = uniform(8);
                    Note& n = notes.notes[slot];
                    // Velocity is 1 to 127, never 0. Pitches are 0 to 7 for Drums and 36 to 83
                    // otherwise.
                    n = test::note(drums ? uniform(8) : 36 + uniform(48), 1 + uniform(127));
                    n.length = static_cast<std::uint16_t>(1 + uniform(400));
                    n.nudge = static_cast<std::int8_t>(uniform(128) - 64);
                    n.flags = static_cast<std::uint8_t>(uniform(256));
                    int locks = 0;
                    for (int l = 0; l < uniform(4); ++l) {
                        // Targets are counted from 0 here and stored one higher: 11 becomes 12,
                        // which the fixture uses for PITCH.
                        int target = drums ? (uniform(2) == 0 ? 11 : 17) : uniform(46);
                        if (!drums && (target == 20 || target == 21)) continue;
                        // A Macro target is drawn only when the Track has a Macro for it to refer
                        // to.
                        if (!drums && s.tracks[t].macroCount > 0 && uniform(3) == 0) target = 176;
                        bool taken = false;
                        // Keeps each target to one Lock per note, comparing with the stored form,
                        // which is one higher.
                        for (int q = 0; q < locks; ++q) taken |= n.locks[q].target == target + 1;
                        if (taken) continue;
                        // The counter moves only when a Lock is stored, so skipped draws leave no
                        // gaps between Locks.
                        n.locks[locks++] = Lock{.target = static_cast<std::uint8_t>(target + 1),
                                                .value = static_cast<std::uint16_t>(uniform(65536))};
                    }
                }
                setStep(s, t, 0, step, notes);
            }
            // The second time is 1 to 999, so the points are always in ascending order and never
            // share a time.
            const LanePoint points[] = {{.time = 0, .value = static_cast<std::uint16_t>(uniform(65536))},
                                        {.time = static_cast<std::uint32_t>(1 + uniform(999)),
                                         .value = static_cast<std::uint16_t>(uniform(65536))}};
            setLanePoints(s, laneIndex(t, uniform(8)), points, 2);
        }
        canonical(s);
        if (!validateProject(s, message)) continue;
        // Counted before the part filter, so every part counts the valid songs of all parts and
        // not just its own share.
        ++checked;
        if (round % kParts != GetParam()) continue;
        expectRoundTrip(s, ("random song " + std::to_string(round)).c_str());
        // Ends the loop at the first failing song, so the count below may then fall short as well.
        if (::testing::Test::HasFailure()) break;
    }
    // Guards against a test that passes because nearly all songs were refused.
    EXPECT_GT(checked, 20);
}

// The range leaves out its end, giving parts 0 to 7, one for each remainder of the division by
// kParts.
INSTANTIATE_TEST_SUITE_P(Parts, SpecRoundTripPart, ::testing::Range(0, kParts));

}  // namespace spec_round_trip_test
}  // namespace kelvo
