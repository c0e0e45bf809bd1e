// The MIDI file reader and quantiser.
#include "analysis/midi.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace kelvo::analysis {

namespace {

enum class Kind : std::uint8_t { NoteOn, NoteOff, Tempo };

struct Event {
    std::uint64_t tick = 0;
    Kind kind = Kind::NoteOn;
    std::uint32_t value = 0;  // note number, or microseconds per quarter note
    std::int32_t velocity = 0;
};

class Reader {
public:
    Reader(const std::string& path, std::vector<unsigned char> bytes) : path_(path), bytes_(std::move(bytes)) {}

    std::size_t size() const { return bytes_.size(); }
    std::size_t position = 0;

    [[noreturn]] void truncated() const { throw std::runtime_error(path_ + ": truncated MIDI file"); }

    void need(std::size_t n) const {
        if (n > bytes_.size() || position > bytes_.size() - n) truncated();
    }
    std::uint8_t byte() {
        need(1);
        return bytes_[position++];
    }
    std::uint32_t big(int n) {
        need(std::size_t(n));
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | bytes_[position++];
        return v;
    }
    // At most four bytes; the fourth ends the quantity whatever its top bit.
    std::uint32_t variable() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
        return v;
    }
    void skip(std::uint64_t n) {
        if (n > bytes_.size() - position) truncated();
        position += std::size_t(n);
    }
    bool startsWith(const char* tag) const {
        return bytes_.size() - position >= 4 && std::equal(tag, tag + 4, bytes_.begin() + std::ptrdiff_t(position));
    }

private:
    const std::string& path_;
    std::vector<unsigned char> bytes_;
};

void readTrack(Reader& r, std::size_t end, std::vector<Event>& events) {
    std::uint64_t tick = 0;
    int running = -1;  // the running status byte, -1 before the first
    bool cutShort = false;  // the next byte is a status byte that ended the message before it
    while (r.position < end) {
        if (!cutShort) tick += r.variable();
        cutShort = false;
        std::uint8_t lead = r.byte();
        std::optional<std::uint8_t> data;
        if (lead & 0x80) running = lead;
        else data = lead;
        if (running < 0) {
            // Data before any status byte: a two-byte message, ignored.
            r.byte();
            continue;
        }
        const auto status = static_cast<std::uint8_t>(running);
        if (status == 0xF0 || status == 0xF7) {
            if (data) --r.position;  // the byte belongs to the length
            r.skip(r.variable());
            continue;
        }
        if (status == 0xFF) {
            const std::uint8_t type = data ? *data : r.byte();
            const std::uint32_t length = r.variable();
            if (type == 0x51 && length == 3) events.push_back({tick, Kind::Tempo, r.big(3), 0});
            else r.skip(length);
            continue;
        }
        // Data bytes have seven bits. A byte with its top bit set where data belongs is a status
        // byte: the message it cuts short is malformed and dropped, its running status ends, and
        // that byte begins the next event at the same tick.
        const int count = (status & 0xE0) == 0xC0 ? 1 : 2;
        std::uint8_t bytes[2] = {data.value_or(0), 0};
        for (int i = data ? 1 : 0; i < count && !cutShort; ++i) {
            bytes[i] = r.byte();
            cutShort = (bytes[i] & 0x80) != 0;
        }
        if (cutShort) {
            --r.position;
            running = -1;
            continue;
        }
        const std::uint8_t first = bytes[0];
        const std::uint8_t second = bytes[1];
        const std::uint8_t kind = status & 0xF0;
        if (kind == 0x90 && second > 0) events.push_back({tick, Kind::NoteOn, first, second});
        else if (kind == 0x80 || kind == 0x90) events.push_back({tick, Kind::NoteOff, first, 0});
    }
}

long long roundHalfAway(double v) { return static_cast<long long>(std::round(v)); }

}  // namespace

std::vector<TimedNote> readMidi(const std::string& path) {
    // A FIFO or device could block forever or never end; a directory fails only at the first read.
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw std::runtime_error("Cannot read " + path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Cannot read " + path);
    return readMidiBytes(path, std::move(bytes));
}

std::vector<TimedNote> readMidiBytes(const std::string& path, std::vector<unsigned char> bytes) {
    Reader r(path, std::move(bytes));
    if (r.size() < 4) r.truncated();
    if (!r.startsWith("MThd")) throw std::runtime_error(path + ": not a MIDI file");
    r.position = 4;
    const std::uint32_t headerLength = r.big(4);
    r.big(2);  // format: type 0 and 1 read alike
    const std::uint32_t tracks = r.big(2);
    const std::uint32_t division = r.big(2);
    if (division & 0x8000) throw std::runtime_error(path + ": SMPTE time division is not supported");
    // Ticks per quarter note of 0 would make every time infinite.
    if (division == 0) throw std::runtime_error(path + ": time division of 0 is not supported");
    // A header longer than the file simply leaves no chunks to read.
    r.position = 8 + std::size_t(headerLength);

    std::vector<Event> events;
    for (std::uint32_t t = 0; t < tracks && r.position < r.size(); ++t) {
        r.need(8);
        const bool track = r.startsWith("MTrk");
        r.position += 4;
        const std::uint32_t length = r.big(4);
        const std::size_t start = r.position;
        r.skip(length);
        const std::size_t end = r.position;
        if (track) {
            r.position = start;
            readTrack(r, end, events);
        }
        r.position = end;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });

    std::vector<TimedNote> notes;
    std::array<std::optional<std::pair<double, std::int32_t>>, 128> held{};
    double secondsPerTick = 0.5 / division;
    double now = 0;
    std::uint64_t lastTick = 0;
    for (const Event& e : events) {
        now += secondsPerTick * double(e.tick - lastTick);
        lastTick = e.tick;
        const std::uint32_t number = e.value & 0x7F;  // seven bits as read; the mask keeps the index safe
        switch (e.kind) {
            case Kind::Tempo: secondsPerTick = e.value / 1e6 / division; break;
            case Kind::NoteOn: held[number] = std::pair{now, e.velocity}; break;
            case Kind::NoteOff:
                if (held[number]) {
                    notes.push_back(
                        {held[number]->first, now - held[number]->first, std::int32_t(number), held[number]->second});
                    held[number].reset();
                }
                break;
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.start < b.start; });
    return notes;
}

std::vector<StepNote> quantize(const std::vector<TimedNote>& notes, const Grid& grid, int fromBar, int bars) {
    std::vector<StepNote> out;
    if (!(grid.bpm > 0)) return out;
    const double step = 15.0 / grid.bpm;
    const double start = grid.downbeat + (240.0 / grid.bpm) * (fromBar - 1);
    const long long steps = 16LL * bars;
    for (const TimedNote& n : notes) {
        const double at = (n.start - start) / step;
        if (!std::isfinite(at) || at < -1 || at >= double(steps) + 1) continue;
        const long long s = roundHalfAway(at);
        if (s < 0 || s >= steps) continue;
        const double lengthSteps = n.duration / step * 256;
        long long length = std::isfinite(lengthSteps) ? roundHalfAway(std::clamp(lengthSteps, -1.0, 70000.0)) : 65535;
        length = std::clamp(length, 32LL, 65535LL);
        out.push_back(
            {std::int32_t(s), std::clamp(n.pitch, 0, 127), std::clamp(n.velocity, 1, 127), std::int32_t(length)});
    }
    return out;
}

}  // namespace kelvo::analysis
