// The Song board's content key, playhead line and hint rectangle.
#include "app/board_content_key.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/controller_state.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

constexpr std::uint64_t kMultiplier = 0xbf58476d1ce4e5b9ull;

// Builds the word from the highest byte down, so bytes[0] lands in the lowest eight bits and the
// pointer needs no alignment: bytes 01 02 and six zeros give 0x0201.
std::uint64_t readWord(const unsigned char* bytes) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | bytes[i];
    return w;
}

// The Track goes through 32 bits unsigned first; otherwise a Track of -1 would sign-extend over
// the start in the upper half. Track 2 at step 16 gives 0x0000001000000002.
std::uint64_t clipKeyBits(workspace::ClipKey key) {
    return static_cast<std::uint32_t>(key.track) | (static_cast<std::uint64_t>(key.start) << 32);
}

// Hashes the records' raw bytes, so T must be plain data, and padding inside T would count as
// content too.
template <class T>
std::uint64_t mixRecords(std::uint64_t key, const T* first, std::size_t count) {
    return mixContentKey(key, first, count * sizeof(T));
}

}  // namespace

std::uint64_t mixKey(std::uint64_t key, std::uint64_t value) {
    const std::uint64_t t = (key ^ value) * kMultiplier;
    // A multiplication carries differences only towards the high bits; the shifted xor brings them
    // back down, so the next step sees them in the low bits as well.
    return t ^ (t >> 31);
}

std::uint64_t mixKey8(std::uint64_t key, std::uint8_t value) { return mixKey(key, value | (1ull << 56)); }
std::uint64_t mixKey16(std::uint64_t key, std::uint16_t value) { return mixKey(key, value | (2ull << 56)); }
std::uint64_t mixKey32(std::uint64_t key, std::uint32_t value) { return mixKey(key, value | (4ull << 56)); }
// Compares by bits, not by value: 0.0 and -0.0 give different keys although they are equal as
// numbers.
std::uint64_t mixKeyReal(std::uint64_t key, double value) { return mixKey(key, std::bit_cast<std::uint64_t>(value)); }

std::uint64_t mixContentKey(std::uint64_t key, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (n >= 64) {
        // Four independent lanes let the long arenas fold without one long dependency chain.
        std::uint64_t lane[4] = {key, key ^ 0x9e3779b97f4a7c15ull, key ^ 0xc2b2ae3d27d4eb4full,
                                 key ^ 0x165667b19e3779f9ull};
        // Entered with 64 bytes or more, this leaves 0 to 31 for the loops below. With n = 100,
        // three rounds take 96 bytes and the last 4 go to the tail.
        while (n >= 32) {
            for (int i = 0; i < 4; ++i) lane[i] = mixKey(lane[i], readWord(bytes + 8 * i));
            bytes += 32;
            n -= 32;
        }
        key = mixKey(mixKey(mixKey(mixKey(key, lane[0]), lane[1]), lane[2]), lane[3]);
    }
    while (n >= 8) {
        key = mixKey(key, readWord(bytes));
        bytes += 8;
        n -= 8;
    }
    // The tail holds 1 to 7 bytes, so the top byte of t is free for the length; without it one
    // zero byte and two zero bytes would fold alike. A count of 0 leaves the key unchanged.
    if (n > 0) {
        std::uint64_t t = 0;
        for (std::size_t i = 0; i < n; ++i) t |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        key = mixKey(key, t ^ (static_cast<std::uint64_t>(n) << 56));
    }
    return key;
}

// Works on a const board and so cannot call geometry(): it mixes the inputs of the scale (size,
// zoom, fit, scroll), not the step width derived from them. Whatever the drawing newly depends on
// must be mixed in here too, or a change of it leaves the key as it was.
std::uint64_t boardContentKey(const BoardGeometry& board, bool firstResponder) {
    ControllerState& s = board.state();
    const ArrangeFields& f = board.fields();
    const Project& p = s.project;
    std::uint64_t k = 0x9e3779b97f4a7c15ull;
    k = mixKeyReal(k, board.width);
    k = mixKeyReal(k, board.height);
    for (double v : {board.rowTop, board.rowHeight, board.rowGap, board.headerHeight}) k = mixKeyReal(k, v);
    k = mixKeyReal(k, f.boardScroll);
    k = mixKeyReal(k, f.boardZoom);
    k = mixKey8(k, f.boardFit);
    k = mixKeyReal(k, f.rowScroll);
    k = mixKeyReal(k, f.rowsContent);
    k = mixKey(k, clipKeyBits(s.openClip));
    k = mixKey8(k, s.loopOn);
    k = mixKey32(k, static_cast<std::uint32_t>(s.track));
    // An open bus row unlights the Clips that play the open Pattern.
    k = mixKey32(k, static_cast<std::uint32_t>(s.bus));
    k = mixKey32(k, static_cast<std::uint32_t>(board.activeTracks()));
    k = mixKey32(k, static_cast<std::uint32_t>(f.pasteTrack));
    k = mixKey32(k, f.pasteAt);
    for (const workspace::ClipKey& key : s.boardSelection.clips) k = mixKey(k, clipKeyBits(key));
    // The list length follows the keys, so a longer or shorter selection also changes what is
    // mixed after it.
    k = mixKey32(k, static_cast<std::uint32_t>(s.boardSelection.clips.size()));
    k = mixKey8(k, firstResponder);
    k = mixKey8(k, board.hover.hovering);
    k = mixKey(k, clipKeyBits(board.hover.key));
    k = mixKey32(k, static_cast<std::uint32_t>(board.hover.part));
    k = mixKey32(k, f.timeSelection.from);
    k = mixKey32(k, f.timeSelection.to);
    k = mixKey32(k, static_cast<std::uint32_t>(f.markerPick));
    k = mixKey32(k, static_cast<std::uint32_t>(f.markerHeld));
    const Telemetry& t = s.telemetry;
    k = mixKey8(k, t.playing);
    k = mixKey32(k, static_cast<std::uint32_t>(t.pendingMarker));
    k = mixKey32(k, static_cast<std::uint32_t>(t.heldMarker));
    const BoardLoop loop = boardLoop(p, s.loopOn);
    k = mixKey8(k, loop.enabled);
    k = mixKey32(k, loop.begin);
    k = mixKey32(k, loop.end);
    // A pending Marker jump is drawn at the end of the playhead's Section.
    const double head = playheadStep(t);
    // Mixes the Section's end and not the playhead itself, so the key holds still while the
    // playhead runs through one Section.
    if (t.pendingMarker >= 0 && head >= 0) {
        std::int64_t from = 0, to = 0;
        sectionAt(p, static_cast<std::int64_t>(head), from, to);
        k = mixKey32(k, static_cast<std::uint32_t>(to));
    }
    // Counts are capped at the arena sizes so that the reads below stay inside the arrays; the
    // uncapped counts are mixed in as well.
    const int patterns = std::min<int>(p.patternCount, kMaxPatterns), clips = std::min<int>(p.clipCount, kMaxClips);
    const int notes = std::min<int>(p.noteCount, kMaxNotes), markers = std::min<int>(p.markerCount, kMaxMarkers);
    const int points = std::min<int>(p.pointCount, kMaxLanePoints);
    k = mixKey16(k, p.patternCount);
    k = mixKey16(k, p.clipCount);
    k = mixKey16(k, p.noteCount);
    k = mixKey8(k, p.markerCount);
    k = mixKey16(k, p.pointCount);
    k = mixRecords(k, p.patterns.data(), patterns);
    k = mixRecords(k, p.clips.data(), clips);
    k = mixRecords(k, p.notes.data(), notes);
    k = mixRecords(k, p.markers.data(), markers);
    // The send-bus, master and master performance Lanes; the Tracks' own Lanes are not drawn.
    k = mixRecords(k, p.lanes.data() + 128, kLaneCount - 128);
    k = mixRecords(k, p.lanePoints.data(), points);
    for (const Track& track : p.tracks) k = mixKey8(k, static_cast<std::uint8_t>(track.kind));
    return k;
}

// geometry() comes first because xForStep reads the step width and the clamped scroll it leaves
// behind.
double qaPlayheadX(BoardGeometry& board) {
    board.geometry();
    const double p = playheadStep(board.state().telemetry);
    return p < 0 ? -1 : board.xForStep(p);
}

shell::Rect playheadLine(BoardGeometry& board) {
    board.geometry();
    const double p = playheadStep(board.state().telemetry);
    if (p < 0) return {};
    const shell::Rect ruler = board.rulerRect(), c = board.content();
    // A scrolled board can put the playhead's x outside the content; the intersection cuts the
    // line to it.
    return shell::Rect{board.xForStep(p), ruler.y, 1.5, c.bottom() - ruler.y}.intersected(c);
}

shell::Rect boardHintRect(BoardGeometry& board) {
    board.geometry();
    ControllerState& s = board.state();
    const ArrangeFields& f = board.fields();
    const shell::Rect c = board.content(), ruler = board.rulerRect();
    if (f.timeSelection.from < f.timeSelection.to) {
        const double x0 = std::max(c.x, board.xForStep(f.timeSelection.from));
        const double x1 = std::min(board.xForStep(f.timeSelection.to), c.right());
        // A time selection scrolled wholly out of view has x0 >= x1 and falls through to the next
        // candidate.
        if (x0 < x1) return {x0, ruler.y, x1 - x0, c.bottom() - ruler.y};
    }
    // Flags come from the last drawing, so a picked Marker that was not drawn is passed over as
    // well.
    if (f.markerPick >= 0)
        for (const auto& [index, flag] : board.drawn.markers)
            if (index == f.markerPick) return flag;
    if (!s.boardSelection.clips.empty() && !board.drawn.selection.empty()) return board.drawn.selection;
    const int open = s.openClipIndex();
    if (open >= 0) return board.clipRect(s.project.clips[open]);
    return {board.bounds().midX(), board.rowTop, 1, 1};
}

}  // namespace kelvo::app
