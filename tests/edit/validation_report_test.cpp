// The issue report of Projects the editors would never make.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "edit/validation_report.h"
#include "model/arena.h"
#include "model/defaults.h"

namespace kelvo {
namespace validation_report_test {

using workspace::buildIssues;

// The narrow types still hold 64 and -65, just outside the allowed nudge range, so the tests can
// store what the report has to find.
Note note(int pitch, int nudge = 0) {
    Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = 100;
    n.nudge = static_cast<std::int8_t>(nudge);
    return n;
}

// Track 0 plays Pattern 0 with one note on Step 0.
std::unique_ptr<Project> song() {
    auto p = std::make_unique<Project>();
    EXPECT_EQ(addLoop(*p, 0, 16, 0, 16), 0);
    EXPECT_TRUE(setNote(*p, 0, 0, 0, 0, note(60)));
    return p;
}

struct Found {
    int count;
    std::string first;
};

// The x filling shows whether a text was written, and the zero in the last byte ends the string
// even if nothing was. With a count of 0, first is therefore just x's and tells nothing.
Found issues(const Project& p) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[255] = '\0';
    int count = buildIssues(p, buffer, sizeof buffer);
    return {count, buffer};
}

TEST(ValidationReport, CleanProjectsReportNothingAndKeepTheBuffer) {
    auto empty = std::make_unique<Project>();
    char buffer[8] = "keep";
    EXPECT_EQ(buildIssues(*empty, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(buildIssues(*song(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep");
}

TEST(ValidationReport, EmptyPlayedPattern) {
    auto p = std::make_unique<Project>();
    // Patterns 0 and 1 get a note below and 2 stays empty, so one issue is left. The text counts
    // tracks from 1 but patterns from 0: track 2 reads as "Track 3".
    for (int id = 0; id < 3; ++id) EXPECT_EQ(addPattern(*p, 2, 16), id);
    EXPECT_TRUE(setNote(*p, 2, 0, 0, 0, note(60)));
    EXPECT_TRUE(setNote(*p, 2, 1, 0, 0, note(60)));
    Found f = issues(*p);
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.first, "Track 3 pattern 2 is played but holds no notes");
}

TEST(ValidationReport, PatternsOfInactiveTracksAndFrontCopiesAreSkipped) {
    auto p = song();
    EXPECT_EQ(addPattern(*p, 5, 16), 0);
    // Track 5 is active when trackCount is at least 6. With 4 its empty Pattern is passed over,
    // and with 6 the same data is an issue.
    p->trackCount = 4;
    EXPECT_EQ(issues(*p).count, 0);
    p->trackCount = 6;
    EXPECT_EQ(issues(*p).first, "Track 6 pattern 0 is played but holds no notes");
    int i = patternIndex(*p, 5, 0);
    // The flag is set directly in the shared pattern array, whose index patternIndex finds from
    // the track and the Pattern id.
    p->patterns[i].isFront = 1;
    EXPECT_EQ(issues(*p).count, 0);
}

TEST(ValidationReport, TooManyNotesOnOneStep) {
    for (int count : {4, 6}) {
        SCOPED_TRACE(count);
        auto p = song();
        p->tracks[0].polyphony = 4;
        // Slot 0 is filled by song(), so the loop starts at 1 and ends with count notes on the
        // Step. Four fit; six make one issue for the Step, not one for each note too many.
        for (int slot = 1; slot < count; ++slot) EXPECT_TRUE(setNote(*p, 0, 0, 0, slot, note(60 + slot)));
        Found f = issues(*p);
        EXPECT_EQ(f.count, count > 4 ? 1 : 0);
        if (count > 4) {
            EXPECT_EQ(f.first, "Track 1 step 1: more notes start together than the editor allows");
        }
    }
}

TEST(ValidationReport, NudgesOutOfRangeCountEach) {
    auto p = song();
    // 64 and -65 lie one past each limit, 63 and -64 right on it. The two bad notes share Step 4
    // and still count separately; the text calls it step 5.
    EXPECT_TRUE(setNote(*p, 0, 0, 4, 0, note(60, 64)));
    EXPECT_TRUE(setNote(*p, 0, 0, 4, 1, note(62, -65)));
    EXPECT_TRUE(setNote(*p, 0, 0, 5, 0, note(60, 63)));
    EXPECT_TRUE(setNote(*p, 0, 0, 6, 0, note(60, -64)));
    Found f = issues(*p);
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.first, "Track 1 step 5: nudge outside -64..63");
}

TEST(ValidationReport, EngineControlLanesOnDrums) {
    auto p = song();
    p->tracks[3] = defaultTrack(TrackKind::DRUMS);
    // Stored targets are one above the parameter number, so 2 is parameter 1. The lane 3 * 8 + 2
    // reads as "Track 4 lane 3", both counted from 1.
    p->lanes[3 * 8 + 2] = AutomationLane{.enabled = true, .target = 1 + 1};  // ENGINE2
    p->lanes[3 * 8 + 4] = AutomationLane{.enabled = false, .target = 1};     // disabled: no issue
    p->lanes[3 * 8 + 5] = AutomationLane{.enabled = true, .target = 5};      // not an Engine control
    p->lanes[0 * 8 + 1] = AutomationLane{.enabled = true, .target = 1};      // melodic track: fine
    Found f = issues(*p);
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.first, "Track 4 lane 3: a macro lane on a Drums track");
}

TEST(ValidationReport, FirstFoundSuppliesTheTextAndTheBufferIsCut) {
    auto p = song();
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    p->lanes[0] = AutomationLane{.enabled = true, .target = 1};
    EXPECT_EQ(addPattern(*p, 1, 16), 0);
    Found f = issues(*p);
    EXPECT_EQ(f.count, 2);
    // The lane issue sits on the earlier track, yet the Pattern's text wins: Patterns are gone
    // through before lanes, and the first issue found keeps the buffer.
    EXPECT_EQ(f.first, "Track 2 pattern 0 is played but holds no notes");

    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(buildIssues(*p, small, sizeof small), 2);
    // Eight bytes hold seven characters and the closing zero. The count is still 2, as a short
    // buffer cuts the text and not the search.
    EXPECT_STREQ(small, "Track 2");
    // With size 0 the pointer may be null and nothing is written, not even a closing zero, so a
    // caller can ask for the count alone.
    EXPECT_EQ(buildIssues(*p, nullptr, 0), 2);
    char untouched = 'u';
    EXPECT_EQ(buildIssues(*p, &untouched, 0), 2);
    EXPECT_EQ(untouched, 'u');
}

}  // namespace validation_report_test
}  // namespace kelvo
