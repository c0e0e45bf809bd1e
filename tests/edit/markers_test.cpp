// Marker add, rename, move and remove: refusals leave the bytes as they were, applied edits
// leave a valid Project.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edit/markers.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/validate.h"

namespace kelvo {
namespace markers_test {

using namespace board;

// Each test builds a Project from a list of Steps, applies one or more marker edits and checks the
// returned Result along with the stored markers. The setup goes through addMarker and names each
// marker M plus its Step, so a test can tell later which marker ended up where. After an edit the
// order is read back with steps and the model's own rules are checked with expectValid. An edit
// that would store what is already there is expected to be ok but not changed, which keeps it
// apart from a refusal.
std::unique_ptr<Project> withMarkers(const std::vector<std::uint32_t>& steps) {
    auto p = std::make_unique<Project>();
    for (std::uint32_t at : steps) EXPECT_TRUE(addMarker(*p, at, std::string("M").append(std::to_string(at))));
    return p;
}

std::vector<std::uint32_t> steps(const Project& p) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < p.markerCount; ++i) out.push_back(p.markers[i].at);
    return out;
}

void expectValid(const Project& p) {
    std::string message;
    EXPECT_TRUE(validateProject(p, message)) << message;
}

// Markers four Steps apart, at 0, 4, 8 and so on. Step 8 is therefore taken and Step 1 is free,
// and the refusal table relies on both.
std::vector<std::uint32_t> fullArena() {
    std::vector<std::uint32_t> at;
    for (std::uint32_t i = 0; i < kMaxMarkers; ++i) at.push_back(i * 4);
    return at;
}

TEST(Markers, RefusalsLeaveTheProjectByteForByte) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> markers;
        int op;  // 0 add, 1 rename, 2 move, 3 remove
        int index;
        // Only add and move read this; rename and remove rows pass 0. In the same way add ignores
        // the index.
        std::uint32_t step;
        const char* message;
    };
    // The row that adds at Step 8 of a full arena breaks two rules at once. It expects the message
    // for the taken Step, which fixes the order of the checks: a taken Step is reported before a
    // full arena.
    const std::vector<Case> cases = {
        {"add at the song end", {}, 0, 0, kSongEnd, "No room: the song ends there"},
        {"add far past the end", {}, 0, 0, 0xFFFFFFFFu, "No room: the song ends there"},
        {"add on a taken step", {0, 32}, 0, 0, 32, "There is a marker here"},
        {"add on a taken step of a full arena", fullArena(), 0, 0, 8, "There is a marker here"},
        {"add a 65th", fullArena(), 0, 0, 1, "64 markers at most"},
        {"rename below 0", {0}, 1, -1, 0, "No such marker"},
        {"rename past the count", {0, 32, 64}, 1, 3, 0, "No such marker"},
        {"move below 0", {0}, 2, -1, 4, "No such marker"},
        {"move past the count", {0}, 2, 1, 4, "No such marker"},
        {"move past the end", {0}, 2, 0, kSongEnd, "No room: the song ends there"},
        {"move onto another", {0, 32, 64}, 2, 0, 64, "There is a marker here"},
        {"remove below 0", {0}, 3, -1, 0, "No such marker"},
        {"remove past the count", {0, 32}, 3, 2, 0, "No such marker"},
        {"remove without markers", {}, 3, 0, 0, "No such marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = withMarkers(c.markers);
        // Copied after the setup and before the call, so the memcmp below also covers arena slots
        // beyond markerCount.
        auto before = std::make_unique<Project>(*p);
        // moveMarker writes the marker's new place back through its index argument, so it gets a
        // local copy that can be compared with the const row afterwards.
        int index = c.index;
        // An index that no add can report, so a write to the output on a refusal would show.
        int added = -7;
        edit::Result r;
        switch (c.op) {
            case 0: r = addMarkerAt(*p, c.step, "NEW", &added); break;
            case 1: r = renameMarker(*p, index, "NEW"); break;
            case 2: r = moveMarker(*p, index, c.step); break;
            default: r = removeMarker(*p, index); break;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.changed);
        EXPECT_STREQ(r.message, c.message);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(added, -7);
        EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
    }
}

TEST(Markers, AddStoresAtTheSortedPlace) {
    auto p = withMarkers({0, 64});
    int index = -1;
    // The name is trimmed and put in capitals before it is stored, and index reports the sorted
    // place, 1, between Steps 0 and 64.
    edit::Result r = addMarkerAt(*p, 32, "  verse  ", &index);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_STREQ(r.message, "");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(steps(*p), (std::vector<std::uint32_t>{0, 32, 64}));
    EXPECT_EQ(nameText(p->markers[1].name), "VERSE");
    expectValid(*p);

    // The last Step that can hold a marker; kSongEnd itself is refused. An empty name is accepted
    // and stored as all zeros, and the index output may be null.
    EXPECT_TRUE(addMarkerAt(*p, kSongEnd - 1, "", nullptr).changed);
    EXPECT_EQ(p->markerCount, 4);
    EXPECT_EQ(p->markers[3].name, Name16{});
    expectValid(*p);
}

TEST(Markers, AddFillsTheArenaToSixtyFour) {
    std::vector<std::uint32_t> at = fullArena();
    // Leaves exactly one free slot. The add at Step 1 then lands between 0 and 4, so the 62
    // markers after the first must shift up to fill the arena's last slot.
    at.pop_back();
    auto p = withMarkers(at);
    int index = -1;
    EXPECT_TRUE(addMarkerAt(*p, 1, "LAST", &index).changed);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(p->markerCount, kMaxMarkers);
    expectValid(*p);
}

TEST(Markers, NamesAreStoredAsTrackNamesAre) {
    auto p = withMarkers({0});
    edit::Result r = renameMarker(*p, 0, "abcdefghijklmnopqrst");
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(nameText(p->markers[0].name), "ABCDEFGHIJKL");
    // The last four of the 16 bytes must be zero, since names are compared and stored as whole
    // arrays.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(p->markers[0].name[i], '\0');

    // The comparison is made on the stored form, in capitals and cut to 12 characters, so
    // different input text can still count as no change.
    r = renameMarker(*p, 0, "ABCDEFGHIJKLzz");  // the same stored name
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);

    r = renameMarker(*p, 0, "    ");
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(p->markers[0].name, Name16{});
    expectValid(*p);
}

TEST(Markers, MoveKeepsOrderAndFollowsTheMarker) {
    auto p = withMarkers({0, 32, 64});
    int index = 0;
    // M0 passes the marker at 32 and stops before the one at 64, so its index goes from 0 to 1.
    edit::Result r = moveMarker(*p, index, 48);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(steps(*p), (std::vector<std::uint32_t>{32, 48, 64}));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(nameText(p->markers[1].name), "M0");
    expectValid(*p);

    // A marker's own Step does not count as taken: the move succeeds without a change.
    r = moveMarker(*p, index, 48);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(index, 1);

    index = 2;
    EXPECT_TRUE(moveMarker(*p, index, kSongEnd - 1).changed);
    EXPECT_EQ(index, 2);
    // The same marker now goes from the last place to the first, which shifts the markers at 32
    // and 48 up by one.
    index = 2;
    EXPECT_TRUE(moveMarker(*p, index, 0).changed);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(steps(*p), (std::vector<std::uint32_t>{0, 32, 48}));
    expectValid(*p);
}

TEST(Markers, RemoveClosesTheGap) {
    auto p = withMarkers({0, 32, 64});
    edit::Result r = removeMarker(*p, 1);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(steps(*p), (std::vector<std::uint32_t>{0, 64}));
    EXPECT_EQ(nameText(p->markers[1].name), "M64");
    // The slot freed at the end must return to the bytes of a default Marker; lowering markerCount
    // alone would not pass.
    const Marker empty{};
    EXPECT_EQ(std::memcmp(&p->markers[2], &empty, sizeof(Marker)), 0);
    expectValid(*p);

    auto full = withMarkers(fullArena());
    // Removing the last marker of a full arena is the case with nothing behind it to shift down.
    EXPECT_TRUE(removeMarker(*full, kMaxMarkers - 1).changed);
    EXPECT_EQ(full->markerCount, kMaxMarkers - 1);
    expectValid(*full);
}

}  // namespace markers_test
}  // namespace kelvo
