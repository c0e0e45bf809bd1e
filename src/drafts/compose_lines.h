// What the composer's line writers share: one Track's context, the picture of the other Tracks,
// the writers of each Role, and the applying of a written line into the destination.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "drafts/compose_options.h"
#include "drafts/compose_plan.h"
#include "drafts/compose_scope.h"
#include "model/project.h"

namespace kelvo::compose {

// The other Tracks as the destination stands, per Timeline position.
struct Others {
    struct At {
        bool kick = false;       // another Drums Track hits a KICK Pad
        bool backbeat = false;   // another Drums Track hits SNARE or CLAP above velocity 64
        bool bass = false;       // a BASS Track starts a Note
        std::uint8_t hits = 0;   // Notes of other Drums Tracks
        std::uint8_t notes = 0;  // Notes starting on other melodic Tracks
        std::uint8_t soundingCount = 0;
        std::array<std::uint8_t, 6> sounding{};  // pitches of other melodic Tracks sounding here
    };
    std::vector<At> at;
    int chordHigh = -1, chordLow = 128;
    int leadLow = 128;
    int bassHigh = -1;
};

struct LineContext {
    Project* destination = nullptr;
    Timeline* timeline = nullptr;
    KeyGuess key;
    const HarmonyPlan* harmony = nullptr;
    const FormPlan* form = nullptr;
    Others others;
    std::uint32_t seed = 1;
    std::uint32_t trackHash = 0;
    int track = 0;
    Role role = Role::LEAD;
    int shape = 0, sub = 0;
    float feel = 0, density = 0, amount = 1;
    int groove = 0;
    int voices = 1;
    std::vector<Step> source;
    int sourceCount = 0, sourceLow = 127, sourceHigh = 0, sourceMean = 0;
    std::vector<Step> generated;

    int length() const { return timeline->length; }
    const Track& own() const { return destination->tracks[std::size_t(track)]; }
    // A chord change at position p.
    bool chordChange(int p) const;
};

// The picture of every Track but one, read from the destination through the Timeline.
void buildOthers(const Project& destination, Timeline& timeline, int track,
                 const std::array<std::uint8_t, kMaxTracks>& roles, Others& others);

// Writes a Note into a Step: one voice only into an empty slot 0; more voices into the first
// empty slot unless the pitch sounds there already or the Step holds `voices` Notes.
bool placeNote(Step& step, Note note, int voices);
// A drum hit: pitch = Pad, into the Pad's own slot when it is empty.
bool placeHit(Step& step, int pad, int velocity, int length = 96, int nudge = 0, int flags = 0);

void writeDrums(LineContext& context);
void writeBass(LineContext& context);
void writeChords(LineContext& context);
void writeLine(LineContext& context, bool arp);

// Lays the generated Steps into the destination's working copies, as CHANGE decides.
void applyLine(LineContext& context, const Scope& scope);
// Stores every working copy of the destination; false when one did not fit.
bool commitTimeline(Project& destination, Timeline& timeline);

}  // namespace kelvo::compose
