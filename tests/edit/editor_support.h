// A small song for note-editor tests: a melodic Track 0 and a Drums Track 1, one 16-Step Pattern each.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "edit/editor.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/project.h"
#include "model/validate.h"

namespace kelvo::edit::test {

// Builds the song that the editor tests share and the checks they run on an edit's Result. Song
// owns a Project and an Editor, and edit() points the Editor at one of the two Tracks. put()
// writes notes past the Editor, and select() marks their ids, ready for a call that a check then
// judges. expectRefused and expectUnchanged run the edit themselves so that they can snapshot the
// Project first; expectApplied receives a finished Result.
inline constexpr int kMelodic = 0;
inline constexpr int kDrums = 1;

struct Song {
    std::unique_ptr<Project> project = std::make_unique<Project>();
    std::unique_ptr<Editor> editor = std::make_unique<Editor>();
    int pattern[2] = {-1, -1};

    explicit Song(int length = 16) {
        project->tracks[kDrums] = defaultTrack(TrackKind::DRUMS);
        pattern[kMelodic] = addLoop(*project, kMelodic, length, 0, 0);
        pattern[kDrums] = addLoop(*project, kDrums, length, 0, 0);
        // Comes last because edit() reads the Pattern ids stored just above and sanitizes against
        // the finished Project.
        edit(kMelodic);
    }

    // Points the editor at a Track's Pattern with nothing selected.
    void edit(int track) {
        editor->state.track = track;
        editor->state.pattern = pattern[track];
        editor->clearSelection();
        // Brings a cursor or focus left over from the other Track back into the new Pattern.
        editor->sanitize(*project);
    }

    Project& p() { return *project; }
    Editor& e() { return *editor; }

    // Stores a note directly; answers its id.
    int put(int step, int slot, int pitch, int length = 256, int velocity = 100, int nudge = 0, int track = -1) {
        // A negative Track stands for the one being edited, so a put() after edit(kDrums) writes a
        // drum hit.
        if (track < 0) track = editor->state.track;
        Note n{};
        n.pitch = static_cast<std::uint8_t>(pitch);
        n.velocity = static_cast<std::uint8_t>(velocity);
        n.length = static_cast<std::uint16_t>(length);
        n.nudge = static_cast<std::int8_t>(nudge);
        EXPECT_TRUE(setNote(*project, track, pattern[track], step, slot, n));
        // The id is returned even if storing failed; the expectation above reports that without
        // stopping the test.
        return step * kSlotsPerStep + slot;
    }

    // Returns a copy, so changing the result does not alter the Project.
    Note at(int step, int slot) const {
        return stepAt(*project, editor->state.track, editor->state.pattern, step).notes[slot];
    }
    // A slot is empty exactly when its velocity is 0; there is no separate flag.
    bool activeAt(int step, int slot) const { return at(step, slot).velocity != 0; }
    int notesOn(int step) const {
        int n = 0;
        for (const Note& note : stepAt(*project, editor->state.track, editor->state.pattern, step).notes)
            n += note.velocity != 0;
        return n;
    }
    void select(std::initializer_list<int> ids) {
        editor->clearSelection();
        // Sets the bits without checking that a note is stored there, and without moving the
        // cursor as selectNote does.
        for (int id : ids) editor->state.selected.set(id);
    }
    bool valid() const {
        std::string message;
        bool ok = validateProject(*project, message);
        EXPECT_TRUE(ok) << message;
        return ok;
    }
};

// Runs an edit that must be refused and checks the message and that no byte changed.
template <typename Edit>
void expectRefused(Song& song, const std::string& message, Edit edit) {
    auto before = std::make_unique<Project>(song.p());
    Result r = edit();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(std::string(r.message), message);
    // Compares the whole Project object but not the Editor, so a refused edit that disturbed
    // selection or clipboard needs a check of its own.
    EXPECT_EQ(std::memcmp(before.get(), &song.p(), sizeof(Project)), 0) << "refusal changed the Project";
}

// The same for an edit accepted without change.
template <typename Edit>
void expectUnchanged(Song& song, const std::string& message, Edit edit) {
    auto before = std::make_unique<Project>(song.p());
    Result r = edit();
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    // The message may be empty or give a reason, such as Nothing selected; the bytes must stay the
    // same either way.
    EXPECT_EQ(std::string(r.message), message);
    EXPECT_EQ(std::memcmp(before.get(), &song.p(), sizeof(Project)), 0) << "unchanged edit changed the Project";
}

inline void expectApplied(const Result& r, const std::string& message = "") {
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(std::string(r.message), message);
}

}  // namespace kelvo::edit::test
