// Small boards for the arranger tests: empty Tracks, Clips placed by hand, byte comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "edit/board.h"
#include "model/arena.h"
#include "model/canonical.h"
#include "model/defaults.h"
#include "model/project.h"
#include "model/validate.h"

namespace kelvo::board::test {

// A Project of `tracks` melodic Tracks without Clips; drums makes Track 1 a Drums Track.
inline std::unique_ptr<Project> emptyBoard(int tracks = 4, bool drums = false) {
    auto p = std::make_unique<Project>();
    p->trackCount = static_cast<std::uint8_t>(tracks);
    if (drums) p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    return p;
}

// A Clip on a new Pattern of patternLength Steps; the Pattern id, or -1.
inline int place(Project& p, int track, std::uint32_t start, std::uint32_t length, int patternLength = 16) {
    return addLoop(p, track, patternLength, start, length);
}

// A Clip on an existing Pattern.
inline bool placeOn(Project& p, int track, int pattern, std::uint32_t start, std::uint32_t length,
                    std::uint16_t offset = 0) {
    Clip c{.track = static_cast<std::uint8_t>(track),
           .repeats = 0,
           .pattern = static_cast<std::uint16_t>(pattern),
           .start = start,
           .length = length,
           .offset = offset,
           .reserved2 = 0};
    return addClip(p, c);
}

inline const Clip* clipOf(const Project& p, int track, std::uint32_t start) {
    int i = clipAt(p, track, start);
    if (i < 0 || p.clips[i].start != start) return nullptr;
    return &p.clips[i];
}

inline void expectValid(const Project& p) {
    std::string message;
    EXPECT_TRUE(validateProject(p, message)) << message;
}

}  // namespace kelvo::board::test
