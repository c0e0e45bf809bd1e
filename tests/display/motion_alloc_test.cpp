// The motion step and the line frame allocate nothing per frame.
#include <gtest/gtest.h>

#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/pages/page_drawer.h"
#include "display/pictures/line_visuals.h"
#include "engine/telemetry.h"
#include "support/alloc_counter.h"

namespace kelvo::display {
namespace motion_alloc_test {

TEST(MotionAllocation, StepsAndFramesOfEveryKindAllocateNothing) {
    auto p = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    auto d = std::make_unique<Display>();
    tm->envelopeStages[1] = 3;
    tm->envelopeVoices[1] = 4;
    tm->envelopes[1] = 0.5f;
    tm->voicePitches[1] = 62;
    tm->peaks[1] = 0.3f;
    tm->noteCount[1] = 2;
    tm->notePitches[1][0] = 62;
    tm->notePitches[1][1] = 66;
    tm->noteLevels[1][0] = tm->noteLevels[1][1] = 0.5f;
    auto track = std::make_unique<Track>(p->tracks[1]);
    FxSnapshot fx;
    State s;
    s.project = p.get();
    s.telemetry = tm.get();
    s.track = 1;
    s.overrideTrack = track.get();
    s.fx = &fx;
    double clock = 1;
    // Allocations of ten frames of one kind, after the restart of that kind.
    auto framesOf = [&](int kind) {
        track->engine = static_cast<std::uint8_t>(kind);
        track->scene = kind == 0 ? 2 : 0;
        s.page = static_cast<std::uint8_t>(kind % 2 ? kPageFx : kPageSound);
        fx.master = static_cast<std::uint8_t>(kind % 4 == 1);
        s.motion = nullptr;
        d->updateMotion(s);
        kelvo::test::AllocationScope scope;
        for (int i = 0; i < 10; ++i) {
            s.clock = clock += 1.0 / 60;
            d->updateMotion(s);
            s.motion = &d->motion();
            const visuals::line::LineFrame f = visuals::line::frame(s);
            EXPECT_GE(f.visibility, 0);
            s.motion = nullptr;
        }
        return scope.count();
    };
    // A first round builds the process-wide tables made on first use; the second is measured.
    for (int kind = 0; kind <= 10; ++kind) framesOf(kind);
    for (int kind = 0; kind <= 10; ++kind) EXPECT_EQ(framesOf(kind), 0u) << kind;
}

}  // namespace motion_alloc_test
}  // namespace kelvo::display
