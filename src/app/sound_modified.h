// Whether the selected Track's sound left its Preset, asked on every refresh of the sound panel:
// the costly comparison runs only when a 64-bit key of the Track, the send types and the Preset
// changed. Main thread only.
#pragma once

#include <cstdint>

#include "model/project.h"
#include "sound/preset.h"

namespace kelvo::app {

// Mixed (splitmix64 steps) from the Track index, its whole record, the two send types and the
// Preset's kind, engine, header fields, named entries and values. Never 0.
std::uint64_t modifiedKey(const Project& project, int track, const preset::Preset& preset);

class ModifiedCache {
public:
    // The negation of preset::matches, run again only when the key changed.
    bool modified(const Project& project, int track, const preset::Preset& preset);
    // How often the comparison ran; what the tests see of the cache.
    int comparisons() const { return comparisons_; }

private:
    std::uint64_t key_ = 0;
    bool answer_ = false;
    int comparisons_ = 0;
};

}  // namespace kelvo::app
