/*
 * Answers whether a Track still matches its Preset, remembering the last answer under a hash of
 * the inputs. modifiedKey folds the fields into one running value, and ModifiedCache calls
 * preset::matches only when that value differs from the stored one. There is a single entry, so
 * switching between two Tracks compares again each time.
 */
#include "app/sound_modified.h"

#include <algorithm>
#include <cstring>

namespace kelvo::app {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h += v + 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// Takes eight bytes at a time, then a last word holding the rest and the size, so "a" and "a"
// followed by a zero byte differ.
std::uint64_t mixBytes(std::uint64_t h, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        h = mix(h, word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size - i);
    return mix(h, tail ^ (std::uint64_t(size) << 56));
}

std::uint64_t mixText(std::uint64_t h, const std::string& text) { return mixBytes(h, text.data(), text.size()); }

}  // namespace

std::uint64_t modifiedKey(const Project& project, int track, const preset::Preset& p) {
    const int t = std::clamp(track, 0, kMaxTracks - 1);
    std::uint64_t h = mix(0, std::uint64_t(track));
    h = mixBytes(h, &project.tracks[std::size_t(t)], sizeof project.tracks[std::size_t(t)]);
    h = mix(h, std::uint64_t(project.sends[0].type) << 8 | project.sends[1].type);
    h = mix(h, std::uint64_t(p.kind) << 8 | std::uint64_t(p.engine));
    h = mix(h, std::uint64_t(p.role) << 1 | (p.ownPins ? 1u : 0u));
    h = mixText(h, p.name);
    h = mixText(h, p.family);
    h = mixText(h, p.sampleName);
    h = mixBytes(h, p.sampleHash.data(), p.sampleHash.size());
    for (const std::string& tag : p.tags) h = mixText(h, tag);
    // The count closes each list; without it, moving a lone tag to the styles would give the same
    // key.
    h = mix(h, p.tags.size());
    for (const std::string& style : p.styles) h = mixText(h, style);
    h = mix(h, p.styles.size());
    for (const std::string& pin : p.pins) h = mixText(h, pin);
    h = mix(h, p.pins.size());
    for (const Macro& m : p.macros) h = mixBytes(h, &m, sizeof m);
    h = mix(h, p.macros.size());
    for (const preset::Value& v : p.values) {
        h = mixText(h, v.key);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v.value, sizeof bits);
        h = mix(h, std::uint64_t(std::uint32_t(v.pad)) << 32 | bits);
    }
    h = mix(h, p.values.size());
    // 0 is the cache's starting key, so returning it could pass off the initial answer as a real
    // one.
    return h == 0 ? 1 : h;
}

bool ModifiedCache::modified(const Project& project, int track, const preset::Preset& preset) {
    const std::uint64_t key = modifiedKey(project, track, preset);
    if (key == key_) return answer_;
    ++comparisons_;
    answer_ = !preset::matches(project, track, preset);
    // Stored after the comparison, so an exception there leaves the old key.
    key_ = key;
    return answer_;
}

}  // namespace kelvo::app
