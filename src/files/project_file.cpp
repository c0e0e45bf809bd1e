// The binary project file: header, payload writer and the checking payload reader.
#include "files/project_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "files/crc32.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/validate.h"
#include "platform/atomic_file.h"

namespace kelvo {
namespace {

// Turns a Project into a checked binary file and back. A 20-byte header with signature, version,
// payload length and CRC-32 comes before a payload of little-endian fields without tags, so
// projectBytes and readPayload must visit the same fields in the same order. Saving validates the
// Project, serialises it with Writer and replaces the file through AtomicFile. Loading checks the
// header, lets Reader fill a new Project under bounds checks, and validates the result as a whole.
// Errors inside are exceptions, which the save and load functions turn into an error text.
constexpr char kMagic[8] = {'K', 'E', 'L', 'V', 'O', 'P', 'R', 'J'};
// The reader accepts exactly this number. A change to the payload layout needs a new one, or files
// written before the change would be read with the wrong fields.
constexpr std::uint32_t kVersion = 30;
constexpr std::size_t kHeaderSize = 20;
// Bounds the record count before the loop starts; at 7 bytes a record it allows 700000 bytes.
constexpr std::uint32_t kMaxRecords = 100000;
constexpr int kMacroPinFirst = 1000;  // 1000 + Macro index
// Written in place of a count when the owner has no Pins of its own. A count of 0 is different: an
// own list that is empty. kMaxPins must therefore stay below 255.
constexpr std::uint8_t kNoOwnPins = 255;
// Stands where a lane's owner number is stored, so it must stay above kMasterLaneOwner.
constexpr std::uint8_t kPerformanceOwner = 255;
constexpr int kPerformanceLanes = kLaneCount - kPerformanceLaneFirst;  // 12

// Registry slots of a scope: one project value, one per Track, one per Pad of every Track.
int slotCount(param::Scope scope) {
    switch (scope) {
        case param::Scope::PROJECT: return 1;
        case param::Scope::TRACK: return kMaxTracks;
        case param::Scope::PAD: return kMaxTracks * kPadCount;
    }
    return 1;
}

// Splits a slot into the Track and Pad that the registry's get and set take. Pads are numbered
// Track by Track, slot = track * kPadCount + pad, so slot kPadCount is Pad 0 of Track 1. Writing
// and reading both go through here, which keeps their numbering the same.
void slotTrackPad(param::Scope scope, int slot, int& track, int& pad) {
    track = 0;
    pad = 0;
    if (scope == param::Scope::TRACK) track = slot;
    if (scope == param::Scope::PAD) {
        track = slot / kPadCount;
        pad = slot % kPadCount;
    }
}

// ---- Writing ----

struct Writer {
    std::vector<std::uint8_t> out;

    // Keeps the low 8 bits and drops the rest, which u16 relies on: 0x1234 becomes 34 12. Counts
    // have to be capped by the caller.
    void u8(std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) { appendU32(out, v); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), p, p + n);
    }
    // The length takes one byte but the text is written in full, so more than 255 bytes would put
    // the reader out of step.
    void text(const std::string& s) {
        u8(static_cast<std::uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    // Two own ids become the byte 2 and four bytes of ids. The cap keeps a wrong count from
    // reading past the array.
    void pins(const std::uint16_t* ids, std::uint8_t count, std::uint8_t own) {
        if (!own) {
            u8(kNoOwnPins);
            return;
        }
        const int n = std::min<int>(count, kMaxPins);
        u8(static_cast<std::uint32_t>(n));
        for (int i = 0; i < n; ++i) u16(ids[i]);
    }
};

// A hash whose bytes are all zero means that the Track has no Sample.
bool hasSample(const Track& t) {
    return std::any_of(t.sampleHash.begin(), t.sampleHash.end(), [](std::uint8_t b) { return b != 0; });
}

// A lane that is disabled, has target 0 and holds no points is left out, and the reader keeps the
// default for it. A disabled lane with a target or points is still written, or saving would lose
// them.
bool laneWritten(const Project& p, int lane) {
    const Range r = lanePoints(p, lane);
    return p.lanes[lane].enabled || p.lanes[lane].target != 0 || r.second > r.first;
}

// ---- Reading ----

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    const std::uint8_t* take(std::size_t n) {
        // Compares with the bytes that are left, since pos + n could overflow. This needs pos <=
        // size, which holds because pos moves only after the test. The pointer returned leads into
        // the borrowed data and is valid as long as that is.
        if (size - pos < n) throw std::runtime_error("Truncated project");
        const std::uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    // Takes any bit pattern, NaN included; a caller that needs a range has to test it.
    float f32() {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    bool boolean() {
        const std::uint8_t b = u8();
        if (b > 1) throw std::runtime_error("Invalid boolean");
        return b == 1;
    }
    // Reads a length byte and then that many bytes of printable ASCII. The length is tested before
    // take, so an overlong name gets its own message and not "Truncated project". Length 0 gives
    // an empty string.
    std::string printable(std::size_t maxLength, const char* tooLong, const char* badByte) {
        const std::uint8_t n = u8();
        if (n > maxLength) throw std::runtime_error(tooLong);
        const std::uint8_t* p = take(n);
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] < 0x20 || p[i] > 0x7E) throw std::runtime_error(badByte);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    void shortName(Name16& field) { setName(field, printable(12, "Name too long", "Invalid character in a name")); }
    void presetName(Name24& field) {
        setName(field, printable(20, "Preset name too long", "Invalid character in a Preset name"));
    }
    // The value 255 leaves the fields of the new Project untouched. Ids from 1000 to 1000 +
    // kMaxMacros - 1 stand for Macros and pass where `macroPins` is set, which readPayload does
    // for Tracks but not for buses. Other ids must exist in the registry.
    void pins(std::uint16_t* ids, std::uint8_t& count, std::uint8_t& own, bool macroPins) {
        const std::uint8_t n = u8();
        if (n == kNoOwnPins) return;
        if (n > kMaxPins) throw std::runtime_error("Too many Pins");
        own = 1;
        count = n;
        for (int i = 0; i < n; ++i) {
            const std::uint16_t id = u16();
            const bool macro = macroPins && id >= kMacroPinFirst && id < kMacroPinFirst + kMaxMacros;
            if (!macro && !param::find(id)) throw std::runtime_error("Unknown Pin id " + std::to_string(id));
            ids[i] = id;
        }
    }
};

// A record names its own id and slot, so the order is free, a missing record leaves the default,
// and the last of two equal ones wins. The slot is tested against the scope of its row before it
// is split, so set receives a Track and Pad within range.
void readParameters(Reader& r, Project& p) {
    const std::uint32_t count = r.u32();
    if (count > kMaxRecords) throw std::runtime_error("Too many parameters");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t id = r.u16();
        const std::uint8_t slot = r.u8();
        const float value = r.f32();
        const param::Info* row = param::find(id);
        if (!row) throw std::runtime_error("Unknown parameter id " + std::to_string(id));
        if (slot >= slotCount(row->scope)) throw std::runtime_error("Parameter index out of range");
        if (!param::inRange(*row, value)) throw std::runtime_error(std::string("Parameter out of range: ") + row->key);
        int track, pad;
        slotTrackPad(row->scope, slot, track, pad);
        row->set(p, track, pad, value);
    }
}

// Into a new Project, whose arenas already hold only empty slots.
void readArrangement(Reader& r, Project& p) {
    // Patterns are read first because notes and Clips refer to them by their position in this
    // list.
    const std::uint16_t patterns = r.u16();
    if (patterns > kMaxPatterns) throw std::runtime_error("Too many Patterns");
    for (int i = 0; i < patterns; ++i) {
        Pattern& pat = p.patterns[i];
        pat.track = r.u8();
        if (pat.track >= kMaxTracks) throw std::runtime_error("Pattern track out of range");
        pat.id = r.u16();
        pat.length = r.u16();
        if (pat.length == 0 || pat.length > kMaxPatternLength) throw std::runtime_error("Pattern length out of range");
        pat.isFront = r.u8();
        pat.front = r.u16();
    }
    p.patternCount = patterns;

    const std::uint32_t notes = r.u32();
    if (notes > kMaxNotes) throw std::runtime_error("Too many notes");
    for (std::uint32_t i = 0; i < notes; ++i) {
        PatternNote& n = p.notes[i];
        const std::uint16_t pattern = r.u16();
        // Tested against the count just read, not kMaxPatterns, as the slots beyond it are empty.
        // A note with position 2 then takes Track and id from the third Pattern.
        if (pattern >= patterns) throw std::runtime_error("Note of a missing Pattern");
        n.track = p.patterns[pattern].track;
        n.pattern = p.patterns[pattern].id;
        n.step = r.u16();
        n.slot = r.u8();
        if (n.step >= kMaxPatternLength) throw std::runtime_error("Step out of range");
        if (n.slot >= kSlotsPerStep) throw std::runtime_error("Note slot out of range");
        n.note.pitch = r.u8();
        n.note.velocity = r.u8();
        if (n.note.velocity == 0) throw std::runtime_error("Stored empty note");
        n.note.length = r.u16();
        n.note.nudge = static_cast<std::int8_t>(r.u8());
        n.note.flags = r.u8();
        const std::uint8_t locks = r.u8();
        if (locks > kLocksPerNote) throw std::runtime_error("Too many locks");
        for (int k = 0; k < locks; ++k) {
            Lock& lock = n.note.locks[k];
            lock.target = r.u8();
            lock.value = r.u16();
            // projectBytes stops at the first target 0, so one accepted here would cut off the
            // locks behind it at the next save.
            if (lock.target == 0) throw std::runtime_error("Stored empty lock");
        }
    }
    // The count has 32 bits in the file but 16 in the Project, so kMaxNotes must not exceed 65535.
    p.noteCount = static_cast<std::uint16_t>(notes);

    const std::uint16_t clips = r.u16();
    if (clips > kMaxClips) throw std::runtime_error("Too many Clips");
    for (int i = 0; i < clips; ++i) {
        Clip& c = p.clips[i];
        c.track = r.u8();
        const std::uint16_t pattern = r.u16();
        // The Track is stored twice, with the Clip and through its Pattern, and the two must
        // agree.
        if (pattern >= patterns || p.patterns[pattern].track != c.track)
            throw std::runtime_error("Clip of a missing Pattern");
        c.pattern = p.patterns[pattern].id;
        c.start = r.u32();
        c.length = r.u32();
        c.offset = r.u16();
        c.repeats = r.u8();
        if (c.repeats > 1) throw std::runtime_error("Invalid Repeats");
        // Added in 64 bits: start 4294967295 with length 2 would wrap to 1 in 32 bits and pass. A
        // length of 0 is refused separately, as the sum would not reveal it.
        if (c.length == 0 || std::uint64_t{c.start} + c.length > kSongEnd)
            throw std::runtime_error("Clip outside the Song");
    }
    p.clipCount = clips;

    const std::uint8_t lanes = r.u8();
    int previous = -1;
    // The lanes share one point array; this is the index where the next lane's points begin.
    std::uint32_t points = 0;
    for (int i = 0; i < lanes; ++i) {
        const std::uint8_t owner = r.u8();
        const std::uint8_t index = r.u8();
        int lane;
        if (owner == kPerformanceOwner) {
            if (index >= kPerformanceLanes) throw std::runtime_error("Master lane out of range");
            lane = kPerformanceLaneFirst + index;
        } else {
            if (owner > kMasterLaneOwner || index >= 8) throw std::runtime_error("Lane out of range");
            lane = laneIndex(owner, index);
        }
        // Strictly rising numbers rule out a lane given twice. They also put the points into the
        // shared array in lane order, which the running sum after this loop depends on.
        if (lane <= previous) throw std::runtime_error("Lanes out of order");
        previous = lane;
        AutomationLane& l = p.lanes[lane];
        l.enabled = r.boolean();
        l.target = r.u8();
        const std::uint16_t n = r.u16();
        if (points + n > kMaxLanePoints) throw std::runtime_error("Too many lane points");
        for (int k = 0; k < n; ++k) {
            LanePoint& point = p.lanePoints[points + k];
            point.time = r.u32();
            point.value = r.u16();
            point.flags = r.u8();
        }
        l.count = n;
        points += n;
    }
    // Works out where the points of a lane begin from the counts alone. With 3 points in lane 2
    // and 4 in lane 5, lane 2 begins at 0, lanes 3 to 5 at 3 and the later ones at 7; a lane
    // without points gets an empty range.
    std::uint32_t first = 0;
    for (AutomationLane& l : p.lanes) {
        l.first = static_cast<std::uint16_t>(first);
        first += l.count;
    }
    p.pointCount = static_cast<std::uint16_t>(points);

    const std::uint8_t markers = r.u8();
    if (markers > kMaxMarkers) throw std::runtime_error("Too many Markers");
    for (int i = 0; i < markers; ++i) {
        p.markers[i].at = r.u32();
        r.shortName(p.markers[i].name);
    }
    p.markerCount = markers;
    p.loopFrom = r.u32();
    p.loopTo = r.u32();
}

// `p` is a new Project: what the file does not name keeps its default.
void readPayload(Reader& r, Project& p) {
    // Cleared first, so a name of up to 63 bytes is followed by zeros. A zero inside the name is
    // refused because projectBytes ends the name at the first one and would drop the rest.
    p.name.fill(0);
    const std::uint8_t nameLength = r.u8();
    if (nameLength > 63) throw std::runtime_error("Project name exceeds 63 bytes");
    const std::uint8_t* name = r.take(nameLength);
    if (std::memchr(name, 0, nameLength)) throw std::runtime_error("Embedded null in project name");
    std::memcpy(p.name.data(), name, nameLength);

    readParameters(r, p);

    // Track data lies field by field, not Track by Track: names and origins of the Tracks, then
    // Preset names, Pins and Samples. Joining these loops would change the file layout.
    for (Track& t : p.tracks) {
        r.shortName(t.name);
        t.origin = r.u8();
    }
    for (Track& t : p.tracks) r.presetName(t.presetName);
    for (Track& t : p.tracks) r.pins(t.pins.data(), t.pinCount, t.ownPins, true);
    for (Project::BusPins& b : p.busPins) r.pins(b.pins.data(), b.pinCount, b.ownPins, false);
    for (Track& t : p.tracks) {
        if (!r.boolean()) continue;
        std::memcpy(t.sampleHash.data(), r.take(t.sampleHash.size()), t.sampleHash.size());
        // projectBytes derives the flag from hasSample, so it does not write this pair. Accepted,
        // the Track would count as having no Sample and lose the name at the next save.
        if (!hasSample(t)) throw std::runtime_error("Stored empty sample reference");
        r.shortName(t.sampleName);
    }

    readArrangement(r, p);

    for (Track& t : p.tracks) {
        const std::uint8_t macros = r.u8();
        if (macros > kMaxMacros) throw std::runtime_error("Too many Macros");
        for (int i = 0; i < macros; ++i) {
            Macro& m = t.macros[i];
            r.shortName(m.name);
            m.bipolar = r.u8();
            m.value = r.f32();
            const std::uint8_t targets = r.u8();
            if (targets > kMaxMacroTargets) throw std::runtime_error("Too many Macro targets");
            for (int k = 0; k < targets; ++k) {
                MacroTarget& target = m.targets[k];
                target.param = r.u16();
                target.pad = r.u8();
                target.amount = r.f32();
                target.amountDown = r.f32();
                target.from = r.f32();
                target.to = r.f32();
            }
            m.targetCount = targets;
        }
        t.macroCount = macros;
    }
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    // A FIFO or device could block forever or never end; a directory fails only at the first read.
    struct stat status;
    // A failing stat is not reported here; the fopen below is left to fail and supply the reason.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw std::runtime_error("Cannot open project: not a regular file");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("Cannot open project: " + systemError(errno));
    // Closes the file on return and on the throws below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    std::vector<std::uint8_t> bytes;
    // Room for the whole file at once: grown a chunk at a time, its copies touch three times its size.
    struct stat opened;
    if (::fstat(::fileno(f), &opened) == 0 && opened.st_size > 0 && std::uint64_t(opened.st_size) < kProjectSizeLimit)
        bytes.reserve(std::size_t(opened.st_size));
    std::array<std::uint8_t, 4096> chunk;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        // Tested before the bytes are added, so the vector stays within the limit even if the file
        // grows while it is read.
        if (bytes.size() + n > kProjectSizeLimit)
            throw std::runtime_error("Project exceeds " + std::to_string(kProjectSizeLimit >> 20) + " MiB limit");
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        // A short read means the end or an error, which ferror tells apart below. A file of
        // exactly 8192 bytes needs a third read, which returns 0.
        if (n < chunk.size()) break;
    }
    if (std::ferror(f)) throw std::runtime_error("Project read failed");
    return bytes;
}

// Does not check bounds: the caller must know that four bytes exist at `at`, as checkAndRead does
// by testing the size beforehand.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace

std::uint32_t projectFormatVersion() { return kVersion; }

// Builds the payload without the header and without validating; saveProject does both around it.
std::vector<std::uint8_t> projectBytes(const Project& p) {
    Writer w;
    const void* zero = std::memchr(p.name.data(), 0, p.name.size());
    const std::size_t nameLength =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p.name.data()) : p.name.size();
    w.u8(static_cast<std::uint32_t>(nameLength));
    w.bytes(p.name.data(), nameLength);

    // The count stands before the records, so a first pass adds it up with the same slotCount that
    // bounds the loop below. If the two differed, the reader would take record bytes for the
    // fields that follow.
    std::uint32_t records = 0;
    for (int i = 0; i < param::count(); ++i) records += static_cast<std::uint32_t>(slotCount(param::info(i).scope));
    w.u32(records);
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        for (int slot = 0; slot < slotCount(row.scope); ++slot) {
            int track, pad;
            slotTrackPad(row.scope, slot, track, pad);
            w.u16(row.id);
            w.u8(static_cast<std::uint32_t>(slot));
            w.f32(row.get(p, track, pad));
        }
    }

    for (const Track& t : p.tracks) {
        w.text(nameText(t.name));
        w.u8(t.origin);
    }
    for (const Track& t : p.tracks) w.text(nameText(t.presetName));
    for (const Track& t : p.tracks) w.pins(t.pins.data(), t.pinCount, t.ownPins);
    for (const Project::BusPins& b : p.busPins) w.pins(b.pins.data(), b.pinCount, b.ownPins);
    for (const Track& t : p.tracks) {
        if (!hasSample(t)) {
            w.u8(0);
            continue;
        }
        w.u8(1);
        w.bytes(t.sampleHash.data(), t.sampleHash.size());
        w.text(nameText(t.sampleName));
    }

    // Counts are capped at the arenas' sizes so even a broken Project is read within bounds.
    const int patterns = std::min<int>(p.patternCount, kMaxPatterns);
    w.u16(static_cast<std::uint32_t>(patterns));
    for (int i = 0; i < patterns; ++i) {
        const Pattern& pat = p.patterns[i];
        w.u8(pat.track);
        w.u16(pat.id);
        w.u16(pat.length);
        w.u8(pat.isFront);
        w.u16(pat.front);
    }
    const int notes = std::min<int>(p.noteCount, kMaxNotes);
    w.u32(static_cast<std::uint32_t>(notes));
    for (int i = 0; i < notes; ++i) {
        const PatternNote& n = p.notes[i];
        // The position of the Pattern is stored instead of its Track and id, and it matches the
        // order in which the Patterns were written above.
        w.u16(static_cast<std::uint16_t>(patternIndex(p, n.track, n.pattern)));
        w.u16(n.step);
        w.u8(n.slot);
        w.u8(n.note.pitch);
        w.u8(n.note.velocity);
        w.u16(n.note.length);
        w.u8(static_cast<std::uint8_t>(n.note.nudge));
        w.u8(n.note.flags);
        // Locks fill their array from the front and the first target 0 ends them: targets 5, 0, 7
        // are written as one lock.
        int locks = 0;
        while (locks < kLocksPerNote && n.note.locks[locks].target != 0) ++locks;
        w.u8(static_cast<std::uint32_t>(locks));
        for (int k = 0; k < locks; ++k) {
            w.u8(n.note.locks[k].target);
            w.u16(n.note.locks[k].value);
        }
    }
    const int clips = std::min<int>(p.clipCount, kMaxClips);
    w.u16(static_cast<std::uint32_t>(clips));
    for (int i = 0; i < clips; ++i) {
        const Clip& c = p.clips[i];
        w.u8(c.track);
        w.u16(static_cast<std::uint16_t>(patternIndex(p, c.track, c.pattern)));
        w.u32(c.start);
        w.u32(c.length);
        w.u16(c.offset);
        w.u8(c.repeats);
    }

    int lanes = 0;
    // Counted with the same test that the loop below uses to skip lanes, so the count and the
    // lanes written agree.
    for (int lane = 0; lane < kLaneCount; ++lane) lanes += laneWritten(p, lane);
    w.u8(static_cast<std::uint32_t>(lanes));
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (!laneWritten(p, lane)) continue;
        if (lane < kPerformanceLaneFirst) {
            // Eight lanes belong to an owner, so lane 10 is stored as owner 1, index 2.
            w.u8(static_cast<std::uint32_t>(lane / 8));
            w.u8(static_cast<std::uint32_t>(lane % 8));
        } else {
            w.u8(kPerformanceOwner);
            w.u8(static_cast<std::uint32_t>(lane - kPerformanceLaneFirst));
        }
        w.u8(p.lanes[lane].enabled ? 1 : 0);
        w.u8(p.lanes[lane].target);
        const Range r = lanePoints(p, lane);
        w.u16(static_cast<std::uint32_t>(r.second - r.first));
        for (int k = r.first; k < r.second; ++k) {
            w.u32(p.lanePoints[k].time);
            w.u16(p.lanePoints[k].value);
            w.u8(p.lanePoints[k].flags);
        }
    }

    const int markers = std::min<int>(p.markerCount, kMaxMarkers);
    w.u8(static_cast<std::uint32_t>(markers));
    for (int i = 0; i < markers; ++i) {
        w.u32(p.markers[i].at);
        w.text(nameText(p.markers[i].name));
    }
    w.u32(p.loopFrom);
    w.u32(p.loopTo);

    for (const Track& t : p.tracks) {
        const int macros = std::min<int>(t.macroCount, kMaxMacros);
        w.u8(static_cast<std::uint32_t>(macros));
        for (int i = 0; i < macros; ++i) {
            const Macro& m = t.macros[i];
            w.text(nameText(m.name));
            w.u8(m.bipolar);
            w.f32(m.value);
            const int targets = std::min<int>(m.targetCount, kMaxMacroTargets);
            w.u8(static_cast<std::uint32_t>(targets));
            for (int k = 0; k < targets; ++k) {
                const MacroTarget& target = m.targets[k];
                w.u16(target.param);
                w.u8(target.pad);
                w.f32(target.amount);
                w.f32(target.amountDown);
                w.f32(target.from);
                w.f32(target.to);
            }
        }
    }
    // A member of a local is not moved by a plain return, which would copy the whole payload.
    return std::move(w.out);
}

bool saveProject(const Project& project, const std::string& path, std::string& error) {
    error.clear();
    try {
        // Without a zero the name fills the whole array and is longer than the reader accepts.
        if (!std::memchr(project.name.data(), 0, project.name.size()))
            throw std::runtime_error("Project name must fit in 63 bytes");
        std::string invalid;
        if (!validateProject(project, invalid)) throw std::runtime_error(invalid);
        const std::vector<std::uint8_t> payload = projectBytes(project);
        std::vector<std::uint8_t> header(kMagic, kMagic + sizeof kMagic);
        appendU32(header, kVersion);
        appendU32(header, static_cast<std::uint32_t>(payload.size()));
        appendU32(header, crc32(payload.data(), payload.size()));
        // Created after validation and serialising, so a refused Project does not touch the disk.
        // A failed write throws past commit().
        AtomicFile file(path);
        if (std::fwrite(header.data(), 1, header.size(), file.file()) != header.size() ||
            std::fwrite(payload.data(), 1, payload.size(), file.file()) != payload.size())
            throw std::runtime_error("Output write failed");
        file.commit();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

namespace {

// The header checks, the payload and the validation; `out` is overwritten only on success.
std::unique_ptr<Project> checkAndRead(const std::vector<std::uint8_t>& file) {
    // Going byte by byte gives a short file the fitting message: "KEL" alone is truncated, while
    // "RIF" fails the signature at its first byte.
    for (std::size_t i = 0; i < sizeof kMagic; ++i) {
        if (i >= file.size()) throw std::runtime_error("Truncated project");
        if (file[i] != static_cast<std::uint8_t>(kMagic[i])) throw std::runtime_error("Invalid project signature");
    }
    if (file.size() < 12) throw std::runtime_error("Truncated project");
    // Tested before the remaining header fields, so a file of another version is reported as such
    // even if the rest of it is laid out differently.
    if (readU32(file, 8) != kVersion) throw std::runtime_error("Unsupported project version (made by another build)");
    if (file.size() < kHeaderSize) throw std::runtime_error("Truncated project");
    const std::uint32_t length = readU32(file, 12);
    const std::uint32_t checksum = readU32(file, 16);
    // Equality catches a file that was cut short as well as one with bytes added.
    if (kHeaderSize + std::size_t{length} != file.size()) throw std::runtime_error("Project payload length mismatch");
    // Comes before parsing, so damaged bytes are reported as damage and not as some odd field
    // error.
    if (crc32(file.data() + kHeaderSize, length) != checksum) throw std::runtime_error("Project checksum mismatch");

    std::unique_ptr<Project> project = newProject();
    Reader reader{file.data() + kHeaderSize, length};
    readPayload(reader, *project);
    // Bytes left over mean that the payload does not follow this layout, even though the fields
    // read so far passed.
    if (reader.pos != reader.size) throw std::runtime_error("Unexpected trailing project data");
    std::string invalid;
    if (!validateProject(*project, invalid)) throw std::runtime_error(invalid);
    return project;
}

}  // namespace

bool loadProjectBytes(const std::uint8_t* data, std::size_t size, Project& out, std::string& error) {
    error.clear();
    try {
        if (size > kProjectSizeLimit)
            throw std::runtime_error("Project exceeds " + std::to_string(kProjectSizeLimit >> 20) + " MiB limit");
        // checkAndRead throws before the assignment happens, so a failed load leaves `out` as it
        // was.
        out = *checkAndRead(std::vector<std::uint8_t>(data, data + size));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool loadProject(const std::string& path, Project& out, std::string& error) {
    error.clear();
    try {
        // c_str() would end at a zero byte, and a file other than the one named would be opened.
        if (path.empty() || path.find('\0') != std::string::npos) throw std::runtime_error("Invalid project path");
        out = *checkAndRead(readFile(path));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// Hands over the Project that was read, without the copy into `out` that the other overload makes.
// Null means failure, with the reason in `error`.
std::unique_ptr<Project> loadProject(const std::string& path, std::string& error) {
    error.clear();
    try {
        if (path.empty() || path.find('\0') != std::string::npos) throw std::runtime_error("Invalid project path");
        return checkAndRead(readFile(path));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

// Adds up the largest form of the payload parts in file order, so a field added to projectBytes
// must be added here too. A parameter record counts 7 bytes (id 2, slot 1, value 4), a Pattern 8,
// a lane header 6 and a lane point 7; names count at full length plus their length byte.
std::size_t maxProjectFileSize() {
    std::size_t records = 0;
    for (int i = 0; i < param::count(); ++i) records += static_cast<std::size_t>(slotCount(param::info(i).scope));
    constexpr std::size_t shortName = 1 + 12, presetName = 1 + 20, pins = 1 + 2 * kMaxPins;
    constexpr std::size_t note = 2 + 2 + 1 + 1 + 1 + 2 + 1 + 1 + 1 + 3 * kLocksPerNote;
    constexpr std::size_t clip = 1 + 2 + 4 + 4 + 2 + 1;
    constexpr std::size_t macro = shortName + 1 + 4 + 1 + kMaxMacroTargets * (2 + 1 + 4 * 4);
    return kHeaderSize + (1 + 63) + 4 + 7 * records + kMaxTracks * (shortName + 1) + kMaxTracks * presetName +
           (kMaxTracks + 3) * pins + kMaxTracks * (1 + 32 + shortName) + 2 + kMaxPatterns * 8 + 4 + kMaxNotes * note +
           2 + kMaxClips * clip + 1 + kLaneCount * 6 + kMaxLanePoints * 7 + 1 + kMaxMarkers * (4 + shortName) + 8 +
           kMaxTracks * (1 + kMaxMacros * macro);
}

// Even a file with the most parameter records the reader takes must fit under the limit.
static_assert(kHeaderSize + 64 + 4 + 7 * std::size_t{kMaxRecords} + 1'000'000 < kProjectSizeLimit);

}  // namespace kelvo
