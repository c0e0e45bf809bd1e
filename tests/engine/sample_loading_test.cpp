// Samples from a Library folder into a real Engine's slots, and the sampler reading them there.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/library.h"
#include "audio/sample.h"
#include "audio/sample_host.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/sampler.h"
#include "engine_harness.h"
#include "kinds_support.h"
#include "model/defaults.h"
#include "platform/dispatch.h"
#include "support/unique_folder.h"

namespace kelvo {
namespace sample_loading_test {

using test::TempFolder;

std::vector<float> toneOf(double hz, std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / 48000));
    return x;
}

// Adds a tone to the Library the way an import does and returns its processed samples.
sample::Processed addTone(Library& library, double hz, const std::string& name) {
    const std::vector<float> x = toneOf(hz, 9600);
    sample::Processed p = sample::process(x.data(), x.size(), 48000, sample::ProcessOptions{});
    LibraryEntry entry;
    std::string message;
    EXPECT_TRUE(library.add(p, name, entry, message)) << message;
    return p;
}

std::unique_ptr<Project> samplerProject(const std::vector<sample::Hash>& hashes) {
    auto project = std::make_unique<Project>();
    project->trackCount = std::uint8_t(std::max<std::size_t>(hashes.size(), 1));
    for (std::size_t t = 0; t < hashes.size(); ++t) {
        project->tracks[t] = defaultTrack(TrackKind::MELODIC);
        setSynthKind(project->tracks[t], SynthKind::SAMPLER);
        project->tracks[t].sampleHash = hashes[t];
        project->tracks[t].sampleMode = 0;
        project->tracks[t].sampleRoot = 69;
    }
    return project;
}

// What the SAMPLER voice hears of `track` at its root, straight through, frame by frame.
std::vector<float> samplerPlays(Engine& engine, const Track& track) {
    SamplerInput in{};
    in.slots = engine.state().samples.data();
    in.hash = &track.sampleHash;
    in.mode = sampleModeOf(track);
    in.root = track.sampleRoot;
    in.tune = track.sampleTune;
    in.speed = track.sampleSpeed;
    in.lofi = track.sampleLofi;
    const OscillatorInput osc = test::inputAt(440, {0, 0, 1, 1});  // START 0, END 1, longest fade
    SamplerState st;
    std::vector<float> out;
    for (int k = 0; k < 48000 && !st.finished; ++k) {
        float side = 0;
        const float x = renderSampler(st, osc, in, side);
        if (!st.finished) out.push_back(x);
    }
    return out;
}

void expectSameStart(const std::vector<float>& heard, const std::vector<float>& stored) {
    ASSERT_EQ(heard.size() + 2, stored.size());  // n - 1 frames of region; the last step ends unheard
    // The first quarter lies before the fade-out (half the region at FADE 1).
    for (std::size_t k = 0; k < stored.size() / 4; ++k) ASSERT_FLOAT_EQ(heard[k], stored[k]) << k;
}

TEST(SampleLoading, LibraryLoadIntoFillsARealEngineAndTheSamplerReadsIt) {
    TempFolder folder;
    Library library(folder.path());
    const sample::Processed a = addTone(library, 330, "A");
    const sample::Processed b = addTone(library, 550, "B");
    sample::Hash absent{};
    absent.fill(0x5a);
    auto project = samplerProject({a.hash, b.hash, absent, a.hash});

    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*project));
    std::vector<sample::Hash> missing;
    library.loadInto(*engine, *project, &missing);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], absent);

    const int slotA = engine->sampleSlot(a.hash), slotB = engine->sampleSlot(b.hash);
    ASSERT_GE(slotA, 0);
    ASSERT_GE(slotB, 0);
    EXPECT_NE(slotA, slotB);
    EXPECT_EQ(engine->sampleSlot(absent), -1);
    EXPECT_EQ(engine->state().samples[std::size_t(slotA)].frames, a.samples.size());

    // Playing (and draining the project) on the render thread leaves the slots as published.
    test::Renderer renderer(*engine);
    renderer.frames(2048);
    expectSameStart(samplerPlays(*engine, project->tracks[0]), a.samples);
    expectSameStart(samplerPlays(*engine, project->tracks[1]), b.samples);
    EXPECT_TRUE(samplerPlays(*engine, project->tracks[2]).empty());  // not loaded: ends at once

    // A second load finds everything in place and copies nothing again.
    missing.clear();
    library.loadInto(*engine, *project, &missing);
    EXPECT_EQ(engine->sampleSlot(a.hash), slotA);
    EXPECT_EQ(missing.size(), 1u);
}

TEST(SampleLoading, TheSampleHostHandsLoadsToTheEngineOnTheMainQueue) {
    TempFolder folder;
    {
        Library writer(folder.path());
        addTone(writer, 440, "Tone");
    }
    double now = 10;
    SampleHost host([&] { return now; });
    host.open(folder.path());
    ASSERT_EQ(host.library().entries().size(), 1u);
    const sample::Hash hash = host.library().entries()[0].hash;
    auto project = samplerProject({hash});
    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*project));

    host.sync(engine.get(), *project);
    EXPECT_EQ(engine->sampleSlot(hash), -1);  // the file is read on the host's queue, never inline
    ASSERT_TRUE(dispatch::runMainUntil(
        [&] {
            host.sync(engine.get(), *project);
            return engine->sampleSlot(hash) >= 0;
        },
        20));
    std::vector<float> stored;
    std::string message;
    ASSERT_TRUE(host.library().load(hash, stored, message)) << message;
    expectSameStart(samplerPlays(*engine, project->tracks[0]), stored);
    host.flush();
}

TEST(SampleLoading, ARetiredSlotIsFreedOnlyWhenNoTrackAndNoVoiceUsesItAndThenTakesTheNextSample) {
    TempFolder folder;
    Library library(folder.path());
    const sample::Processed a = addTone(library, 330, "A");
    const sample::Processed b = addTone(library, 660, "B");
    auto engine = std::make_unique<Engine>(48000);
    test::Renderer renderer(*engine);

    auto withA = samplerProject({a.hash});
    ASSERT_TRUE(engine->submitProject(*withA));
    library.loadInto(*engine, *withA, nullptr);
    const int slot = engine->sampleSlot(a.hash);
    ASSERT_GE(slot, 0);

    // The active Project still names the Sample: the retire is refused.
    engine->retireSample(slot);
    renderer.drain();
    EXPECT_FALSE(engine->sampleSlotFree(slot));

    // No track names it, but a SAMPLER voice still plays from it (the voice frame mirrors the
    // sampler's slot into the voice): still refused.
    auto withB = samplerProject({b.hash});
    ASSERT_TRUE(engine->submitProject(*withB));
    renderer.drain();
    Voice& v = engine->state().voices[0];
    v.active = true;
    v.track = 0;
    v.sampleSlot = slot;
    engine->retireSample(slot);
    renderer.drain();
    EXPECT_FALSE(engine->sampleSlotFree(slot));

    v.active = false;
    v.sampleSlot = -1;
    engine->retireSample(slot);
    renderer.drain();
    EXPECT_TRUE(engine->sampleSlotFree(slot));
    EXPECT_EQ(engine->sampleSlot(a.hash), -1);

    library.loadInto(*engine, *withB, nullptr);
    EXPECT_EQ(engine->sampleSlot(b.hash), slot);  // the first free slot again
    expectSameStart(samplerPlays(*engine, withB->tracks[0]), b.samples);
}

}  // namespace sample_loading_test
}  // namespace kelvo
