// The arranger's board: Clips laid on the Song timeline.
#include "edit/board.h"

#include <algorithm>

#include "model/arena.h"

namespace kelvo::board {

std::pair<std::uint32_t, std::uint32_t> gapAt(const Project& project, int track, std::uint32_t step) {
    if (static_cast<unsigned>(track) >= kMaxTracks) return {0, kSongEnd};
    Range run = trackClips(project, track);
    std::uint64_t lastEnd = 0;
    for (int i = run.first; i < run.second; ++i) {
        const Clip& c = project.clips[i];
        std::uint64_t end = static_cast<std::uint64_t>(c.start) + c.length;
        if (end > step) {
            if (c.start <= step) return {step, step};
            return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lastEnd, kSongEnd)), c.start};
        }
        lastEnd = std::max(lastEnd, end);
    }
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lastEnd, kSongEnd)), kSongEnd};
}

}  // namespace kelvo::board
