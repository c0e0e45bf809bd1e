#include "analysis/midi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_files.h"

namespace kelvo::analysis {
namespace midi_test {

using Bytes = std::vector<unsigned char>;

void be(Bytes& b, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes header(int format, int tracks, int division) {
    Bytes b{'M', 'T', 'h', 'd'};
    be(b, 6, 4);
    be(b, std::uint32_t(format), 2);
    be(b, std::uint32_t(tracks), 2);
    be(b, std::uint32_t(division), 2);
    return b;
}

void track(Bytes& file, const Bytes& events) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    be(file, std::uint32_t(events.size()), 4);
    file.insert(file.end(), events.begin(), events.end());
}

Bytes endOfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class Midi : public ::testing::Test {
protected:
    std::vector<TimedNote> read(const Bytes& bytes) {
        const std::string path = dir.file("in.mid");
        test::writeBytes(path, bytes);
        return readMidi(path);
    }
    std::string failure(const Bytes& bytes) {
        try {
            read(bytes);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    }
    std::string path() const { return dir.file("in.mid"); }
    test::TempDir dir;
};

// 480 ticks a quarter at 120 bpm: one tick is 0.5 / 480 s.
TEST_F(Midi, TypeZeroAndTypeOneGiveTheSameNotes) {
    Bytes single = header(0, 1, 480);
    // C4 for a quarter, then E4 (running status) for an eighth; velocity-0 note-on ends it.
    track(single, cat({{0x00, 0x90, 60, 100},
                       {0x83, 0x60, 0x80, 60, 0},
                       {0x00, 0x90, 64, 90},
                       {0x81, 0x70, 64, 0},
                       endOfTrack()}));
    Bytes split = header(1, 2, 480);
    track(split, cat({{0x00, 0x90, 60, 100}, {0x83, 0x60, 0x80, 60, 0}, endOfTrack()}));
    track(split, cat({{0x83, 0x60, 0x90, 64, 90}, {0x81, 0x70, 0x80, 64, 0}, endOfTrack()}));
    for (const Bytes& file : {single, split}) {
        const std::vector<TimedNote> notes = read(file);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_DOUBLE_EQ(notes[0].start, 0);
        EXPECT_DOUBLE_EQ(notes[0].duration, 0.5);
        EXPECT_EQ(notes[0].pitch, 60);
        EXPECT_EQ(notes[0].velocity, 100);
        EXPECT_DOUBLE_EQ(notes[1].start, 0.5);
        EXPECT_DOUBLE_EQ(notes[1].duration, 0.25);
        EXPECT_EQ(notes[1].velocity, 90);
    }
}

TEST_F(Midi, TempoInTrackZeroAppliesToEveryTrack) {
    Bytes file = header(1, 2, 480);
    // 60 bpm (1,000,000 µs a quarter) from tick 480 on.
    track(file, cat({{0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, endOfTrack()}));
    track(file, cat({{0x87, 0x40, 0x90, 67, 80}, {0x83, 0x60, 0x80, 67, 64}, endOfTrack()}));
    const std::vector<TimedNote> notes = read(file);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].start, 0.5 + 1.0);  // tick 960: 480 at 120 bpm, 480 at 60 bpm
    EXPECT_DOUBLE_EQ(notes[0].duration, 1.0);
}

TEST_F(Midi, UnpairedNotesAndRepeatedNoteOns) {
    Bytes file = header(0, 1, 96);
    track(file, cat({{0x00, 0x80, 50, 0},  // note-off without note-on: ignored
                     {0x00, 0x90, 62, 70},
                     {0x60, 0x90, 62, 71},  // second note-on replaces the first
                     {0x60, 0x80, 62, 0},
                     {0x00, 0x90, 70, 1},  // left on: dropped
                     {0x00, 0xC0, 5},
                     {0x00, 0xF0, 0x02, 0x01, 0xF7},
                     endOfTrack()}));
    const std::vector<TimedNote> notes = read(file);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].start, 0.5);
    EXPECT_DOUBLE_EQ(notes[0].duration, 0.5);
    EXPECT_EQ(notes[0].velocity, 71);
}

TEST_F(Midi, LongDeltaTimesStopAtFourBytes) {
    Bytes file = header(0, 1, 480);
    // Four bytes of 0x80 end the delta (0 ticks); the fifth byte is the status.
    track(file, cat({{0x80, 0x80, 0x80, 0x80, 0x90, 60, 100}, {0x00, 0x80, 60, 0}, endOfTrack()}));
    ASSERT_EQ(read(file).size(), 1u);
}

TEST_F(Midi, MoreTracksAnnouncedThanHeldSimplyEnds) {
    Bytes file = header(1, 5, 480);
    track(file, cat({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0}, endOfTrack()}));
    EXPECT_EQ(read(file).size(), 1u);
}

// A byte with its top bit set where a data byte belongs is a status byte: the message it cuts short
// is dropped, and the byte begins the next event at the same tick. No note leaves 0..127.
TEST_F(Midi, DataBytesWithTheTopBitSetEndTheMessage) {
    struct Note {
        double start, duration;
        int pitch, velocity;
    };
    // Found by fuzz_midi_read: a note-off whose note number is 0xBC gave pitch 188.
    const Bytes fuzzFound = {0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x01, 0xe0, 0x4d,
                             0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x90, 0x3c, 0x64, 0x83, 0x60, 0x80, 0xbc,
                             0x00, 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00, 0x90, 0x40, 0x5a, 0x81, 0x40, 0x00,
                             0x00, 0x70, 0xff, 0x2f, 0x00, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x90,
                             0x3c, 0x64, 0x83, 0x60, 0x80, 0x3c, 0x00, 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00,
                             0x90, 0x40, 0x5a, 0x81, 0x70, 0x40, 0x00, 0x00, 0xff, 0x2f, 0x00};
    const auto single = [](const Bytes& events) {
        Bytes file = header(0, 1, 96);
        track(file, cat({events, endOfTrack()}));
        return file;
    };
    const struct {
        const char* label;
        Bytes file;
        std::vector<Note> notes;
    } cases[] = {
        // The velocity 0x80 is the note-off that ends C4; D4 never sounded, so its note-off is ignored.
        {"velocity",
         single({0x00, 0x90, 60, 100, 0x60, 0x90, 62, 0x80, 60, 0, 0x60, 0x80, 62, 0}),
         {{0, 0.5, 60, 100}}},
        // 0x90 0xFF 0x64: the note-on is dropped and the meta event (type 0x64, length 0) skipped.
        {"pitch as a meta event",
         single({0x00, 0x90, 0xFF, 0x64, 0x00, 0x60, 0x90, 64, 80, 0x60, 0x80, 64, 0}),
         {{0.5, 0.5, 64, 80}}},
        // 0xC8 takes one data byte (a program change); running status after it is 0xC8, not 0x90.
        {"pitch as a program change",
         single({0x00, 0x90, 0xC8, 100, 0x60, 0x90, 0xC8, 0, 0x00, 0x90, 64, 80, 0x60, 0x80, 64, 0}),
         {{0.5, 0.5, 64, 80}}},
        {"fuzz found", fuzzFound, {{0, 0.5, 60, 100}, {0.5, 0.5, 64, 90}}},
    };
    for (const auto& c : cases) {
        const std::vector<TimedNote> notes = read(c.file);
        ASSERT_EQ(notes.size(), c.notes.size()) << c.label;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_DOUBLE_EQ(notes[i].start, c.notes[i].start) << c.label << " " << i;
            EXPECT_DOUBLE_EQ(notes[i].duration, c.notes[i].duration) << c.label << " " << i;
            EXPECT_EQ(notes[i].pitch, c.notes[i].pitch) << c.label << " " << i;
            EXPECT_EQ(notes[i].velocity, c.notes[i].velocity) << c.label << " " << i;
        }
    }
}

TEST_F(Midi, Failures) {
    const std::string p = path();
    Bytes cutDelta = header(0, 1, 480);
    track(cutDelta, {0x00, 0x90, 60, 100, 0x83});
    Bytes longChunk = header(0, 1, 480);
    longChunk.insert(longChunk.end(), {'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00});
    struct Case {
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {{'M', 'T'}, p + ": truncated MIDI file"},
        {{'R', 'I', 'F', 'F', 0, 0}, p + ": not a MIDI file"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}, p + ": truncated MIDI file"},
        {header(0, 1, 0x8000 | 0x1928), p + ": SMPTE time division is not supported"},
        {header(0, 1, 0), p + ": time division of 0 is not supported"},
        {cutDelta, p + ": truncated MIDI file"},
        {longChunk, p + ": truncated MIDI file"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.bytes), c.message);
    EXPECT_THROW(readMidi(dir.file("missing.mid")), std::runtime_error);
    try {
        readMidi(dir.file("missing.mid"));
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read " + dir.file("missing.mid"));
    }
}

TEST(Quantize, PlacesNotesOnTheSpanSteps) {
    Grid g;
    g.bpm = 120;  // a Step is 0.125 s, a bar 2 s
    g.downbeat = 1.0;
    const double step = 0.125;
    const double spanStart = 1.0 + 2.0;  // bar 2
    const std::vector<TimedNote> notes = {
        {spanStart - 0.4 * step, step, 60, 100},      // lands on Step 0
        {spanStart - 0.6 * step, step, 61, 100},      // before the span: dropped
        {spanStart + 3 * step, 0.05 * step, 200, 0},  // short, pitch and velocity clamped
        {spanStart + 31.6 * step, 1000, 62, 127},     // past the two bars: dropped
        {spanStart + 5 * step, 2 * step, 63, 64},
        {spanStart + 5 * step, 2 * step, 64, 64},  // the same Step: both kept
    };
    const std::vector<StepNote> placed = quantize(notes, g, 2, 2);
    const std::vector<StepNote> expected = {{0, 60, 100, 256}, {3, 127, 1, 32}, {5, 63, 64, 512}, {5, 64, 64, 512}};
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(quantize({{spanStart, 1e9, 60, 100}}, g, 2, 1).at(0).length, 65535);
}

}  // namespace midi_test
}  // namespace kelvo::analysis
